/*
 * Tests the Platform's message-box, file-dialog, sound, shell, process-table and movie layers.
 * Constructed with true, a Platform answers from per-layer queues and records each request;
 * constructed with false, it shows real widgets, which the test finds among the top-level windows
 * and presses. Questions return QCoro tasks: collect starts one without waiting, so the test can
 * inspect or answer the open dialog, and QTRY waits let the event loop deliver the answer. The
 * shutdown cases check that shutdown answers questions still open with the escape answer, empties
 * the queues and stops playing movies. main sets up the Qt Quick backend before the application
 * object because the movie cases draw without a display.
 */
#include "platform/FileDialogLayer.h"
#include "platform/MessageBoxLayer.h"
#include "platform/MovieLayer.h"
#include "platform/Platform.h"
#include "platform/ProcessTableLayer.h"
#include "platform/RequestRecord.h"
#include "platform/ShellLayer.h"
#include "platform/SoundLayer.h"
#include "services/Clock.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

using namespace vqv;
using vqv::test::Patience;
using Answer = MessageBoxLayer::Answer;
using Buttons = MessageBoxLayer::Buttons;
using Icon = MessageBoxLayer::Icon;

namespace {

// Awaits the task and stores its result in the shared slot. The slot lives as long as either this
// coroutine or the caller holds it, so it is never left dangling.
template <typename T> QCoro::Task<> keep(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out)
{
    *out = co_await task;
}

// Lets a question run on without waiting here, so the test can act while it is open.
template <typename T> std::shared_ptr<std::optional<T>> collect(QCoro::Task<T> &&task)
{
    // Starts empty; it is filled only when the question gets its answer.
    auto out = std::make_shared<std::optional<T>>();
    // The task returned by keep is not kept; the answer reaches the caller only through `out`.
    keep(std::move(task), out);
    return out;
}

// Returns the first visible top-level widget of the requested type, or nullptr while none is
// shown, so QTRY can poll for a dialog to open or close.
template <typename Dialog> Dialog *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<Dialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Copies the test scene into bin/ under the movie file name the caller picks; the cases expect the
// movie layer to load that file. mkpath makes bin/ if it is missing.
QString copyScene(const QTemporaryDir &dir, const QString &name)
{
    QDir(dir.path()).mkpath(QStringLiteral("bin"));
    const QString path = dir.filePath(QStringLiteral("bin/") + name);
    QFile::copy(QStringLiteral(VQV_PLATFORM_TEST_DATA "/beacon.qml"), path);
    return path;
}

} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void messageBoxAnswersFromQueueInOrder();
    void messageBoxDefaultAnswer_data();
    void messageBoxDefaultAnswer();
    void messageBoxRealIsAnsweredByItsButtons();
    void fileDialogsAnswerFromQueue();
    void fileDialogFilter_data();
    void fileDialogFilter();
    void fileDialogsRealAcceptAndCancel();
    void soundRecordsAndNeverFails();
    void recordsKeepTheLatestOnly();
    void shellResultsAndRecord();
    void shellUrl_data();
    void shellUrl();
    void shellStartsProgramWithoutShell();
    void processTable();
    void movieHeadlessPlaysQueuedMovie();
    void movieHeadlessMissingFileAndStop();
    void movieRealPlaysScene();
    void shutdownEmptiesQueues();
};

