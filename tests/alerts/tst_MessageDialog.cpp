/*
 * Tests the message dialog on its own. A Fixture builds an instance whose sounds and
 * received-files folders lie in a temporary directory, and it wires the dialog's callbacks
 * (closing flag, closing the console, hanging up, killing a connection) to counters. Tests call
 * ShowMessage with a kind such as YESNO, OKONLY, OKCANCEL or FILEXFER. They then check the single
 * shared window, its picture strip and click areas, the sound played, and what a click or Enter
 * calls. Fake platform layers record sounds, file dialogs and shell opens, and the clock's pending
 * pauses show when the deferred file dialog has finished.
 */
#include "alerts/MessageDialog.h"
#include "alerts/Sounds.h"
#include "console/Picture.h"
#include "platform/FileDialogLayer.h"
#include "platform/Platform.h"
#include "platform/ShellLayer.h"
#include "platform/SoundLayer.h"
#include "services/Clock.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using vqv::test::Patience;

using vqv::MessageDialog;
using vqv::Picture;

namespace {

// Every click area a window may hold; shownAreas reports them in this order, so the expected lists
// in kinds_data follow it.
const QStringList AreaNames { "btn_Yes", "btn_No", "btn_OK", "btn_Cancel", "btn_Accept",
    "btn_Reject", "btn_Goto" };

// The console's side of the dialog: its closing flags and the routines the buttons call.
struct Fixture {
    // Members are destroyed in reverse order, so the dialog goes before the instance it was built
    // from, and the instance before this folder.
    QTemporaryDir dir;
    std::unique_ptr<vqv::Instance> instance;
    std::unique_ptr<MessageDialog> dialog;
    // Stands for the console's closing flag: isClosing reads it, and clearClosingFlags lowers it
    // and counts the call.
    bool closing = false;
    int flagClears = 0;
    int consoleCloses = 0;
    int hangUps = 0;
    // Each ActuallyKill call as (index, incoming), kept in call order.
    QList<QPair<int, bool>> kills;

    Fixture()
    {
        instance = vqv::test::makeInstance(QStringLiteral("127.0.0.1"), dir);
        // The sounds and received-files folders are set inside the temporary folder, so soundPath
        // and the file dialog's initial folder are predictable.
        instance->state().paths.soundsFolder = dir.path() + "/sounds";
        instance->state().paths.receivedFilesFolder = dir.path() + "/received";
        dialog = std::make_unique<MessageDialog>(*instance);
        // The lambdas capture this; the Fixture owns the dialog and outlives it, so every callback
        // finds its counters alive.
        dialog->isClosing = [this] { return closing; };
        dialog->clearClosingFlags = [this] {
            closing = false;
            ++flagClears;
        };
        dialog->closeConsole = [this] { ++consoleCloses; };
        dialog->ActuallyHangUP = [this] { ++hangUps; };
        dialog->ActuallyKill = [this](int index, bool incoming) {
            kills.append({ index, incoming });
        };
    }
    Picture *area(const QString &name) const
    {
        // Searches the dialog's current window by object name; that window is null until a
        // non-empty message has been shown.
        return dialog->window()->findChild<Picture *>(name);
    }
    void click(const QString &name) const
    {
        Picture *target = area(name);
        // QVERIFY in a void helper returns only from the helper, so a failed check here records
        // the failure while the calling test carries on.
        QVERIFY(target && !target->isHidden());
        QTest::mouseClick(target, Qt::LeftButton);
    }
    void pressEnter() const
    {
        // Return goes to the line edit named Text1; enterActsAsOk shows what it then does for each
        // kind.
        QTest::keyClick(dialog->window()->findChild<QLineEdit *>("Text1"), Qt::Key_Return);
    }
    QStringList shownAreas() const
    {
        QStringList shown;
        for (const QString &name : AreaNames) {
            if (!area(name)->isHidden())
                shown << name;
        }
        return shown;
    }
};

} // namespace

class TestMessageDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QStringList>("areas");
        // Twips become pixels by dividing by 15, as the loop in kinds does.
        QTest::addColumn<QList<QPoint>>("positions"); // twips
        QTest::newRow("yes/no") << "YESNO"
                                << "MSGYESNO" << QStringList { "btn_Yes", "btn_No" }
                                << QList<QPoint> { { 840, 3240 }, { 2000, 3240 } };
        QTest::newRow("ok only") << "OKONLY"
                                 << "MSGOKONLY" << QStringList { "btn_OK" }
                                 << QList<QPoint> { { 1360, 3240 } };
        QTest::newRow("ok/cancel") << "OKCANCEL"
                                   << "MSGOKCANCEL" << QStringList { "btn_OK", "btn_Cancel" }
                                   << QList<QPoint> { { 840, 3240 }, { 2000, 3240 } };
        QTest::newRow("file") << "FILEXFER"
                              << "MSGFILE" << QStringList { "btn_OK", "btn_Goto" }
                              << QList<QPoint> { { 840, 3240 }, { 2000, 3240 } };
    }
    void kinds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, picture);
        QFETCH(QStringList, areas);
        QFETCH(QList<QPoint>, positions);
        Fixture f;
        // The text carries markup tags so the plain-text check below can show that they stay as
        // literal text.
        f.dialog->ShowMessage(kind, "Bob <b>has</b> joined this session.");
        QWidget *window = f.dialog->window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->objectName(), "frm_Message");
        QCOMPARE(window->windowTitle(), "VantrelQV Message");
        // Kept on top with no parent and not modal, so it floats over other windows without
        // blocking input to the console.
        QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!window->parentWidget());
        QVERIFY(!window->isModal());
        auto *label = window->findChild<QLabel *>("lbl_message");
        QCOMPARE(label->text(), "Bob <b>has</b> joined this session.");
        QCOMPARE(label->textFormat(), Qt::PlainText);

        QCOMPARE(f.shownAreas(), areas);
        auto *strip = window->findChild<Picture *>("img_Msg");
        // The strip is 250 by 38 pixels for every kind; its accessible name tells which picture
        // was loaded.
        QCOMPARE(strip->pixmap().size(), QSize(250, 38));
        QCOMPARE(strip->accessibleName(), picture);
        for (qsizetype i = 0; i < areas.size(); ++i) {
            Picture *area = f.area(areas[i]);
            // For example, 840 and 3240 twips become 56 and 216 pixels; 1360 / 15 = 90.67 rounds
            // to 91 and 2000 / 15 = 133.33 rounds to 133.
            QCOMPARE(area->pos(),
                QPoint(qRound(positions[i].x() / 15.0), qRound(positions[i].y() / 15.0)));
            // Each click area lies over the picture strip.
            QVERIFY(strip->geometry().contains(area->geometry()));
        }

        const auto &sounds = f.instance->platform().sound().record();
        // Each shown message plays one sound, at the path soundPath builds for the Popup sound in
        // the fixture's sounds folder.
        QCOMPARE(sounds.size(), 1);
        QCOMPARE(sounds[0].path, vqv::soundPath(*f.instance, vqv::SoundFile::Popup));
    }

    // One fixture shows all four kinds in turn, and each strip image must differ from every
    // earlier one, so no two kinds share a picture.
    void kindsHaveTheirOwnPictures()
    {
        Fixture f;
        QList<QImage> strips;
        for (const char *kind : { "YESNO", "OKONLY", "OKCANCEL", "FILEXFER" }) {
            f.dialog->ShowMessage(kind, "text");
            const QImage strip
                = f.dialog->window()->findChild<Picture *>("img_Msg")->pixmap().toImage();
            QVERIFY(!strips.contains(strip));
            strips << strip;
        }
    }

    // Empty text creates no window and plays no sound; silent mode still shows the dialog but
    // skips the sound.
    void emptyTextShowsNothingSilentPlaysNothing()
    {
        Fixture f;
        f.dialog->ShowMessage("OKONLY", "");
        QVERIFY(!f.dialog->window());
        QVERIFY(f.instance->platform().sound().record().isEmpty());

        f.instance->state().silentMode = true;
        f.dialog->ShowMessage("OKONLY", "quiet");
        QVERIFY(f.dialog->isShowing());
        QVERIFY(f.instance->platform().sound().record().isEmpty());
    }

    // A second message reuses the one window, replacing its text and click areas; after a close,
    // the next message brings back the same window.
    void oneWindowShowsTheLatestMessage()
    {
        Fixture f;
        f.dialog->ShowMessage("FILEXFER", "first");
        QWidget *window = f.dialog->window();
        f.dialog->ShowMessage("OKONLY", "second");
        QCOMPARE(f.dialog->window(), window);
        QCOMPARE(f.dialog->text(), "second");
        QCOMPARE(f.shownAreas(), QStringList { "btn_OK" });
        int windows = 0;
        // Counts visible frm_Message windows among all top-level widgets, so a second window left
        // over from the first message would be caught here.
        for (QWidget *top : QApplication::topLevelWidgets())
            windows += top->objectName() == "frm_Message" && top->isVisible();
        QCOMPARE(windows, 1);

        // Closed, then shown again: the same window comes back.
        f.click("btn_OK");
        QVERIFY(!f.dialog->isShowing());
        f.dialog->ShowMessage("OKONLY", "third");
        QCOMPARE(f.dialog->window(), window);
        QVERIFY(f.dialog->isShowing());
    }

    // okTag and cancelTag are passed to ShowMessage. For OKCANCEL, OK turns them into a boolean
    // and an index and calls ActuallyKill: True,7 gives 7 true, False,3 gives 3 false, and maybe,x
    // makes no call. The kills column holds the expected calls as text joined by ", ".
    void buttons_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("closing");
        QTest::addColumn<QString>("okTag");
        QTest::addColumn<QString>("cancelTag");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("hangUps");
        QTest::addColumn<int>("consoleCloses");
        QTest::addColumn<int>("flagClears");
        QTest::addColumn<QString>("kills");
        // With YESNO, Yes hangs up when the console is not closing and closes the console when it
        // is; No clears the closing flags.
        QTest::newRow("yes hangs up") << "YESNO" << false << ""
                                      << ""
                                      << "btn_Yes" << 1 << 0 << 0 << "";
        QTest::newRow("yes while closing ends") << "YESNO" << true << ""
                                                << ""
                                                << "btn_Yes" << 0 << 1 << 0 << "";
        QTest::newRow("no lowers the flags") << "YESNO" << true << ""
                                             << ""
                                             << "btn_No" << 0 << 0 << 1 << "";
        QTest::newRow("ok disconnects incoming") << "OKCANCEL" << false << "True"
                                                 << "7"
                                                 << "btn_OK" << 0 << 0 << 0 << "7 true";
        QTest::newRow("ok disconnects outgoing") << "OKCANCEL" << false << "False"
                                                 << "3"
                                                 << "btn_OK" << 0 << 0 << 0 << "3 false";
        QTest::newRow("tags that do not convert skip the call") << "OKCANCEL" << false << "maybe"
                                                                << "x"
                                                                << "btn_OK" << 0 << 0 << 0 << "";
        QTest::newRow("cancel does nothing") << "OKCANCEL" << false << "True"
                                             << "7"
                                             << "btn_Cancel" << 0 << 0 << 0 << "";
        QTest::newRow("ok of a file message") << "FILEXFER" << false << ""
                                              << ""
                                              << "btn_OK" << 0 << 0 << 0 << "";
        QTest::newRow("ok only") << "OKONLY" << false << ""
                                 << ""
                                 << "btn_OK" << 0 << 0 << 0 << "";
    }
    void buttons()
    {
        QFETCH(QString, kind);
        QFETCH(bool, closing);
        QFETCH(QString, okTag);
        QFETCH(QString, cancelTag);
        QFETCH(QString, button);
        QFETCH(int, hangUps);
        QFETCH(int, consoleCloses);
        QFETCH(int, flagClears);
        QFETCH(QString, kills);
        Fixture f;
        f.closing = closing;
        f.dialog->ShowMessage(kind, "question", okTag, cancelTag);
        f.click(button);
        // Whatever a button calls, the dialog is closed afterwards.
        QVERIFY(!f.dialog->isShowing());
        QCOMPARE(f.hangUps, hangUps);
        QCOMPARE(f.consoleCloses, consoleCloses);
        QCOMPARE(f.flagClears, flagClears);
        QStringList done;
        // Writes the recorded kills in the same text form as the data column, so no calls gives an
        // empty string.
        for (const auto &[index, incoming] : f.kills)
            done << QString::number(index) + (incoming ? " true" : " false");
        QCOMPARE(done.join(", "), kills);
    }

    // Enter acts as OK for kinds that show an OK area; YESNO has none, so Enter leaves it open.
    // With the tags True and 4, OKCANCEL makes exactly one kill.
    void enterActsAsOk_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("kills");
        QTest::newRow("ok only closes") << "OKONLY" << true << 0;
        QTest::newRow("yes/no does nothing") << "YESNO" << false << 0;
        QTest::newRow("ok/cancel disconnects") << "OKCANCEL" << true << 1;
        QTest::newRow("file closes") << "FILEXFER" << true << 0;
    }
    void enterActsAsOk()
    {
        QFETCH(QString, kind);
        QFETCH(bool, closes);
        QFETCH(int, kills);
        Fixture f;
        f.dialog->ShowMessage(kind, "text", "True", "4");
        f.pressEnter();
        QCOMPARE(f.dialog->isShowing(), !closes);
        QCOMPARE(f.kills.size(), kills);
        // Enter never hangs up, closes the console or clears the flags.
        QCOMPARE(f.hangUps + f.consoleCloses + f.flagClears, 0);
    }

    // A question replaced before it is answered loses its tags, so OK on the later OKONLY message
    // kills nothing.
    void replacedQuestionsLoseTheirTags()
    {
        Fixture f;
        f.dialog->ShowMessage("OKCANCEL", "disconnect?", "True", "5");
        f.dialog->ShowMessage("OKONLY", "Bob has left this session.");
        f.click("btn_OK");
        QVERIFY(!f.dialog->isShowing());
        QVERIFY(f.kills.isEmpty());
    }

    void unansweredCloseQuestionLowersTheFlag_data()
    {
        QTest::addColumn<bool>("askedWhileClosing");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("closingAfter");
        QTest::newRow("closing question replaced") << true << "replace" << false;
        QTest::newRow("closing question closed") << true << "close box" << false;
        QTest::newRow("hang-up question closed") << false << "close box" << false;
        // A close that asks anew raises the flag itself; replacing the earlier hang-up question
        // must not lower it.
        QTest::newRow("hang-up question replaced by the close question")
            << false << "close asks" << true;
    }
    // A YESNO question left unanswered, whether replaced or closed with the window's close box,
    // lowers the closing flag; when the replacement is itself the close question, the flag stays
    // raised.
    void unansweredCloseQuestionLowersTheFlag()
    {
        QFETCH(bool, askedWhileClosing);
        QFETCH(QString, how);
        QFETCH(bool, closingAfter);
        Fixture f;
        f.closing = askedWhileClosing;
        f.dialog->ShowMessage("YESNO", "Are you sure?");
        if (how == "replace") {
            f.dialog->ShowMessage("OKONLY", "Ann has joined this session.");
        } else if (how == "close box") {
            // Raised just before the close box is used, so only the unanswered question can be
            // what lowers it again.
            f.closing = true;
            f.dialog->window()->close();
            QVERIFY(!f.dialog->isShowing());
        } else {
            f.closing = true;
            f.dialog->ShowMessage("YESNO", "Are you sure?");
        }
        QCOMPARE(f.closing, closingAfter);
        // A later answer runs as the flag now says.
        if (f.dialog->isShowing() && f.dialog->kind() == "YESNO") {
            f.click("btn_Yes");
            QCOMPARE(f.consoleCloses, closingAfter ? 1 : 0);
            QCOMPARE(f.hangUps, closingAfter ? 0 : 1);
        }
    }

    void gotoOpensAReceivedFile_data()
    {
        // An empty path is the answer of a cancelled file dialog.
        QTest::addColumn<QString>("chosen");
        QTest::newRow("a file") << "received/photo.jpg";
        QTest::newRow("cancelled") << "";
    }
    // Goto closes the dialog at once and opens the file dialog later from the event loop, starting
    // in the received-files folder; a chosen path is handed to the shell to open, and a cancelled
    // one opens nothing.
    void gotoOpensAReceivedFile()
    {
        QFETCH(QString, chosen);
        Fixture f;
        const QString path = chosen.isEmpty() ? QString() : f.dir.path() + "/" + chosen;
        f.instance->platform().fileDialogs().queueAnswer(path);
        f.dialog->ShowMessage("FILEXFER", "A file has arrived.");
        f.click("btn_Goto");
        QVERIFY(!f.dialog->isShowing());
        // The file dialog answers from the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(f.instance->clock().pendingPauses(), 0, Patience);
        const auto &dialogs = f.instance->platform().fileDialogs().record();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs[0].kind, vqv::FileDialogLayer::Kind::OpenFile);
        QCOMPARE(dialogs[0].filter, "Received Files|*.*");
        QCOMPARE(dialogs[0].initialFolder, f.instance->state().paths.receivedFilesFolder);
        const auto &opened = f.instance->platform().shell().record();
        // A cancelled dialog opens nothing; a chosen file is opened once, with its full path.
        QCOMPARE(opened.size(), path.isEmpty() ? 0 : 1);
        if (!path.isEmpty())
            QCOMPARE(opened[0].target, path);
        QVERIFY(!f.dialog->isShowing());
    }

    // A message that arrives while Goto's file dialog is still open keeps its window: the file
    // dialog's later answer does not close it.
    void messageDuringGotoStays()
    {
        Fixture f;
        f.instance->platform().fileDialogs().queueAnswer(QString());
        f.dialog->ShowMessage("FILEXFER", "A file has arrived.");
        f.click("btn_Goto");
        // Arrives while the file dialog is still open.
        f.dialog->ShowMessage("OKONLY", "Bob has left this session.");
        QTRY_COMPARE_WITH_TIMEOUT(f.instance->clock().pendingPauses(), 0, Patience);
        // The file dialog still ran exactly once, even though a new message replaced the file
        // message.
        QCOMPARE(f.instance->platform().fileDialogs().record().size(), 1);
        QVERIFY(f.dialog->isShowing());
        QCOMPARE(f.dialog->text(), "Bob has left this session.");
    }
};

QTEST_MAIN(TestMessageDialog)
#include "tst_MessageDialog.moc"
