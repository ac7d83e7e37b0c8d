/*
 * Drives a console view through its three consoles (Chat, Files and Configuration) and checks what
 * each one shows and hides, along with the rest of its behaviour. This covers the buddy or
 * participant choice in the left column, the address book closing, the option panel that is
 * remembered, the guard that drops Ultra security when the password is short, help pages opened
 * through the shell layer, and the glow twins over the picture buttons. Each test builds its own
 * Console fixture and polls ready() before acting. Console switches go through go(), which calls
 * the view's glow-click handlers directly.
 */
#include "console/Picture.h"
#include "platform/Platform.h"
#include "platform/ShellLayer.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "shell/ConsoleView.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

using namespace vqv;
using vqv::test::Patience;
using vqv::test::widgetIn;

namespace {

// The fixture for one test. dir is declared before instance, so the instance is destroyed first
// and the temporary folder outlives it.
struct Console {
    QTemporaryDir dir;
    std::unique_ptr<Instance> instance;
    ConsoleView *view = nullptr;

    Console()
    {
        // Passes the test port after "-p", plus the "-s" flag, with the fixed local address.
        instance = test::makeInstance(
            "127.0.0.2", dir, { "-p", QString::number(test::testPort()), "-s" });
        // The user and profile are filled in before showConsole, so the console is shown with a
        // profile already in place.
        ConsoleState &state = instance->state();
        state.userName = "alice";
        // A fresh random key from the instance's crypto1, stored as text through Cipher::KeyText.
        state.profile.userKey = Cipher::KeyText(instance->crypto1().MakeRandomKey(128));
        state.profile.passPhrase = profilePassPhrase("secret1");
        state.profile.fullName = "Alice Example";
        state.profile.location = "Lisbon";
        instance->showConsole();
        view = instance->console();
    }
    bool ready() const
    {
        // All three must hold at once. Tests poll this for up to Patience rather than checking it
        // once.
        return view->isLoaded() && view->isVisible() && instance->state().acceptingCalls;
    }
    bool shows(const char *name) const
    {
        // A name that widgetNamed cannot find counts as not shown, so a hidden list may name
        // widgets that were never made.
        QWidget *w = view->widgetNamed(name);
        return w && w->isVisible();
    }
};

// The values 0, 1 and 2 travel as int through the data rows and index the record array in
// eachConsoleShowsItsGroups, so their order must match that array.
enum Which { Chat, Files, Config };

// Chat buttons that may not exist yet; eachConsoleShowsItsGroups skips them while absent.
const QStringList LaterButtons { "btn_ExpandView", "btn_SaveChat", "btn_OpenChat", "btn_Print" };

void go(ConsoleView *view, Which which)
{
    // Calls the handlers directly, with no mouse events, so the switch has happened by the time go
    // returns.
    switch (which) {
    case Chat:
        view->ChatGlowClick();
        break;
    case Files:
        view->FilesGlowClick();
        break;
    case Config:
        view->ConfigGlowClick();
        break;
    }
}

} // namespace

