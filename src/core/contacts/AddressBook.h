#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vqv {

// One person of the address book. The user key is the identity; the other fields are what the
// person last said about itself.
struct AddressEntry {
    QString fullName; // "<$FNM$>"
    QByteArray userKey; // "<$USR$>"
    QString location; // "<$LOC$>"
    QString ip; // "<$UIP$>", as the person reports it; may be private
    bool buddy = false; // "<$BUD$>", "True" or "False"
    QString phone; // "<$PHN$>"
    QString eMail; // "<$EML$>"

    friend bool operator==(const AddressEntry &, const AddressEntry &) = default;
};

namespace AddressTag {
inline constexpr char FullName[] = "<$FNM$>";
inline constexpr char UserKey[] = "<$USR$>";
inline constexpr char Location[] = "<$LOC$>";
inline constexpr char Ip[] = "<$UIP$>";
inline constexpr char Buddy[] = "<$BUD$>";
inline constexpr char Phone[] = "<$PHN$>";
inline constexpr char EMail[] = "<$EML$>";
} // namespace AddressTag

// What every list shows for an entry: name, location in brackets, then a run of blanks and
// asterisks that pushes the user key out of sight.
namespace AddressLine {
inline constexpr char Opening[] = "       ("; // seven blanks
inline constexpr char OnlinePrefix[] = "*  ";
inline constexpr char Empty[] = "  Your Address Book is empty";
// 26 blanks and 10 asterisks.
QString keyRun();
} // namespace AddressLine

QString displayLine(const AddressEntry &entry);
// The user key a display line carries (with or without the online prefix): the text after its
// last key run; empty for a line without one (a heading, the empty-book line).
QByteArray userKeyOfLine(const QString &line);
// The full name of a display line: the text before the blanks that precede its first "(", the
// online prefix dropped.
QString fullNameOfLine(const QString &line);
// The line without the online prefix, and whether it had one.
QString withoutOnlinePrefix(const QString &line, bool *hadPrefix = nullptr);

// A value as it is stored: "<$" never stays in it (removed until none is left), so no peer can
// write a tag into the text and move the fields of its own entry or start another.
QString storableValue(QString value);

// The address-book text of the user as a table of entries, kept in the order they were added.
// The text form (tags and values, no separators) is what the file holds.
class AddressBook
{
public:
    const QList<AddressEntry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

    // The text of all entries; empty for the empty book.
    QString text() const;
    // Reads a text back; a text without "<$FNM$>" is the empty book.
    static AddressBook fromText(const QString &text);

    // Index of the first entry with this user key, -1 when none (and for an empty key).
    int indexOfUserKey(const QByteArray &userKey) const;
    // Index of the first entry whose display line is `line`, with or without the online
    // prefix; -1 when none.
    int indexOfLine(const QString &line) const;

    // Adds a new person or brings a known one up to date; returns the security notes to write,
    // in order. Values are stored as storableValue() makes them. A new person needs a full name,
    // a user key and an IP address; `buddy` is its buddy flag.
    QStringList addOrCheck(const AddressEntry &peer, bool buddy);

    // Removes every entry with this user key; false when there was none.
    bool removeUserKey(const QByteArray &userKey);
    // Flips the buddy flag of the first entry with this user key; false when there is none.
    bool toggleBuddy(const QByteArray &userKey);

    // The display lines in list order: by full name, letter case aside.
    QStringList sortedLines() const;

    void append(const AddressEntry &entry) { m_entries.append(entry); }

private:
    QList<AddressEntry> m_entries;
};

// Lines sorted as the console's sorted lists sort them: letter case aside, then exactly.
void sortLines(QStringList &lines);

} // namespace vqv
