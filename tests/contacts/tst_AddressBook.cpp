// The address book: its text and file, the identity notes, removal, the e-mail link, and real
// copies that meet, leave and come back.
#include "chat/Transcript.h"
#include "contacts/AddressBookFile.h"
#include "platform/Platform.h"
#include "platform/ShellLayer.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "services/Clock.h"
#include "session/CallChecks.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "support/ContactsHarness.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

// Lets AddressEntry values travel through QTest data columns and QFETCH in the data-driven tests
// below.
Q_DECLARE_METATYPE(vqv::AddressEntry)

using namespace vqv;
using namespace vqv::test;

namespace {

// Distinct loopback addresses let several copies run on one machine, each reachable at its own
// address.
const QString AliceIp = QStringLiteral("127.0.0.2");
const QString BobIp = QStringLiteral("127.0.0.3");
const QString OtherIp = QStringLiteral("127.0.0.4");
const Person Alice { QStringLiteral("alice"), QStringLiteral("Alice Example"), {} };
const Person Bob { QStringLiteral("bob"), QStringLiteral("Bob Example"), {} };

// Fixed key texts let the unit tests tell two people apart by key without starting a copy;
// OtherKey is the second person's key in every case that needs a new one.
const QByteArray BobKey = "B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0B0";
const QByteArray OtherKey = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF01234567";

// Bob as he is first stored; the fifth value is the buddy flag, set, which identityChecks expects
// to stay set when his entry is brought up to date.
AddressEntry bobEntry()
{
    return { QStringLiteral("Bob Example"), BobKey, QStringLiteral("Lisbon"), BobIp, true,
        QStringLiteral("555 0100"), QStringLiteral("bob@example.org") };
}

// The expected note texts are built in full, so tests compare whole strings; the IP and unique-key
// notes carry \r\n breaks inside a single note.
QString nameNote(const QString &oldName, const QString &newName)
{
    return "SECURITY NOTE:  " + oldName + " has changed his or her name to: " + newName
        + ".  This is not normally an issue, since the unique user key has not changed.";
}

QString ipNote(const QString &oldName, const QString &ip)
{
    return "SECURITY NOTE:  " + oldName + "'s IP Address has changed to " + ip
        + ".\r\nThis may be due to the fact that this user is on a dial-up connection, that they "
          "were issued a new IP address via DHCP, or simply changed it themselves.\r\nOn the "
          "other hand, this may represent an attempt by someone to impersonate "
        + oldName
        + "'s identity.  Please take appropriate measures to verify this person's identity.";
}

QString uniqueKeyNote(const QString &name)
{
    return "SECURITY NOTE:  The UNIQUE KEY for < " + name + " > is NOT the same as the  < " + name
        + " >  who was already in your Address Book.\r\nIt could be that the person has simply "
          "created a new profile, but it may also be an impersonation attempt.\r\nPlease take "
          "appropriate measures to verify this person's identity.";
}

// The path comes from the copy's own state, so tests read the very file that copy saves.
QString bookFileOf(Instance &instance)
{
    return instance.state().paths.addressBookFile;
}

} // namespace

class TestAddressBook : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Fresh temporary directories for each test keep one test's profiles and book files from being
    // seen by the next.
    void init();
    void cleanup();

    void privateAddresses_data();
    void privateAddresses();
    void identityChecks_data();
    void identityChecks();
    void tagTextInValuesStaysInItsField();
    void mailtoTargets_data();
    void mailtoTargets();
    void fileKeepsTheTextUnderItsPassPhraseOnly();

    void firstHandshakeAddsBothAndSurvivesRestart();
    void knownKeyUnderNewNameAndAddressWritesBothNotes();
    void newKeyUnderKnownNameWritesUniqueKeyNote();
    void removalTakesThePersonOfTheSelectedLine();
    void undecryptableBookIsKeptAside();
    void openingGuardsTheModeAndTheMailLinkOpensSafely();

