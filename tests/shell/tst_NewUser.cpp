// What a new user meets in the views: logging in after creating a profile, readable lists and
// boxes, password boxes, tool tips, and where the lock view and the message dialog open.
#include "alerts/MessageDialog.h"
#include "chat/ExpandedView.h"
#include "profiles/LoginView.h"
#include "shell/ConsoleView.h"
#include "shell/LockView.h"
#include "shell/PrivacyView.h"
#include "shell/TrayHotkeysLock.h"
#include "support/PeerHarness.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionButton>

using namespace vqv;
using namespace vqv::test;

namespace {

// The profile copied in by startCopy in the tests that need a ready console. Its third field is
// left empty.
const Person Ann { QStringLiteral("ann"), QStringLiteral("Ann Example"), {} };

// The contrast ratio of two colours, as readability guidelines measure it.
double contrast(const QColor &a, const QColor &b)
{
    // Turns each sRGB channel linear (a straight divide at or below 0.03928, a power curve above
    // it), then weights green most and blue least.
    auto luminance = [](const QColor &c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF())
            + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Ratio of the lighter to the darker, each plus 0.05. White on black gives 1.05 / 0.05 = 21,
    // and two equal colours give 1. Argument order does not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colours inside a check box's indicator, its edge left out.
QSet<QRgb> indicatorColours(QCheckBox *box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    // The style's indicator rectangle, in logical pixels of the box.
    const QRect indicator
        = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QImage image = box->grab().toImage();
    // The grab may hold more pixels than logical points. At a ratio of 2, logical (10, 10) samples
    // pixel (20, 20).
    const qreal ratio = image.devicePixelRatio();
    QSet<QRgb> colours;
    // Three pixels off each side leave out the edge. An indicator 6 pixels wide or less leaves
    // nothing, and the set comes back empty.
    const QRect inside = indicator.adjusted(3, 3, -3, -3);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            colours.insert(image.pixel(qRound(x * ratio), qRound(y * ratio)));
    }
    return colours;
}

} // namespace

class TestNewUser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void loginAfterCreatingAProfile();
    void readableListsAndBoxes();
    void passwordBoxesShowStars();
    void lockViewInsideTheScreen();
    void messageOpensOverItsView();

private:
    // A fresh folder comes from each init, and cleanup drops the instance that uses it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Instance> m_ann;
};

void TestNewUser::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestNewUser::cleanup()
{
    m_ann.reset();
}

void TestNewUser::loginAfterCreatingAProfile()
{
    auto instance
        = makeInstance(QStringLiteral("127.0.0.2"), *m_dir, { "-p", QString::number(testPort()) });
    // A full start, which opens on the login view.
    instance->start();
    QTRY_VERIFY(instance->loginView() && instance->loginView()->isVisible());
    LoginView *login = instance->loginView();

    // Create a profile: notice, console for the new profile, back to the login view.
    Q_EMIT login->btn_Profile_Glow()->Click();
    // Create Profile passes through the privacy notice before the creation console.
    QTRY_VERIFY(instance->privacyView() && instance->privacyView()->isVisible());
    Q_EMIT instance->privacyView()->btn_Proceed_Glow()->Click();
    QTRY_VERIFY(instance->console() && instance->console()->isVisible());
    ConsoleView *creating = instance->console();
    const QString password = QStringLiteral("Secret-Pass1");
    widgetIn<QLineEdit>(creating, "txt_UserName")->setText(QStringLiteral("nina"));
    widgetIn<QLineEdit>(creating, "txt_SetPass1")->setText(password);
    widgetIn<QLineEdit>(creating, "txt_SetPass2")->setText(password);
    widgetIn<QLineEdit>(creating, "txt_FullName")->setText(QStringLiteral("Nina Newman"));
    widgetIn<QLineEdit>(creating, "txt_eMail")->setText(QStringLiteral("nina@example.org"));
    widgetIn<QLineEdit>(creating, "txt_Phone")->setText(QStringLiteral("555 0101"));
    widgetIn<QLineEdit>(creating, "txt_Location")->setText(QStringLiteral("Porto"));
    Q_EMIT widgetIn<Picture>(creating, "btn_CreateProfile_Glow")->Click();
    // Creating the profile returns to the login view with the new name filled in, which is what
    // this wait watches for.
    QTRY_COMPARE_WITH_TIMEOUT(login->txt_User()->text(), QString("nina"), Patience);
    QTRY_VERIFY(!creating->isVisible());

    // Create Profile once more, then leave the notice.
    Q_EMIT login->btn_Profile_Glow()->Click();
    QTRY_VERIFY(instance->privacyView() && instance->privacyView()->isVisible());
    instance->privacyView()->close();
    // Either outcome counts as the notice being gone.
    QTRY_VERIFY(!instance->privacyView() || !instance->privacyView()->isVisible());

    // Logging in opens a normal console that listens.
    login->txt_User()->setText(QStringLiteral("nina"));
    login->txt_Password()->setText(password);
    login->logIn(true);
    // The console must have started normally and be accepting calls, not merely exist.
    QTRY_VERIFY_WITH_TIMEOUT(instance->console() && instance->console()->startedNormally()
            && instance->state().acceptingCalls,
        Patience);
    // The creation flag is cleared and the window no longer carries the creation title.
    QVERIFY(!instance->state().profileCreationFlag);
    QVERIFY(instance->console()->windowTitle() != QLatin1String("Create New Profile"));
    QTRY_VERIFY(instance->console()->isVisible());
}

