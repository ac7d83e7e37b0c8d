/*
 * Checks how an instance starts: the folders it derives from the install folder, the single-copy
 * guard fed from a faked process table, when the intro movie plays or is skipped, how the intro
 * hands over to the login view, the privacy notice and how the program ends. Most tests build a
 * headless instance in a temporary folder, start it and read the requests its platform layers
 * record, such as movie loads and plays, message boxes and sounds. The movie layer plays what the
 * test queues, so each test chooses a movie that ends or one that plays until stopped. Two tests
 * use the shipped intro scene in a real player instead.
 */
#include "alerts/Sounds.h"
#include "platform/MessageBoxLayer.h"
#include "platform/MovieLayer.h"
#include "platform/MoviePlayer.h"
#include "platform/Platform.h"
#include "platform/ProcessTableLayer.h"
#include "platform/SoundLayer.h"
#include "profiles/LoginView.h"
#include "services/Clock.h"
#include "shell/InstanceGuard.h"
#include "shell/IntroView.h"
#include "shell/PrivacyView.h"
#include "startup/InstallLayout.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTest>

using namespace vqv;
using vqv::test::Patience;
using Process = ProcessTableLayer::Process;

namespace {

// A headless instance that plays its intro unless `args` say otherwise. With `movie`, bin/zor.swf
// exists (headless players only need the file; what plays comes from the movie queue).
std::unique_ptr<Instance> makeIntroInstance(
    const QTemporaryDir &dir, QStringList args, bool movie, bool headless = true)
{
    // Any earlier file is removed first because QFile::copy does not overwrite an existing target.
    if (movie) {
        QDir(dir.path()).mkpath(QStringLiteral("bin"));
        const QString target = dir.filePath(QStringLiteral("bin/zor.swf"));
        QFile::remove(target);
        QFile::copy(QStringLiteral(VQV_INTRO_SCENE), target);
    }
    // The caller's switches come first, and the bind address is appended after them.
    args += { QStringLiteral("-b"), QStringLiteral("127.0.0.2") };
    InstanceOptions options;
    options.installFolder = dir.path();
    // The clock runs at ten times its normal speed, so the intro's thirty-second limit passes in
    // about three seconds.
    options.clockSpeed = 10;
    options.headless = headless;
    return std::make_unique<Instance>(args, options);
}

int countLoads(const Instance &instance)
{
    // platform() is reached through a non-const instance, hence the cast; the record is only read.
    auto &self = const_cast<Instance &>(instance);
    const auto &record = self.platform().movies().record();
    // A count of 0 means the intro was skipped before any movie was loaded.
    return int(std::count_if(record.begin(), record.end(),
        [](const MovieLayer::Request &r) { return r.kind == MovieLayer::Kind::Load; }));
}

// The running copy as the guard sees it.
Process guardSelf()
{
    // Process id 10 and user id 1000; guard_data builds its other rows by changing these two
    // fields.
    return Process { 10, "VantrelQV", "VantrelQV", 1000, "/opt/VantrelQV/VantrelQV", 1, 100 };
}

bool loginShows(const Instance &instance)
{
    // The login view does not exist until the instance creates it, so the null check comes first.
    return instance.loginView() && instance.loginView()->isVisible();
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void installLayout_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("bin");
        QTest::addColumn<QString>("profiles");
        QTest::newRow("program folder") << "/opt/vqv"
                                        << "/opt/vqv/bin"
                                        << "/opt/vqv/Profiles";
        // A root install folder yields "/bin" and "/Profiles", with no doubled slash.
        QTest::newRow("root folder") << "/"
                                     << "/bin"
                                     << "/Profiles";
    }
    void installLayout()
    {
        QFETCH(QString, folder);
        QFETCH(QString, bin);
        QFETCH(QString, profiles);
        const ConsolePaths paths = resolveInstallLayout(folder);
        QCOMPARE(paths.installFolder, folder);
        QCOMPARE(paths.binFolder, bin);
        // Sounds, help and both movies sit under bin, while profiles sit beside bin in the install
        // folder.
        QCOMPARE(paths.soundsFolder, bin + "/Sounds");
        QCOMPARE(paths.helpFolder, bin + "/Help");
        QCOMPARE(paths.profilesFolder, profiles);
        QCOMPARE(paths.introMovie, bin + "/zor.swf");
        QCOMPARE(paths.lockMovie, bin + "/zor_locked.swf");
        QVERIFY(paths.userFolder.isEmpty());
    }

