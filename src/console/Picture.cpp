/*
 * Turns a label into a clickable picture and builds glow pairs out of such pictures. A click is
 * signalled only when the left button is both pressed and released inside the picture. Double
 * clicks and every mouse move are signalled as well, and glow pairs use those moves to show the
 * twin over its plain picture and to hide it over a background.
 */
#include "console/Picture.h"

#include "console/Artwork.h"

#include <QMouseEvent>

namespace vqv {

Picture::Picture(QWidget *parent, const QString &objectName)
    : QLabel(parent)
{
    setObjectName(objectName);
    // Without tracking, moves with no button held would send no MouseMove, and the glow twins
    // would never show.
    setMouseTracking(true);
}

void Picture::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void Picture::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the picture, after dragging off it, gives no click.
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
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
    QLabel::mouseMoveEvent(event);
}

GlowPair GlowPair::make(QWidget *parent, const QString &name, const QString &glowName,
    const QString &label, const QRect &geometry, const QString &toolTip)
{
    GlowPair pair;
    pair.plain = new Picture(parent, name);
    pair.glow = new Picture(parent, glowName);
    pair.plain->setPixmap(art::buttonFace(label, geometry.size(), false));
    pair.glow->setPixmap(art::buttonFace(label, geometry.size(), true));
    pair.plain->setGeometry(geometry);
    pair.glow->setGeometry(geometry);
    pair.plain->setToolTip(toolTip);
    pair.glow->setToolTip(toolTip);
    // Raised above the plain picture, so once shown it is the one that takes the click.
    pair.glow->raise();
    pair.glow->hide();
    // A copy of the pointer is captured because the pair itself is returned by value.
    Picture *glow = pair.glow;
    QObject::connect(pair.plain, &Picture::MouseMove, glow, [glow] { glow->show(); });
    return pair;
}

void GlowPair::hideOnMoveOver(Picture *background) const
{
    Picture *twin = glow;
    QObject::connect(background, &Picture::MouseMove, twin, [twin] { twin->hide(); });
}

} // namespace vqv
