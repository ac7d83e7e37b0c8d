/*
 * Tests the uninstall step that offers to delete user files. profilesFolderOf finds the Profiles
 * folder in the parent of the given folder. RemovalCleanup asks one Yes/No question through a
 * recording message box layer, removes that folder on Yes, and emits finished after one tick of
 * its end timer. The Installed fixture builds a tree with read-only entries and links leading out
 * of the user folder, so the tests can check that deletion stays inside Profiles. Each cleanup
 * test queues its answer and sets the clock speed before run, then waits for finished with QTRY.
 */
#include "companions/cleanup/FolderRemoval.h"
#include "companions/cleanup/RemovalCleanup.h"
#include "platform/MessageBoxLayer.h"
#include "services/Clock.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vqv;
using vqv::test::Patience;
using Answer = MessageBoxLayer::Answer;

namespace {

// Parent folders are created first, so callers can name files deep in new folders. A failed open
// marks the test failed, but QVERIFY returns only from this helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// An installed product with one user's files, a received-files folder the user chose outside
// the user folder, and links from the user folder to things outside it:
//   VantrelQV, uninstall/, ProfilesOld/keep.txt
//   Profiles/alice/{alice.enc, alice.eab, Saved Chats/1.cht, Received Files/ro.txt (read-only),
//                   Locked/inner.txt (read-only folder), outside -> Elsewhere, note -> Elsewhere/x}
//   Elsewhere/Received/photo.jpg
struct Installed {
    QTemporaryDir dir;
    // The destructor body runs before the member dir is destroyed, so permissions are restored
    // before QTemporaryDir removes the tree.
    ~Installed()
    {
        // So that the temporary folder can go, whoever runs the test.
        QFile::setPermissions(
            path("Profiles/alice/Locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Joins the relative part to the temporary folder with "/"; nothing needs to exist at the
    // result.
    QString path(const char *relative) const
    {
        return dir.path() + QLatin1Char('/') + QLatin1String(relative);
    }

    // Each QVERIFY failure marks the test failed and returns from make early, leaving a partial
    // tree.
    void make()
    {
        writeFile(path("VantrelQV"), "program");
        QVERIFY(QDir().mkpath(path("uninstall")));
        writeFile(path("ProfilesOld/keep.txt"), "a folder with another name");
        writeFile(path("Profiles/alice/alice.enc"), "profile");
        writeFile(path("Profiles/alice/alice.eab"), "address book");
        writeFile(path("Profiles/alice/Saved Chats/20260101_120000.cht"), "chat");
        writeFile(path("Profiles/alice/Received Files/ro.txt"), "read-only");
        // The file gets owner read only. Locked later gets read and execute without write, so Yes
        // must remove entries that a plain delete would be refused.
        QVERIFY(
            QFile::setPermissions(path("Profiles/alice/Received Files/ro.txt"), QFile::ReadOwner));
        writeFile(path("Profiles/alice/Locked/inner.txt"), "in a read-only folder");
        QVERIFY(QFile::setPermissions(
            path("Profiles/alice/Locked"), QFile::ReadOwner | QFile::ExeOwner));
        writeFile(path("Elsewhere/Received/photo.jpg"), "received outside");
        writeFile(path("Elsewhere/x"), "a file linked to");
        // Both links point outside Profiles, and their targets are checked to survive the
        // deletion.
        QVERIFY(QFile::link(path("Elsewhere"), path("Profiles/alice/outside")));
        QVERIFY(QFile::link(path("Elsewhere/x"), path("Profiles/alice/note")));
    }
};

} // namespace

class TestCleanup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void profilesFolderBelowInstallFolder_data();
    void profilesFolderBelowInstallFolder();
    void yesDeletesOnlyTheProfilesFolder();
    void noLeavesEverything();
    void yesWithoutProfilesFolder();
    void profilesLinkIsNotFollowed();
};

// Profiles sits in the parent of the given folder. A trailing slash is ignored, and both
// "/uninstall" and "/" itself give "/Profiles".
void TestCleanup::profilesFolderBelowInstallFolder_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("profiles");
    QTest::newRow("opt") << "/opt/VantrelQV/uninstall"
                         << "/opt/VantrelQV/Profiles";
    QTest::newRow("trailing slash") << "/opt/VantrelQV/uninstall/"
                                    << "/opt/VantrelQV/Profiles";
    QTest::newRow("below root") << "/uninstall"
                                << "/Profiles";
    QTest::newRow("root") << "/"
                          << "/Profiles";
}

void TestCleanup::profilesFolderBelowInstallFolder()
{
    QFETCH(QString, own);
    QFETCH(QString, profiles);
    QCOMPARE(RemovalCleanup::profilesFolderOf(own), profiles);
}

void TestCleanup::yesDeletesOnlyTheProfilesFolder()
{
    Installed installed;
    installed.make();
    RemovalCleanup cleanup(installed.path("uninstall"), true);
    cleanup.clock().setSpeed(10);
    QSignalSpy finished(&cleanup, &RemovalCleanup::finished);
    // Counting end-timer ticks shows that finished follows exactly one tick and that the timer is
    // stopped afterwards.
    QSignalSpy ticks(cleanup.tmr_End(), &ClockTimer::timeout);
    // The recording message box returns this queued answer to the question, so no real dialog
    // waits for input.
    cleanup.messageBox().queueAnswer(Answer::Yes);
    cleanup.run();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);

