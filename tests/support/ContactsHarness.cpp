/*
 * Thin helpers for contacts tests. newIdentity pairs a person with a fresh 128 random-key text
 * made by one instance's crypto. startAs hands that identity's key to startCopy, so a copy can
 * come back under the same key. The accessors reach an instance's contacts panels, or the engine
 * parts behind them, through its console.
 */
#include "support/ContactsHarness.h"

#include "contacts/Contacts.h"
#include "contacts/ContactsEngine.h"
#include "services/Cipher.h"
#include "shell/ConsoleView.h"

namespace vqv::test {

Identity newIdentity(Instance &keyMaker, const Person &person)
{
    return { person, Cipher::KeyText(keyMaker.crypto1().MakeRandomKey(128)) };
}

std::unique_ptr<Instance> startAs(const QString &address, const QTemporaryDir &dir,
    const Identity &who, const QStringList &extraArgs, double speed)
{
    // A nonempty userKey replaces the random key that logging in generates, and TestKeyRounds is
    // passed as the key rounds.
    return startCopy(address, dir, who.person, extraArgs, speed, TestKeyRounds, who.userKey);
}

AddressBookPanel &bookOf(Instance &instance)
{
    return instance.console()->contacts().addressBook();
}

BuddyPresence &buddiesOf(Instance &instance)
{
    return instance.console()->contacts().buddies();
}

AddressBookKeeper &keeperOf(Instance &instance)
{
    return instance.console()->contacts().engine().addressBook();
}

BuddyWatch &presenceOf(Instance &instance)
{
    return instance.console()->contacts().engine().buddies();
}

} // namespace vqv::test
