#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

// The program's one look, drawn in code: night-blue panels, a teal accent, soft glows.
namespace vqv::art {

struct Palette {
    QColor backgroundTop { 0x13, 0x22, 0x3a };
    QColor backgroundBottom { 0x0a, 0x12, 0x21 };
    QColor panel { 0x1b, 0x2d, 0x4a };
    QColor panelEdge { 0x2c, 0x46, 0x6e };
    QColor accent { 0x2e, 0xc4, 0xb6 };
    QColor accentGlow { 0x7f, 0xff, 0xf0 };
    QColor text { 0xe8, 0xf1, 0xfb };
    QColor muted { 0x8b, 0xa3, 0xc2 };
    QColor danger { 0xe0, 0x5a, 0x5a };
    QColor warning { 0xf2, 0xb1, 0x3c };
    // The option panel in use: the dark green of the panels, in this palette's hue.
    QColor optionPanel { 0x0d, 0x3b, 0x33 };
    // The transcript's light page, for which its text colours are made.
    QColor page { 0xf4, 0xf7, 0xfb };
};

const Palette &palette();

// A button face; glow: the highlighted twin shown while the pointer is over the button. A
// pixelSize above 0 fixes the label's font size instead of fitting it to the face.
QPixmap buttonFace(const QString &label, QSize size, bool glow, int pixelSize = 0);
// The one label size at which every label fits a face of `size`: faces that stand together.
int commonLabelPixelSize(const QStringList &labels, QSize size);
// A full background with a title and paragraphs of text (notices, headings).
QPixmap noticePicture(QSize size, const QString &title, const QStringList &paragraphs);
// A plain background of the given size.
QPixmap backgroundPicture(QSize size);
// A panel heading picture ("ABOUTYOU", "ENCRYPTION", ...).
QPixmap headingPicture(const QString &text, QSize size);
// The accept/reject calls picture: a round lamp with its word.
QPixmap callsPicture(bool accepting, QSize size);
// A round badge with a symbol: "i", "?", "!", or an arrow for files.
QPixmap badgePicture(QChar symbol, const QColor &color, QSize size);
// The program's icon.
QPixmap appIcon(int size);
// The marker under the navigation button of the console in use.
QPixmap arrowMarker(QSize size);
// The marker beside the option button of the panel in use.
QPixmap markerPicture(QSize size);
// The lock button: a padlock on a button face.
QPixmap lockButtonFace(QSize size);
// The maker's-page picture: a globe and the site's name.
QPixmap webPicture(QSize size);
// The left column's view toggle: "SELECTPARTICIPANTS" or "SELECTBUDDY".
QPixmap viewTogglePicture(const QString &name, QSize size);
// The left column's two direct choices: the participants list or the buddy list.
QPixmap listChoicePicture(bool buddies, QSize size);
// The lock view's background.
QPixmap lockedBackground(QSize size);
// Gives every check box under `root` the program's colours, its tick drawn bright on the dark box.
void colourCheckBoxes(QWidget *root);
// Text boxes in the program's colours.
QString lineEditStyle();
// Flat scroll bars in the palette's colours, drawn as a few plain shapes: a new line moves the
// transcript's bar, and the stock bar's shading cost more than the line itself.
QString scrollBarStyle();
// The same bars on the transcript's light page, for the box's own style sheet.
QString pageScrollBarStyle();

} // namespace vqv::art