private:
    std::unique_ptr<QTemporaryDir> m_dirA, m_dirB;
    std::unique_ptr<Instance> m_a, m_b, m_c;
};

void TestAddressBook::init()
{
    m_dirA = std::make_unique<QTemporaryDir>();
    m_dirB = std::make_unique<QTemporaryDir>();
}

// The copies are destroyed here, before the next init replaces the directories they write in.
void TestAddressBook::cleanup()
{
    m_a.reset();
    m_b.reset();
    m_c.reset();
}

void TestAddressBook::privateAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("isPrivate");
    QTest::newRow("10 block") << "10.1.2.3" << true;
    // Of the 172 block only 172.16.x.x is expected to count as private; 172.17 and 172.31 must
    // not, although they lie in the same /12.
    QTest::newRow("172.16 block") << "172.16.0.5" << true;
    QTest::newRow("172.16 block, top") << "172.16.255.254" << true;
    QTest::newRow("172.17: rest of the /12") << "172.17.0.1" << false;
    QTest::newRow("172.31: rest of the /12") << "172.31.0.5" << false;
    QTest::newRow("192.168 block") << "192.168.0.5" << true;
    QTest::newRow("192.169") << "192.169.0.1" << false;
    // A prefix must end at a dot: 100 does not match 10, and 172.160 does not match 172.16.
    QTest::newRow("100 is not 10.") << "100.1.1.1" << false;
    QTest::newRow("172.160 is not 172.16.") << "172.160.0.1" << false;
    // Loopback addresses are not private here, which is why the copies' 127.x addresses count as
    // public in the probe rules.
    QTest::newRow("loopback") << "127.0.0.2" << false;
    QTest::newRow("public") << "8.8.8.8" << false;
    QTest::newRow("empty") << "" << false;
}

void TestAddressBook::privateAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, isPrivate);
    QCOMPARE(IsPrivateAddress(address), isPrivate);
}

void TestAddressBook::identityChecks_data()
{
    QTest::addColumn<AddressEntry>("peer");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<int>("entries");

    // Same key, name and address: location, phone and e-mail change without any note and overwrite
    // the stored values.
    AddressEntry same = bobEntry();
    same.location = QStringLiteral("Porto");
    same.phone = QStringLiteral("555 0199");
    same.eMail = QStringLiteral("bob@example.net");
    QTest::newRow("known key, same name and address") << same << QStringList() << 1;

    // Known key under a new name and IP gives two notes, the name note first, and the one entry
    // takes the new values.
    AddressEntry moved = bobEntry();
    moved.fullName = QStringLiteral("Robert Example");
    moved.ip = OtherIp;
    QTest::newRow("known key, new name and address")
        << moved
        << QStringList { nameNote("Bob Example", "Robert Example"), ipNote("Bob Example", OtherIp) }
        << 1;

    // A new key carrying Bob's name from another address adds a second entry and warns about the
    // key.
    AddressEntry impostor = bobEntry();
    impostor.userKey = OtherKey;
    impostor.ip = OtherIp;
    QTest::newRow("new key, known name")
        << impostor << QStringList { uniqueKeyNote("Bob Example") } << 2;

    // The known name is sought in every field: Lisbon is Bob's location, and the note names the
    // matched text.
    AddressEntry inOtherField = impostor;
    inOtherField.fullName = QStringLiteral("Lisbon");
    QTest::newRow("new key, name found in another field")
        << inOtherField << QStringList { uniqueKeyNote("Lisbon") } << 2;

    // An unknown name with a new key is added quietly.
    AddressEntry stranger = impostor;
    stranger.fullName = QStringLiteral("Carol Example");
    QTest::newRow("new person") << stranger << QStringList() << 2;

    // A peer without a name, an address or a key is neither noted nor added, so the book keeps
    // only Bob.
    AddressEntry noName = impostor;
    noName.fullName.clear();
    QTest::newRow("new key without a name") << noName << QStringList() << 1;
    AddressEntry noAddress = impostor;
    noAddress.ip.clear();
    QTest::newRow("new key without an address") << noAddress << QStringList() << 1;
    AddressEntry noKey = impostor;
    noKey.userKey.clear();
    QTest::newRow("no key") << noKey << QStringList() << 1;
}