class TestNavigation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void eachConsoleShowsItsGroups_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        // A null QPoint turns the send-to position check off for that row.
        QTest::addColumn<QPoint>("sendTo");
        // The left column, shared by the Chat and Files consoles and hidden on Configuration.
        const QStringList left { "Image6", "btn_SelBuddyList", "btn_SelParticipants", "btn_Info",
            "btn_Kill", "lst_Connections", "txt_IP", "btn_Call", "btn_AddressBook", "btn_HangUp",
            "btn_AcceptCalls", "lbl_LocalIP", "opt_Normal", "opt_Ultra", "btn_ParticipantsHelp",
            "btn_SecurityHelp", "cmb_SendTo" };
        const QStringList chat { "img_chat", "img_ArrowChat", "txt_Chat", "txt_Message", "btn_Send",
            "btn_ExpandView", "btn_SaveChat", "btn_OpenChat", "btn_Print" };
        const QStringList files { "img_Files", "img_ArrowFiles", "btn_BrowseFiles",
            "btn_ViewReceived", "btn_SendFile", "lbl_SendStatus", "txt_FileDetails" };
        const QStringList config { "img_Config", "img_ArrowConfig", "btn_AboutYou",
            "btn_Encryption", "btn_BuddyList", "btn_Alerts", "btn_FileTransfer", "img_ConfigLabel",
            "frame_AboutYou", "edit_AboutYou", "btn_ConfigHelp", "img_Web" };
        // Chat shows the left column and the chat group, and hides the files and configuration
        // groups and the buddy list. Its send-to box sits at the position given here.
        QTest::newRow("Chat") << int(Chat) << left + chat
                              << files + config + QStringList { "lst_Buddies" } << QPoint(80, 427);
        // Files uses the same left column, with the send-to box at a different fixed position than
        // on Chat.
        QTest::newRow("Files") << int(Files) << left + files
                               << chat + config + QStringList { "lst_Buddies" } << QPoint(80, 291);
        // Configuration hides the whole left column and the password boxes. QPoint() is null, so
        // this row skips the position check.
        QTest::newRow("Configuration")
            << int(Config) << config
            << left + chat + files + QStringList { "lst_Buddies", "txt_Password", "btn_SetPW" }
            << QPoint();
    }
    void eachConsoleShowsItsGroups()
    {
        QFETCH(int, which);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        QFETCH(QPoint, sendTo);
        Console c;
        QTRY_VERIFY_WITH_TIMEOUT(c.ready(), Patience);
        // From every other console, so that each switch hides what the last one showed.
        for (Which from : { Config, Files, Chat }) {
            go(c.view, from);
            go(c.view, Which(which));
            // The record says which console shows, and the widgets follow it.
            const ConsoleView::Shown record[] = { ConsoleView::Shown::Chat,
                ConsoleView::Shown::Files, ConsoleView::Shown::Config };
            QCOMPARE(c.view->shownConsole, record[which]);
            for (const QString &name : shown) {
                // The chat buttons of the saved-chats and expanded-window parts, once made.
                if (LaterButtons.contains(name) && !c.view->widgetNamed(name.toLatin1()))
                    continue;
                QVERIFY2(c.shows(name.toLatin1()), qPrintable(name));
            }
            for (const QString &name : hidden)
                QVERIFY2(!c.shows(name.toLatin1()), qPrintable(name));
            // Only the Chat and Files rows carry a position.
            if (!sendTo.isNull())
                QCOMPARE(widgetIn<QComboBox>(c.view, "cmb_SendTo")->pos(), sendTo);
        }
    }

    void theLeftColumnViewSurvivesSwitches()
    {
        Console c;
        QTRY_VERIFY_WITH_TIMEOUT(c.ready(), Patience);
        QVERIFY(widgetIn<QListWidget>(c.view, "lst_Connections")->isVisible());
        c.view->Image6Click(); // the first click goes to the buddy list
        // After that click the column reports Buddies, the toggle holds SELECTBUDDY, and Image6's
        // tool tip offers the way back.
        QCOMPARE(c.view->leftColumnView, QString("Buddies"));
        QCOMPARE(c.view->viewToggle, QString("SELECTBUDDY"));
        QCOMPARE(c.view->widgetNamed("Image6")->toolTip(), QString("Switch view to Participants"));
        // Config sits in the middle of the run, so the buddy choice must survive a console that
        // hides the column. The list shows again on Files and Chat.
        for (Which which : { Files, Chat, Config, Files, Chat }) {
            go(c.view, which);
            const bool column = which != Config;
            QCOMPARE(widgetIn<QListWidget>(c.view, "lst_Buddies")->isVisible(), column);
            QVERIFY(!widgetIn<QListWidget>(c.view, "lst_Connections")->isVisible());
            QVERIFY(!c.view->participantListShown());
        }
        c.view->SelParticipantsClick();
        QCOMPARE(c.view->leftColumnView, QString("Participants"));
        QVERIFY(widgetIn<QListWidget>(c.view, "lst_Connections")->isVisible());
        QVERIFY(c.view->participantListShown());
        // Before any pointer move the Kill button keeps its longer tool tip. KillMouseMove
        // rewrites it for whichever list is shown, as the two checks that follow show.
        QCOMPARE(c.view->widgetNamed("btn_Kill")->toolTip(),
            QString("Disconnect this person from the chat session"));
        c.view->KillMouseMove();
        QCOMPARE(c.view->widgetNamed("btn_Kill")->toolTip(), QString("Disconnect this person"));
        c.view->SelBuddyListClick();
        QVERIFY(widgetIn<QListWidget>(c.view, "lst_Buddies")->isVisible());
        c.view->KillMouseMove();
        QCOMPARE(c.view->widgetNamed("btn_Kill")->toolTip(),
            QString("Remove this person from your buddy list"));
    }

    void navigationClosesTheAddressBook_data()
    {
        // Four ways to leave: the three console switches and one option panel.
        QTest::addColumn<QString>("action");
        QTest::newRow("Chat") << "Chat";
        QTest::newRow("Files") << "Files";
        QTest::newRow("Configuration") << "Config";
        QTest::newRow("an option panel") << "frame_Alerts";
    }
    void navigationClosesTheAddressBook()
    {
        QFETCH(QString, action);
        Console c;
        QTRY_VERIFY_WITH_TIMEOUT(c.ready(), Patience);
        // The option-panel row starts on Configuration, where its buttons live, and the others
        // start on Chat, so the Chat row switches Chat to Chat.
        go(c.view, action == "frame_Alerts" ? Config : Chat);
        auto *book = c.view->findChild<QFrame *>("frame_AddressBook");
        QVERIFY(book);
        // Shown and raised by hand, so the test depends only on navigation hiding it.
        book->show();
        book->raise();
        QVERIFY(book->isVisible());
        if (action == "Chat")
            c.view->ChatGlowClick();
        else if (action == "Files")
            c.view->FilesGlowClick();
        else if (action == "Config")
            c.view->ConfigGlowClick();
        else
            c.view->OptionButtonClick(action);
        // Checked with no wait, so the hiding must happen inside the handler call.
        QVERIFY(!book->isVisible());
    }

    void configurationShowsTheLastPanelChosen()
    {
        Console c;
        QTRY_VERIFY_WITH_TIMEOUT(c.ready(), Patience);
        // Empty until the first visit. The first ConfigGlowClick then shows frame_AboutYou and
        // stores its name.
        QVERIFY(c.view->currentOptionPanel.isEmpty());
        c.view->ConfigGlowClick();
        QVERIFY(c.shows("frame_AboutYou"));
        QVERIFY(c.shows("edit_AboutYou"));
        QCOMPARE(c.view->currentOptionPanel, QString("frame_AboutYou"));

        // A real click on the option button. requestedOptionPanel holds the panel it asked for.
        QTest::mouseClick(widgetIn<QPushButton>(c.view, "btn_Alerts"), Qt::LeftButton);
        QCOMPARE(c.view->requestedOptionPanel, QString("frame_Alerts"));
        QVERIFY(c.shows("frame_Alerts"));
        QVERIFY(c.shows("edit_Alerts"));
        QVERIFY(!c.shows("frame_AboutYou"));
        QVERIFY(!c.shows("edit_AboutYou"));

        // Leaving hides the panel. Coming back shows the last one chosen, Alerts and not the
        // default About You.
        c.view->ChatGlowClick();
        QVERIFY(!c.shows("frame_Alerts"));
        QVERIFY(!c.shows("edit_Alerts"));
        c.view->ConfigGlowClick();
        QVERIFY(c.shows("frame_Alerts"));
        QVERIFY(c.shows("edit_Alerts"));
        QVERIFY(!c.shows("frame_AboutYou"));

        // The encryption button goes through the security part and is remembered the same way.
        QTest::mouseClick(widgetIn<QPushButton>(c.view, "btn_Encryption"), Qt::LeftButton);
        // A round trip through Files must keep the Encryption choice in the same way.
        c.view->FilesGlowClick();
        c.view->ConfigGlowClick();
        QVERIFY(c.shows("frame_Encryption"));
        QVERIFY(!c.shows("frame_Alerts"));
    }

    void theSecurityGuardRunsOnNavigation_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("staysUltra");
        // Three rows for each console, with 5, 0 and 6 characters. Only 6 keeps Ultra, so the line
        // falls between 5 and 6.
        for (Which which : { Chat, Files, Config }) {
            // Row names such as "Files, 5 characters".
            const QByteArray name = which == Chat ? "Chat" : which == Files ? "Files" : "Config";
            QTest::newRow(name + ", 5 characters") << int(which) << "abcde" << false;
            QTest::newRow(name + ", empty") << int(which) << "" << false;
            QTest::newRow(name + ", 6 characters") << int(which) << "abcdef" << true;
        }
    }
    void theSecurityGuardRunsOnNavigation()
    {
        QFETCH(int, which);
        QFETCH(QString, password);
        QFETCH(bool, staysUltra);
        Console c;
        QTRY_VERIFY_WITH_TIMEOUT(c.ready(), Patience);
        // Ultra is chosen directly, with no click, before the password is typed.
        widgetIn<QRadioButton>(c.view, "opt_Ultra")->setChecked(true);
        QVERIFY(widgetIn<QRadioButton>(c.view, "opt_Ultra")->isChecked());
        widgetIn<QLineEdit>(c.view, "txt_Password")->setText(password);
        // The guard runs as part of the switch. Both radios are compared because, when Ultra
        // drops, Normal must be checked.
        go(c.view, Which(which));
        QCOMPARE(widgetIn<QRadioButton>(c.view, "opt_Ultra")->isChecked(), staysUltra);
        QCOMPARE(widgetIn<QRadioButton>(c.view, "opt_Normal")->isChecked(), !staysUltra);
    }

    void helpPagesOpenOnlyWhenThere()
    {
        Console c;
        QTRY_VERIFY_WITH_TIMEOUT(c.ready(), Patience);
        // Creates the help folder with empty pages for configuration and security only, leaving
        // the participants page absent.
        const QString help = c.instance->state().paths.helpFolder;
        QVERIFY(QDir().mkpath(help));
        for (const char *page : { "configuration.html", "security.html" }) {
            QFile file(help + "/" + page);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        ShellLayer &shell = c.instance->platform().shell();
        // The shell layer records each open request. Clearing it first means only the clicks below
        // are counted.
        shell.clearRecord();
        c.view->ConfigGlowClick();
        QTest::mouseClick(widgetIn<Picture>(c.view, "btn_ConfigHelp"), Qt::LeftButton);
        c.view->ChatGlowClick();
        QTest::mouseClick(widgetIn<Picture>(c.view, "btn_SecurityHelp"), Qt::LeftButton);
        QTest::mouseClick(
            widgetIn<Picture>(c.view, "btn_ParticipantsHelp"), Qt::LeftButton); // missing: nothing
        // Records keep click order: the configuration page first, then security.
        QCOMPARE(shell.record().size(), 2);
        QCOMPARE(shell.record()[0].target, help + "/configuration.html");
        QCOMPARE(shell.record()[1].target, help + "/security.html");

        c.view->ConfigGlowClick();
        QTest::mouseClick(widgetIn<Picture>(c.view, "img_Web"), Qt::LeftButton);
        QCOMPARE(shell.record().size(), 3);
        QVERIFY(shell.record()[2].target.startsWith("https://"));
    }

    void theGlowFamily()
    {
        Console c;
        QTRY_VERIFY_WITH_TIMEOUT(c.ready(), Patience);
        // Emits the picture's MouseMove signal directly instead of moving the real pointer.
        Q_EMIT widgetIn<Picture>(c.view, "btn_Call")->MouseMove();
        QVERIFY(widgetIn<Picture>(c.view, "btn_Call_Glow")->isVisible());
        QCOMPARE(widgetIn<Picture>(c.view, "btn_Call_Glow")->geometry(),
            widgetIn<Picture>(c.view, "btn_Call")->geometry());
        Q_EMIT widgetIn<Picture>(c.view, "btn_HangUp")->MouseMove();
        QVERIFY(widgetIn<Picture>(c.view, "btn_HangUp_Glow")->isVisible());
        // Among the call buttons only one twin glows at once, so HangUp's glow puts out Call's.
        QVERIFY(!widgetIn<Picture>(c.view, "btn_Call_Glow")->isVisible());
        Q_EMIT widgetIn<Picture>(c.view, "btn_Chat")->MouseMove();
        Q_EMIT widgetIn<Picture>(c.view, "btn_Send")->MouseMove();
        QVERIFY(widgetIn<Picture>(c.view, "btn_Chat_Glow")->isVisible());
        // The navigation glow and the Send glow belong apart, so both stay lit together.
        QVERIFY(widgetIn<Picture>(c.view, "btn_Send_Glow")->isVisible());
        // The strip around the navigation buttons puts out only their twins.
        Q_EMIT widgetIn<Picture>(c.view, "btn_Glow_Reset")->MouseMove();
        QVERIFY(!widgetIn<Picture>(c.view, "btn_Chat_Glow")->isVisible());
        QVERIFY(widgetIn<Picture>(c.view, "btn_Send_Glow")->isVisible());
        // Moving over the message box puts out every twin.
        QTest::mouseMove(widgetIn<QTextEdit>(c.view, "txt_Message")->viewport(), QPoint(5, 5));
        QTest::mouseMove(widgetIn<QTextEdit>(c.view, "txt_Message")->viewport(), QPoint(9, 9));
        // Waits up to Patience, because the twins go out only after the pointer events are
        // handled.
        QTRY_VERIFY_WITH_TIMEOUT(
            !widgetIn<Picture>(c.view, "btn_Send_Glow")->isVisible(), Patience);
        QVERIFY(!widgetIn<Picture>(c.view, "btn_HangUp_Glow")->isVisible());
        // Every twin lies exactly over its button.
        int twins = 0;
        const auto pictures = c.view->findChildren<Picture *>();
        for (Picture *twin : pictures) {
            QString name = twin->objectName();
            // Only names ending in Glow are twins. btn_Glow_Reset ends otherwise and is skipped.
            if (!name.endsWith("Glow"))
                continue;
            // Drops "_Glow" (5) or a bare "Glow" (4). For example, "btn_Call_Glow" becomes
            // "btn_Call".
            name.chop(name.endsWith("_Glow") ? 5 : 4);
            auto *button = c.view->findChild<Picture *>(name);
            QVERIFY2(button, qPrintable(name));
            // A twin shares its button's parent and geometry, so it covers the button exactly.
            QCOMPARE(twin->parentWidget(), button->parentWidget());
            QCOMPARE(twin->geometry(), button->geometry());
            ++twins;
        }
        // Guards against a search that finds few or no twins and passes by default.
        QVERIFY(twins >= 10);
        // A twin's click is the navigation.
        widgetIn<Picture>(c.view, "btn_Files_Glow")->show();
        QTest::mouseClick(widgetIn<Picture>(c.view, "btn_Files_Glow"), Qt::LeftButton);
        QVERIFY(c.view->widgetNamed("btn_BrowseFiles")->isVisible());
    }
};

QTEST_MAIN(TestNavigation)
#include "tst_Navigation.moc"
