// Every caption of every view fits its control: the text of each button, check box, option button
// and label is measured in the control's own font against the room its style leaves for text.
// CTest runs this at 100% and at 150% (QT_SCALE_FACTOR).
#include "alerts/MessageDialog.h"
#include "chat/ExpandedView.h"
#include "profiles/LoginView.h"
#include "shell/ConsoleView.h"
#include "shell/LockView.h"
#include "shell/PrivacyView.h"
#include "shell/TrayHotkeysLock.h"
#include "support/PeerHarness.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>

using namespace vqv;
using namespace vqv::test;

namespace {

const Person Ann { QStringLiteral("ann"), QStringLiteral("Ann Example"), {} };

QString shownText(QString text)
{
    // "&&" is an ampersand; a single "&" marks the mnemonic and takes no room.
    text.replace(QLatin1String("&&"), QString(QChar(0x1)));
    // The "&&" pairs are parked as U+0001 first so that this removal spares them; for example,
    // "Save && E&xit" becomes "Save & Exit".
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0x1), QLatin1Char('&'));
    return text;
}

// The room the style leaves for a button's text.
QRect buttonTextRoom(QAbstractButton *button)
{
    // The option is filled the way the button fills it to paint itself, so the style returns the
    // same text rectangle. The icon and its size are set because an icon takes part of that room.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    // Push buttons use the contents rectangle. Check boxes and option buttons use their own
    // sub-elements, which leave out the indicator.
    QStyle::SubElement room = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox *>(button))
        room = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<QRadioButton *>(button))
        room = QStyle::SE_RadioButtonContents;
    return button->style()->subElementRect(room, &option, button);
}

// What does not fit, one line per control; empty when everything fits.
QStringList clippedCaptions(QWidget *view)
{
    QStringList clipped;
    // The view itself is scanned too, in case it is a button or a label.
    QList<QWidget *> controls { view };
    controls += view->findChildren<QWidget *>();
    for (QWidget *control : std::as_const(controls)) {
        // Polishing first applies the style and any style sheet, so the font and rectangles
        // measured are the ones shown.
        control->ensurePolished();
        QString text;
        QRectF room;
        int flags = Qt::TextSingleLine;
        if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            text = shownText(button->text());
            room = buttonTextRoom(button);
        } else if (auto *label = qobject_cast<QLabel *>(control)) {
            // Labels with a pixmap, or with text that Qt may render as markup, are skipped: their
            // text stays empty and the loop moves on.
            if (label->pixmap().isNull() && !Qt::mightBeRichText(label->text())) {
                text = label->text();
                const int margin = label->margin();
                room = QRectF(label->contentsRect()).adjusted(margin, margin, -margin, -margin);
                // Wrapping labels are measured with word wrap. Other labels use no flags, so
                // explicit line breaks still count, while buttons keep single-line measuring.
                flags = label->wordWrap() ? int(Qt::TextWordWrap) : 0;
            }
        }
        if (text.isEmpty())
            continue;
        const QFontMetricsF metrics(control->font());
        // The width is bounded by the room and the height is left practically open, so wrapped
        // text grows downward. For example, a label 100 wide whose text wraps into three lines of
        // 15 needs 45 in height.
        const QSizeF needed = metrics
                                  .boundingRect(QRectF(0, 0, room.width(), 100000),
                                      flags | Qt::AlignLeft | Qt::AlignTop, text)
                                  .size();
        // Half a pixel of rounding either way.
        if (needed.width() > room.width() + 0.5 || needed.height() > room.height() + 0.5) {
            // Each line names the view and the control, gives the text, and compares the size
            // needed with the size available, to one decimal.
            clipped += QStringLiteral("%1/%2 \"%3\": needs %4x%5, has %6x%7")
                           .arg(view->objectName(), control->objectName(), text)
                           .arg(needed.width(), 0, 'f', 1)
                           .arg(needed.height(), 0, 'f', 1)
                           .arg(room.width(), 0, 'f', 1)
                           .arg(room.height(), 0, 'f', 1);
        }
    }
    return clipped;
}

} // namespace

class TestTextFit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void everyCaptionFits();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Instance> m_ann;
};

void TestTextFit::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestTextFit::cleanup()
{
    m_ann.reset();
}

void TestTextFit::everyCaptionFits()
{
    // The scale and font are logged so that a failure shows which of the two runs it came from.
    qInfo() << "scale" << qgetenv("QT_SCALE_FACTOR") << "font" << QApplication::font();
    m_ann = startCopy(QStringLiteral("127.0.0.2"), *m_dir, Ann);
    QVERIFY(m_ann);
    ConsoleView &console = *m_ann->console();
    QStringList clipped;

    m_ann->showLogin();
    QVERIFY(m_ann->loginView());
    clipped += clippedCaptions(m_ann->loginView());
    m_ann->showPrivacy();
    QVERIFY(m_ann->privacyView());
    clipped += clippedCaptions(m_ann->privacyView());
    m_ann->closePrivacy();

    // The console with its three consoles, five option panels and the address book.
    clipped += clippedCaptions(&console);
    clipped += clippedCaptions(&console.expandedView());

    // One message of each dialog kind, each shown and then scanned in turn with the dialog's
    // window in that state.
    const struct {
        const char *kind;
        const char *text;
    } messages[] = {
        { MessageKind::OkOnly, "You are already connected to this person." },
        { MessageKind::YesNo,
            "Other people are connected to the chat session through you.  If you leave now, they "
            "will be disconnected.\n\nDo you want to leave?" },
        { MessageKind::OkCancel,
            "Bob Example (192.0.2.10) wants to send you a file.\n\nreport-final.pdf  (2.4 MB)" },
        { MessageKind::FileTransfer,
            "You have received a file from Bob Example:\n\nreport-final.pdf" },
    };
    for (const auto &message : messages) {
        console.messageDialog().ShowMessage(
            QLatin1String(message.kind), QLatin1String(message.text));
        QVERIFY(console.messageDialog().window());
        clipped += clippedCaptions(console.messageDialog().window());
    }
    console.messageDialog().closeDialog();

    console.Lock();
    // The lock view appears after Lock returns, so its creation is waited for.
    QTRY_VERIFY(console.trayHotkeysLock().lockView());
    clipped += clippedCaptions(console.trayHotkeysLock().lockView());

    // Each clipped caption is logged one by one as well as in the failure message.
    for (const QString &line : std::as_const(clipped))
        qWarning().noquote() << "clipped:" << line;
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestTextFit)
#include "tst_TextFit.moc"
