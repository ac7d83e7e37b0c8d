/*
 * Tests the alerts of a logged-in console. For each event, and each mix of the four ways (sound,
 * flash, chat line, pop-up), with and without silent mode, the recording platform layers, the
 * transcript and the message dialog must show exactly what was chosen. Fixture builds the console
 * directly under a temporary folder. raise drives one alert coroutine to completion with
 * QCoro::waitFor before anything is checked. Further cases cover a reception that left no file,
 * empty participant names, and the check boxes staying in step with the stored options.
 */
#include "alerts/Alerts.h"
#include "alerts/MessageDialog.h"
#include "chat/Transcript.h"
#include "chat/TranscriptText.h"
#include "platform/AttentionLayer.h"
#include "platform/Platform.h"
#include "platform/SoundLayer.h"
#include "shell/ConsoleView.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QTest>

using namespace vqv;
using vqv::test::widgetIn;

namespace {

const QString CrLf = "\r\n";
// Appended to each buddy line below; the expected texts hold only the part before it, so the
// alerts must leave it out.
const QString Run = QString(26, ' ') + QString(10, '*');
const QString FileError = "File Transfer Error.   Complete file did not arrive.  "
                          "Try having that person resend the file.";

// What each event alerts with when every way is on.
struct Expected {
    AlertEvent event;
    QString wave;
    QString chat; // empty: no System line whatever the options say
    QString popUp;
    // The message dialog's kind string, such as "OKONLY" or "FILEXFER".
    QString kind;
};

QList<Expected> expectations(const QString &receivedFolder)
{
    // The folder appears with native separators in both the chat text and the pop-up text.
    const QString folder = QDir::toNativeSeparators(receivedFolder);
    // Only the two online buddies are expected; Dan, listed under Offline, is absent. The pop-up
    // ends with one more CrLf than the chat line.
    const QString buddies = "Current Buddies Online:" + CrLf + CrLf;
    return {
        { AlertEvent::Join, "PXM_call.wav", "Bob Example has joined this session.",
            "Bob Example has joined this session.", "OKONLY" },
        { AlertEvent::Leave, "PXM_Participantleave.wav", "Bob Example has left this session.",
            "Bob Example has left this session.", "OKONLY" },
        { AlertEvent::NewChat, "PXM_Chathere.wav", {}, "New text available in chat window.",
            "OKONLY" },
        { AlertEvent::FileReceived, "PXM_Filehere.wav",
            "An encrypted file (report.pdf) from Bob Example has arrived.  It has been decrypted "
            "and placed in the following folder:"
                + CrLf + folder,
            "An encrypted file from Bob Example has arrived:" + CrLf + CrLf + "report.pdf" + CrLf
                + CrLf + "It has been decrypted and placed in the following folder:" + CrLf
                + folder,
            "FILEXFER" },
        { AlertEvent::FileSent, "PXM_Filesent.wav", "Your file has been sent.",
            "Your file has been sent!", "OKONLY" },
        { AlertEvent::BuddyOnline, "PXM_Buddyonline.wav",
            buddies + "*  Bob Example       (Porto) " + CrLf + "*  Carol       (Faro) ",
            buddies + "*  Bob Example       (Porto) " + CrLf + "*  Carol       (Faro) " + CrLf,
            "OKONLY" },
        { AlertEvent::BuddyGone, "PXM_Buddyleave.wav",
            buddies + "*  Bob Example       (Porto) " + CrLf + "*  Carol       (Faro) ",
            buddies + "*  Bob Example       (Porto) " + CrLf + "*  Carol       (Faro) " + CrLf,
            "OKONLY" },
    };
}

Expected expectation(AlertEvent event, const QString &receivedFolder)
{
    for (const Expected &expected : expectations(receivedFolder)) {
        if (expected.event == event)
            return expected;
    }
    // An event not in the list gives a default Expected, with every string empty.
    return {};
}

// A console of a logged-in user, built directly, with its alerts.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Instance> instance;
    std::unique_ptr<ConsoleView> console;
    Alerts *alerts = nullptr;

    explicit Fixture(bool silent = false,
        const std::array<bool, AlertOptionCount> &options = ProfileRecord::defaultAlertOptions())
    {
        // Every path lies inside the temporary folder, so recorded sounds and received files stay
        // out of real folders.
        instance = test::makeInstance("127.0.0.2", dir);
        ConsoleState &state = instance->state();
        state.userName = "alice";
        state.profile.fullName = "Alice Example";
        state.profile.alertOptions = options;
        state.silentMode = silent;
        state.paths.soundsFolder = dir.path() + "/bin/Sounds";
        state.paths.receivedFilesFolder = dir.path() + "/alice/Received Files";
        console = std::make_unique<ConsoleView>(*instance);
        alerts = &console->alerts();
    }

    QStringList sounds() const
    {
        QStringList names;
        // Only file names are compared, so the temporary folder's path does not affect the result.
        for (const SoundLayer::Request &request : instance->platform().sound().record())
            names.append(QFileInfo(request.path).fileName());
        return names;
    }
    const QList<AttentionLayer::Request> &flashes() const
    {
        return instance->platform().attention().record();
    }
    QString transcript() const { return console->transcript().plainText(); }
    MessageDialog &dialog() const { return console->messageDialog(); }
};

