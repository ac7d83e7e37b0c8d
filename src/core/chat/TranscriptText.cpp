/*
 * Formats transcript entries. It picks the header case for a speaker, builds the header line for
 * that case, splits an entry's text into the lines that are shown, and renders times and chat
 * durations as text.
 */
#include "chat/TranscriptText.h"

#include <cstdlib>

namespace vqv {

TranscriptHeaderKind transcriptHeaderKind(
    const QString &speaker, bool isPrivate, const QString &ownName)
{
    // The own name is tested first and privacy next, so an own line or a private line is never
    // System, even when the name is "System".
    if (speaker == ownName)
        return isPrivate ? TranscriptHeaderKind::OwnPrivate : TranscriptHeaderKind::OwnPublic;
    if (isPrivate)
        return TranscriptHeaderKind::OtherPrivate;
    if (speaker == QLatin1String(SystemSpeaker))
        return TranscriptHeaderKind::System;
    return TranscriptHeaderKind::OtherPublic;
}

QString transcriptHeaderText(TranscriptHeaderKind kind, const QString &speaker, const QString &time,
    const QString &otherParty)
{
    const QLatin1String gap("     ");
    switch (kind) {
    case TranscriptHeaderKind::OwnPrivate:
        // For example "- Ann    [ Private to Bob ]     12:00:01".
        return QLatin1String("- ") + speaker + QLatin1String("    [ Private to ") + otherParty
            + QLatin1String(" ]") + gap + time;
    case TranscriptHeaderKind::OtherPrivate:
        return QLatin1String("- [ Private from ") + speaker + QLatin1String(" ]") + gap + time;
    case TranscriptHeaderKind::System:
        return QLatin1String(SystemHeaderName) + gap + time;
    case TranscriptHeaderKind::OwnPublic:
    case TranscriptHeaderKind::OtherPublic:
        break;
    }
    return QLatin1String("- ") + speaker + gap + time;
}

QStringList transcriptTextLines(const QString &text)
{
    QString body = text;
    // Only line ends go: cutting two characters blindly would eat a letter of "hello" + CR.
    qsizetype end = body.size();
    // "hi\r\n\r\n" is cut to "hi"; a text made only of line ends becomes empty.
    while (end > 0 && (body[end - 1] == QLatin1Char('\r') || body[end - 1] == QLatin1Char('\n')))
        --end;
    body.truncate(end);
    body.replace(QLatin1Char('{'), QLatin1Char('['));
    body.replace(QLatin1Char('}'), QLatin1Char(']'));
    // CR LF is replaced before a lone CR, so it gives one line break rather than two.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // An empty text still gives one empty line.
    return body.split(QLatin1Char('\n'));
}

QString transcriptTime(const QDateTime &time)
{
    return time.toString(QStringLiteral("hh:mm:ss"));
}

QString chatDurationText(qint64 seconds)
{
    // A negative span reads like the time of day of a date before the epoch: by its amount.
    const qint64 ofDay = std::llabs(seconds) % 86400;
    return QString::number(ofDay / 3600) + QLatin1String("h ") + QString::number(ofDay / 60 % 60)
        + QLatin1String("m ") + QString::number(ofDay % 60) + QLatin1Char('s');
}

} // namespace vqv