    // The end came from tmr_End's first tick.
    QCOMPARE(ticks.size(), 1);
    QCOMPARE(cleanup.tmr_End()->interval(), 300);
    QVERIFY(!cleanup.tmr_End()->isActive());

    // Exactly one box is shown: the question, with no icon and Yes/No buttons.
    const auto &boxes = cleanup.messageBox().record();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral("Vantrel QV - Delete User Files?"));
    QCOMPARE(boxes[0].text,
        QStringLiteral(
            "Would you like to delete your VantrelQV user files?\n\n\nThis would include: "
            "\n\n - All VantrelQV User Profiles\n - All VantrelQV User Address Books\n"
            " - All VantrelQV User Received Files\n\n\nDELETE?"));
    QCOMPARE(boxes[0].icon, MessageBoxLayer::Icon::None);
    QCOMPARE(boxes[0].buttons, MessageBoxLayer::Buttons::YesNo);

    // Yes removes the whole Profiles tree, including the read-only file and folder and both links.
    // The program file, the uninstall folder and the ProfilesOld folder with its similar name
    // stay.
    QVERIFY(!QFileInfo::exists(installed.path("Profiles")));
    // Received files kept outside the user folder, and what links pointed at, stay.
    QVERIFY(QFileInfo(installed.path("Elsewhere/Received/photo.jpg")).isFile());
    QVERIFY(QFileInfo(installed.path("Elsewhere/x")).isFile());
    QVERIFY(QFileInfo(installed.path("ProfilesOld/keep.txt")).isFile());
    QVERIFY(QFileInfo(installed.path("VantrelQV")).isFile());
    QVERIFY(QFileInfo(installed.path("uninstall")).isDir());
}

// No still ends through one end-timer tick after one question, and leaves every user file and the
// link in place.
void TestCleanup::noLeavesEverything()
{
    Installed installed;
    installed.make();
    RemovalCleanup cleanup(installed.path("uninstall"), true);
    cleanup.clock().setSpeed(10);
    QSignalSpy finished(&cleanup, &RemovalCleanup::finished);
    QSignalSpy ticks(cleanup.tmr_End(), &ClockTimer::timeout);
    cleanup.messageBox().queueAnswer(Answer::No);
    cleanup.run();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
    QCOMPARE(ticks.size(), 1);
    QCOMPARE(cleanup.messageBox().record().size(), 1);
    for (const char *file : { "Profiles/alice/alice.enc", "Profiles/alice/alice.eab",
             "Profiles/alice/Saved Chats/20260101_120000.cht",
             "Profiles/alice/Received Files/ro.txt", "Profiles/alice/Locked/inner.txt",
             "Elsewhere/Received/photo.jpg" })
        QVERIFY2(QFileInfo(installed.path(file)).isFile(), file);
    QVERIFY(QFileInfo(installed.path("Profiles/alice/outside")).isSymLink());
}

// With no Profiles folder, Yes still runs to finished.
void TestCleanup::yesWithoutProfilesFolder()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("uninstall")));
    RemovalCleanup cleanup(dir.path() + QStringLiteral("/uninstall"), true);
    cleanup.clock().setSpeed(10);
    QSignalSpy finished(&cleanup, &RemovalCleanup::finished);
    cleanup.messageBox().queueAnswer(Answer::Yes);
    cleanup.run();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
    // The question only; no message about the missing folder.
    QCOMPARE(cleanup.messageBox().record().size(), 1);
    QVERIFY(QFileInfo(dir.path() + QStringLiteral("/uninstall")).isDir());
}

void TestCleanup::profilesLinkIsNotFollowed()
{
    // A "Profiles" that is a link to another folder is no profiles folder: nothing goes.
    Installed installed;
    writeFile(installed.path("Shared/bob/bob.enc"), "someone else's");
    QVERIFY(QDir().mkpath(installed.path("uninstall")));
    QVERIFY(QFile::link(installed.path("Shared"), installed.path("Profiles")));
    // removeFolderTree refuses a path that is a link and returns false without touching the
    // target.
    QVERIFY(!removeFolderTree(installed.path("Profiles")));

    RemovalCleanup cleanup(installed.path("uninstall"), true);
    cleanup.clock().setSpeed(10);
    QSignalSpy finished(&cleanup, &RemovalCleanup::finished);
    cleanup.messageBox().queueAnswer(Answer::Yes);
    cleanup.run();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
    // The linked folder's contents survive a Yes answer.
    QVERIFY(QFileInfo(installed.path("Shared/bob/bob.enc")).isFile());
}

int main(int argc, char *argv[])
{
    // The application object is created before the test object and runs the event loop that the
    // timers and QTRY waits use.
    QApplication app(argc, argv);
    TestCleanup test;
    // Records this source file's folder so QFINDTESTDATA can resolve test data relative to it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Cleanup.moc"