void raise(Fixture &f, AlertEvent event)
{
    // Each case returns waitFor's void result, so the alert and everything it awaits finish before
    // the checks.
    switch (event) {
    case AlertEvent::Join:
        return QCoro::waitFor(f.alerts->AlertJoin("Bob Example"));
    case AlertEvent::Leave:
        return QCoro::waitFor(f.alerts->AlertLeave("Bob Example"));
    case AlertEvent::NewChat:
        return QCoro::waitFor(f.alerts->AlertNewChat());
    case AlertEvent::FileReceived:
        return QCoro::waitFor(f.alerts->FileReceivedAlert("report"));
    case AlertEvent::FileSent:
        return QCoro::waitFor(f.alerts->FileSentAlert());
    case AlertEvent::BuddyOnline:
        return QCoro::waitFor(f.alerts->AlertBuddyOnline());
    case AlertEvent::BuddyGone:
        return QCoro::waitFor(f.alerts->AlertBuddyGone());
    }
}

// Indexed by the AlertEvent and AlertKind values, and used to build the check-box names
// chk_<event><kind>.
const char *const EventNames[]
    = { "Join", "Leave", "FileRcv", "FileSent", "NewChat", "Buddy", "BuddyGone" };
const char *const KindNames[] = { "Sound", "Flash", "Chat", "PopUp" };

} // namespace

