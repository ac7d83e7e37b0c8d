/*
 * Keeps the address book as a list of entries that round-trips through one tagged text, where each
 * value follows its own tag. A display line joins the name, the location, a fixed run of blanks
 * and stars, and the user key; helpers pull the key and the name back out of such a line and strip
 * an online prefix. Adding a peer matches on the user key and updates the stored entry, returning
 * security notes when the name or IP changed, or when a new key arrives under a name already in
 * the book.
 */
#include "contacts/AddressBook.h"

#include <algorithm>
#include <array>

namespace vqv {

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString NotePrefix = QStringLiteral("SECURITY NOTE:  ");

QString nameChangedNote(const QString &oldName, const QString &newName)
{
    return NotePrefix + oldName + QStringLiteral(" has changed his or her name to: ") + newName
        + QStringLiteral(".  This is not normally an issue, since the unique user key has not "
                         "changed.");
}

QString ipChangedNote(const QString &oldName, const QString &newIp)
{
    return NotePrefix + oldName + QStringLiteral("'s IP Address has changed to ") + newIp
        + QLatin1Char('.') + CrLf
        + QStringLiteral("This may be due to the fact that this user is on a dial-up connection, "
                         "that they were issued a new IP address via DHCP, or simply changed it "
                         "themselves.")
        + CrLf
        + QStringLiteral("On the other hand, this may represent an attempt by someone to "
                         "impersonate ")
        + oldName
        + QStringLiteral("'s identity.  Please take appropriate measures to verify this person's "
                         "identity.");
}

QString uniqueKeyNote(const QString &name)
{
    return NotePrefix + QStringLiteral("The UNIQUE KEY for < ") + name
        + QStringLiteral(" > is NOT the same as the  < ") + name
        + QStringLiteral(" >  who was already in your Address Book.") + CrLf
        + QStringLiteral("It could be that the person has simply created a new profile, but it "
                         "may also be an impersonation attempt.")
        + CrLf
        + QStringLiteral("Please take appropriate measures to verify this person's identity.");
}

QString boolText(bool on)
{
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

QString AddressLine::keyRun()
{
    // 26 blanks and then 10 stars. userKeyOfLine finds the key by searching for this exact run.
    return QString(26, QLatin1Char(' ')) + QString(10, QLatin1Char('*'));
}

QString displayLine(const AddressEntry &entry)
{
    return entry.fullName + QLatin1String(AddressLine::Opening) + entry.location + QLatin1Char(')')
        + AddressLine::keyRun() + QString::fromLatin1(entry.userKey);
}

QString withoutOnlinePrefix(const QString &line, bool *hadPrefix)
{
    const bool prefixed = line.startsWith(QLatin1String(AddressLine::OnlinePrefix));
    // hadPrefix may be null when the caller only wants the stripped line.
    if (hadPrefix)
        *hadPrefix = prefixed;
    return prefixed ? line.mid(int(qstrlen(AddressLine::OnlinePrefix))) : line;
}

QByteArray userKeyOfLine(const QString &line)
{
    const QString run = AddressLine::keyRun();
    // The last occurrence is used, so a run inside the name or location cannot cut the key short.
    const qsizetype at = line.lastIndexOf(run);
    if (at < 0)
        return {};
    return line.mid(at + run.size()).toLatin1();
}

QString fullNameOfLine(const QString &line)
{
    const QString bare = withoutOnlinePrefix(line);
    const qsizetype at = bare.indexOf(QLatin1String(AddressLine::Opening));
    // Cut at the first opening text. A line without it gives an empty name.
    return at < 0 ? QString() : bare.left(at);
}

QString storableValue(QString value)
{
    // Replacing until none is left matters: "<<$$" becomes "<<$" after one pass and "<<" after the
    // second, so no stored value keeps the "<$" with which the user's file tags begin.
    while (value.contains(QLatin1String("<$")))
        value.replace(QLatin1String("<$"), QLatin1String("<"));
    return value;
}

QString AddressBook::text() const
{
    QString text;
    for (const AddressEntry &e : m_entries) {
        // Tags are written in a fixed order, and the buddy flag is written as True or False.
        text += QLatin1String(AddressTag::FullName) + e.fullName
            + QLatin1String(AddressTag::UserKey) + QString::fromLatin1(e.userKey)
            + QLatin1String(AddressTag::Location) + e.location + QLatin1String(AddressTag::Ip)
            + e.ip + QLatin1String(AddressTag::Buddy) + boolText(e.buddy)
            + QLatin1String(AddressTag::Phone) + e.phone + QLatin1String(AddressTag::EMail)
            + e.eMail;
    }
    return text;
}

AddressBook AddressBook::fromText(const QString &text)
{
    AddressBook book;
    const QLatin1String first(AddressTag::FullName);
    // Each entry begins at a FullName tag; any text before the first such tag is ignored.
    qsizetype start = text.indexOf(first);
    while (start >= 0) {
        // The search starts past the current tag so that it does not find the same tag again.
        const qsizetype next = text.indexOf(first, start + first.size());
        const QString chunk = text.mid(start, next < 0 ? -1 : next - start);
        // Each value runs from its tag to the next tag of the entry, the last one to the end.
        static constexpr std::array<const char *, 7> Tags
            = { AddressTag::FullName, AddressTag::UserKey, AddressTag::Location, AddressTag::Ip,
                  AddressTag::Buddy, AddressTag::Phone, AddressTag::EMail };
        std::array<QString, 7> values;
        qsizetype from = 0;
        for (size_t t = 0; t < Tags.size(); ++t) {
            const QLatin1String tag(Tags[t]);
            const qsizetype at = chunk.indexOf(tag, from);
            // A missing tag leaves its value empty. Later tags are still searched, starting where
            // the last found value ended.
            if (at < 0)
                continue;
            const qsizetype valueStart = at + tag.size();
            qsizetype valueEnd = chunk.size();
            // A value ends at the nearest later tag in the fixed order. With no Ip tag, for
            // example, the location runs up to the Buddy tag.
            for (size_t u = t + 1; u < Tags.size(); ++u) {
                const qsizetype later = chunk.indexOf(QLatin1String(Tags[u]), valueStart);
                if (later >= 0) {
                    valueEnd = later;
                    break;
                }
            }
            values[t] = chunk.mid(valueStart, valueEnd - valueStart);
            from = valueEnd;
        }
        AddressEntry entry;
        entry.fullName = values[0];
        entry.userKey = values[1].toLatin1();
        entry.location = values[2];
        entry.ip = values[3];
        // Anything other than exactly "True" reads as not a buddy.
        entry.buddy = values[4] == QLatin1String("True");
        entry.phone = values[5];
        entry.eMail = values[6];
        book.m_entries.append(entry);
        start = next;
    }
    return book;
}

int AddressBook::indexOfUserKey(const QByteArray &userKey) const
{
    // An empty key never matches, so entries read with no key cannot be found by key.
    if (userKey.isEmpty())
        return -1;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).userKey == userKey)
            return i;
    }
    return -1;
}

