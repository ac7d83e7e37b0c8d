#include "term/TermText.h"

#include "chat/TranscriptText.h"

#include <QFileInfo>

namespace vqv::term {

namespace {

bool onlyLettersAndDigits(const QString &name)
{
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}

// Marker text inside a stored value would cut the profile's fields short.
bool holdsMarkerPair(const QString &text)
{
    return text.contains(QLatin1String("<$")) || text.contains(QLatin1String("$>"));
}

constexpr char MarkerPairsText[] = "Please do not use the character pairs \"<$\" or \"$>\".";

QString entryLabel(ProfileEntry entry)
{
    switch (entry) {
    case ProfileEntry::UserName:
        return QStringLiteral("User Name");
    case ProfileEntry::Password:
        return QStringLiteral("Password");
    case ProfileEntry::FullName:
        return QStringLiteral("Full Name");
    case ProfileEntry::EMail:
        return QStringLiteral("E-mail Address");
    case ProfileEntry::Phone:
        return QStringLiteral("Phone Number");
    case ProfileEntry::Location:
        return QStringLiteral("Location");
    }
    return {};
}

} // namespace

QString shownText(const QString &text)
{
    QString shown = text;
    for (QChar &c : shown) {
        const char16_t code = c.unicode();
        if (code < 0x20 || (code >= 0x7f && code <= 0x9f))
            c = QChar(0x00b7);
    }
    return shown;
}

QStringList entryLines(
    const QString &time, const QString &speaker, const QString &text, const QString &marker)
{
    QString head = QLatin1Char('[') + time + QLatin1String("] ") + shownText(speaker);
    if (!marker.isEmpty())
        head += QLatin1String(" (") + shownText(marker) + QLatin1Char(')');
    head += QLatin1Char(':');
    const QStringList lines = transcriptTextLines(text);
    QStringList printed;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = shownText(lines.at(n));
        if (n > 0)
            printed << (line.isEmpty() ? QString() : QLatin1String("    ") + line);
        else
            printed << (line.isEmpty() ? head : head + QLatin1Char(' ') + line);
    }
    if (printed.isEmpty())
        printed << head;
    return printed;
}

TermCommand parseCommand(const QString &line)
{
    TermCommand command;
    if (line.trimmed().isEmpty())
        return command;
    if (!line.startsWith(QLatin1Char('/'))) {
        command.kind = TermCommand::Kind::Chat;
        command.argument = line;
        return command;
    }
    if (line.startsWith(QLatin1String("//"))) {
        command.kind = TermCommand::Kind::Chat;
        command.argument = line.mid(1);
        return command;
    }
    const QString rest = line.mid(1).trimmed();
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    const QString word = (blank < 0 ? rest : rest.left(blank)).toLower();
    command.argument = blank < 0 ? QString() : rest.mid(blank + 1).trimmed();
    static const struct {
        const char *word;
        TermCommand::Kind kind;
    } words[] = {
        { "call", TermCommand::Kind::Call },
        { "to", TermCommand::Kind::To },
        { "who", TermCommand::Kind::Who },
        { "hangup", TermCommand::Kind::HangUp },
        { "send", TermCommand::Kind::Send },
        { "received", TermCommand::Kind::Received },
        { "quit", TermCommand::Kind::Quit },
        { "help", TermCommand::Kind::Help },
    };
    command.kind = TermCommand::Kind::Unknown;
    for (const auto &known : words) {
        if (word == QLatin1String(known.word))
            command.kind = known.kind;
    }
    if (command.kind == TermCommand::Kind::Unknown)
        command.argument = word;
    return command;
}

QString sendPath(const QString &argument, const QString &home)
{
    QString path = argument;
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = home + path.mid(1);
    return path;
}

QString sendPathRefusal(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("There is no file ") + path + QLatin1Char('.');
    if (!info.isFile())
        return path + QStringLiteral(" is not a file.  Please select a file to send.");
    if (!info.isReadable())
        return QStringLiteral("The file ") + path + QStringLiteral(" cannot be read.");
    return {};
}

int parseTarget(const QString &argument)
{
    if (argument.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return 0;
    bool ok = false;
    const int position = argument.toInt(&ok);
    for (const QChar c : argument) {
        if (!c.isDigit() || c.unicode() > 0x7f)
            return -1;
    }
    return ok && position >= 1 ? position : -1;
}

int entryMaxLength(ProfileEntry entry)
{
    switch (entry) {
    case ProfileEntry::UserName:
        return 15;
    case ProfileEntry::Password:
        return 25;
    case ProfileEntry::FullName:
        return 40;
    case ProfileEntry::EMail:
        return 40;
    case ProfileEntry::Phone:
        return 25;
    case ProfileEntry::Location:
        return 30;
    }
    return 0;
}

QString entryRefusal(ProfileEntry entry, const QString &value)
{
    if (entry == ProfileEntry::UserName) {
        if (value.isEmpty())
            return QStringLiteral("You must enter a User Name for this profile.");
        if (!onlyLettersAndDigits(value))
            return QStringLiteral("You may not use special characters for your User Name.  "
                                  "Please limit your User Name to letters and/or numbers only.");
    }
    if (value.size() > entryMaxLength(entry))
        return entryLabel(entry)
            + QStringLiteral(" may be at most %1 characters long.").arg(entryMaxLength(entry));
    switch (entry) {
    case ProfileEntry::UserName:
        if (value.size() < 2)
            return QStringLiteral("User Name not valid - enter more than one character.\n\n"
                                  "Please re-enter your user name.");
        break;
    case ProfileEntry::Password:
        if (value.size() < 6)
            return QStringLiteral(
                "Password is not long enough.\n\nPlease enter at least 6 characters.");
        break;
    case ProfileEntry::FullName:
        if (value.size() < 2)
            return QStringLiteral("Full Name not valid - enter more than one character.\n\n"
                                  "Please re-enter your full name.");
        break;
    case ProfileEntry::Location:
        if (value.size() < 2)
            return QStringLiteral("Location not valid - enter more than one character.\n\n"
                                  "Please re-enter your location.");
        break;
    case ProfileEntry::EMail:
        // The at sign anywhere from the second character on.
        if (value.indexOf(QLatin1Char('@'), 1) < 1)
            return QStringLiteral("Email Address not valid.\n\nPlease re-enter e-mail address.");
        break;
    case ProfileEntry::Phone:
        break;
    }
    if (holdsMarkerPair(value))
        return QLatin1String(MarkerPairsText);
    return {};
}

QString confirmationRefusal(const QString &password, const QString &confirmation)
{
    return password == confirmation
        ? QString()
        : QStringLiteral("Passwords do not match.\n\nPlease re-enter passwords.");
}

} // namespace vqv::term