    void guard_data()
    {
        QTest::addColumn<QList<Process>>("table");
        QTest::addColumn<int>("copies");
        const Process self = guardSelf();
        // The same program and user under pid 11 counts as a second copy.
        Process second = self;
        second.pid = 11;
        Process otherUser = second;
        // A copy run by another user is ignored, so only this copy counts.
        otherUser.uid = self.uid + 1;
        Process shell;
        shell.pid = 1;
        shell.name = shell.program = QStringLiteral("bash");
        // A shell with another name never counts. An empty table counts 0, which still starts
        // normally because any count up to 1 does.
        QTest::newRow("this copy alone") << QList<Process> { shell, self } << 1;
        QTest::newRow("nothing listed") << QList<Process> {} << 0;
        QTest::newRow("second copy") << QList<Process> { self, second } << 2;
        QTest::newRow("another user's copy") << QList<Process> { self, otherUser } << 1;
        // Neither of these counts: the launcher shares the folder but not the name, and the editor
        // shares the name but runs another program.
        Process launcher { 12, "Lumivex", "Lumivex", self.uid, "/opt/VantrelQV/Lumivex", 1, 101 };
        Process editor { 13, "VantrelQV", "VantrelQV", self.uid, "/usr/bin/vim", 1, 102 };
        QTest::newRow("other programs named after it")
            << QList<Process> { self, launcher, editor } << 1;
    }
    void guard()
    {
        QFETCH(QList<Process>, table);
        QFETCH(int, copies);
        // The count is checked directly, and then through a full start with the same table.
        QCOMPARE(countRunningCopies(table, guardSelf()), copies);

        QTemporaryDir dir;
        auto instance = test::makeInstance("127.0.0.2", dir);
        instance->platform().processes().setProcesses(table);
        instance->platform().processes().setSelf(guardSelf());
        QSignalSpy finished(instance.get(), &Instance::finished);
        instance->start();
        const auto &messages = instance->platform().messageBox().record();
        if (copies <= 1) {
            QVERIFY(loginShows(*instance));
            QVERIFY(messages.isEmpty());
            QVERIFY(!instance->isFinishing());
            return;
        }
        // A refusal creates no login view, hides the intro, shows one critical box and finishes
        // with exit code 1.
        QVERIFY(!instance->loginView());
        QVERIFY(!instance->introView()->isVisible());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].title, QString("Vantrel Quorivane"));
        QCOMPARE(messages[0].text, QString("VantrelQV is already running!"));
        QCOMPARE(messages[0].icon, MessageBoxLayer::Icon::Critical);
        QCOMPARE(messages[0].buttons, MessageBoxLayer::Buttons::Ok);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
        QCOMPARE(finished[0][0].toInt(), 1);
        QVERIFY(!instance->loginView());
    }

    void introSkipped_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("movie");
        QTest::addColumn<int>("loads");
        // The switch is found even inside another word, as "x-iy" shows, but only in lower case:
        // "-I" still loads the movie once.
        QTest::newRow("-i") << QStringList { "-i" } << true << 0;
        QTest::newRow("-i among switches") << QStringList { "-s", "-i", "-o" } << true << 0;
        QTest::newRow("-i inside another word") << QStringList { "x-iy" } << true << 0;
        // Without bin/zor.swf nothing is loaded, and the login view comes straight up.
        QTest::newRow("no movie file") << QStringList {} << false << 0;
        QTest::newRow("-I is no switch") << QStringList { "-I" } << true << 1;
        // With the file present but nothing queued, the movie is loaded once and the login view
        // still follows.
        QTest::newRow("movie with nothing to play") << QStringList {} << true << 1;
    }
    void introSkipped()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, movie);
        QFETCH(int, loads);
        QTemporaryDir dir;
        auto instance = makeIntroInstance(dir, args, movie);
        instance->start();
        QTRY_VERIFY_WITH_TIMEOUT(loginShows(*instance), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(!instance->introView(), Patience);
        QCOMPARE(countLoads(*instance), loads);
        const ConsolePaths &paths = instance->state().paths;
        // The paths follow the temporary install folder given in the options.
        QCOMPARE(paths.introMovie, dir.path() + "/bin/zor.swf");
        QCOMPARE(paths.soundsFolder, dir.path() + "/bin/Sounds");
    }

    void movieThenLogin()
    {
        QTemporaryDir dir;
        auto instance = makeIntroInstance(dir, {}, true);
        // This movie ends by itself, unlike the one queued with -1 in the tests below.
        instance->platform().movies().queueMovie({ 3.0, {} });
        instance->start();
        IntroView *intro = instance->introView();
        QVERIFY(intro->isVisible());
        QCOMPARE(intro->windowTitle(), QString("Intro"));
        QTRY_VERIFY_WITH_TIMEOUT(intro->Shock1()->isPlaying(), Patience);
        // While the movie plays, the login view does not exist yet.
        QVERIFY(!instance->loginView());
        QTRY_VERIFY_WITH_TIMEOUT(loginShows(*instance), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(!instance->introView(), Patience);

        const auto &record = instance->platform().movies().record();
        // At least a load of zor.swf and then a play that does not loop, both reported as
        // succeeded.
        QVERIFY(record.size() >= 2);
        QCOMPARE(record[0].kind, MovieLayer::Kind::Load);
        QCOMPARE(record[0].path, dir.path() + "/bin/zor.swf");
        QVERIFY(record[0].ok);
        QCOMPARE(record[1].kind, MovieLayer::Kind::Play);
        QVERIFY(record[1].ok);
        QVERIFY(!record[1].loop);
    }

    void doubleClickSkips()
    {
        QTemporaryDir dir;
        auto instance = makeIntroInstance(dir, {}, true);
        instance->platform().movies().queueMovie({ -1, {} }); // plays until stopped
        instance->start();
        IntroView *intro = instance->introView();
        QPointer<MoviePlayer> player = intro->Shock1();
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), Patience);

        QTest::mouseDClick(intro, Qt::LeftButton);
        // The switch happens at once and is checked without waiting.
        QVERIFY(loginShows(*instance));
        QVERIFY(!intro->isVisible());
        // The player may be deleted together with the intro view; either way it no longer plays.
        QVERIFY(!player || !player->isPlaying());
        QPointer<LoginView> login = instance->loginView();
        QTRY_VERIFY_WITH_TIMEOUT(!instance->introView(), Patience);
        // The movie's wait ended with the view; nothing shows the login view a second time.
        QCOMPARE(instance->loginView(), login.data());
        // A pause still pending here would be a wait that outlived the intro view.
        QTRY_COMPARE_WITH_TIMEOUT(instance->clock().pendingPauses(), 0, Patience);
    }

    void movieEndsAfterThirtySeconds()
    {
        QTemporaryDir dir;
        auto instance = makeIntroInstance(dir, {}, true);
        instance->platform().movies().queueMovie({ -1, {} });
        instance->start();
        // 30 seconds of the instance's clock, run ten times faster.
        QTRY_VERIFY_WITH_TIMEOUT(loginShows(*instance), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(!instance->introView(), Patience);
    }

    // The shipped scene in a real instance: it plays, and a double-click on the scene itself goes
    // on to the login view.
    void shippedSceneAndItsDoubleClick()
    {
        QTemporaryDir dir;
        // Not headless: a real player loads and renders the shipped scene.
        auto instance = makeIntroInstance(dir, {}, true, false);
        instance->start();
        // The guard reads the real process table here, so another running copy on the machine
        // would refuse the start; the failure message says so.
        QVERIFY2(instance->platform().messageBox().record().isEmpty(),
            "refused: another VantrelQV process runs on this machine");
        MoviePlayer *player = instance->introView()->Shock1();
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), Patience);
        QVERIFY(player->view());
        // The player's view fills the whole intro view.
        QCOMPARE(player->view()->geometry(), instance->introView()->rect());
        QVERIFY(!instance->loginView());

        // The double-click goes to the scene's own view, not to the intro view around it.
        QTest::mouseDClick(player->view(), Qt::LeftButton);
        QVERIFY(loginShows(*instance));
        QTRY_VERIFY_WITH_TIMEOUT(!instance->introView(), Patience);
    }

    void shippedSceneEndsByItself()
    {
        Clock clock;
        Platform platform(false, clock);
        QWidget host;
        host.resize(640, 400);
        host.show();
        MoviePlayer *player = platform.movies().createPlayer(&host);
        QSignalSpy ended(player, &MoviePlayer::ended);
        QVERIFY(player->load(QStringLiteral(VQV_INTRO_SCENE)));
        // This frame is taken before play, and a later frame must differ from it.
        const QImage still = player->view()->grabFramebuffer();
        player->play();
        player->setLoop(false);
        QVERIFY(player->isPlaying());
        // Something moves: the rings, the name fading in.
        QTRY_VERIFY_WITH_TIMEOUT(player->view()->grabFramebuffer() != still, Patience);
        // With looping off, the scene must end once on its own and then stop playing.
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, Patience);
        QVERIFY(!player->isPlaying());
    }

    void privacyNotice()
    {
        QTemporaryDir dir;
        auto instance = test::makeInstance("127.0.0.2", dir);
        instance->start();
        instance->showPrivacy();
        PrivacyView *privacy = instance->privacyView();
        QVERIFY(privacy->isVisible());
        QCOMPARE(privacy->objectName(), QString("frm_Privacy"));
        QCOMPARE(privacy->windowTitle(), QString("VantrelQV Privacy Notice"));
        QVERIFY(!privacy->windowIcon().isNull());
        QVERIFY(!privacy->img_bak()->pixmap().isNull());
        QCOMPARE(privacy->btn_Proceed()->objectName(), QString("btn_Proceed"));
        QCOMPARE(privacy->btn_Proceed_Glow()->objectName(), QString("btn_Proceed_Glow"));
        QCOMPARE(privacy->btn_Proceed_Glow()->toolTip(), QString("Proceed to Create Profile"));
        QVERIFY(privacy->btn_Proceed_Glow()->isHidden());
        // Hovering over the button shows the glow, and hovering over the background hides it
        // again.
        Q_EMIT privacy->btn_Proceed()->MouseMove();
        QVERIFY(privacy->btn_Proceed_Glow()->isVisible());
        Q_EMIT privacy->img_bak()->MouseMove();
        QVERIFY(privacy->btn_Proceed_Glow()->isHidden());

        // Clicking the glow closes the notice and plays one click sound from bin/Sounds.
        Q_EMIT privacy->btn_Proceed_Glow()->Click();
        QVERIFY(!privacy->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!instance->privacyView(), Patience);
        // The login view stays behind the notice.
        QVERIFY(loginShows(*instance));
        const auto &sounds = instance->platform().sound().record();
        QCOMPARE(sounds.size(), 1);
        QCOMPARE(sounds[0].path, dir.path() + "/bin/Sounds/PXM_Buttonclick.wav");
    }

    void viewsCarryTheirCaptions()
    {
        QTemporaryDir dir;
        auto instance = makeIntroInstance(dir, {}, true);
        instance->platform().movies().queueMovie({ -1, {} });
        instance->start();
        IntroView *intro = instance->introView();
        // The object names are checked while the endless movie is still playing; handOver then
        // creates the login view.
        QCOMPARE(intro->objectName(), QString("frm_Intro"));
        QCOMPARE(intro->Shock1()->objectName(), QString("Shock1"));
        QVERIFY(!intro->windowIcon().isNull());
        intro->handOver();
        LoginView *login = instance->loginView();
        QCOMPARE(login->objectName(), QString("frm_Login"));
        QCOMPARE(login->windowTitle(), QString("VantrelQV Login"));
        QVERIFY(!login->windowIcon().isNull());
    }

    void closingTheLastViewEnds()
    {
        QTemporaryDir dir;
        auto instance = test::makeInstance("127.0.0.2", dir);
        QSignalSpy finished(instance.get(), &Instance::finished);
        instance->start();
        instance->showPrivacy();
        // The login view stays: nothing ends.
        QVERIFY(instance->privacyView()->close());
        QVERIFY(!instance->isFinishing());
        QVERIFY(instance->loginView()->close());
        QVERIFY(instance->isFinishing());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
        QCOMPARE(finished[0][0].toInt(), 0);
    }
};

int main(int argc, char *argv[])
{
    // Before the application object: real scenes need the software renderer without a display.
    Platform::configureQuickBackend();
    QApplication app(argc, argv);
    TestStartup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Startup.moc"