void TestPlatform::messageBoxAnswersFromQueueInOrder()
{
    Clock clock;
    Platform platform(true, clock);
    MessageBoxLayer &boxes = platform.messageBox();
    // The two queued answers go to the first two ask() calls, in order.
    boxes.queueAnswer(Answer::Yes);
    boxes.queueAnswer(Answer::Cancel);

    auto first = collect(boxes.ask(QStringLiteral("Vantrel Quorivane"), QStringLiteral("Leave?"),
        Icon::Question, Buttons::YesNo));
    // The answer comes from the event loop, never from inside ask().
    QVERIFY(!first->has_value());
    auto second = collect(boxes.ask(
        QStringLiteral("B"), QStringLiteral("Save?"), Icon::Warning, Buttons::YesNoCancel));
    boxes.show(QStringLiteral("C"), QStringLiteral("Saved."));
    auto third = collect(
        boxes.ask(QStringLiteral("D"), QStringLiteral("Again?"), Icon::Critical, Buttons::YesNo));
    // Waiting for the third answer is enough: the test expects the first two to be answered by
    // then, since the queue hands them out in order.
    QTRY_VERIFY_WITH_TIMEOUT(third->has_value(), Patience);
    QCOMPARE(**first, Answer::Yes);
    QCOMPARE(**second, Answer::Cancel);
    QCOMPARE(**third, Answer::No); // queue empty: the escape button

    // Four entries, because show() is recorded too. show() without an icon is stored as
    // Information.
    const auto &record = boxes.record();
    QCOMPARE(record.size(), 4);
    QCOMPARE(record[0].title, QStringLiteral("Vantrel Quorivane"));
    QCOMPARE(record[0].text, QStringLiteral("Leave?"));
    QCOMPARE(record[0].icon, Icon::Question);
    QCOMPARE(record[0].buttons, Buttons::YesNo);
    QCOMPARE(record[0].answer, std::optional(Answer::Yes));
    QCOMPARE(record[1].answer, std::optional(Answer::Cancel));
    // show() takes no queued answer and records none.
    QCOMPARE(record[2].text, QStringLiteral("Saved."));
    QCOMPARE(record[2].icon, Icon::Information);
    QVERIFY(!record[2].answer.has_value());
    QCOMPARE(record[3].answer, std::optional(Answer::No));
}

// The answer each button set gives when no answer is queued, which is its escape button: Ok gives
// Ok, YesNo gives No, and the sets with Cancel give Cancel.
void TestPlatform::messageBoxDefaultAnswer_data()
{
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<Answer>("answer");
    QTest::newRow("Ok") << Buttons::Ok << Answer::Ok;
    QTest::newRow("OkCancel") << Buttons::OkCancel << Answer::Cancel;
    QTest::newRow("YesNo") << Buttons::YesNo << Answer::No;
    QTest::newRow("YesNoCancel") << Buttons::YesNoCancel << Answer::Cancel;
}

void TestPlatform::messageBoxDefaultAnswer()
{
    QFETCH(Buttons, buttons);
    QFETCH(Answer, answer);
    Clock clock;
    Platform platform(true, clock);
    // waitFor runs the event loop until the task finishes, so the answer that is posted from the
    // loop still arrives.
    QCOMPARE(QCoro::waitFor(platform.messageBox().ask(
                 QStringLiteral("T"), QStringLiteral("?"), Icon::None, buttons)),
        answer);
}

void TestPlatform::messageBoxRealIsAnsweredByItsButtons()
{
    Clock clock;
    Platform platform(false, clock);
    MessageBoxLayer &boxes = platform.messageBox();

    auto answer = collect(boxes.ask(QStringLiteral("Vantrel Quorivane"), QStringLiteral("Really?"),
        Icon::Question, Buttons::YesNo));
    QTRY_VERIFY_WITH_TIMEOUT(openDialog<QMessageBox>(), Patience);
    QMessageBox *box = openDialog<QMessageBox>();
    QCOMPARE(box->windowTitle(), QStringLiteral("Vantrel Quorivane"));
    QCOMPARE(box->text(), QStringLiteral("Really?"));
    QVERIFY(!answer->has_value());
    // Pressing the real Yes button answers the question and is recorded as Yes.
    box->button(QMessageBox::Yes)->click();
    QTRY_VERIFY_WITH_TIMEOUT(answer->has_value(), Patience);
    QCOMPARE(**answer, Answer::Yes);
    QCOMPARE(boxes.record().constLast().answer, std::optional(Answer::Yes));
    QTRY_VERIFY_WITH_TIMEOUT(!openDialog<QMessageBox>(), Patience);

    // Shutdown closes a box still open; its question gets the escape answer.
    auto closed = collect(
        boxes.ask(QStringLiteral("T"), QStringLiteral("Go on?"), Icon::Warning, Buttons::OkCancel));
    QTRY_VERIFY_WITH_TIMEOUT(openDialog<QMessageBox>(), Patience);
    // The box for OkCancel is still open, so shutdown must end it with Cancel.
    platform.shutdown();
    QTRY_VERIFY_WITH_TIMEOUT(closed->has_value(), Patience);
    QCOMPARE(**closed, Answer::Cancel);
    QCOMPARE(boxes.record().constLast().answer, std::optional(Answer::Cancel));
}

