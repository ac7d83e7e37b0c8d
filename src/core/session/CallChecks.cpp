/*
 * Checks dotted addresses and private prefixes, builds the advice shown after a failed call, and
 * finds a free index in a socket array; the other helpers only set an address into fixed
 * sentences. CallErrorMessage tests both the called and the local address with IsPrivateAddress,
 * so the advice follows the same three prefixes.
 */
#include "session/CallChecks.h"

#include "services/SocketArray.h"

namespace vqv {

bool IsIP(QStringView TestAddress)
{
    // An empty first or last part would otherwise read as 0 and pass, so these ends are refused
    // before the loop.
    if (TestAddress.isEmpty() || TestAddress.startsWith(u'.') || TestAddress.endsWith(u'.'))
        return false;
    int dots = 0;
    int part = 0;
    for (const QChar c : TestAddress) {
        if (c == u'.') {
            // The fourth dot fails at once, e.g. "1.2.3.4.5".
            if (++dots > 3)
                return false;
            part = 0;
        } else if (c >= u'0' && c <= u'9') {
            // Leading zeros add nothing, so "1.2.3.0010" passes with a last part of 10.
            part = part * 10 + (c.unicode() - u'0');
            // Checked at every digit, so a long run of digits stops at the first value over 255
            // and cannot overflow, e.g. "256" fails on its third digit.
            if (part > 255)
                return false;
        } else {
            return false;
        }
    }
    // "1.2.3" ends the loop with two dots and fails here.
    return dots == 3;
}

bool IsPrivateAddress(QStringView address)
{
    return address.startsWith(u"10.") || address.startsWith(u"172.16.")
        || address.startsWith(u"192.168.");
}

QString CallErrorMessage(QStringView JustCalledIP, QStringView localIp, bool sessionKeyIsDefault)
{
    QString text = QStringLiteral("Call Attempt Failed.\r\n\r\n");
    // Three cases follow: both private, only the called address private, or the called address
    // public.
    if (IsPrivateAddress(JustCalledIP)) {
        text += QStringLiteral(
            "You have attempted to call a person that has a PRIVATE IP address.\r\n");
        if (IsPrivateAddress(localIp)) {
            text += QStringLiteral(
                "You also appear to have a PRIVATE IP address.\r\n\r\n"
                "In order to chat with this person, you will need to either both call another "
                "person using the VantrelQV who has a PUBLIC IP address, or one of you will have "
                "to set your router to 'PORT FORWARDING'.  For information on how to accomplish "
                "this, please review your router documentation.");
        } else {
            text += QStringLiteral("You, however, appear to have a PUBLIC IP address.\r\n\r\n"
                                   "In order to chat with this person, have them call you.");
        }
    } else {
        text += QStringLiteral(
            "The person you are calling may not have VantrelQV running on his computer, or may "
            "not be accepting calls.\r\n"
            "Also, the network / internet path between you and this person may be temporarily "
            "down.");
    }
    // The note is added after whichever case text was chosen.
    if (!sessionKeyIsDefault) {
        text += QStringLiteral(
            "\r\n\r\nNOTE: you are currently in ULTRA-SECURE mode.  In this mode, you may only "
            "connect to other VantrelQV users who are also in ULTRA-SECURE mode using the same "
            "password.");
    }
    return text;
}

int FirstFreeIndex(const SocketArray &array)
{
    // A linear scan, so its cost grows with the number of loaded elements before the first gap.
    for (int i = 0; i <= 65535; ++i) {
        if (!array.isLoaded(i))
            return i;
    }
    return -1;
}

QString FailedAuthenticationLine(const QString &ip)
{
    return QStringLiteral("Connection attempt from ") + ip
        + QStringLiteral(" rejected due to failed authentication.  Ensure passwords for this "
                         "session match.");
}

QString NoAnswerLine(const QString &ip)
{
    return QStringLiteral("No answer from ") + ip + u'.';
}

QString OverloadLine(const QString &ip)
{
    return QStringLiteral("The connection from ") + ip
        + QStringLiteral(" was closed: it sent more than a session takes in at once.");
}

} // namespace vqv
