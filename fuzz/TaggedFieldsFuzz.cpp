// Reads arbitrary bytes as a plain profile text, and walks them as three-letter records the way
// other records are read, through the one tagged-field reader.
#include "profiles/ProfileText.h"
#include "profiles/TaggedFields.h"

#include <cstddef>
#include <cstdint>

using namespace vqv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));

    ProfileRecord profile;
    readProfileText(text, QByteArrayLiteral("not the pass value"), profile);

    // With the pass value the text holds itself, the settings part is read as well.
    auto pass = taggedValue(text, "<$PASS$>", "<$NAME$>");
    if (!pass || pass->isEmpty())
        pass = taggedTail(text, "<$PASS$>");
    if (pass) {
        const ProfileReadResult result = readProfileText(text, *pass, profile);
        if (result.loaded() && profile.passPhrase != *pass)
            __builtin_trap();
    }

    // Records one after another, each read from its own start.
    qsizetype start = findTag(text, "<$FNM$>");
    while (start >= 0) {
        taggedValue(text, "<$FNM$>", "<$USR$>", start);
        taggedValueOrTail(text, "<$EML$>", "<$FNM$>", start);
        start = findTag(text, "<$FNM$>", start + 1);
    }
    isTag(QByteArrayView(text).first(qMin<qsizetype>(text.size(), 8)), 4);
    return 0;
}
