#pragma once

#include <QLabel>
#include <QPointer>

namespace vqv {

// A picture that takes clicks: the program's buttons, glow twins and backgrounds.
class Picture : public QLabel
{
    Q_OBJECT
public:
    explicit Picture(QWidget *parent = nullptr, const QString &objectName = {});

    // Makes the picture a button for the keyboard: Tab reaches it, its focus is drawn as a ring,
    // and Space or Enter runs the Click of `actor` (the glow twin of a pair; itself when null).
    void makeKeyboardButton(Picture *actor = nullptr);
    // The picture whose focus this one shows too: the twin lying over a focused button.
    void showFocusOf(Picture *partner);

Q_SIGNALS:
    void Click();
    void DblClick();
    void MouseMove();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool focusShown() const;

    bool m_pressed = false;
    Picture *m_actor = nullptr;
    Picture *m_focusPartner = nullptr;
};

// A plain-text label on a background picture that paints the part of the picture beneath it
// itself: a changing text repaints the label alone, not the picture and all that lies on it.
// Where the label reaches past the picture it is drawn over its parent as any label.
class BackdropLabel : public QLabel
{
    Q_OBJECT
public:
    explicit BackdropLabel(QWidget *parent = nullptr, const QString &objectName = {});

    // `backdrop` shares this label's parent; null for none.
    void setBackdrop(const QLabel *backdrop);

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool onBackdrop() const;
    void updateOpaque();

    QPointer<const QLabel> m_backdrop;
};

// A glow pair: a plain picture with its highlighted twin placed exactly over it and hidden at rest.
// Moving over the plain one shows the twin; moving over a background hides it; the twin takes the
// click. The keyboard reaches the plain one and runs the twin's click.
struct GlowPair {
    Picture *plain = nullptr;
    Picture *glow = nullptr;

    static GlowPair make(QWidget *parent, const QString &name, const QString &glowName,
        const QString &label, const QRect &geometry, const QString &toolTip,
        int labelPixelSize = 0);
    // Moving over `background` hides the twin again.
    void hideOnMoveOver(Picture *background) const;
};

// Enter and Return act on every button, check box and option button under `root`, as Space does.
void actOnEnter(QWidget *root);

// Tab and Shift+Tab go through `widgets` in this order (reading order); null entries are skipped.
void setReadingOrder(const QList<QWidget *> &widgets);

} // namespace vqv