void TestPlatform::fileDialogsAnswerFromQueue()
{
    Clock clock;
    Platform platform(true, clock);
    FileDialogLayer &dialogs = platform.fileDialogs();
    // The first queued answer is a chosen path; the empty string after it stands for a cancelled
    // dialog.
    dialogs.queueAnswer(QStringLiteral("/home/ann/Saved Chats/20240101_101010.cht"));
    dialogs.queueAnswer(QString());

    // A filter in "description|patterns" form, which the layer turns into Qt's form (see
    // fileDialogFilter).
    const QString filter = QStringLiteral("Saved Encrypted Chats|*.cht");
    auto open = collect(dialogs.openFile(QStringLiteral("Open"), filter,
        QStringLiteral("/home/ann/Saved Chats"), QStringLiteral(".cht")));
    QVERIFY(!open->has_value());
    auto save = collect(dialogs.saveFile(QStringLiteral("Save"), filter, QStringLiteral("/tmp")));
    auto folder = collect(dialogs.pickFolder(QStringLiteral("Folder"), QStringLiteral("/srv")));
    QTRY_VERIFY_WITH_TIMEOUT(folder->has_value(), Patience);
    QCOMPARE(**open, QStringLiteral("/home/ann/Saved Chats/20240101_101010.cht"));
    QCOMPARE(**save, QString()); // queued cancel
    QCOMPARE(**folder, QString()); // empty queue cancels

    const auto &record = dialogs.record();
    QCOMPARE(record.size(), 3);
    QCOMPARE(record[0].kind, FileDialogLayer::Kind::OpenFile);
    QCOMPARE(record[0].title, QStringLiteral("Open"));
    QCOMPARE(record[0].filter, filter);
    QCOMPARE(record[0].initialFolder, QStringLiteral("/home/ann/Saved Chats"));
    QCOMPARE(record[0].defaultExtension, QStringLiteral(".cht"));
    QCOMPARE(record[0].answer, std::optional(**open));
    QCOMPARE(record[1].kind, FileDialogLayer::Kind::SaveFile);
    QCOMPARE(record[2].kind, FileDialogLayer::Kind::Folder);
    QCOMPARE(record[2].initialFolder, QStringLiteral("/srv"));
    QCOMPARE(record[2].answer, std::optional(QString()));
}

// The pieces between '|' pair up as description and patterns. The patterns' ';' becomes a blank
// inside parentheses, and the pairs are joined with ";;". So "Texts|*.txt;*.log|All Files|*.*"
// gives "Texts (*.txt *.log);;All Files (*.*)". A filter without '|' passes unchanged, and an
// empty one stays empty.
void TestPlatform::fileDialogFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one pair") << QStringLiteral("Saved Encrypted Chats|*.cht")
                              << QStringLiteral("Saved Encrypted Chats (*.cht)");
    QTest::newRow("several patterns and pairs")
        << QStringLiteral("Texts|*.txt;*.log|All Files|*.*")
        << QStringLiteral("Texts (*.txt *.log);;All Files (*.*)");
    QTest::newRow("already Qt form")
        << QStringLiteral("Images (*.png *.jpg)") << QStringLiteral("Images (*.png *.jpg)");
    QTest::newRow("empty") << QString() << QString();
}