void TestAddressBook::identityChecks()
{
    QFETCH(AddressEntry, peer);
    QFETCH(QStringList, notes);
    QFETCH(int, entries);

    AddressBook book;
    book.append(bobEntry());
    QCOMPARE(book.addOrCheck(peer, false), notes);
    QCOMPARE(book.entries().size(), entries);
    const int i = book.indexOfUserKey(peer.userKey);
    // Only rows whose key is found at index 0, the two with Bob's key, are compared whole; for the
    // rows without a name, address or key the key is not at index 0 and only the count is checked.
    if (entries == 1 && i == 0) {
        // Brought up to date; the buddy flag and the place stay.
        AddressEntry expected = peer;
        expected.buddy = true;
        QCOMPARE(book.entries().at(0), expected);
    }
    // The peer data carried the buddy flag set, copied from bobEntry, yet a newly added person is
    // appended after Bob with it clear.
    if (entries == 2) {
        QCOMPARE(book.entries().at(1).userKey, peer.userKey);
        QVERIFY(!book.entries().at(1).buddy);
    }
    // In every row the text form must parse back to the same entries.
    QCOMPARE(AddressBook::fromText(book.text()).entries(), book.entries());
}

void TestAddressBook::tagTextInValuesStaysInItsField()
{
    AddressBook book;
    book.append(bobEntry());
    AddressEntry hostile;
    // Every value carries the book's own field tags, and the location even carries Bob's key after
    // a user-key tag; none of them may be read back as extra fields or as a second Bob.
    hostile.fullName = QStringLiteral("Eve<$<$FNM$>$>");
    hostile.userKey = OtherKey;
    hostile.location = "Porto<$FNM$>Mallory<$USR$>" + QString::fromLatin1(BobKey)
        + "<$LOC$>x<$UIP$>10.0.0.9<$BUD$>True<$PHN$><$EML$>";
    hostile.ip = OtherIp;
    hostile.eMail = QStringLiteral("eve@example.org<$FNM$>");
    book.addOrCheck(hostile, false);

    const AddressBook reread = AddressBook::fromText(book.text());
    QCOMPARE(reread.entries().size(), 2);
    QCOMPARE(reread.entries(), book.entries());
    // Two name tags in the whole text means one per entry: none of the injected tags survived as a
    // tag.
    QCOMPARE(reread.text().count(QStringLiteral("<$FNM$>")), 2);
    const AddressEntry &stored = reread.entries().at(1);
    QCOMPARE(stored.userKey, OtherKey);
    QVERIFY(!stored.fullName.contains(QStringLiteral("<$")));
    QVERIFY(!stored.location.contains(QStringLiteral("<$")));
    // Stored text keeps its words, with the first tag's opening "<$" reduced to "<"; the check
    // above shows no "<$" is left anywhere.
    QVERIFY(stored.location.startsWith(QStringLiteral("Porto<FNM$>Mallory")));
    // Bob is still one entry with his own values.
    QCOMPARE(reread.entries().at(0), bobEntry());
}

