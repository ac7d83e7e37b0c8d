#pragma once

#include <QString>
#include <cstdlib>

// What every fuzz target asserts: a broken property aborts, so the fuzzer keeps the input.
namespace vqv::fuzz {

inline void check(bool holds)
{
    if (!holds)
        std::abort();
}

// A value taken from a peer: within its length, with no tag text, line break or NUL left.
inline void checkClean(const QString &value, int maxChars)
{
    check(value.size() <= maxChars);
    for (const char *bad : { "<$", "$>", "<<", ">>", "\r", "\n" })
        check(!value.contains(QLatin1String(bad)));
    check(!value.contains(QChar(0)));
}

} // namespace vqv::fuzz
