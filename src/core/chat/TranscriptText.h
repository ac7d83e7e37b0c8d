#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vqv {

// Speaker of the program's own notices, and how their headers name it.
inline constexpr char SystemSpeaker[] = "System";
inline constexpr char SystemHeaderName[] = "<< System >>";
// A time given as this is replaced by the time now.
inline constexpr char TimeNowPlaceholder[] = "00:00:00";

enum class TranscriptHeaderKind { OwnPublic, OwnPrivate, OtherPrivate, System, OtherPublic };

// The header case of an entry. A line is the user's own when the speaker equals the own display
// name; only a speaker that is not the own name can be "System".
TranscriptHeaderKind transcriptHeaderKind(
    const QString &speaker, bool isPrivate, const QString &ownName);

// The header line of an entry: "- Ann     12:00:01", "<< System >>     12:00:01", ...
QString transcriptHeaderText(TranscriptHeaderKind kind, const QString &speaker, const QString &time,
    const QString &otherParty);

// The lines of an entry's text as the transcript shows them: "{" and "}" become "[" and "]",
// trailing CR and LF characters go, and each CR LF, CR or LF starts a new line. Names are not
// passed through here; they are shown exactly as given.
QStringList transcriptTextLines(const QString &text);

// "hh:nn:ss" on a 24-hour clock.
QString transcriptTime(const QDateTime &time);

// A chat duration as "0h 4m 9s": no leading zeros, hours of the time of day (they restart at 0
// after 24 hours).
QString chatDurationText(qint64 seconds);

} // namespace vqv
