/*
 * Paints the console's pictures in code rather than loading them from files. Each picture starts
 * as a transparent pixmap of the requested size, so corners outside rounded shapes stay
 * see-through. All colors come from one shared palette. The label font is sized from the picture's
 * own height and clamped to a range, so the same helper serves small buttons and large headings.
 */
#include "console/Artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace vqv::art {

const Palette &palette()
{
    // Built on the first call and shared after that; C++ makes the initialisation of a
    // function-local static happen once.
    static const Palette colors;
    return colors;
}

namespace {

QPixmap blank(QSize size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void fillBackground(QPainter &p, const QRectF &rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, palette().backgroundTop);
    gradient.setColorAt(1, palette().backgroundBottom);
    p.fillRect(rect, gradient);
}

QFont labelFont(int pixelSize, bool bold = true)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setLetterSpacing(QFont::PercentageSpacing, 104);
    return font;
}

} // namespace

QPixmap buttonFace(const QString &label, QSize size, bool glow)
{
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset puts a 1-pixel pen on pixel centres: a 100x30 button gets an outline from
    // 0.5 to 99.5.
    const QRectF outer(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    // Half the height, capped at 10: a 30-high button gets radius 10, a 16-high one gets 8.
    const qreal radius = std::min(size.height() / 2.0, 10.0);
    if (glow) {
        // Three halo rings: i=3 is inset 3 with a 6-wide pen at alpha 40, and i=1 is inset 1 with
        // a 2-wide pen at alpha 120, so the glow is brightest right at the edge and fades inward.
        for (int i = 3; i >= 1; --i) {
            QColor halo = palette().accentGlow;
            halo.setAlpha(40 * (4 - i));
            p.setPen(QPen(halo, i * 2.0));
            p.drawRoundedRect(outer.adjusted(i, i, -i, -i), radius, radius);
        }
    }
    // The face is inset 3 in both modes, so the plain and glowing faces of a pair line up pixel
    // for pixel.
    const QRectF face = outer.adjusted(3, 3, -3, -3);
    QLinearGradient gradient(face.topLeft(), face.bottomLeft());
    gradient.setColorAt(0, glow ? palette().accent.lighter(125) : palette().panelEdge);
    gradient.setColorAt(1, glow ? palette().accent.darker(130) : palette().panel);
    p.setBrush(gradient);
    p.setPen(QPen(glow ? palette().accentGlow : palette().accent, 1.2));
    p.drawRoundedRect(face, radius - 2, radius - 2);
    p.setPen(glow ? palette().backgroundBottom : palette().text);
    // Two fifths of the height, kept within 9 to 16: a 30-high button gets 12 px, a 60-high one
    // gets 16.
    p.setFont(labelFont(std::clamp(size.height() * 2 / 5, 9, 16)));
    p.drawText(face, Qt::AlignCenter, label);
    return pixmap;
}

QPixmap backgroundPicture(QSize size)
{
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    fillBackground(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

QPixmap noticePicture(QSize size, const QString &title, const QStringList &paragraphs)
{
    QPixmap pixmap = backgroundPicture(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The card leaves 24 px at the sides and top and 72 px below.
    const QRectF card(24, 24, size.width() - 48, size.height() - 96);
    p.setBrush(palette().panel);
    p.setPen(QPen(palette().panelEdge, 1.5));
    p.drawRoundedRect(card, 14, 14);
    p.setPen(palette().accent);
    p.setFont(labelFont(20));
    QRectF area = card.adjusted(24, 20, -24, -20);
    p.drawText(area, Qt::AlignTop | Qt::AlignHCenter, title);
    // Body text starts 44 px below the title's top, which clears the 20 px title line.
    area.adjust(0, 44, 0, 0);
    p.setPen(palette().text);
    p.setFont(labelFont(13, false));
    for (const QString &paragraph : paragraphs) {
        QRectF used;
        p.drawText(area, Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, paragraph, &used);
        // Each paragraph starts 12 px below where the previous wrapped paragraph ended.
        area.setTop(used.bottom() + 12);
    }
    return pixmap;
}

QPixmap headingPicture(const QString &text, QSize size)
{
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient underline(0, 0, size.width(), 0);
    underline.setColorAt(0, palette().accent);
    underline.setColorAt(1, Qt::transparent);
    // A 3 px underline sitting 1 px above the bottom edge, fading from the accent on the left to
    // transparent on the right.
    p.fillRect(QRectF(0, size.height() - 4, size.width(), 3), underline);
    p.setPen(palette().text);
    // Half the height, kept within 10 to 26.
    p.setFont(labelFont(std::clamp(size.height() / 2, 10, 26)));
    p.drawText(QRectF(4, 0, size.width() - 8, size.height() - 6), Qt::AlignLeft | Qt::AlignVCenter,
               text);
    return pixmap;
}

QPixmap callsPicture(bool accepting, QSize size)
{
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor lamp = accepting ? palette().accent : palette().danger;
    // Lamp diameter: the smaller of the height and a third of the width, less 6. A 120x30 picture
    // gives min(30, 40) - 6 = 24.
    const qreal d = std::min(size.height(), size.width() / 3) - 6.0;
    const QRectF circle(4, (size.height() - d) / 2, d, d);
    QRadialGradient gradient(circle.center(), d / 2);
    gradient.setColorAt(0, lamp.lighter(150));
    gradient.setColorAt(1, lamp.darker(140));
    p.setBrush(gradient);
    p.setPen(QPen(lamp.lighter(170), 1.5));
    p.drawEllipse(circle);
    p.setPen(palette().text);
    p.setFont(labelFont(std::clamp(size.height() / 2, 9, 16)));
    // The word starts 6 px right of the lamp and stops 2 px short of the right edge.
    p.drawText(QRectF(circle.right() + 6, 0, size.width() - circle.right() - 8, size.height()),
               Qt::AlignVCenter | Qt::AlignLeft,
               accepting ? QStringLiteral("ACCEPT") : QStringLiteral("REJECT"));
    return pixmap;
}

QPixmap badgePicture(QChar symbol, const QColor &color, QSize size)
{
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The smaller side less 4, centred on both axes.
    const qreal d = std::min(size.width(), size.height()) - 4.0;
    const QRectF circle((size.width() - d) / 2, (size.height() - d) / 2, d, d);
    // Moving the gradient centre up and left by a sixth of the diameter makes the badge look lit
    // from the top left.
    QRadialGradient gradient(circle.center() - QPointF(d / 6, d / 6), d / 1.4);
    gradient.setColorAt(0, color.lighter(140));
    gradient.setColorAt(1, color.darker(150));
    p.setBrush(gradient);
    p.setPen(QPen(color.lighter(170), 1.5));
    p.drawEllipse(circle);
    p.setPen(palette().text);
    // The symbol is 60 percent of the badge diameter.
    p.setFont(labelFont(int(d * 0.6)));
    p.drawText(circle, Qt::AlignCenter, QString(symbol));
    return pixmap;
}

QPixmap appIcon(int size)
{
    QPixmap pixmap = blank(QSize(size, size));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The box is inset 4 percent on every side, with corners rounded at 20 percent of the size.
    const QRectF box(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, palette().panelEdge);
    gradient.setColorAt(1, palette().backgroundBottom);
    p.setBrush(gradient);
    p.setPen(QPen(palette().accent, size / 32.0));
    p.drawRoundedRect(box, size * 0.2, size * 0.2);
    // Two speech bubbles meeting: a conversation between two people.
    QPainterPath bubble;
    bubble.addEllipse(QRectF(size * 0.18, size * 0.24, size * 0.42, size * 0.32));
    p.setBrush(palette().accent);
    p.setPen(Qt::NoPen);
    p.drawPath(bubble);
    QPainterPath answer;
    answer.addEllipse(QRectF(size * 0.40, size * 0.46, size * 0.42, size * 0.30));
    p.setBrush(palette().accentGlow);
    p.drawPath(answer);
    return pixmap;
}

} // namespace vqv::art