void TestAddressBook::mailtoTargets_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("target");
    QTest::newRow("plain") << "ann@example.org"
                           << "mailto:ann@example.org";
    QTest::newRow("empty") << ""
                           << "mailto:";
    // Besides the plain case and the empty address, only a '#' is allowed, and it is
    // percent-encoded as %23.
    QTest::newRow("hash is kept inside the address") << "a#b@example.org"
                                                     << "mailto:a%23b@example.org";
    // Any '?', '&', '%', blank, tab, line break or control character makes the target empty, so no
    // query fields such as bcc or body can ride along.
    QTest::newRow("question mark") << "ann@example.org?bcc=eve@example.org"
                                   << "";
    QTest::newRow("ampersand") << "ann@example.org&x"
                               << "";
    QTest::newRow("percent") << "ann%40example.org"
                             << "";
    QTest::newRow("blank") << "ann @example.org"
                           << "";
    QTest::newRow("tab") << "ann\t@example.org"
                         << "";
    QTest::newRow("line break") << "ann@example.org\r\nx"
                                << "";
    QTest::newRow("control") << QString("ann") + QChar(1) + "@example.org"
                             << "";
}

void TestAddressBook::mailtoTargets()
{
    QFETCH(QString, address);
    QFETCH(QString, target);
    QCOMPARE(AddressBookPanel::mailtoTarget(address), target);
}

void TestAddressBook::fileKeepsTheTextUnderItsPassPhraseOnly()
{
    Cipher cipher;
    // The user subdirectory does not exist in the fresh temporary dir, so the write must create it
    // for the check to pass.
    const QString path = m_dirA->filePath(QStringLiteral("user/user.eab"));
    AddressBook book;
    book.append(bobEntry());
    QVERIFY(writeAddressBookFile(path, "right pass phrase", book.text(), cipher));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Neither a stored name, a field tag nor a newline appears in the file, so the book is kept
    // only in encrypted, single-line form.
    QVERIFY(!bytes.contains("Bob") && !bytes.contains("<$") && !bytes.contains('\n'));

    const AddressBookReadResult read = readAddressBookFile(path, "right pass phrase", cipher);
    QCOMPARE(read.status, AddressBookReadResult::Status::Read);
    QCOMPARE(read.text, book.text());
    // A wrong pass phrase and an absent file give two different statuses, so callers can tell a
    // locked book from no book.
    QCOMPARE(readAddressBookFile(path, "wrong pass phrase", cipher).status,
        AddressBookReadResult::Status::Undecryptable);
    QCOMPARE(readAddressBookFile(path + ".none", "right pass phrase", cipher).status,
        AddressBookReadResult::Status::Missing);

    // The empty book is the encryption of the empty text.
    QVERIFY(writeAddressBookFile(path, "right pass phrase", QString(), cipher));
    // Reading this file back gives status Read with empty text, not Missing.
    const AddressBookReadResult empty = readAddressBookFile(path, "right pass phrase", cipher);
    QCOMPARE(empty.status, AddressBookReadResult::Status::Read);
    QVERIFY(empty.text.isEmpty());
}

