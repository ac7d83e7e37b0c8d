// What a new user does with the mouse and the keyboard: the expanded window's buttons under a
// real pointer, Tab through a view in reading order with the focus marked, Space and Enter on the
// focused control, and the login view's Login button.
#include "chat/ChatLines.h"
#include "chat/ExpandedView.h"
#include "platform/MessageBoxLayer.h"
#include "platform/Platform.h"
#include "profiles/LoginView.h"
#include "shell/ConsoleView.h"
#include "support/PeerHarness.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

using namespace vqv;
using namespace vqv::test;

namespace {

const Person Ann { QStringLiteral("ann"), QStringLiteral("Ann Example"), {} };

// The names Tab reaches from `first`, one press at a time, until it comes back round.
QStringList tabRound(QWidget *first, Qt::Key key = Qt::Key_Tab)
{
    QStringList names;
    first->setFocus(Qt::TabFocusReason);
    if (!QTest::qWaitFor([first] { return first->hasFocus(); }, Patience))
        return { QStringLiteral("no focus") };
    QWidget *at = first;
    for (int i = 0; i < 200; ++i) {
        names += at->objectName();
        QTest::keyClick(at, key);
        at = QApplication::focusWidget();
        if (!at || at == first)
            break;
    }
    return names;
}

// Moves the pointer over a button, as a person does, then clicks what shows there.
void pointAndClick(const GlowPair &pair)
{
    QTest::mouseMove(pair.plain, pair.plain->rect().center());
    QTRY_VERIFY(pair.glow->isVisible());
    QTest::mouseClick(pair.glow, Qt::LeftButton, {}, pair.glow->rect().center());
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void expandedButtonsTakeThePointer();
    void expandedWindowOpensAtTheConsolesSize();
    void consoleInReadingOrder();
    void spaceAndEnterAct();
    void messageBoxPassesTab();
    void loginButtonByPointerAndKeyboard();

private:
    bool startAnn();
    bool openExpanded();
    ConsoleView &console() { return *m_ann->console(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Instance> m_ann;
};

void TestKeyboard::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestKeyboard::cleanup()
{
    m_ann.reset();
}

bool TestKeyboard::startAnn()
{
    m_ann = startCopy(QStringLiteral("127.0.0.2"), *m_dir, Ann);
    if (!m_ann)
        return false;
    console().activateWindow();
    return QTest::qWaitForWindowActive(&console());
}

bool TestKeyboard::openExpanded()
{
    ExpandedView &view = console().expandedView();
    console().ExpandViewClick();
    return QTest::qWaitFor(
        [&view] { return view.expandedActive() && view.isVisible() && !view.isActivating(); },
        Patience);
}

void TestKeyboard::expandedButtonsTakeThePointer()
{
    QVERIFY(startAnn());
    QVERIFY(openExpanded());
    ExpandedView &view = console().expandedView();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const GlowPair btn_SendChat { widgetIn<Picture>(&view, "btn_SendChat"),
        widgetIn<Picture>(&view, "btn_SendChat_Glow") };
    const GlowPair btn_Return { widgetIn<Picture>(&view, "btn_Return"),
        widgetIn<Picture>(&view, "btn_Return_Glow") };
    // Send, Return and Lock look alike: one size, one label font.
    QCOMPARE(btn_SendChat.plain->size(), btn_Return.plain->size());
    QCOMPARE(widgetIn<Picture>(&view, "btn_Lock")->size(), btn_Return.plain->size());

    // Send with nobody connected: the line that says so, from a real press on the button.
    widgetIn<QTextEdit>(&view, "txt_Message")->setPlainText(QStringLiteral("hello"));
    pointAndClick(btn_SendChat);
    QTRY_COMPARE(linesWith(*m_ann, "You are not currently connected to anyone."), 1);
    // The highlight stays while the pointer stays over the button.
    QVERIFY(btn_SendChat.glow->isVisible());

    pointAndClick(btn_Return);
    QTRY_VERIFY(!view.isVisible());
    QVERIFY(console().isVisible());
    QVERIFY(!view.expandedActive());
}

void TestKeyboard::expandedWindowOpensAtTheConsolesSize()
{
    QVERIFY(startAnn());
    const QSize consoleSize = console().size();
    QVERIFY(openExpanded());
    ExpandedView &view = console().expandedView();
    QCOMPARE(view.size(), consoleSize.expandedTo(QSize(600, 400)));
    view.resize(700, 520);
    view.ReturnClick();
    QVERIFY(openExpanded());
    QCOMPARE(view.size(), QSize(700, 520));
}

void TestKeyboard::consoleInReadingOrder()
{
    QVERIFY(startAnn());
    const QStringList chat = tabRound(widgetIn<Picture>(&console(), "btn_Chat"));
    const QStringList expected { "btn_Chat", "btn_Files", "btn_Config", "btn_Lock", "Image6",
        "btn_SelParticipants", "btn_SelBuddyList", "lst_Connections", "btn_Info", "btn_Kill",
        "cmb_SendTo", "img_Web", "txt_Chat", "txt_Message", "btn_Send", "btn_ParticipantsHelp",
        "txt_IP", "btn_Call", "btn_AddressBook", "btn_HangUp", "btn_AcceptCalls", "opt_Normal",
        "btn_SecurityHelp", "opt_Ultra", "btn_ExpandView", "btn_SaveChat", "btn_OpenChat",
        "btn_Print" };
    QStringList visible;
    for (const QString &name : expected) {
        if (QWidget *w = console().findChild<QWidget *>(name); w && w->isVisible())
            visible += name;
    }
    QCOMPARE(chat, visible);

    // Shift+Tab goes the same way back.
    QStringList back = tabRound(widgetIn<Picture>(&console(), "btn_Chat"), Qt::Key_Backtab);
    std::reverse(back.begin() + 1, back.end());
    QCOMPARE(back, visible);

    // The option buttons on the Configuration console.
    Q_EMIT widgetIn<Picture>(&console(), "btn_Config_Glow")->Click();
    QTRY_VERIFY(widgetIn<QPushButton>(&console(), "btn_AboutYou")->isVisible());
    const QStringList config = tabRound(widgetIn<QPushButton>(&console(), "btn_AboutYou"));
    const int at = config.indexOf("btn_AboutYou");
    QCOMPARE(config.mid(at, 5),
        QStringList({ "btn_AboutYou", "btn_Encryption", "btn_BuddyList", "btn_Alerts",
            "btn_FileTransfer" }));
}

void TestKeyboard::spaceAndEnterAct()
{
    QVERIFY(startAnn());
    // A picture button: focus marked by a ring drawn on it, Space runs its twin's click.
    Picture *files = widgetIn<Picture>(&console(), "btn_Files");
    files->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(files->hasFocus());
    const QImage unfocused = widgetIn<Picture>(&console(), "btn_Chat")->grab().toImage();
    widgetIn<Picture>(&console(), "btn_Chat")->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(widgetIn<Picture>(&console(), "btn_Chat")->hasFocus());
    QVERIFY(widgetIn<Picture>(&console(), "btn_Chat")->grab().toImage() != unfocused);
    files->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(files->hasFocus());
    QTest::keyClick(files, Qt::Key_Space);
    QTRY_VERIFY(console().widgetNamed("btn_BrowseFiles")->isVisible());
    QVERIFY(!widgetIn<QTextEdit>(&console(), "txt_Message")->isVisible());

    // Enter on the Configuration twin, then on an option button and on a check box.
    widgetIn<Picture>(&console(), "btn_Config")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(widgetIn<Picture>(&console(), "btn_Config"), Qt::Key_Return);
    QTRY_VERIFY(widgetIn<QPushButton>(&console(), "btn_Alerts")->isVisible());
    widgetIn<QPushButton>(&console(), "btn_Alerts")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(widgetIn<QPushButton>(&console(), "btn_Alerts"), Qt::Key_Enter);
    QTRY_VERIFY(widgetIn<QFrame>(&console(), "frame_Alerts")->isVisible());
    auto *box
        = widgetIn<QFrame>(&console(), "frame_Alerts")->findChild<QCheckBox *>("chk_JoinSound");
    QVERIFY(box);
    const bool before = box->isChecked();
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->isChecked(), !before);
    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(box->isChecked(), before);
}

void TestKeyboard::messageBoxPassesTab()
{
    QVERIFY(startAnn());
    QTextEdit *box = widgetIn<QTextEdit>(&console(), "txt_Message");
    box->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClicks(box, QStringLiteral("hi"));
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(box->toPlainText(), QString("hi"));
    QTRY_VERIFY(widgetIn<Picture>(&console(), "btn_Send")->hasFocus());
}

void TestKeyboard::loginButtonByPointerAndKeyboard()
{
    auto instance = makeInstance(QStringLiteral("127.0.0.2"), *m_dir);
    instance->showLogin();
    LoginView *login = instance->loginView();
    QVERIFY(login);
    login->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(login));
    auto &messages = instance->platform().messageBox();

    // The pointer over the Login button, then a click: no such profile, says the login.
    login->txt_User()->setText(QStringLiteral("nobody"));
    QTest::mouseMove(login->btn_Login(), login->btn_Login()->rect().center());
    QTRY_VERIFY(login->btn_Login_Glow()->isVisible());
    QTest::mouseClick(login->btn_Login_Glow(), Qt::LeftButton);
    QTRY_COMPARE(messages.record().size(), 1);
    QVERIFY(messages.record().constLast().text.startsWith("No profile for this user exists."));
    QTRY_VERIFY(!login->answerPending());

    // Tab from the password box reaches Login; Space logs in.
    QWidget *password = login->txt_Password();
    password->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(password->hasFocus());
    QTest::keyClick(password, Qt::Key_Tab);
    QTRY_VERIFY(login->btn_Login()->hasFocus());
    QTest::keyClick(login->btn_Login(), Qt::Key_Space);
    QTRY_COMPARE(messages.record().size(), 2);
    QVERIFY(messages.record().constLast().text.startsWith("No profile for this user exists."));
}

QTEST_MAIN(TestKeyboard)
#include "tst_Keyboard.moc"