void TestNewUser::readableListsAndBoxes()
{
    m_ann = startCopy(QStringLiteral("127.0.0.2"), *m_dir, Ann);
    QVERIFY(m_ann);
    ConsoleView &console = *m_ann->console();

    // The open send-to list: every name readable against the list's background.
    QComboBox *sendTo = widgetIn<QComboBox>(&console, "cmb_SendTo");
    sendTo->addItem(QStringLiteral("Bob Example"));
    sendTo->showPopup();
    QAbstractItemView *names = sendTo->view();
    QTRY_VERIFY(names->isVisible());
    const QPalette colours = names->palette();
    // 4.5 is the threshold used here. On failure the message names both colours.
    QVERIFY2(contrast(colours.color(QPalette::Text), colours.color(QPalette::Base)) >= 4.5,
        qPrintable(
            colours.color(QPalette::Text).name() + " on " + colours.color(QPalette::Base).name()));
    sendTo->hidePopup();

    // A buddy line's padded tail gives no horizontal scroll bar.
    widgetIn<QListWidget>(&console, "lst_Buddies")
        ->addItem(QStringLiteral("Bob Example       (Porto)"
                                 "                          **********0123456789"));
    // The buddy list is shown only after the long line is in, so the scroll bar reflects it.
    Q_EMIT console.findChild<Picture *>("btn_SelBuddyList")->Click();
    QTRY_VERIFY(widgetIn<QListWidget>(&console, "lst_Buddies")->isVisible());
    QVERIFY(!widgetIn<QListWidget>(&console, "lst_Buddies")->horizontalScrollBar()->isVisible());

    // An empty address book shows its notice, which is not a chosen entry.
    Q_EMIT widgetIn<Picture>(&console, "btn_AddressBook_Glow")->Click();
    auto *book = console.findChild<QListWidget *>("lst_AddressBook");
    QVERIFY(book);
    QTRY_VERIFY(book->isVisible());
    // The notice is the list's only line, with leading spaces, and nothing is selected.
    QCOMPARE(listLines(book), QStringList { "  Your Address Book is empty" });
    QVERIFY(book->selectedItems().isEmpty());
    QCOMPARE(
        widgetIn<Picture>(&console, "btn_AddressBook")->toolTip(), QString("Open Address Book"));

    // A ticked box shows a mark on its box, not a plain fill.
    Q_EMIT widgetIn<Picture>(&console, "btn_Config_Glow")->Click();
    // Opens the buddy list option panel, where the check box lives.
    widgetIn<QPushButton>(&console, "btn_BuddyList")->click();
    auto *buddyYes = widgetIn<QCheckBox>(&console, "chk_BuddyYes");
    QTRY_VERIFY(buddyYes->isVisible());
    buddyYes->setChecked(true);
    // Two or more colours inside the indicator means something is drawn on it, not just a fill.
    QVERIFY2(indicatorColours(buddyYes).size() >= 2, "the ticked box is one plain colour");
}