void TestAddressBook::firstHandshakeAddsBothAndSurvivesRestart()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    m_b = startCopy(BobIp, *m_dirB, Bob);
    QVERIFY(m_a && m_b);
    // An empty book shows a single placeholder line rather than an empty list.
    QCOMPARE(
        listLines(bookOf(*m_a).lst_AddressBook), QStringList { "  Your Address Book is empty" });
    // The keys are taken now because startAs needs them to bring Alice back as the same person.
    const Identity alice { Alice, m_a->state().profile.userKey };
    const Identity bob { Bob, m_b->state().profile.userKey };

    QVERIFY(joinAndSettle(*m_a, *m_b));
    QTRY_COMPARE_WITH_TIMEOUT(bookOf(*m_a).book().entries().size(), 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(bookOf(*m_b).book().entries().size(), 1, Patience);
    // Location, phone and e-mail come from the other side's profile as received in the handshake,
    // and the buddy flag is set on first meeting.
    const AddressEntry bobAtAlice { Bob.fullName, bob.userKey, QStringLiteral("Lisbon"), BobIp,
        true, QStringLiteral("555 0100"), QStringLiteral("bob@example.org") };
    const AddressEntry aliceAtBob { Alice.fullName, alice.userKey, QStringLiteral("Lisbon"),
        AliceIp, true, QStringLiteral("555 0100"), QStringLiteral("alice@example.org") };
    QCOMPARE(bookOf(*m_a).book().entries().first(), bobAtAlice);
    QCOMPARE(bookOf(*m_b).book().entries().first(), aliceAtBob);
    // The display line is the name, 7 blanks, the location in parentheses, 26 blanks, then ten
    // asterisks before the key.
    QCOMPARE(listLines(bookOf(*m_a).lst_AddressBook),
        QStringList { "Bob Example" + QString(7, ' ') + "(Lisbon)" + QString(26, ' ')
            + QString(10, '*') + QString::fromLatin1(bob.userKey) });
    // The change arms the write timer instead of saving at once; the restart below relies on
    // closeCopy saving the book.
    QVERIFY(keeperOf(*m_a).tmr_AddBookWrite->isActive());
    QCOMPARE(linesWith(*m_a, "SECURITY NOTE"), 0);

    QVERIFY(closeCopy(m_a));
    QVERIFY(closeCopy(m_b));
    m_a = startAs(AliceIp, *m_dirA, alice);
    QVERIFY(m_a);
    // After the restart the book is read back from its file under Alice's pass phrase, and its
    // first entry fills the detail labels and the buddy box.
    QCOMPARE(bookOf(*m_a).book().entries(), QList<AddressEntry> { bobAtAlice });
    QCOMPARE(bookOf(*m_a).lst_AddressBook->count(), 1);
    QCOMPARE(bookOf(*m_a).lbl_Add_IPAddress->text(), BobIp);
    QCOMPARE(bookOf(*m_a).lbl_Add_Email->text(), QString("bob@example.org"));
    QVERIFY(bookOf(*m_a).chk_BuddyList->isChecked());
}

void TestAddressBook::knownKeyUnderNewNameAndAddressWritesBothNotes()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    m_b = startCopy(BobIp, *m_dirB, Bob);
    QVERIFY(m_a && m_b);
    const Identity bob { Bob, m_b->state().profile.userKey };
    QVERIFY(joinAndSettle(*m_a, *m_b));
    QVERIFY(closeCopy(m_b));
    // Waiting until Alice holds no participants makes the next join a fresh meeting.
    QTRY_COMPARE_WITH_TIMEOUT(participantCount(*m_a), 0, Patience);

    // The same person comes back under another name, from another address.
    Identity robert = bob;
    robert.person.fullName = QStringLiteral("Robert Example");
    // A new directory gives the returning copy a fresh profile, but startAs puts Bob's key back
    // into it.
    QTemporaryDir robertsDir;
    m_b = startAs(OtherIp, robertsDir, robert);
    QVERIFY(m_b);
    // This time the returning copy calls Alice, the reverse direction of the first join.
    QVERIFY(joinAndSettle(*m_b, *m_a));
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_a, "SECURITY NOTE"), 2, Patience);
    const QString transcript = m_a->console()->transcript().plainText();
    const qsizetype name = transcript.indexOf(
        "SECURITY NOTE:  Bob Example has changed his or her name to: Robert Example.  This is "
        "not normally an issue");
    const qsizetype ip
        = transcript.indexOf("SECURITY NOTE:  Bob Example's IP Address has changed to 127.0.0.4.");
    // The name note must come before the IP note in the transcript.
    QVERIFY(name >= 0 && ip > name);
    // The search starts at the IP note, so the closing sentence found belongs to that note.
    QVERIFY(transcript.indexOf("impersonate Bob Example's identity.", ip) > ip);
    const QList<AddressEntry> &entries = bookOf(*m_a).book().entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().fullName, QString("Robert Example"));
    QCOMPARE(entries.first().ip, OtherIp);
    QCOMPARE(entries.first().userKey, bob.userKey);
}

