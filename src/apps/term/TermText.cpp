/*
 * Text helpers for the terminal. They make control characters visible, lay out transcript entries
 * as printed lines, and parse typed lines into commands. They also read send paths and target
 * positions from command arguments.
 */
#include "term/TermText.h"

#include "chat/TranscriptText.h"

#include <QFileInfo>

namespace vqv::term {

QString shownText(const QString &text)
{
    QString shown = text;
    for (QChar &c : shown) {
        const char16_t code = c.unicode();
        // C0 controls, DEL and C1 controls become a middle dot, so no escape or control code in a
        // peer's text reaches the terminal.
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
    // The first text line follows the head, and later lines are indented four spaces. "hi\nthere"
    // from X at 12:00 gives "[12:00] X: hi" and "    there". Empty lines print empty.
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = shownText(lines.at(n));
        if (n > 0)
            printed << (line.isEmpty() ? QString() : QLatin1String("    ") + line);
        else
            printed << (line.isEmpty() ? head : head + QLatin1Char(' ') + line);
    }
    // Text that yields no lines still prints the head alone.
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
    // A doubled slash sends the rest as chat, so "//x" says "/x".
    if (line.startsWith(QLatin1String("//"))) {
        command.kind = TermCommand::Kind::Chat;
        command.argument = line.mid(1);
        return command;
    }
    const QString rest = line.mid(1).trimmed();
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    const QString word = (blank < 0 ? rest : rest.left(blank)).toLower();
    // Only a space separates the word from its argument: "/Call  host " gives "call" and "host".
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
    // An unknown word is carried in the argument, so the caller can show it.
    if (command.kind == TermCommand::Kind::Unknown)
        command.argument = word;
    return command;
}

QString sendPath(const QString &argument, const QString &home)
{
    QString path = argument;
    // "\"~/a b.txt\"" becomes home + "/a b.txt". Only a bare "~" or a leading "~/" is expanded,
    // not "~name".
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = home + path.mid(1);
    return path;
}

QString sendPathRefusal(const QString &path)
{
    const QFileInfo info(path);
    // The checks run in order: missing, not a regular file, unreadable. An empty result means none
    // of them refused the path.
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
    // "all", in any case, gives 0. Positions start at 1, so "0", "+2", "-1", an empty argument and
    // non-ASCII digits all give -1.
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

} // namespace vqv::term