int AddressBook::indexOfLine(const QString &line) const
{
    const QString bare = withoutOnlinePrefix(line);
    for (int i = 0; i < m_entries.size(); ++i) {
        const QString own = displayLine(m_entries.at(i));
        // Both the line as given and its stripped form are compared, so a line shown with the
        // online prefix still finds its entry.
        if (own == line || own == bare)
            return i;
    }
    return -1;
}

QStringList AddressBook::addOrCheck(const AddressEntry &given, bool buddy)
{
    // Values are cleaned before they are compared, so they match what was stored the first time
    // round.
    AddressEntry peer = given;
    peer.fullName = storableValue(peer.fullName);
    peer.userKey = storableValue(QString::fromLatin1(peer.userKey)).toLatin1();
    peer.location = storableValue(peer.location);
    peer.ip = storableValue(peer.ip);
    peer.phone = storableValue(peer.phone);
    peer.eMail = storableValue(peer.eMail);

    QStringList notes;
    bool known = false;
    // Every entry with this key is updated, not only the first. The notes name the stored old
    // name.
    for (AddressEntry &entry : m_entries) {
        if (peer.userKey.isEmpty() || entry.userKey != peer.userKey)
            continue;
        known = true;
        if (entry.fullName != peer.fullName)
            notes << nameChangedNote(entry.fullName, peer.fullName);
        if (entry.ip != peer.ip)
            notes << ipChangedNote(entry.fullName, peer.ip);
        entry.fullName = peer.fullName;
        entry.location = peer.location;
        entry.ip = peer.ip;
        entry.phone = peer.phone;
        entry.eMail = peer.eMail;
    }
    if (known)
        return notes;

    // A substring test on the whole text, taken before appending: "Ann" also matches "Anna", or a
    // location that contains "Ann".
    const bool nameKnown = text().contains(peer.fullName);
    // A peer lacking a name, key or IP is neither added nor warned about.
    if (peer.fullName.isEmpty() || peer.userKey.isEmpty() || peer.ip.isEmpty())
        return notes;
    if (nameKnown)
        notes << uniqueKeyNote(peer.fullName);
    // The buddy flag comes from the argument, not from the given entry; entries that are already
    // known keep their own flag.
    peer.buddy = buddy;
    m_entries.append(peer);
    return notes;
}

bool AddressBook::removeUserKey(const QByteArray &userKey)
{
    if (userKey.isEmpty())
        return false;
    // Removes every entry with this key and is true when at least one went.
    return m_entries.removeIf([&](const AddressEntry &e) { return e.userKey == userKey; }) > 0;
}

bool AddressBook::toggleBuddy(const QByteArray &userKey)
{
    const int i = indexOfUserKey(userKey);
    if (i < 0)
        return false;
    m_entries[i].buddy = !m_entries[i].buddy;
    return true;
}

QStringList AddressBook::sortedLines() const
{
    QStringList lines;
    for (const AddressEntry &e : m_entries)
        lines << displayLine(e);
    sortLines(lines);
    return lines;
}

void sortLines(QStringList &lines)
{
    // Case-insensitive order, with ties broken case-sensitively so that "ann" and "Ann" always
    // come out in the same order.
    std::stable_sort(lines.begin(), lines.end(), [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
}

} // namespace vqv