void TestAddressBook::newKeyUnderKnownNameWritesUniqueKeyNote()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    m_b = startCopy(BobIp, *m_dirB, Bob);
    QVERIFY(m_a && m_b);
    QVERIFY(joinAndSettle(*m_a, *m_b));

    // Someone else calls under Bob's name with a key of its own.
    QTemporaryDir dir;
    // A third copy with Bob's full name; startCopy gives it a key of its own.
    m_c = startCopy(OtherIp, dir, Person { QStringLiteral("mallory"), Bob.fullName, {} });
    QVERIFY(m_c);
    QVERIFY(joinAndSettle(*m_c, *m_a, { m_a.get(), m_b.get(), m_c.get() }));
    QTRY_COMPARE_WITH_TIMEOUT(linesWith(*m_a,
                                  "SECURITY NOTE:  The UNIQUE KEY for < Bob Example > is NOT the "
                                  "same as the  < Bob Example >  who was already in your Address "
                                  "Book."),
        1, Patience);
    // Only the unique-key note appears; no name or IP note is written, since the key does not
    // match Bob's.
    QCOMPARE(linesWith(*m_a, "SECURITY NOTE"), 1);
    QCOMPARE(bookOf(*m_a).book().entries().size(), 2);
    // The newcomer is appended after Bob, under the third copy's own key.
    QCOMPARE(bookOf(*m_a).book().entries().at(1).userKey, m_c->state().profile.userKey);
}

void TestAddressBook::removalTakesThePersonOfTheSelectedLine()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    QVERIFY(m_a);
    AddressBookPanel &panel = bookOf(*m_a);
    PeerSessions &sessions = sessionsOf(*m_a);
    // Two people with the same name and location; the second is selected.
    sessions.AddOrCheckPeer(Bob.fullName, BobKey, "Lisbon", BobIp, "1", "first@example.org");
    sessions.AddOrCheckPeer(Bob.fullName, OtherKey, "Lisbon", OtherIp, "2", "second@example.org");
    QCOMPARE(panel.lst_AddressBook->count(), 2);
    // The row is found from the second entry's display line rather than assumed to be row 1.
    const int second
        = listLines(panel.lst_AddressBook).indexOf(displayLine(panel.book().entries().at(1)));
    panel.lst_AddressBook->setCurrentRow(second);
    QCOMPARE(panel.lbl_Add_Email->text(), QString("second@example.org"));
    panel.RemoveAddressClick();
    QCOMPARE(panel.book().entries().size(), 1);
    QCOMPARE(panel.book().entries().first().userKey, BobKey);
    // After removal the remaining entry is selected and its labels shown.
    QCOMPARE(panel.lbl_Add_Email->text(), QString("first@example.org"));

    panel.lst_AddressBook->setCurrentRow(0);
    panel.RemoveAddressClick();
    QVERIFY(panel.book().isEmpty());
    QCOMPARE(listLines(panel.lst_AddressBook), QStringList { "  Your Address Book is empty" });
    // Removing the last entry brings back the placeholder line and clears every detail label.
    for (const QLabel *label : { panel.lbl_Add_Phone, panel.lbl_Add_Email, panel.lbl_Add_IPAddress,
             panel.lbl_Add_Location })
        QVERIFY(label->text().isEmpty());
    // Removing on the empty line changes nothing; the next save writes the empty book.
    panel.RemoveAddressClick();
    // Saving directly avoids waiting for the write timer.
    keeperOf(*m_a).SaveAddressBook();
    const AddressBookReadResult read
        = readAddressBookFile(bookFileOf(*m_a), m_a->state().profile.passPhrase, m_a->crypto1());
    QCOMPARE(read.status, AddressBookReadResult::Status::Read);
    // An empty book is saved as an encrypted empty text, not by leaving the file out.
    QVERIFY(read.text.isEmpty());
}