class TestAlerts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exactlyTheChosenWays_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<QList<bool>>("ways"); // sound, flash, chat, pop-up
        QTest::addColumn<bool>("silent");
        const QList<std::pair<const char *, QList<bool>>> choices = {
            { "all", { true, true, true, true } },
            { "none", { false, false, false, false } },
            { "sound", { true, false, false, false } },
            { "flash", { false, true, false, false } },
            { "chat", { false, false, true, false } },
            { "popup", { false, false, false, true } },
            { "all, silent", { true, true, true, true } },
        };
        // One row per event and choice, for example "Join sound" or "BuddyGone all, silent";
        // silent comes from the name's suffix.
        for (int e = 0; e < AlertEventCount; ++e) {
            for (const auto &[name, ways] : choices) {
                QTest::addRow("%s %s", EventNames[e], name)
                    << e << ways << QByteArray(name).endsWith("silent");
            }
        }
    }
    void exactlyTheChosenWays()
    {
        QFETCH(int, event);
        QFETCH(QList<bool>, ways);
        QFETCH(bool, silent);
        Fixture f(silent);
        const Expected expected
            = expectation(AlertEvent(event), f.instance->state().paths.receivedFilesFolder);

        // The ways are chosen as the user does: by the boxes (the new-chat notice has none).
        for (int k = 0; k < AlertKindCount; ++k) {
            // Where a box exists it is clicked, as a user would; the one pair without a box is set
            // directly.
            if (QCheckBox *box = f.alerts->box(expected.event, AlertKind(k))) {
                if (box->isChecked() != ways[k])
                    box->click();
            } else {
                f.alerts->setOption(expected.event, AlertKind(k), ways[k]);
            }
            // Each option is read back, so a box that changes the wrong option fails here.
            QCOMPARE(f.alerts->option(expected.event, AlertKind(k)), ways[k]);
        }
        // "report" resolves to "report.pdf", matching raise's FileReceivedAlert("report") and the
        // expected texts.
        f.alerts->FindReceivedFile = [](const QString &base) {
            return base == "report" ? QString("report.pdf") : QString();
        };
        f.alerts->receivedFileSender = [] { return QString("Bob Example"); };
        // Counts calls that clear the sender's transfer flag; only FileSent should make one.
        int transferFlagCleared = 0;
        f.alerts->clearTransferInProgress = [&] { ++transferFlagCleared; };
        const QString runOf = Run + "0123456789KEY";
        // Two online entries, a blank line and one offline entry, under their headings.
        widgetIn<QListWidget>(f.console.get(), "lst_Buddies")
            ->addItems({ "               --- Online --- ", "*  Bob Example       (Porto)" + runOf,
                "*  Carol       (Faro)" + runOf, " ", "              --- Offline --- ",
                "Dan       (Braga)" + runOf });

        raise(f, expected.event);

        QStringList sounds;
        // The sound way gives the event's wave, and the pop-up adds the dialog's own sound after
        // it. Silent mode removes both, so "Join all" expects PXM_call.wav then PXM_Popup.wav, and
        // "Join all, silent" expects nothing.
        if (ways[0] && !silent)
            sounds << expected.wave;
        if (ways[3] && !silent)
            sounds << "PXM_Popup.wav"; // the message dialog's own
        QCOMPARE(f.sounds(), sounds);

        // A chosen flash goes once to the main window, with a count of 3.
        QCOMPARE(f.flashes().size(), ways[1] ? 1 : 0);
        if (ways[1]) {
            QCOMPARE(f.flashes()[0].window, QString("frm_QV_Main"));
            QCOMPARE(f.flashes()[0].count, 3);
        }

        // A chat line is expected only when chosen and the event has chat text, so "NewChat chat"
        // expects no System header. CrLf becomes \n, as in the transcript.
        const bool line = ways[2] && !expected.chat.isEmpty();
        QCOMPARE(f.transcript().count(SystemHeaderName), line ? 1 : 0);
        if (line)
            QVERIFY(f.transcript().contains(QString(expected.chat).replace(CrLf, "\n")));

        // The dialog shows exactly when the pop-up is chosen; sound and silent mode do not change
        // this.
        QCOMPARE(f.dialog().isShowing(), ways[3]);
        if (ways[3]) {
            QCOMPARE(f.dialog().text(), expected.popUp);
            QCOMPARE(f.dialog().kind(), expected.kind);
        }
        // The transfer flag is cleared once for FileSent, whatever ways are chosen.
        QCOMPARE(transferFlagCleared, expected.event == AlertEvent::FileSent ? 1 : 0);
    }

    // A reception that left no file: the sound if chosen, then the error line whatever was
    // chosen, and nothing else.
    void receptionWithoutFile_data()
    {
        QTest::addColumn<bool>("allOn");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QStringList>("sounds");
        QTest::newRow("all off") << false << false << QStringList();
        QTest::newRow("all on") << true << false << QStringList { "PXM_Filehere.wav" };
        QTest::newRow("all on, silent") << true << true << QStringList();
    }
    void receptionWithoutFile()
    {
        QFETCH(bool, allOn);
        QFETCH(bool, silent);
        QFETCH(QStringList, sounds);
        std::array<bool, AlertOptionCount> options;
        // Every option is switched on or off together.
        options.fill(allOn);
        Fixture f(silent, options);
        // No file is found for any base name.
        f.alerts->FindReceivedFile = [](const QString &) { return QString(); };
        QCoro::waitFor(f.alerts->FileReceivedAlert("report"));
        QCOMPARE(f.sounds(), sounds);
        QVERIFY(f.flashes().isEmpty());
        // Exactly one System line carrying the error, even with every option off.
        QCOMPARE(f.transcript().count(SystemHeaderName), 1);
        QCOMPARE(f.transcript().count(FileError), 1);
        QVERIFY(!f.dialog().isShowing());
    }

    void emptyNameAlertsNothing()
    {
        std::array<bool, AlertOptionCount> options;
        options.fill(true);
        Fixture f(false, options);
        QCoro::waitFor(f.alerts->AlertJoin({}));
        QCoro::waitFor(f.alerts->AlertLeave({}));
        QVERIFY(f.sounds().isEmpty());
        QVERIFY(f.flashes().isEmpty());
        // Trimmed, so whitespace alone still counts as an empty transcript.
        QVERIFY(f.transcript().trimmed().isEmpty());
        QVERIFY(!f.dialog().isShowing());
    }

    // Every box shows its option from the start and a click changes that option alone; setting an
    // option from code ticks its box.
    void boxesAndOptionsInStep()
    {
        std::array<bool, AlertOptionCount> options;
        // Options 0, 3, 6 and so on start on and the rest start off, so boxes begin in both
        // states.
        for (int i = 0; i < AlertOptionCount; ++i)
            options[i] = i % 3 == 0;
        Fixture f(false, options);
        const auto &stored = f.instance->state().profile.alertOptions;
        int boxes = 0;
        for (int e = 0; e < AlertEventCount; ++e) {
            for (int k = 0; k < AlertKindCount; ++k) {
                const int index = ProfileRecord::alertIndex(AlertEvent(e), AlertKind(k));
                QCheckBox *box = f.console->findChild<QCheckBox *>(
                    QString("chk_%1%2").arg(EventNames[e], KindNames[k]));
                QCOMPARE(f.alerts->box(AlertEvent(e), AlertKind(k)), box);
                // Only the new-chat Chat pair may lack a box.
                if (!box) {
                    QCOMPARE(AlertEvent(e), AlertEvent::NewChat);
                    QCOMPARE(AlertKind(k), AlertKind::Chat);
                    continue;
                }
                ++boxes;
                QCOMPARE(box->isChecked(), options[index]);
                // A copy taken before the click shows that no other option changed.
                const auto before = stored;
                box->click();
                QCOMPARE(stored[index], !options[index]);
                for (int i = 0; i < AlertOptionCount; ++i) {
                    if (i != index)
                        QCOMPARE(stored[i], before[i]);
                }
                // Restores the first value through code, which must also tick the box back.
                f.alerts->setOption(AlertEvent(e), AlertKind(k), options[index]);
                QCOMPARE(box->isChecked(), options[index]);
                QCOMPARE(stored[index], options[index]);
            }
        }
        // Seven event names times four kind names give 28 pairs, less the one without a box.
        QCOMPARE(boxes, 27);
        // The notice of a new chat line is kept, though no box shows it.
        f.alerts->setOption(AlertEvent::NewChat, AlertKind::Chat, true);
        QVERIFY(f.alerts->option(AlertEvent::NewChat, AlertKind::Chat));
    }
};

QTEST_MAIN(TestAlerts)
#include "tst_Alerts.moc"
