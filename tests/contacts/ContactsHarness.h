#pragma once

// Copies of the program with a user key of their own choosing, so that a copy can stop and come
// back as the same person, or as the same person under another name and address.
#include "PeerHarness.h"
#include "contacts/AddressBookPanel.h"
#include "contacts/BuddyPresence.h"
#include "contacts/Contacts.h"

namespace vqv::test {

struct Identity {
    Person person;
    QByteArray userKey;
};

inline Identity newIdentity(Instance &keyMaker, const Person &person)
{
    return { person, Cipher::KeyText(keyMaker.crypto1().MakeRandomKey(128)) };
}

// A copy logged in as `who` on `address`, started like startCopy().
inline std::unique_ptr<Instance> startAs(const QString &address, const QTemporaryDir &dir,
    const Identity &who, const QStringList &extraArgs = {}, double speed = 10.0)
{
    QStringList args { QStringLiteral("-p"), QString::number(testPort()) };
    args += extraArgs;
    auto instance = makeInstance(address, dir, args, speed);
    logInAs(*instance, who.person);
    instance->state().profile.userKey = who.userKey;
    instance->showConsole();
    const bool started = QTest::qWaitFor(
        [&] {
            return instance->console()
                && instance->console()->transcript().plainText().contains(
                    QStringLiteral("Welcome to the VantrelQV"))
                && instance->state().acceptingCalls;
        },
        Patience);
    return started ? std::move(instance) : nullptr;
}

// Closes the console the way a user does (the book is saved) and lets the copy end.
inline bool closeCopy(std::unique_ptr<Instance> &instance)
{
    instance->console()->requestClose();
    const bool ended = QTest::qWaitFor([&] { return instance->isFinishing(); }, Patience);
    instance.reset();
    return ended;
}

inline AddressBookPanel &bookOf(Instance &instance)
{
    return instance.console()->contacts().addressBook();
}

inline BuddyPresence &buddiesOf(Instance &instance)
{
    return instance.console()->contacts().buddies();
}

// Joins `caller` to the copy at `calledIp` and waits until both hold each other.
inline bool callAndJoin(Instance &caller, const QString &calledIp, Instance &called)
{
    const int before = participantCount(called);
    typeAndCall(caller, calledIp);
    const bool joined = QTest::qWaitFor(
        [&] {
            return participantCount(called) > before && !sessionsOf(caller).callInProgress()
                && sessionsOf(caller).participants().findUserKey(
                       called.state().profile.userKey, true)
                != 0;
        },
        Patience);
    if (!joined) {
        qWarning() << "in progress" << sessionsOf(caller).callInProgress() << "send"
                   << caller.sckSend().loadedIndexes() << "rcv" << called.sckRcv().loadedIndexes()
                   << "status" << caller.console()->txt_Status2->text() << "ip"
                   << caller.state().localIp << caller.console()->txt_IP->text() << "dialog"
                   << caller.console()->messageDialog().text();
        for (int i : caller.sckSend().loadedIndexes())
            qWarning() << "send state" << i << caller.sckSend().element(i)->State();
        qWarning().noquote() << "caller:" << caller.console()->transcript().plainText();
        qWarning().noquote() << "called:" << called.console()->transcript().plainText();
    }
    return joined;
}

} // namespace vqv::test