void TestNewUser::passwordBoxesShowStars()
{
    m_ann = startCopy(QStringLiteral("127.0.0.2"), *m_dir, Ann);
    QVERIFY(m_ann);
    ConsoleView &console = *m_ann->console();
    // Locking makes the lock view, whose boxes join the console's. Showing the login view adds its
    // boxes.
    console.Lock();
    QTRY_VERIFY(console.trayHotkeysLock().lockView());
    QList<QLineEdit *> boxes = console.findChildren<QLineEdit *>();
    boxes += console.trayHotkeysLock().lockView()->findChildren<QLineEdit *>();
    m_ann->showLogin();
    boxes += m_ann->loginView()->findChildren<QLineEdit *>();
    int passwords = 0;
    // Only boxes in Password echo mode count. Three typed characters must display as three stars.
    for (QLineEdit *box : std::as_const(boxes)) {
        if (box->echoMode() != QLineEdit::Password)
            continue;
        ++passwords;
        box->setText(QStringLiteral("abc"));
        QCOMPARE(box->displayText(), QString("***"));
    }
    // Set Password (two boxes and the pass key), the start-up pass key, lock and login.
    QVERIFY(passwords >= 6);
}

void TestNewUser::lockViewInsideTheScreen()
{
    m_ann = startCopy(QStringLiteral("127.0.0.2"), *m_dir, Ann);
    QVERIFY(m_ann);
    ConsoleView &console = *m_ann->console();
    console.Lock();
    QTRY_VERIFY(console.trayHotkeysLock().lockView());
    LockView *lock = console.trayHotkeysLock().lockView();
    QVERIFY(QTest::qWaitForWindowExposed(lock));
    // The available area leaves out the screen's reserved edges. The frame geometry includes the
    // window frame.
    const QRect area = lock->screen()->availableGeometry();
    // The message prints the frame's position and size if it falls outside.
    QTRY_VERIFY2(area.contains(lock->frameGeometry()),
        qPrintable(QStringLiteral("%1,%2 %3x%4")
                       .arg(lock->frameGeometry().x())
                       .arg(lock->frameGeometry().y())
                       .arg(lock->frameGeometry().width())
                       .arg(lock->frameGeometry().height())));
    // In the bottom-right corner.
    QCOMPARE(lock->frameGeometry().bottomRight(), area.bottomRight());
}

void TestNewUser::messageOpensOverItsView()
{
    m_ann = startCopy(QStringLiteral("127.0.0.2"), *m_dir, Ann);
    QVERIFY(m_ann);
    ConsoleView &console = *m_ann->console();
    // Moved off its first position so the centring test means something.
    console.move(30, 20);
    MessageDialog &dialog = console.messageDialog();
    dialog.ShowMessage(MessageKind::OkOnly, QStringLiteral("Over the console."));
    QWidget *window = dialog.window();
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    // Centres must agree within 2 pixels, counting x and y together.
    QVERIFY((window->frameGeometry().center() - console.frameGeometry().center()).manhattanLength()
        <= 2);
    dialog.closeDialog();

    // The same dialog opened later must follow the expanded window instead.
    console.ExpandViewClick();
    ExpandedView &expanded = console.expandedView();
    QTRY_VERIFY(expanded.expandedActive() && expanded.isVisible() && !expanded.isActivating());
    // Moved away from the console so the two centres differ.
    expanded.move(200, 150);
    dialog.ShowMessage(MessageKind::OkOnly, QStringLiteral("Over the expanded window."));
    QTRY_VERIFY(window->isVisible());
    QVERIFY((window->frameGeometry().center() - expanded.frameGeometry().center()).manhattanLength()
        <= 2);
}

QTEST_MAIN(TestNewUser)
#include "tst_NewUser.moc"
