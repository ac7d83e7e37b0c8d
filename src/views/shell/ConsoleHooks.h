#pragma once

#include "session/SessionHooks.h"

namespace vqv {

class ConsoleView;

// The session engine's hooks as the console answers them: the address book and buddies of its
// contacts part.
class ConsoleHooks : public SessionHooks
{
public:
    explicit ConsoleHooks(ConsoleView &console)
        : m_console(console)
    { }

    void AddOrCheckPeer(const QString &displayName, const QByteArray &userKey,
        const QString &location, const QString &reportedIp, const QString &phone,
        const QString &eMail) override;
    void SaveAddressBook() override;
    bool ReceiveBuddyProbe(const QByteArray &frame, int i) override;

private:
    ConsoleView &m_console;
};

} // namespace vqv
