/*
 * Exercises Picture widgets, the GlowPair made from two of them, the art drawing functions and
 * BackdropLabel through Qt Test, using synthetic mouse events and grabbed images. The send helper
 * delivers a press, release or move at a widget's centre synchronously, so each check right after
 * it already sees the result. In the glow test, hideOnMoveOver is given the background before the
 * view is shown, and the later move over that background is what hides the glow. The backdrop test
 * grabs the whole view with and without the label and compares the images, showing that the label
 * adds nothing until it has text.
 */
#include "console/Artwork.h"
#include "console/Picture.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

using vqv::BackdropLabel;
using vqv::GlowPair;
using vqv::Picture;

namespace {

// The event goes through sendEvent, so it is handled before this returns and no event loop turn is
// needed. A move names no button. A press names the left button both as its cause and as held. A
// release names it as the cause with none held, so a press then a release forms one click.
void send(QWidget *widget, QEvent::Type type)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons
        = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

class TestPicture : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void glowPairFollowsThePointer()
    {
        QWidget view;
        auto *background = new Picture(&view, "img_bak");
        background->setGeometry(0, 0, 400, 300);
        const GlowPair pair = GlowPair::make(&view, "btn_Proceed", "btn_Proceed_Glow", "Proceed",
            QRect(100, 200, 160, 40), "Proceed to Create Profile");
        pair.hideOnMoveOver(background);
        view.show();
        QCOMPARE(pair.plain->objectName(), QString("btn_Proceed"));
        QCOMPARE(pair.glow->geometry(), pair.plain->geometry());
        QCOMPARE(pair.glow->toolTip(), QString("Proceed to Create Profile"));
        // Before any pointer movement only the plain face is visible.
        QVERIFY(!pair.glow->isVisible());

        send(pair.plain, QEvent::MouseMove);
        QVERIFY(pair.glow->isVisible());
        // Clicks are counted on the glow twin, the one shown after the move; one press and one
        // release must give exactly one Click.
        QSignalSpy clicks(pair.glow, &Picture::Click);
        send(pair.glow, QEvent::MouseButtonPress);
        send(pair.glow, QEvent::MouseButtonRelease);
        QCOMPARE(clicks.count(), 1);

        // A move over the background, the widget passed to hideOnMoveOver, hides the glow again.
        send(background, QEvent::MouseMove);
        QVERIFY(!pair.glow->isVisible());
    }

    void twinsDiffer()
    {
        const QImage plain = vqv::art::buttonFace("Call", QSize(120, 36), false).toImage();
        const QImage glow = vqv::art::buttonFace("Call", QSize(120, 36), true).toImage();
        QCOMPARE(plain.size(), QSize(120, 36));
        // The glow flag must change the drawn pixels, so that the two faces of a pair can be told
        // apart.
        QVERIFY(plain != glow);
        QVERIFY(vqv::art::callsPicture(true, QSize(120, 36)).toImage()
            != vqv::art::callsPicture(false, QSize(120, 36)).toImage());
    }

    // A label on a background picture paints the picture's pixels beneath it itself, so that the
    // picture need not be painted when its text changes; past the picture's edge it cannot.
    void backdropLabelPaintsThePictureBeneath()
    {
        QWidget view;
        view.resize(400, 300);
        auto *background = new Picture(&view, "img_bak");
        background->setGeometry(0, 20, 400, 280);
        background->setPixmap(vqv::art::backgroundPicture(QSize(400, 280)));
        auto *label = new BackdropLabel(&view, "txt_Status");
        label->setGeometry(50, 200, 120, 20);
        label->setBackdrop(background);
        view.show();
        // While the label lies wholly on the picture it sets the opaque attribute, so Qt does not
        // paint what is beneath it first.
        QVERIFY(label->testAttribute(Qt::WA_OpaquePaintEvent));
        // Without text it cannot be told from the picture, at any scale.
        const QImage withLabel = view.grab().toImage();
        label->hide();
        const QImage withoutLabel = view.grab().toImage();
        QCOMPARE(withLabel, withoutLabel);
        label->show();
        label->setText("Received Encrypted Message");
        QVERIFY(view.grab().toImage() != withoutLabel);

        // At x 350 the label's 120-pixel width reaches 470, past the picture's 400-pixel right
        // edge, so it drops the opaque attribute.
        label->setGeometry(350, 200, 120, 20);
        QVERIFY(!label->testAttribute(Qt::WA_OpaquePaintEvent));
        // At x 280 it ends at 400, exactly on the edge, which still counts as inside the picture.
        label->setGeometry(280, 200, 120, 20);
        QVERIFY(label->testAttribute(Qt::WA_OpaquePaintEvent));
        label->setBackdrop(nullptr);
        QVERIFY(!label->testAttribute(Qt::WA_OpaquePaintEvent));
    }
};

QTEST_MAIN(TestPicture)
#include "tst_Picture.moc"
