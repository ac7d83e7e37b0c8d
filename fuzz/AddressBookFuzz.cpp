// The address-book text as its file holds it, and values peers send for it: every "<$FNM$>"
// starts one entry, and once values are stored as the book stores them, no peer value can move a
// field or start an entry: the text reads back as the same book.
#include "FuzzChecks.h"
#include "contacts/AddressBook.h"

#include <cstdint>

using namespace vqv;
using vqv::fuzz::check;

namespace {

AddressEntry storable(AddressEntry entry)
{
    entry.fullName = storableValue(entry.fullName);
    entry.userKey = storableValue(QString::fromLatin1(entry.userKey)).toLatin1();
    entry.location = storableValue(entry.location);
    entry.ip = storableValue(entry.ip);
    entry.phone = storableValue(entry.phone);
    entry.eMail = storableValue(entry.eMail);
    return entry;
}

void checkReadsBack(const AddressBook &book)
{
    check(AddressBook::fromText(book.text()).entries() == book.entries());
    for (const AddressEntry &entry : book.entries()) {
        // The key of a line is found after its last run of asterisks.
        if (!entry.userKey.contains('*'))
            check(userKeyOfLine(displayLine(entry)) == entry.userKey);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(input);

    const AddressBook read = AddressBook::fromText(text);
    check(read.entries().size() == text.count(QLatin1String(AddressTag::FullName)));

    AddressBook kept;
    for (const AddressEntry &entry : read.entries())
        kept.append(storable(entry));
    checkReadsBack(kept);

    // The same bytes as a peer's values (split at 0x01), added or checked against the book.
    const QList<QByteArray> parts = input.split('\x01');
    AddressEntry peer;
    peer.fullName = QString::fromUtf8(parts.value(0));
    peer.userKey = parts.value(1);
    peer.location = QString::fromUtf8(parts.value(2));
    peer.ip = QString::fromUtf8(parts.value(3));
    peer.phone = QString::fromUtf8(parts.value(4));
    peer.eMail = QString::fromUtf8(parts.value(5));
    kept.addOrCheck(peer, true);
    checkReadsBack(kept);
    for (const AddressEntry &entry : kept.entries())
        check(!entry.fullName.contains(QLatin1String("<$")));
    return 0;
}