void TestPlatform::fileDialogFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(FileDialogLayer::toQtFilter(filter), expected);
}

void TestPlatform::fileDialogsRealAcceptAndCancel()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString existing = dir.filePath(QStringLiteral("old.cht"));
    {
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    Clock clock;
    Platform platform(false, clock);
    FileDialogLayer &dialogs = platform.fileDialogs();
    const QString filter = QStringLiteral("Saved Encrypted Chats|*.cht");

    auto opened = collect(dialogs.openFile(
        QStringLiteral("Open a chat"), filter, dir.path(), QStringLiteral(".cht")));
    QTRY_VERIFY_WITH_TIMEOUT(openDialog<QFileDialog>(), Patience);
    QFileDialog *dialog = openDialog<QFileDialog>();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Open a chat"));
    // The dialog opens in the folder that was passed as the initial folder.
    QCOMPARE(dialog->directory().absolutePath(), QDir(dir.path()).absolutePath());
    dialog->selectFile(existing);
    // QFileDialog::accept is protected, so it is called through the public QDialog base. Virtual
    // dispatch still runs the file dialog's own accept.
    static_cast<QDialog *>(dialog)->accept();
    QTRY_VERIFY_WITH_TIMEOUT(opened->has_value(), Patience);
    QCOMPARE(**opened, existing);
    QTRY_VERIFY_WITH_TIMEOUT(!openDialog<QFileDialog>(), Patience);

    // A typed name without an extension gets the default one.
    auto saved = collect(
        dialogs.saveFile(QStringLiteral("Save"), filter, dir.path(), QStringLiteral(".cht")));
    QTRY_VERIFY_WITH_TIMEOUT(openDialog<QFileDialog>(), Patience);
    openDialog<QFileDialog>()->selectFile(QStringLiteral("fresh"));
    static_cast<QDialog *>(openDialog<QFileDialog>())->accept();
    QTRY_VERIFY_WITH_TIMEOUT(saved->has_value(), Patience);
    // "fresh" is typed without an extension, so the answer is the name in the dialog's folder with
    // ".cht" added.
    QCOMPARE(**saved, dir.filePath(QStringLiteral("fresh.cht")));
    QTRY_VERIFY_WITH_TIMEOUT(!openDialog<QFileDialog>(), Patience);

    auto folder = collect(dialogs.pickFolder(QStringLiteral("Folder"), dir.path()));
    QTRY_VERIFY_WITH_TIMEOUT(openDialog<QFileDialog>(), Patience);
    // Shutdown closes the open folder picker, whose answer is empty, as for a cancel.
    platform.shutdown();
    QTRY_VERIFY_WITH_TIMEOUT(folder->has_value(), Patience);
    QCOMPARE(**folder, QString());
    // Three requests were made, and the save entry holds the final name with its extension.
    QCOMPARE(dialogs.record().size(), 3);
    QCOMPARE(dialogs.record()[1].answer, std::optional(**saved));
}

