#pragma once

#include <QPushButton>
#include <QWidget>

namespace vqv {

// Form1: the launcher's window. The menu movie fills it; the three buttons sit beyond its right
// edge, unseen, and do what the movie's commands do.
class LauncherView : public QWidget
{
    Q_OBJECT
public:
    explicit LauncherView(QWidget *parent = nullptr);

    // The area the movie fills.
    QWidget *movieHost() const { return m_movieHost; }

    QPushButton *btn_QuickStart;
    QPushButton *btn_LaunchQV;
    QPushButton *btn_Quit;

Q_SIGNALS:
    // The user closed the window.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *m_movieHost;
};

} // namespace vqv
