/*
 * Clickable pictures and keyboard helpers for the console's views. Picture is a plain-text label
 * that turns a left press and release inside it into Click, reports double clicks and every
 * pointer move, and can act as a keyboard button whose Space or Enter clicks an actor picture,
 * with a focus ring drawn on it and on its partner. GlowPair makes a plain face and a hidden
 * glowing twin on top that a move over the face shows and a move over a given background hides;
 * the face takes the focus and clicks the twin. BackdropLabel paints the part of a sibling label's
 * picture it covers, so it can paint opaquely.
 */
#include "console/Picture.h"

#include "console/Artwork.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vqv {

Picture::Picture(QWidget *parent, const QString &objectName)
    : QLabel(parent)
{
    setObjectName(objectName);
    setTextFormat(Qt::PlainText);
    // Tracking delivers moves without a button held; GlowPair shows its twin on them.
    setMouseTracking(true);
}

void Picture::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void Picture::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs a left press on this picture and a left release inside it; dragging out before
    // releasing cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    // Cleared on every release, so a later release with no press of its own makes no click.
    m_pressed = false;
    if (click)
        Q_EMIT Click();
}

void Picture::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_EMIT DblClick();
    QLabel::mouseDoubleClickEvent(event);
}

void Picture::mouseMoveEvent(QMouseEvent *event)
{
    Q_EMIT MouseMove();
    // Taken here: passed on, the move would reach the view behind, whose own move handling
    // hides the twin this move has just shown.
    event->accept();
}

void Picture::makeKeyboardButton(Picture *actor)
{
    // Without an actor the picture clicks itself.
    m_actor = actor ? actor : this;
    setFocusPolicy(Qt::StrongFocus);
    // The actor also draws the ring while this picture has the focus, because it may lie on top of
    // it.
    if (actor && actor != this)
        actor->showFocusOf(this);
}

void Picture::showFocusOf(Picture *partner)
{
    m_focusPartner = partner;
}

void Picture::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Auto-repeat is ignored, so holding the key gives one click; the key is taken and goes no
    // further.
    if (m_actor && !event->isAutoRepeat()
        && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        Q_EMIT m_actor->Click();
        return;
    }
    QLabel::keyPressEvent(event);
}

void Picture::focusInEvent(QFocusEvent *event)
{
    QLabel::focusInEvent(event);
    // Both pictures repaint to draw or remove the ring.
    update();
    if (m_actor && m_actor != this)
        m_actor->update();
}

void Picture::focusOutEvent(QFocusEvent *event)
{
    QLabel::focusOutEvent(event);
    update();
    if (m_actor && m_actor != this)
        m_actor->update();
}

bool Picture::focusShown() const
{
    return hasFocus() || (m_focusPartner && m_focusPartner->hasFocus());
}

void Picture::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!focusShown())
        return;
    // The keyboard's place: a bright ring just inside the picture.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(art::palette().warning, 2.0));
    p.setBrush(Qt::NoBrush);
    // The same corner radius as a button face, so the ring follows its outline.
    const qreal radius = std::min(height() / 2.0, 10.0);
    p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), radius, radius);
}

BackdropLabel::BackdropLabel(QWidget *parent, const QString &objectName)
    : QLabel(parent)
{
    setObjectName(objectName);
    setTextFormat(Qt::PlainText);
}

void BackdropLabel::setBackdrop(const QLabel *backdrop)
{
    m_backdrop = backdrop;
    updateOpaque();
    update();
}

bool BackdropLabel::onBackdrop() const
{
    // The backdrop counts only when it is a sibling, has a picture and covers the whole label.
    return m_backdrop && m_backdrop->parentWidget() == parentWidget()
        && !m_backdrop->pixmap().isNull() && m_backdrop->geometry().contains(geometry());
}

void BackdropLabel::updateOpaque()
{
    // Opaque painting lets Qt skip the parent beneath; it holds only while paintEvent fills the
    // label from the backdrop.
    setAttribute(Qt::WA_OpaquePaintEvent, onBackdrop());
}

void BackdropLabel::moveEvent(QMoveEvent *event)
{
    updateOpaque();
    QLabel::moveEvent(event);
}

void BackdropLabel::resizeEvent(QResizeEvent *event)
{
    updateOpaque();
    QLabel::resizeEvent(event);
}

void BackdropLabel::paintEvent(QPaintEvent *event)
{
    if (onBackdrop()) {
        // The backdrop shows its picture from its top left corner, unscaled.
        const QPixmap picture = m_backdrop->pixmap();
        const qreal ratio = picture.devicePixelRatio();
        const QRect shown = event->rect();
        // The painted area's place on the backdrop, scaled by the picture's ratio for the source:
        // a label at (40,10) on a backdrop at (0,0), area at (5,5), ratio 2, reads from (90,30).
        const QPoint within = pos() - m_backdrop->pos() + shown.topLeft();
        QPainter p(this);
        p.drawPixmap(
            QRectF(shown), picture, QRectF(QPointF(within) * ratio, QSizeF(shown.size()) * ratio));
    }
    QLabel::paintEvent(event);
}

GlowPair GlowPair::make(QWidget *parent, const QString &name, const QString &glowName,
    const QString &label, const QRect &geometry, const QString &toolTip, int labelPixelSize)
{
    GlowPair pair;
    pair.plain = new Picture(parent, name);
    pair.glow = new Picture(parent, glowName);
    pair.plain->setPixmap(art::buttonFace(label, geometry.size(), false, labelPixelSize));
    pair.glow->setPixmap(art::buttonFace(label, geometry.size(), true, labelPixelSize));
    pair.plain->setGeometry(geometry);
    pair.glow->setGeometry(geometry);
    pair.plain->setToolTip(toolTip);
    pair.glow->setToolTip(toolTip);
    // The twin stays on top and hidden until a move over the plain face shows it.
    pair.glow->raise();
    pair.glow->hide();
    pair.plain->makeKeyboardButton(pair.glow);
    Picture *glow = pair.glow;
    // The twin is the connection's context, so the connection ends when the twin is destroyed.
    QObject::connect(pair.plain, &Picture::MouseMove, glow, [glow] { glow->show(); });
    return pair;
}

void GlowPair::hideOnMoveOver(Picture *background) const
{
    Picture *twin = glow;
    QObject::connect(background, &Picture::MouseMove, twin, [twin] { twin->hide(); });
}

namespace {

class EnterClicks : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || key->isAutoRepeat()
            || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
            return QObject::eventFilter(watched, event);
        // click() clicks the button as a mouse would, and the key goes no further.
        button->click();
        return true;
    }
};

} // namespace

void actOnEnter(QWidget *root)
{
    // One filter per view, found again when more buttons came since.
    const QString name = QStringLiteral("EnterClicks");
    // Searched by name among direct children, so repeated calls share one filter.
    QObject *filter = root->findChild<QObject *>(name, Qt::FindDirectChildrenOnly);
    if (!filter) {
        filter = new EnterClicks(root);
        filter->setObjectName(name);
    }
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        // Removing before installing leaves each button with the filter once, however often this
        // runs.
        button->removeEventFilter(filter);
        button->installEventFilter(filter);
    }
}

void setReadingOrder(const QList<QWidget *> &widgets)
{
    QWidget *previous = nullptr;
    for (QWidget *widget : widgets) {
        // Null entries are skipped; each widget follows the last non-null one.
        if (!widget)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

} // namespace vqv