void TestPlatform::soundRecordsAndNeverFails()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // 0.1 s of 8-bit mono silence at 8000 Hz.
    const QString wave = dir.filePath(QStringLiteral("PXM_Chathere.wav"));
    {
        QFile file(wave);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 0.1 s at 8000 Hz is 800 one-byte samples. 0x80 is the zero level of unsigned 8-bit PCM.
        const QByteArray samples(800, char(0x80));
        QByteArray header;
        // Appends `value` as `bytes` little-endian bytes, lowest first. For example, 8000 = 0x1F40
        // becomes 0x40, 0x1F, 0x00, 0x00.
        auto le = [&header](quint32 value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                header.append(char((value >> (8 * i)) & 0xff));
        };
        header.append("RIFF");
        // The RIFF size counts everything after this field: "WAVE" (4) + "fmt " (4) + its size (4)
        // + 16 + "data" (4) + its size (4) = 36, plus the 800 samples, giving 836.
        le(36 + quint32(samples.size()), 4);
        header.append("WAVEfmt ");
        le(16, 4); // format block: PCM, 1 channel, 8000 Hz, 8000 bytes/s, 1 byte/frame, 8 bits
        le(1, 2);
        le(1, 2);
        le(8000, 4);
        le(8000, 4);
        le(1, 2);
        le(8, 2);
        header.append("data");
        le(quint32(samples.size()), 4);
        file.write(header + samples);
    }
    const QString missing = dir.filePath(QStringLiteral("PXM_None.wav"));

    Clock clock;
    Platform headless(true, clock);
    // Headless play is recorded and reports Recorded even for a file that doesn't exist.
    QCOMPARE(headless.sound().play(wave), SoundLayer::Outcome::Recorded);
    QCOMPARE(headless.sound().play(missing), SoundLayer::Outcome::Recorded);
    QCOMPARE(headless.sound().record().size(), 2);
    QCOMPARE(headless.sound().record()[1].path, missing);

    Platform real(false, clock);
    // Real play checks the file first, and a missing one is reported as MissingFile.
    QCOMPARE(real.sound().play(missing), SoundLayer::Outcome::MissingFile);
    const SoundLayer::Outcome played = real.sound().play(wave);
    // Which of the two depends on whether this machine has an audio output.
    QVERIFY(played == SoundLayer::Outcome::Played || played == SoundLayer::Outcome::NoAudioDevice);
    // A second sound replaces the first without trouble.
    QCOMPARE(real.sound().play(wave), played);
    QCOMPARE(real.sound().record().size(), 3);
    QCOMPARE(real.sound().record()[0].outcome, SoundLayer::Outcome::MissingFile);
    real.shutdown();
}

// A real program plays a click sound for every button for as long as it runs: the record keeps
// the latest requests only, and an answer finds its question while it is still kept.
void TestPlatform::recordsKeepTheLatestOnly()
{
    // Plays capacity + 500 sounds. The record keeps only the newest `capacity`, so the first kept
    // is number 500 and the last is capacity + 499.
    constexpr qsizetype capacity = RequestRecord<int>::Capacity;
    Clock clock;
    Platform real(false, clock);
    const QString path = QStringLiteral("/nonexistent/%1.wav");
    // Every path is under a folder that doesn't exist, so each play ends at the missing-file
    // check.
    for (int i = 0; i < capacity + 500; ++i)
        real.sound().play(path.arg(i));
    QCOMPARE(real.sound().record().size(), capacity);
    QCOMPARE(real.sound().record().constFirst().path, path.arg(500));
    QCOMPARE(real.sound().record().constLast().path, path.arg(capacity + 499));
    real.shutdown();

    RequestRecord<int> record;
    // append returns an id for each entry, and the ids are consecutive, as find(first + 1) giving
    // 1 shows. After capacity + 1 appends, the oldest entry is evicted and find returns null for
    // its id. It also returns null for an id not handed out yet, and for every id after clear().
    // Appending still works after clear().
    const quint64 first = record.append(0);
    quint64 last = first;
    for (int i = 1; i <= capacity; ++i)
        last = record.append(i);
    QCOMPARE(record.entries().size(), capacity);
    QVERIFY(!record.find(first));
    QVERIFY(record.find(first + 1));
    QCOMPARE(*record.find(first + 1), 1);
    QCOMPARE(*record.find(last), int(capacity));
    QVERIFY(!record.find(last + 1));
    record.clear();
    QVERIFY(!record.find(last));
    QCOMPARE(*record.find(record.append(7)), 7);
}

