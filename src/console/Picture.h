#pragma once

#include <QLabel>

namespace vqv {

// A picture that takes clicks: the program's buttons, glow twins and backgrounds.
class Picture : public QLabel
{
    Q_OBJECT
public:
    explicit Picture(QWidget *parent = nullptr, const QString &objectName = {});

Q_SIGNALS:
    void Click();
    void DblClick();
    void MouseMove();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};

// A glow pair: a plain picture with its highlighted twin placed exactly over it and hidden at rest.
// Moving over the plain one shows the twin; moving over a background hides it; the twin takes the
// click.
struct GlowPair {
    Picture *plain = nullptr;
    Picture *glow = nullptr;

    static GlowPair make(QWidget *parent, const QString &name, const QString &glowName,
        const QString &label, const QRect &geometry, const QString &toolTip);
    // Moving over `background` hides the twin again.
    void hideOnMoveOver(Picture *background) const;
};

} // namespace vqv
