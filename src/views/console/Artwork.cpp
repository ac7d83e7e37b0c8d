/*
 * Draws every picture of the console in code with QPainter, all in the colours of one shared
 * palette: button faces and their glowing twins, backgrounds, notices, headings, lamps, badges,
 * the icon, markers and small figures, plus style sheets and check-box palettes in the same
 * colours. Most pictures start from a transparent pixmap sized for the screen's device pixel
 * ratio, so one logical size gives sharp pixels at any scale; backgrounds and notices start from
 * an opaque gradient instead. Labels go through labelFont and fittedFont, which shrink the font
 * until the text fits, and commonLabelPixelSize lets faces that stand together share one size.
 * Apart from the palette the functions keep no state, so they can be called in any order.
 */
#include "console/Artwork.h"

#include <QCheckBox>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QtMath>
#include <cmath>

namespace vqv::art {

// One Palette, built on first use and shared by every caller; a function-local static is
// initialised once even when first reached from several threads.
const Palette &palette()
{
    static const Palette colors;
    return colors;
}

namespace {

// Pictures are drawn for the sharpest screen: at 150% a picture has half as many pixels again
// as its size says, so that nothing is scaled up and blurred.
qreal drawingRatio()
{
    // The cast gives null when no application exists or the application has no GUI, and the ratio
    // is then 1; a ratio below 1 is raised to 1, so a picture never has fewer pixels than its
    // logical size.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app ? std::max<qreal>(1.0, app->devicePixelRatio()) : 1.0;
}

QPixmap blank(QSize size)
{
    const qreal ratio = drawingRatio();
    // Rounds up so a fractional ratio never crops: a 15×15 face at ratio 1.5 becomes 23×23 pixels
    // (22.5 rounded up), and setting the ratio makes painters and labels treat it as 15×15 again.
    QPixmap pixmap(QSize(qCeil(size.width() * ratio), qCeil(size.height() * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    // A new QPixmap's contents are undefined; filling it transparent gives every picture drawn on
    // it see-through corners.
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

// Bold unless asked otherwise; 104 percent spacing sets the letters slightly apart.
QFont labelFont(int pixelSize, bool bold = true)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setLetterSpacing(QFont::PercentageSpacing, 104);
    return font;
}

// The largest label font, from `pixelSize` down to 8 pixels, whose text fits `width`.
QFont fittedFont(const QString &text, int pixelSize, qreal width, bool bold = true)
{
    QFont font = labelFont(pixelSize, bold);
    // Drops one pixel at a time and measures again: a label 120 pixels wide at 16 pixels in a
    // width of 100 shrinks until it fits. The loop stops at 8 pixels whether or not the text fits.
    while (pixelSize > 8 && QFontMetricsF(font).horizontalAdvance(text) > width) {
        --pixelSize;
        font = labelFont(pixelSize, bold);
    }
    return font;
}

int faceLabelPixelSize(QSize size)
{
    // Two fifths of the face's height, held between 9 and 16: a 30-pixel face gives 12, a 60-pixel
    // face 16 (24 lowered), a 20-pixel face 9 (8 raised).
    return std::clamp(size.height() * 2 / 5, 9, 16);
}

// The room a face leaves for its label.
qreal faceLabelWidth(QSize size)
{
    // Takes off the 1 pixel of the outline inset, the 6 pixels of the face's inset (3 on each
    // side) and an 8-pixel margin: a face 100 wide leaves 85.
    return size.width() - 1.0 - 6.0 - 8.0;
}

} // namespace

int commonLabelPixelSize(const QStringList &labels, QSize size)
{
    // Starts at the height's size and keeps the smallest fitted size, so one long label shrinks
    // every face; an empty list gives the height's size.
    int smallest = faceLabelPixelSize(size);
    for (const QString &label : labels)
        smallest = std::min(smallest,
            fittedFont(label, faceLabelPixelSize(size), faceLabelWidth(size)).pixelSize());
    return smallest;
}

QPixmap buttonFace(const QString &label, QSize size, bool glow, int pixelSize)
{
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offset puts 1-pixel strokes on pixel centres, so edges stay crisp.
    const QRectF outer(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    // Corners at most 10 pixels round; a face under 20 high gets fully round ends.
    const qreal radius = std::min(size.height() / 2.0, 10.0);
    if (glow) {
        // Three rings, from the outside inward: i = 3 is 6 pixels wide at alpha 40, i = 1 is 2
        // wide at alpha 120, so the halo brightens toward the face.
        for (int i = 3; i >= 1; --i) {
            QColor halo = palette().accentGlow;
            halo.setAlpha(40 * (4 - i));
            p.setPen(QPen(halo, i * 2.0));
            p.drawRoundedRect(outer.adjusted(i, i, -i, -i), radius, radius);
        }
    }
    // The 3-pixel inset leaves the halo its room; the face's radius is 2 less, so its corners stay
    // concentric with the halo's.
    const QRectF face = outer.adjusted(3, 3, -3, -3);
    QLinearGradient gradient(face.topLeft(), face.bottomLeft());
    gradient.setColorAt(0, glow ? palette().accent.lighter(125) : palette().panelEdge);
    gradient.setColorAt(1, glow ? palette().accent.darker(130) : palette().panel);
    p.setBrush(gradient);
    p.setPen(QPen(glow ? palette().accentGlow : palette().accent, 1.2));
    p.drawRoundedRect(face, radius - 2, radius - 2);
    // The glowing face is bright, so its label takes the darkest background colour instead of the
    // text colour.
    p.setPen(glow ? palette().backgroundBottom : palette().text);
    // A fixed size, as from commonLabelPixelSize, keeps faces that stand together alike; otherwise
    // each face fits its own label.
    p.setFont(pixelSize > 0 ? labelFont(pixelSize)
                            : fittedFont(label, faceLabelPixelSize(size), faceLabelWidth(size)));
    p.drawText(face, Qt::AlignCenter, label);
    return pixmap;
}

QPixmap backgroundPicture(QSize size)
{
    // Opaque, every pixel drawn: a repaint beneath a changing line copies it instead of blending.
    const qreal ratio = drawingRatio();
    QPixmap pixmap(QSize(qCeil(size.width() * ratio), qCeil(size.height() * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    QPainter p(&pixmap);
    // The rect is in logical units; the painter scales it by the pixmap's ratio, so the gradient
    // covers every pixel.
    fillBackground(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

QPixmap noticePicture(QSize size, const QString &title, const QStringList &paragraphs)
{
    // Built on the opaque background, so the notice is opaque as well.
    QPixmap pixmap = backgroundPicture(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // 24-pixel margins at the sides and top and 72 at the bottom (96 less the 24 above), leaving a
    // strip of plain background below the card.
    const QRectF card(24, 24, size.width() - 48, size.height() - 96);
    p.setBrush(palette().panel);
    p.setPen(QPen(palette().panelEdge, 1.5));
    p.drawRoundedRect(card, 14, 14);
    p.setPen(palette().accent);
    p.setFont(labelFont(20));
    QRectF area = card.adjusted(24, 20, -24, -20);
    p.drawText(area, Qt::AlignTop | Qt::AlignHCenter, title);
    // The paragraphs start 44 pixels below the title's top, clear of its 20-pixel line.
    area.adjust(0, 44, 0, 0);
    p.setPen(palette().text);
    p.setFont(labelFont(13, false));
    for (const QString &paragraph : paragraphs) {
        QRectF used;
        p.drawText(area, Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, paragraph, &used);
        // drawText reports in `used` the box its wrapped text took; the next paragraph starts 12
        // pixels below it.
        area.setTop(used.bottom() + 12);
    }
    return pixmap;
}

QPixmap headingPicture(const QString &text, QSize size)
{
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A horizontal gradient fades the 3-pixel underline from the accent to transparent at the
    // right, 1 pixel above the bottom edge.
    QLinearGradient underline(0, 0, size.width(), 0);
    underline.setColorAt(0, palette().accent);
    underline.setColorAt(1, Qt::transparent);
    p.fillRect(QRectF(0, size.height() - 4, size.width(), 3), underline);
    // The panels' resource names ("ABOUTYOU") are shown as words.
    static const char *const titles[][2] = {
        { "ABOUTYOU", "About You" },
        { "ENCRYPTION", "Encryption" },
        { "BUDDYLIST", "Buddy List" },
        { "ALERTS", "Alerts" },
        { "FILETRANSFER", "File Transfer" },
    };
    // Text not found in the table is shown as given.
    QString title = text;
    for (const auto &pair : titles) {
        if (text == QLatin1String(pair[0]))
            title = QLatin1String(pair[1]);
    }
    p.setPen(palette().text);
    const QRectF area(4, 0, size.width() - 8, size.height() - 6);
    // Starts at half the height, held between 10 and 26, and shrinks to the area's width: a
    // 40-pixel heading starts at 20.
    p.setFont(fittedFont(title, std::clamp(size.height() / 2, 10, 26), area.width()));
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, title);
    return pixmap;
}

QPixmap callsPicture(bool accepting, QSize size)
{
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Accepting takes the accent colour, rejecting the danger colour.
    const QColor lamp = accepting ? palette().accent : palette().danger;
    // The lamp's diameter is the height or a third of the width, whichever is smaller, less 6: a
    // 120×30 picture gives 24, drawn 4 pixels from the left and centred vertically.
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
    // The word starts 6 pixels right of the lamp and stops 2 pixels short of the right edge.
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
    // The largest circle that fits, less 4 pixels, centred in the picture.
    const qreal d = std::min(size.width(), size.height()) - 4.0;
    const QRectF circle((size.width() - d) / 2, (size.height() - d) / 2, d, d);
    // The gradient's centre sits a sixth of the diameter up and left, and its radius reaches past
    // the rim, so the badge looks lit from the upper left.
    QRadialGradient gradient(circle.center() - QPointF(d / 6, d / 6), d / 1.4);
    gradient.setColorAt(0, color.lighter(140));
    gradient.setColorAt(1, color.darker(150));
    p.setBrush(gradient);
    p.setPen(QPen(color.lighter(170), 1.5));
    p.drawEllipse(circle);
    p.setPen(palette().text);
    // The symbol is 60 percent of the diameter: a 24-pixel badge has d = 20 and a 12-pixel symbol.
    p.setFont(labelFont(int(d * 0.6)));
    p.drawText(circle, Qt::AlignCenter, QString(symbol));
    return pixmap;
}

QPixmap appIcon(int size)
{
    QPixmap pixmap = blank(QSize(size, size));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Every measure is a share of `size`, so the icon looks the same at any size; the box is inset
    // 4 percent on each side.
    const QRectF box(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, palette().panelEdge);
    gradient.setColorAt(1, palette().backgroundBottom);
    p.setBrush(gradient);
    // The outline is a 32nd of the size: 2 pixels for a 64-pixel icon.
    p.setPen(QPen(palette().accent, size / 32.0));
    p.drawRoundedRect(box, size * 0.2, size * 0.2);
    // Two speech bubbles meeting: a conversation between two people.
    QPainterPath bubble;
    bubble.addEllipse(QRectF(size * 0.18, size * 0.24, size * 0.42, size * 0.32));
    p.setBrush(palette().accent);
    p.setPen(Qt::NoPen);
    p.drawPath(bubble);
    // The second bubble overlaps the first and is drawn after it, so it lies on top.
    QPainterPath answer;
    answer.addEllipse(QRectF(size * 0.40, size * 0.46, size * 0.42, size * 0.30));
    p.setBrush(palette().accentGlow);
    p.drawPath(answer);
    return pixmap;
}

QPixmap arrowMarker(QSize size)
{
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The bar fades to transparent across its first and last fifths.
    QLinearGradient bar(0, 0, size.width(), 0);
    QColor edge = palette().accent;
    edge.setAlpha(0);
    bar.setColorAt(0, edge);
    bar.setColorAt(0.2, palette().accent);
    bar.setColorAt(0.8, palette().accent);
    bar.setColorAt(1, edge);
    p.setBrush(bar);
    // At most 3 pixels high, along the bottom edge; a radius of half the height gives round ends.
    const qreal h = std::min<qreal>(3.0, size.height());
    p.drawRoundedRect(QRectF(0, size.height() - h, size.width(), h), h / 2, h / 2);
    return pixmap;
}

QPixmap markerPicture(QSize size)
{
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().accent);
    // A radius of half the width gives a marker taller than it is wide fully round ends.
    const qreal r = size.width() / 2.0;
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), r, r);
    return pixmap;
}

QPixmap lockButtonFace(QSize size)
{
    // An empty, unlit face with the padlock drawn over it.
    QPixmap pixmap = buttonFace(QString(), size, false);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the height sets every measure: a 32-pixel face gives h = 16 and w = 14.4.
    const qreal h = size.height() * 0.5;
    const qreal w = h * 0.9;
    // The body starts just above the middle and is 62 percent of h tall; the shackle above it is
    // narrower and overlaps its top.
    const QRectF body((size.width() - w) / 2, size.height() / 2.0 - h * 0.1, w, h * 0.62);
    p.setPen(QPen(palette().text, std::max<qreal>(1.6, h / 9), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF shackle(body.left() + w * 0.2, body.top() - h * 0.45, w * 0.6, h * 0.8);
    // Qt counts angles in sixteenths of a degree, so 0 to 180 × 16 draws the upper half; the two
    // lines below drop its ends to the body's top as the legs.
    p.drawArc(shackle, 0, 180 * 16);
    p.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), body.top()));
    p.drawLine(
        QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), body.top()));
    p.setPen(Qt::NoPen);
    p.setBrush(palette().text);
    p.drawRoundedRect(body, 2, 2);
    p.setBrush(palette().panel);
    // The keyhole is cut out in the panel colour, 1 pixel above the body's centre.
    p.drawEllipse(QPointF(body.center().x(), body.center().y() - 1), h / 12, h / 12);
    return pixmap;
}

QPixmap webPicture(QSize size)
{
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The globe's diameter is the height less 12, with a 6-pixel margin.
    const qreal d = size.height() - 12.0;
    const QRectF globe(6, 6, d, d);
    p.setPen(QPen(palette().accent, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(globe);
    // The same circle narrowed by 28 percent of d on each side draws a meridian; the line through
    // the centre is the equator.
    p.drawEllipse(globe.adjusted(d * 0.28, 0, -d * 0.28, 0));
    p.drawLine(
        QPointF(globe.left(), globe.center().y()), QPointF(globe.right(), globe.center().y()));
    p.setPen(palette().text);
    p.setFont(labelFont(12));
    // The first line fills the upper half beside the globe, aligned to its bottom; the second is
    // moved down by that height plus 2.
    const QRectF text(
        globe.right() + 8, 4, size.width() - globe.right() - 10, size.height() / 2.0 - 4);
    p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("vantrelqv.example"));
    p.setPen(palette().muted);
    p.setFont(labelFont(11, false));
    p.drawText(text.translated(0, text.height() + 2), Qt::AlignLeft | Qt::AlignTop,
        QStringLiteral("Check for updates"));
    return pixmap;
}

QPixmap viewTogglePicture(const QString &name, QSize size)
{
    // The list's name with a pair of swap arrows: a caption that is also the switch.
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Any name other than "SELECTBUDDY" shows "PARTICIPANTS".
    const QString title = name == QLatin1String("SELECTBUDDY") ? QStringLiteral("BUDDY LIST")
                                                               : QStringLiteral("PARTICIPANTS");
    // The arrows take a square of 80 percent of the height at the right; the title has the rest,
    // less 4 pixels.
    const qreal arrows = size.height() * 0.8;
    const QRectF text(0, 0, size.width() - arrows - 4, size.height());
    p.setPen(palette().text);
    // The title starts at three fifths of the height, held between 8 and 13, and shrinks to its
    // width.
    p.setFont(fittedFont(title, std::clamp(size.height() * 3 / 5, 8, 13), text.width()));
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, title);
    const qreal x = size.width() - arrows;
    const qreal mid = size.height() / 2.0;
    // Two arrows 18 percent of the height above and below the middle, the upper pointing right,
    // the lower left, each tip 28 percent of the square long.
    const qreal gap = size.height() * 0.18;
    p.setPen(QPen(palette().accent, std::max<qreal>(1.4, size.height() / 12.0), Qt::SolidLine,
        Qt::RoundCap, Qt::RoundJoin));
    const qreal tip = arrows * 0.28;
    p.drawLine(QPointF(x + 2, mid - gap), QPointF(x + arrows - 2, mid - gap));
    p.drawPolyline(QPolygonF({ QPointF(x + arrows - 2 - tip, mid - gap - tip),
        QPointF(x + arrows - 2, mid - gap), QPointF(x + arrows - 2 - tip, mid - gap + tip) }));
    p.drawLine(QPointF(x + 2, mid + gap), QPointF(x + arrows - 2, mid + gap));
    p.drawPolyline(QPolygonF({ QPointF(x + 2 + tip, mid + gap - tip), QPointF(x + 2, mid + gap),
        QPointF(x + 2 + tip, mid + gap + tip) }));
    return pixmap;
}

QPixmap listChoicePicture(bool buddies, QSize size)
{
    // A small face with a figure: two people for the participants, a star for the buddies.
    QPixmap pixmap = buttonFace(QString(), size, false);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size.width() / 2.0, size.height() / 2.0);
    const qreal r = size.height() * 0.32;
    p.setPen(Qt::NoPen);
    p.setBrush(palette().text);
    if (buddies) {
        QPolygonF star;
        // Ten points alternate between radius r and 0.45 r, 36 degrees apart, starting straight up
        // at −90 degrees: a five-pointed star.
        for (int i = 0; i < 10; ++i) {
            const qreal radius = (i % 2 == 0) ? r : r * 0.45;
            const qreal angle = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
        }
        p.drawPolygon(star);
    } else {
        // Two figures left and right of the centre, each a round head with the upper half of an
        // ellipse below it as shoulders.
        for (qreal dx : { -r * 0.55, r * 0.55 }) {
            p.drawEllipse(QPointF(c.x() + dx, c.y() - r * 0.45), r * 0.34, r * 0.34);
            p.drawChord(
                QRectF(c.x() + dx - r * 0.6, c.y() + r * 0.05, r * 1.2, r * 1.4), 0, 180 * 16);
        }
    }
    return pixmap;
}

QPixmap lockedBackground(QSize size)
{
    // The movie above ends in the background's darkest colour; the boxes below carry it on.
    QPixmap pixmap = blank(size);
    // Filled whole with the darkest background colour, so the picture is opaque.
    pixmap.fill(palette().backgroundBottom);
    return pixmap;
}

void colourCheckBoxes(QWidget *root)
{
    // findChildren searches recursively, so nested check boxes are coloured too; boxes made after
    // the call keep their own colours.
    for (QCheckBox *box : root->findChildren<QCheckBox *>()) {
        QPalette colours = box->palette();
        colours.setColor(QPalette::WindowText, palette().text);
        colours.setColor(QPalette::Base, palette().panel);
        colours.setColor(QPalette::Window, palette().panel);
        // The style draws the tick a little darker than the text colour.
        colours.setColor(QPalette::Text, palette().accentGlow.lighter(120));
        box->setPalette(colours);
    }
}

// %1 to %3 take the panel, text and edge colours as #rrggbb names.
QString lineEditStyle()
{
    // 42 is "*": a password shows one for each character.
    return QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                          " border-radius: 4px; padding: 1px 4px;"
                          " lineedit-password-character: 42; }")
        .arg(palette().panel.name(), palette().text.name(), palette().panelEdge.name());
}

// %1 is the bar's background, %2 the handle, %3 the handle under the pointer; the zero-sized
// add-line and sub-line remove the arrow buttons, and the page areas let the background show.
QString scrollBarStyle()
{
    // 14 pixels, as the stock bars: the boxes keep the room they had for text.
    return QStringLiteral(
        "QScrollBar:vertical { background: %1; width: 14px; margin: 0; border: none; }"
        "QScrollBar:horizontal { background: %1; height: 14px; margin: 0; border: none; }"
        "QScrollBar::handle:vertical { background: %2; min-height: 24px; margin: 3px;"
        " border-radius: 4px; }"
        "QScrollBar::handle:horizontal { background: %2; min-width: 24px; margin: 3px;"
        " border-radius: 4px; }"
        "QScrollBar::handle:hover { background: %3; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none;"
        " background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(palette().panel.name(), palette().muted.name(), palette().accent.name());
}

QString pageScrollBarStyle()
{
    // Sets only the vertical bar's colours: the page behind, the panel edge for the handle, the
    // accent under the pointer.
    return QStringLiteral("QScrollBar:vertical { background: %1; }"
                          "QScrollBar::handle:vertical { background: %2; }"
                          "QScrollBar::handle:vertical:hover { background: %3; }")
        .arg(palette().page.name(), palette().panelEdge.name(), palette().accent.name());
}

} // namespace vqv::art