void TestPlatform::shellResultsAndRecord()
{
    Clock clock;
    Platform platform(true, clock);
    ShellLayer &shell = platform.shell();
    // The queued false fails open(). startProgram then finds the queue empty and succeeds.
    shell.queueResult(false);
    QVERIFY(!shell.open(QStringLiteral("/srv/help/chat.html")));
    QVERIFY(shell.startProgram(QStringLiteral("../VantrelQV"), { QStringLiteral("-i") },
        QStringLiteral("/opt/vqv/bin"))); // empty queue: success

    // Both calls are recorded with their kind, target, arguments, working folder and result.
    const auto &record = shell.record();
    QCOMPARE(record.size(), 2);
    QCOMPARE(record[0].kind, ShellLayer::Kind::Open);
    QCOMPARE(record[0].target, QStringLiteral("/srv/help/chat.html"));
    QCOMPARE(record[0].result, false);
    QCOMPARE(record[1].kind, ShellLayer::Kind::StartProgram);
    QCOMPARE(record[1].target, QStringLiteral("../VantrelQV"));
    QCOMPARE(record[1].arguments, QStringList { QStringLiteral("-i") });
    QCOMPARE(record[1].workingFolder, QStringLiteral("/opt/vqv/bin"));
    QCOMPARE(record[1].result, true);
}

// Inputs with a scheme, such as https or mailto, become URLs as they are. Anything else is taken
// as a local path made absolute against the current folder, so '#' and '?' stay part of the file
// name. "C:/x.txt" is also treated as a relative path here, not as a URL with the scheme "c".
void TestPlatform::shellUrl_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QUrl>("expected");
    QTest::newRow("web address") << QStringLiteral("https://example.org/a?b=1#c")
                                 << QUrl(QStringLiteral("https://example.org/a?b=1#c"));
    QTest::newRow("mail") << QStringLiteral("mailto:ann@example.org")
                          << QUrl(QStringLiteral("mailto:ann@example.org"));
    QTest::newRow("path with # and ?") << QStringLiteral("/tmp/file #1?.txt")
                                       << QUrl::fromLocalFile(QStringLiteral("/tmp/file #1?.txt"));
    QTest::newRow("relative path")
        << QStringLiteral("Help/chat.html")
        << QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("Help/chat.html")));
    QTest::newRow("drive letter is no scheme")
        << QStringLiteral("C:/x.txt")
        << QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("C:/x.txt")));
}

void TestPlatform::shellUrl()
{
    QFETCH(QString, input);
    QFETCH(QUrl, expected);
    QCOMPARE(ShellLayer::toUrl(input), expected);
}

void TestPlatform::shellStartsProgramWithoutShell()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Clock clock;
    Platform platform(false, clock);
    // Blanks and ";" stay inside the one argument; the name is relative to the working folder.
    const QString name = QStringLiteral("a b;touch c");
    // The name is one argument to touch, run with the given working folder. Only that one file may
    // appear: if a shell had split it at the ";", other files would show up.
    QVERIFY(platform.shell().startProgram(QStringLiteral("touch"), { name }, dir.path()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(name)), Patience);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { name });
    // A program that doesn't exist makes startProgram return false, and the record shows the
    // failure.
    QVERIFY(!platform.shell().startProgram(dir.filePath(QStringLiteral("no-such-program"))));
    QCOMPARE(platform.shell().record().constLast().result, false);
}