void TestAddressBook::undecryptableBookIsKeptAside()
{
    // A book written under another pass phrase lies where Alice's book belongs.
    const QString path = m_dirA->path() + "/Profiles/alice/alice.eab";
    Cipher cipher;
    cipher.setKeyRounds(TestKeyRounds); // as Alice's copy derives its keys
    AddressBook other;
    other.append(bobEntry());
    QVERIFY(writeAddressBookFile(path, "another pass phrase", other.text(), cipher));
    QFile original(path);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray originalBytes = original.readAll();
    original.close();

    m_a = startCopy(AliceIp, *m_dirA, Alice);
    QVERIFY(m_a);
    // The message names the file the unreadable book was moved to.
    QCOMPARE(linesWith(*m_a,
                 "Your Address Book file could not be opened.  It has been kept as "
                 "alice.eab.unreadable"),
        1);
    // The copy starts with an empty book instead of refusing to run.
    QVERIFY(bookOf(*m_a).book().isEmpty());
    QFile aside(path + ".unreadable");
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), originalBytes);
    aside.close();

    // Closing the copy after adding Carol writes a new book at the original path.
    sessionsOf(*m_a).AddOrCheckPeer("Carol", OtherKey, "Porto", OtherIp, {}, {});
    QVERIFY(closeCopy(m_a));
    // The new book opens under the pass phrase derived from "secret1" and holds only Carol, while
    // the set-aside file stays byte for byte as it was.
    const AddressBookReadResult read
        = readAddressBookFile(path, profilePassPhrase("secret1"), cipher);
    QCOMPARE(read.status, AddressBookReadResult::Status::Read);
    QCOMPARE(AddressBook::fromText(read.text).entries().size(), 1);
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), originalBytes);
}

void TestAddressBook::openingGuardsTheModeAndTheMailLinkOpensSafely()
{
    m_a = startCopy(AliceIp, *m_dirA, Alice);
    QVERIFY(m_a);
    ConsoleView *console = m_a->console();
    AddressBookPanel &panel = bookOf(*m_a);
    sessionsOf(*m_a).AddOrCheckPeer(
        Bob.fullName, BobKey, "Lisbon", "172.16.4.4", {}, "bob@example.org");
    // Ultra-Secure without a finished pass key falls back to Secure on opening.
    widgetIn<QRadioButton>(console, "opt_Ultra")->setChecked(true);
    // Five characters count as an unfinished pass key here.
    widgetIn<QLineEdit>(console, "txt_Password")->setText(QStringLiteral("abcde"));
    panel.AddressBookGlowClick();
    QVERIFY(!panel.frame_AddressBook->isHidden());
    QVERIFY(widgetIn<QRadioButton>(console, "opt_Normal")->isChecked());
    // Opening the book selects its first row.
    QCOMPARE(panel.lst_AddressBook->currentRow(), 0);
    QVERIFY(!panel.lbl_NAT->isHidden());
    QCOMPARE(panel.lbl_Add_Email->toolTip(), QString("Send an email to: bob@example.org"));

    ShellLayer &shell = m_a->platform().shell();
    // The record is cleared so that only the clicks below are counted.
    shell.clearRecord();
    panel.EmailClick();
    QCOMPARE(shell.record().size(), 1);
    QCOMPARE(shell.record().first().target, QString("mailto:bob@example.org"));

    // The same key updates Bob's entry: 172.17 is public, so lbl_NAT hides, and the '?' makes the
    // mail target empty, so the click launches nothing and the record stays at one.
    sessionsOf(*m_a).AddOrCheckPeer(
        Bob.fullName, BobKey, "Lisbon", "172.17.4.4", {}, "bob@example.org?body=hello");
    QVERIFY(panel.lbl_NAT->isHidden());
    panel.EmailClick();
    QCOMPARE(shell.record().size(), 1);

    panel.AddressCloseClick();
    QVERIFY(panel.frame_AddressBook->isHidden());
}

QTEST_MAIN(TestAddressBook)
#include "tst_AddressBook.moc"
