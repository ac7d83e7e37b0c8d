#pragma once

// Copies of the program with a user key of their own choosing, so that a copy can stop and come
// back as the same person, or as the same person under another name and address.
#include "contacts/AddressBookKeeper.h"
#include "contacts/AddressBookPanel.h"
#include "contacts/BuddyPresence.h"
#include "contacts/BuddyWatch.h"
#include "contacts/Contacts.h"
#include "support/PeerHarness.h"

namespace vqv::test {

struct Identity {
    Person person;
    QByteArray userKey;
};

Identity newIdentity(Instance &keyMaker, const Person &person);

// A copy logged in as `who` on `address`, started like startCopy().
std::unique_ptr<Instance> startAs(const QString &address, const QTemporaryDir &dir,
    const Identity &who, const QStringList &extraArgs = {}, double speed = 10.0);

AddressBookPanel &bookOf(Instance &instance);
BuddyPresence &buddiesOf(Instance &instance);
// The contacts engine's parts behind those panels.
AddressBookKeeper &keeperOf(Instance &instance);
BuddyWatch &presenceOf(Instance &instance);

} // namespace vqv::test