void TestPlatform::processTable()
{
    Clock clock;
    Platform headless(true, clock);
    // Headless, the table lists exactly the added processes, with the program equal to the name.
    // Each listing adds one record entry holding the count it returned.
    headless.processes().addProcess(QStringLiteral("VantrelQV"));
    headless.processes().addProcess(QStringLiteral("bash"));
    const auto listed = headless.processes().processes();
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed[0].name, QStringLiteral("VantrelQV"));
    QCOMPARE(listed[0].program, QStringLiteral("VantrelQV"));
    QCOMPARE(headless.processes().record().size(), 1);
    QCOMPARE(headless.processes().record()[0].count, 2);

    Platform real(false, clock);
    const auto running = real.processes().processes();
    // The real listing must include this test's own process, under the test binary's name.
    const qint64 self = QCoreApplication::applicationPid();
    auto it = std::find_if(running.begin(), running.end(),
        [self](const ProcessTableLayer::Process &p) { return p.pid == self; });
    QVERIFY(it != running.end());
    QCOMPARE(it->name, QStringLiteral("test_platform"));
    QCOMPARE(it->program, QStringLiteral("test_platform"));
    // Process 1 belongs to another user (or to root); it is listed all the same.
    QVERIFY(std::any_of(running.begin(), running.end(),
        [](const ProcessTableLayer::Process &p) { return p.pid == 1; }));
    // The real listing is recorded too, with its count.
    QCOMPARE(real.processes().record()[0].count, running.size());
}

void TestPlatform::movieHeadlessPlaysQueuedMovie()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString movie = copyScene(dir, QStringLiteral("zor.swf"));
    Clock clock;
    clock.setSpeed(10);
    Platform platform(true, clock);
    MovieLayer &movies = platform.movies();
    // A queued description of a 2.0 s movie that sends FSCommand with UNLOCK once. Each play takes
    // one queued description.
    movies.queueMovie({ 2.0, { { QStringLiteral("FSCommand"), QStringLiteral("UNLOCK"), 0.5 } } });

    MoviePlayer *player = movies.createPlayer(nullptr);
    QSignalSpy commands(player, &MoviePlayer::command);
    QSignalSpy ended(player, &MoviePlayer::ended);
    QVERIFY(player->load(movie));
    QVERIFY(!player->view()); // headless: no scene
    player->setLoop(false);
    player->play();
    QVERIFY(player->isPlaying());
    // The command comes from the event loop after play() returns, never during it.
    QVERIFY(commands.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(commands.size(), 1, Patience);
    QCOMPARE(commands[0], (QVariantList { QStringLiteral("FSCommand"), QStringLiteral("UNLOCK") }));
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, Patience);
    QVERIFY(!player->isPlaying());

    // Nothing queued: the movie does not play.
    player->play();
    QVERIFY(!player->isPlaying());

    // Load, the first play, and the second play, which failed because nothing was queued.
    const auto &record = movies.record();
    QCOMPARE(record.size(), 3);
    QCOMPARE(record[0].kind, MovieLayer::Kind::Load);
    QCOMPARE(record[0].path, movie);
    QVERIFY(record[0].ok);
    QCOMPARE(record[1].kind, MovieLayer::Kind::Play);
    QCOMPARE(record[1].loop, false);
    QVERIFY(record[1].ok);
    QVERIFY(!record[2].ok);
}

void TestPlatform::movieHeadlessMissingFileAndStop()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Clock clock;
    Platform platform(true, clock);
    MovieLayer &movies = platform.movies();
    movies.queueMovie({ -1, {} });
    MoviePlayer *player = movies.createPlayer(nullptr);
    QSignalSpy ended(player, &MoviePlayer::ended);

    // Loading a missing file fails, and the play after it neither starts nor takes the queued
    // description.
    QVERIFY(!player->load(dir.filePath(QStringLiteral("bin/zor.swf"))));
    player->play();
    QVERIFY(!player->isPlaying());
    QCOMPARE(movies.queuedMovies(), 1); // a missing movie takes nothing from the queue

    // Below 0 seconds: plays until stopped.
    QVERIFY(player->load(copyScene(dir, QStringLiteral("zor_locked.swf"))));
    player->setLoop(true);
    player->play();
    QVERIFY(player->isPlaying());
    player->stop();
    QVERIFY(!player->isPlaying());
    QCOMPARE(ended.size(), 1);
    QCOMPARE(movies.record().constLast().kind, MovieLayer::Kind::Stop);
    // The record runs: failed load, failed play, load, play (with loop true) and stop. So entry 3
    // is the looping play.
    QCOMPARE(movies.record()[3].loop, true);
}

