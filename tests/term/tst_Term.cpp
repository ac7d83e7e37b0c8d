// The terminal program as a user runs it: a profile made or opened at its prompts, and a desktop
// copy on another loopback address that talks with it in Secure and Ultra-Secure mode and
// exchanges files with it.
#include "contacts/AddressBook.h"
#include "contacts/AddressBookFile.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "session/PeerSessions.h"
#include "support/PeerHarness.h"
#include "support/TransferHarness.h"
#include "transfer/FileReceiver.h"
#include "transfer/FileSender.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace vqv;
using namespace vqv::test;

namespace {

// The desktop copy and the terminal each get their own loopback address, so both can listen on the
// single test port.
const QString DeskIp = QStringLiteral("127.0.0.2");
const QString TermIp = QStringLiteral("127.0.0.3");
// Accepted by the terminal's prompts, where "short" is refused as too short.
const QString TermPassword = QStringLiteral("secret12");

// vqv-term copied into a folder of its own, which is then its install folder (the profiles
// folder lies beside the program), driven through its standard input and output.
class TermProcess
{
public:
    TermProcess()
    {
        // The copy gets owner read, write and execute permission. If the copy or the permissions
        // fail, m_copied stays false and start reports failure.
        m_program = m_dir.path() + QStringLiteral("/vqv-term");
        m_copied = QFile::copy(QStringLiteral(VQV_TERM_PROGRAM), m_program)
            && QFile::setPermissions(
                m_program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The terminal's standard error goes straight to the test's own output. Only standard
        // output is read and searched.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    // Another run of the program file of `other`, in its folder.
    explicit TermProcess(const TermProcess &other)
        : m_program(other.m_program)
        , m_copied(other.m_copied)
    {
        // Shares the program file and its folder with `other` but has its own process and output.
        // Its own m_dir is a fresh, empty folder, so profilesFolder() is meaningful only on the
        // original.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~TermProcess()
    {
        // A process still running when the object goes away is killed and waited for, so no
        // terminal outlives its test.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QString profilesFolder() const { return profilesFolderOf(m_dir.path()); }
    QString program() const { return m_program; }

    bool start(const QString &user, const QStringList &extraArgs = {})
    {
        // The user, the terminal's loopback address and this run's test port are always passed,
        // and `extraArgs` follow them.
        m_process.start(m_program,
            QStringList { QStringLiteral("-u"), user, QStringLiteral("-b"), TermIp,
                QStringLiteral("-p"), QString::number(testPort()) }
                + extraArgs);
        return m_copied && m_process.waitForStarted();
    }
    // Each call sends one line ending in a newline, as a user pressing Enter would.
    void type(const QString &line) { m_process.write(line.toUtf8() + '\n'); }
    // SIGTERM, as a system shutdown or `kill` sends it.
    void terminate() { m_process.terminate(); }
    // Waits until the output holds `text`.
    bool shows(const QString &text)
    {
        // Output is accumulated in m_output and never cleared, so text shown by an earlier step
        // still counts. Later checks can therefore look for a second occurrence or count lines
        // over the whole run.
        const bool shown = QTest::qWaitFor(
            [&] {
                m_output += QString::fromUtf8(m_process.readAllStandardOutput());
                return m_output.contains(text);
            },
            Patience);
        // On a timeout everything read so far is logged, to show where the terminal stopped.
        if (!shown)
            qWarning().noquote() << "terminal output:\n" << m_output;
        return shown;
    }
    // Counts only output already read by shows or endsWith; it reads nothing new itself.
    int count(const QString &text) const { return int(m_output.count(text)); }
    // Waits until the output holds `text` `times` times.
    bool shows(const QString &text, int times)
    {
        // Unlike the one-argument form, this one logs nothing on a timeout.
        return QTest::qWaitFor(
            [&] {
                m_output += QString::fromUtf8(m_process.readAllStandardOutput());
                return m_output.count(text) >= times;
            },
            Patience);
    }
    bool endsWith(int exitCode)
    {
        // Output is read once more after the process ends, so lines printed just before exit reach
        // later shows and count calls. A crash or kill fails the check even when the exit code
        // matches.
        const bool ended
            = QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, Patience);
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return ended && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == exitCode;
    }

private:
    QTemporaryDir m_dir;
    QString m_program;
    bool m_copied = false;
    QProcess m_process;
    QString m_output;
};

// The terminal's profile, written as the desktop writes one.
ProfileRecord writeTermProfile(const TermProcess &term, Cipher &cipher, const QString &ultra = {})
{
    // The security mode and the Ultra password are set only when `ultra` is given, and the profile
    // otherwise stays in Secure mode.
    ProfileRecord profile;
    profile.userKey = Cipher::KeyText(cipher.MakeRandomKey(128));
    profile.passPhrase = profilePassPhrase(TermPassword);
    profile.fullName = QStringLiteral("Tess Term");
    profile.location = QStringLiteral("Porto");
    profile.eMail = QStringLiteral("tess@example.org");
    if (!ultra.isEmpty()) {
        profile.securityMode = QStringLiteral("USEC");
        profile.ultraPassword = ultra;
    }
    // A failed write clears the user key, and each caller checks for an empty key to catch it.
    if (!WriteProfileFile(term.profilesFolder(), QStringLiteral("tess"), profile, cipher))
        profile.userKey.clear();
    return profile;
}

// The desktop copy holds the terminal's user as an answered direct participant.
bool holdsUser(Instance &desk, const QByteArray &userKey)
{
    const ParticipantTable &table = sessionsOf(desk).participants();
    // A key that is not found gives a null record here, which counts as not held.
    const ParticipantRecord *record = table.at(table.findUserKey(userKey, true));
    return record && !record->relayed && record->handshakeDone;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened yields a marker text rather than empty bytes, so a comparison
    // with expected content fails visibly.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Succeeds only when every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestTerm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A profile made at the prompts, refused entries asked again, opened with its password after
    // one wrong one; its file opens with the desktop's own reader.
    void createsAndOpensProfile()
    {
        // Started as "Tess" while the profile is read back as "tess" at the end, so the user name
        // reaches the profile file in lower case.
        TermProcess term;
        QVERIFY(term.start(QStringLiteral("Tess")));
        QVERIFY(term.shows(QStringLiteral("No profile for this user exists.")));
        // The answers in order: yes to creating a profile, a refused short password, the password
        // and its confirmation, the full name, a refused e-mail, the valid one, an empty phone and
        // the location. Each refused entry is asked again, which the counts below check.
        for (const char *line : { "y", "short", "secret12", "secret12", "Tess Term",
                 "tess.example.org", "tess@example.org", "", "Porto" })
            term.type(QLatin1String(line));
        QVERIFY(term.shows(QStringLiteral("Your profile was successfully created.")));
        QCOMPARE(term.count(QStringLiteral("Password is not long enough.")), 1);
        QCOMPARE(term.count(QStringLiteral("Email Address not valid.")), 1);

        // Differs from the real password only in case, and is refused.
        term.type(QStringLiteral("Secret12"));
        QVERIFY(term.shows(QStringLiteral("ACCESS DENIED")));
        term.type(TermPassword);
        QVERIFY(term.shows(QStringLiteral("Welcome to the VantrelQV")));
        QVERIFY(term.shows(QStringLiteral("You are now accepting incoming calls.")));
        term.type(QStringLiteral("/quit"));
        QVERIFY(term.endsWith(0));

        Cipher cipher;
        ProfileRecord profile;
        QVERIFY(ReadProfileFile(
            term.profilesFolder(), QStringLiteral("tess"), TermPassword, cipher, profile));
        QCOMPARE(profile.fullName, QStringLiteral("Tess Term"));
        QCOMPARE(profile.eMail, QStringLiteral("tess@example.org"));
        QCOMPARE(profile.phone, QString());
        QCOMPARE(profile.location, QStringLiteral("Porto"));
        // Compares lengths only: a freshly made 128 key text has the same size as the stored user
        // key.
        QCOMPARE(profile.userKey.size(), Cipher::KeyText(cipher.MakeRandomKey(128)).size());
    }

    // One copy per user and profiles folder: a second terminal, or a terminal beside a desktop
    // program of its folder, says so and ends; the copy already running goes on.
    void oneCopyPerProfilesFolder()
    {
        TermProcess first;
        Cipher cipher;
        QVERIFY(!writeTermProfile(first, cipher).userKey.isEmpty());
        // The first terminal is left waiting at its password prompt, so it is running but not yet
        // logged in when the second starts.
        QVERIFY(first.start(QStringLiteral("tess")));
        QVERIFY(first.shows(QStringLiteral("Password: ")));

        TermProcess second(first);
        QVERIFY(second.start(QStringLiteral("tess")));
        // The second run ends with code 1 before asking for a password. The first run is
        // unaffected and logs in afterwards.
        QVERIFY(second.endsWith(1));
        QVERIFY(second.shows(QStringLiteral("VantrelQV is already running!")));
        QCOMPARE(second.count(QStringLiteral("Password: ")), 0);

        first.type(TermPassword);
        QVERIFY(first.shows(QStringLiteral("Welcome to the VantrelQV")));
        first.type(QStringLiteral("/quit"));
        QVERIFY(first.endsWith(0));

        // The desktop program of the same folder, here a stand-in under its file name.
        const QString desktop
            = QFileInfo(first.program()).dir().filePath(QStringLiteral("VantrelQV"));
        // A copy of `sleep` is placed under the desktop program's file name in the terminal's own
        // folder. While it runs for 600 seconds, a process of that name is running from that
        // folder.
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        QVERIFY(!sleep.isEmpty());
        QVERIFY(QFile::copy(sleep, desktop));
        QVERIFY(
            QFile::setPermissions(desktop, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcess standIn;
        standIn.start(desktop, { QStringLiteral("600") });
        QVERIFY(standIn.waitForStarted());
        TermProcess third(first);
        QVERIFY(third.start(QStringLiteral("tess")));
        // The third terminal refuses to start while that process runs, even though no terminal is
        // running.
        QVERIFY(third.endsWith(1));
        QVERIFY(third.shows(QStringLiteral("VantrelQV is already running!")));
        standIn.kill();
        standIn.waitForFinished(10000);
    }

    void talksWithDesktop_data()
    {
        QTest::addColumn<QString>("ultraPassword");
        QTest::addColumn<bool>("terminalCalls");
        QTest::addColumn<bool>("endByQuit"); // else by SIGTERM
        // One row pairs Secure mode with the desktop calling and SIGTERM ending the terminal. The
        // other pairs Ultra-Secure with the terminal calling and /quit.
        QTest::newRow("Secure, the desktop calls, terminated") << QString() << false << false;
        QTest::newRow("Ultra-Secure, the terminal calls, /quit")
            << QStringLiteral("open sesame") << true << true;
    }
    void talksWithDesktop()
    {
        QFETCH(QString, ultraPassword);
        QFETCH(bool, terminalCalls);
        QFETCH(bool, endByQuit);

        TermProcess term;
        Cipher cipher;
        const ProfileRecord profile = writeTermProfile(term, cipher, ultraPassword);
        QVERIFY(!profile.userKey.isEmpty());

        // Keys derived as the program derives them, on both sides.
        QTemporaryDir deskDir;
        // Key rounds of 0 are passed here instead of TestKeyRounds. The same Ultra password goes
        // to both sides, so in the second row both run in Ultra-Secure mode.
        auto desk = startCopy(DeskIp, deskDir,
            { QStringLiteral("dana"), QStringLiteral("Dana Desk"), ultraPassword }, {}, 10.0, 0);
        QVERIFY(desk);
        const QByteArray deskKey = desk->state().profile.userKey;

        QVERIFY(term.start(QStringLiteral("tess")));
        term.type(TermPassword);
        QVERIFY(term.shows(QStringLiteral("Welcome to the VantrelQV")));
        QCOMPARE(term.count(QStringLiteral("You are now operating in Ultra-Secure mode.")),
            ultraPassword.isEmpty() ? 0 : 1);

        // Either side may place the call; each case is checked the same way, by the terminal
        // announcing Dana and the desk holding Tess directly.
        if (terminalCalls)
            term.type(QStringLiteral("/call ") + DeskIp);
        else
            typeAndCall(*desk, TermIp);
        QVERIFY(term.shows(QStringLiteral("Dana Desk has joined this session.")));
        QTRY_VERIFY_WITH_TIMEOUT(holdsUser(*desk, profile.userKey), Patience);

        // A line each way; a peer's escape sequence never reaches the terminal.
        sessionsOf(*desk).SendChatLine(
            PeerSessions::ToAll, QStringLiteral("Hello \x1b[2Jfrom the desk"));
        // The escape character arrives on the terminal as a middle dot, so the clear-screen
        // sequence is printed as plain text.
        QVERIFY(term.shows(QStringLiteral("Dana Desk: Hello \u00b7[2Jfrom the desk")));
        QSignalSpy heard(&sessionsOf(*desk), &PeerSessions::chatLineReceived);
        term.type(QStringLiteral("Hello from the terminal"));
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 1, Patience);
        // The signal's arguments are checked in order: the sender's name, the text, and whether
        // the line was private.
        QCOMPARE(heard.at(0).at(0).toString(), QStringLiteral("Tess Term"));
        QCOMPARE(heard.at(0).at(1).toString(), QStringLiteral("Hello from the terminal"));
        QCOMPARE(heard.at(0).at(2).toBool(), false);
        // "/to 1" makes participant 1, Dana, the recipient, so the next line arrives flagged
        // private and the terminal echoes it as private.
        term.type(QStringLiteral("/to 1"));
        term.type(QStringLiteral("Just for Dana"));
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 2, Patience);
        QCOMPARE(heard.at(1).at(1).toString(), QStringLiteral("Just for Dana"));
        QCOMPARE(heard.at(1).at(2).toBool(), true);
        QVERIFY(term.shows(QStringLiteral("Tess Term (private to Dana Desk): Just for Dana")));

        if (endByQuit)
            term.type(QStringLiteral("/quit"));
        else
            term.terminate();
        // Both /quit and SIGTERM must end the terminal normally with code 0, and the desk then
        // drops it from its participants.
        QVERIFY(term.endsWith(0));
        QTRY_COMPARE_WITH_TIMEOUT(participantCount(*desk), 0, Patience);

        // The address book was kept as the desktop keeps it, under the profile's pass phrase.
        const AddressBookReadResult book = readAddressBookFile(
            addressBookFilePath(term.profilesFolder(), QStringLiteral("tess")), profile.passPhrase,
            cipher);
        QCOMPARE(book.status, AddressBookReadResult::Status::Read);
        QVERIFY(AddressBook::fromText(book.text).indexOfUserKey(deskKey) >= 0);
    }

    // A small text file from the desktop and a larger one from the terminal, each arriving whole;
    // with the no-files switch the terminal refuses the desktop's file and still sends its own.
    void exchangesFilesWithDesktop_data()
    {
        QTest::addColumn<bool>("noFiles");
        QTest::newRow("files accepted") << false;
        QTest::newRow("no-files switch") << true;
    }
    void exchangesFilesWithDesktop()
    {
        QFETCH(bool, noFiles);
        TermProcess term;
        Cipher cipher;
        const ProfileRecord profile = writeTermProfile(term, cipher);
        QVERIFY(!profile.userKey.isEmpty());
        QTemporaryDir deskDir, files;
        auto desk = startCopy(DeskIp, deskDir,
            { QStringLiteral("dana"), QStringLiteral("Dana Desk"), {} }, {}, 10.0, 0);
        QVERIFY(desk);
        // With "-f" the terminal is started with the no-files switch, which the second row checks.
        QVERIFY(term.start(QStringLiteral("tess"),
            noFiles ? QStringList { QStringLiteral("-f") } : QStringList()));
        term.type(TermPassword);
        QVERIFY(term.shows(QStringLiteral("Welcome to the VantrelQV")));
        typeAndCall(*desk, TermIp);
        QTRY_VERIFY_WITH_TIMEOUT(holdsUser(*desk, profile.userKey), Patience);
        QVERIFY(term.shows(QStringLiteral("Dana Desk has joined this session.")));

        // The desktop's file.
        const QString note = files.filePath(QStringLiteral("note for tess.txt"));
        const QByteArray noteBytes = "Dear Tess,\r\nthe keys are under the mat.\r\n";
        QVERIFY(writeFile(note, noteBytes));
        // The default list position of 1 picks the terminal, the only participant.
        QVERIFY(chooseAndSend(*desk, note));
        const QString termFolder
            = userFolderPath(term.profilesFolder(), QStringLiteral("tess")) + "/Received Files";
        if (noFiles) {
            // With the no-files switch the desk's send status ends in "Error!" and its sender must
            // stop before the terminal's own file is sent.
            const QLabel *status = consoleWidget<QLabel>(*desk, "lbl_SendStatus");
            QVERIFY(status);
            QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Error!"), Patience);
            QTRY_VERIFY_WITH_TIMEOUT(!senderOf(*desk).transferInProgress(), Patience);
        } else {
            QVERIFY(term.shows(QStringLiteral("Receiving file from Dana Desk !")));
            QVERIFY(term.shows(QStringLiteral(
                "An encrypted file (note for tess.txt) from Dana Desk has arrived.")));
            // The terminal prints its received-files folder on an indented line after the arrival
            // message.
            QVERIFY(term.shows(QLatin1String("    ") + termFolder));
            QCOMPARE(fileBytes(termFolder + "/note for tess.txt"), noteBytes);
            term.type(QStringLiteral("/received"));
            QVERIFY(term.shows(QStringLiteral("Received files are saved in: ") + termFolder));
        }

        // The terminal's file: refused without a recipient, then sent to participant 1.
        QByteArray large(400000, Qt::Uninitialized);
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char((i * 7919) % 251);
        const QString photo = files.filePath(QStringLiteral("photo.raw"));
        QVERIFY(writeFile(photo, large));
        // A send with no recipient chosen is refused. After "/to 1" a plain "/send" sends the file
        // named before.
        term.type(QStringLiteral("/send ") + photo);
        QVERIFY(term.shows(QStringLiteral("Select a recipient for this file.")));
        term.type(QStringLiteral("/to 1"));
        term.type(QStringLiteral("/send"));
        QVERIFY(term.shows(QStringLiteral("  photo.raw: Complete!")));
        QVERIFY(term.shows(QStringLiteral("System: Your file has been sent.")));
        const QString deskCopy = receivedFolder(*desk) + QStringLiteral("/photo.raw");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(deskCopy), Patience);
        // The bytes are compared only after the receiver has finished, so a file that exists but
        // is still being written is not read too early.
        QTRY_VERIFY_WITH_TIMEOUT(!receiverOf(*desk).finishing(), Patience);
        QCOMPARE(fileBytes(deskCopy), large);

        term.type(QStringLiteral("/quit"));
        QVERIFY(term.endsWith(0));
        // Counts over the whole run: with the switch on, no file was ever announced and none was
        // saved.
        QCOMPARE(term.count(QStringLiteral("Receiving file from")), noFiles ? 0 : 1);
        QCOMPARE(QFileInfo::exists(termFolder + "/note for tess.txt"), !noFiles);
    }

    // Two people who meet through the terminal: leaving asks first, No keeps them, Yes ends.
    void asksBeforeCuttingOthersOff()
    {
        TermProcess term;
        Cipher cipher;
        const ProfileRecord profile = writeTermProfile(term, cipher);
        QVERIFY(!profile.userKey.isEmpty());
        QTemporaryDir annDir, bobDir;
        auto ann = startCopy(
            DeskIp, annDir, { QStringLiteral("ann"), QStringLiteral("Ann Desk"), {} }, {}, 10.0, 0);
        auto bob = startCopy(QStringLiteral("127.0.0.4"), bobDir,
            { QStringLiteral("bob"), QStringLiteral("Bob Desk"), {} }, {}, 10.0, 0);
        QVERIFY(ann && bob);
        QVERIFY(term.start(QStringLiteral("tess")));
        term.type(TermPassword);
        QVERIFY(term.shows(QStringLiteral("Welcome to the VantrelQV")));
        typeAndCall(*ann, TermIp);
        QTRY_VERIFY_WITH_TIMEOUT(holdsUser(*ann, profile.userKey), Patience);
        // Ann and Bob both call the terminal, and neither calls the other. Each reaches two
        // participants only because the terminal links them.
        typeAndCall(*bob, TermIp);
        QTRY_VERIFY_WITH_TIMEOUT(holdsUser(*bob, profile.userKey), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(
            participantCount(*ann) == 2 && participantCount(*bob) == 2, Patience);

        const QString question = QStringLiteral("These people are connected through you.");
        term.type(QStringLiteral("/hangup"));
        // Waits for the first occurrence of the question; the later check waits for the second,
        // since output accumulates.
        QVERIFY(term.shows(question, 1));
        // Answering no keeps the session. A chat line still reaches Ann, and Bob still holds two
        // participants.
        term.type(QStringLiteral("n"));
        QSignalSpy annHeard(&sessionsOf(*ann), &PeerSessions::chatLineReceived);
        term.type(QStringLiteral("Still here"));
        QTRY_COMPARE_WITH_TIMEOUT(annHeard.size(), 1, Patience);
        QCOMPARE(participantCount(*bob), 2);

        term.type(QStringLiteral("/quit"));
        QVERIFY(term.shows(question, 2));
        // Answering yes ends the terminal with code 0. Ann and Bob then lose both the terminal and
        // each other, since they were linked only through it.
        term.type(QStringLiteral("y"));
        QVERIFY(term.endsWith(0));
        QTRY_VERIFY_WITH_TIMEOUT(
            participantCount(*ann) == 0 && participantCount(*bob) == 0, Patience);
    }
};

QTEST_MAIN(TestTerm)
#include "tst_Term.moc"
