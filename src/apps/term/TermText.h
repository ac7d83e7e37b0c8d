#pragma once

#include <QString>
#include <QStringList>

namespace vqv::term {

// Text that came from a peer or a file, as the terminal prints it: every control character (the
// escape of a terminal sequence among them) becomes a middle dot, so that nobody can move the
// cursor, rewrite the screen or hide a line on the user's terminal.
QString shownText(const QString &text);

// The printed lines of one transcript entry: "[hh:nn:ss] Speaker: first line", where the speaker
// carries `marker` in brackets when there is one ("Ann (private): ..."); each further line of the
// text is indented by four blanks, an empty one left empty. Names and text pass through
// shownText().
QStringList entryLines(
    const QString &time, const QString &speaker, const QString &text, const QString &marker = {});

// A command typed at the terminal; any other line is a chat line.
struct TermCommand {
    enum class Kind {
        Chat, // the argument is the line to send ("//x" sends "/x")
        Empty, // nothing typed
        Call, // /call HOST
        To, // /to N, /to all
        Who, // /who
        HangUp, // /hangup
        Send, // /send PATH, /send (the file chosen before)
        Received, // /received
        Quit, // /quit
        Help, // /help
        Unknown, // any other word after "/"
    };
    Kind kind = Kind::Empty;
    QString argument;
};

TermCommand parseCommand(const QString &line);

// The target of "/to": 0 for all, a list position from 1 on, -1 for anything else.
int parseTarget(const QString &argument);

// The file a "/send" argument names: one pair of surrounding quotes dropped, a leading "~" read
// as `home`.
QString sendPath(const QString &argument, const QString &home);
// Why the file at `path` cannot be chosen for sending; empty when it can.
QString sendPathRefusal(const QString &path);

} // namespace vqv::term