void TestPlatform::movieRealPlaysScene()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString movie = copyScene(dir, QStringLiteral("zor.swf"));
    Clock clock;
    Platform platform(false, clock);
    QWidget host;
    host.resize(64, 48);
    host.show();
    MoviePlayer *player = platform.movies().createPlayer(&host);
    QSignalSpy commands(player, &MoviePlayer::command);
    QSignalSpy ended(player, &MoviePlayer::ended);

    // In real mode, loading creates a view for the scene, and the view fills the host widget.
    QVERIFY(player->load(movie));
    QVERIFY(player->view());
    QVERIFY(!player->isPlaying());
    player->setLoop(false);
    player->play();
    QVERIFY(player->isPlaying());
    QTRY_COMPARE_WITH_TIMEOUT(commands.size(), 1, Patience);
    QCOMPARE(commands[0], (QVariantList { QStringLiteral("FSCommand"), QStringLiteral("UNLOCK") }));
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, Patience);
    QVERIFY(!player->isPlaying());
    // The scene was really drawn into the host.
    QCOMPARE(player->view()->geometry(), host.rect());
    // Compares one pixel with the colour the test expects the scene to paint. The wait allows for
    // the first frame coming after the scene has ended.
    QTRY_COMPARE_WITH_TIMEOUT(
        player->view()->grabFramebuffer().pixelColor(4, 4), QColor(0x1f, 0x6f, 0xbf), Patience);

    // Looping: the scene starts over until stopped.
    commands.clear();
    player->setLoop(true);
    player->play();
    // In a loop the scene restarts, so its command is sent again.
    QTRY_VERIFY_WITH_TIMEOUT(commands.size() >= 2, Patience);
    QVERIFY(player->isPlaying());
    player->stop();
    QVERIFY(!player->isPlaying());
    QCOMPARE(ended.size(), 2);

    // A failed load drops the earlier view, and play then does nothing.
    QVERIFY(!player->load(dir.filePath(QStringLiteral("bin/missing.swf"))));
    QVERIFY(!player->view());
    player->play();
    QVERIFY(!player->isPlaying());
}

void TestPlatform::shutdownEmptiesQueues()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Clock clock;
    Platform platform(true, clock);
    platform.messageBox().queueAnswer(Answer::Yes);
    platform.fileDialogs().queueAnswer(QStringLiteral("/tmp/x"));
    platform.shell().queueResult(false);
    platform.movies().queueMovie({ -1, {} });
    MoviePlayer *player = platform.movies().createPlayer(nullptr);
    QVERIFY(player->load(copyScene(dir, QStringLiteral("zor.swf"))));
    player->play();
    QVERIFY(player->isPlaying());
    // Queued while a movie is already playing, so this description is still unused when shutdown
    // runs.
    platform.movies().queueMovie({ 1, {} });

    // Shutdown must stop the player and empty every layer's queue.
    platform.shutdown();
    QVERIFY(!player->isPlaying());
    QCOMPARE(platform.messageBox().queuedAnswers(), 0);
    QCOMPARE(platform.fileDialogs().queuedAnswers(), 0);
    QCOMPARE(platform.shell().queuedResults(), 0);
    QCOMPARE(platform.movies().queuedMovies(), 0);
    // With the queue emptied, ask() falls back to the escape answer, No, instead of the Yes queued
    // earlier.
    QCOMPARE(QCoro::waitFor(platform.messageBox().ask(
                 QStringLiteral("T"), QStringLiteral("?"), Icon::Question, Buttons::YesNo)),
        Answer::No);
}

int main(int argc, char *argv[])
{
    // Before the application object: movies need the software renderer without a display.
    Platform::configureQuickBackend();
    QApplication app(argc, argv);
    TestPlatform test;
    // Lets QFINDTESTDATA look up files relative to this source file, as QTEST_MAIN would have set
    // up.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Platform.moc"
