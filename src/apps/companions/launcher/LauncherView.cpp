/*
 * Builds the launcher window from twip measures converted to pixels, with a host widget for the
 * movie and three push buttons. The window is centred on the primary screen, and closing it emits
 * the closed signal.
 */
#include "companions/launcher/LauncherView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace vqv {

namespace {

// 15 twips to a pixel.
constexpr int px(int twips)
{
    // Integer division truncates: 4500 gives 300 and 5985 gives 399.
    return twips / 15;
}

} // namespace

LauncherView::LauncherView(QWidget *parent)
    : QWidget(parent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Welcome to the VantrelQV"));
    setFixedSize(px(4500), px(5985));
    setStyleSheet(QStringLiteral("vqv--LauncherView { background: #0a1221; }"));

    m_movieHost = new QWidget(this);
    m_movieHost->setObjectName(QStringLiteral("menuMovie"));
    m_movieHost->setGeometry(0, 0, px(4500), px(6000));

    auto makeButton = [this](const char *name, const char *caption, int top) {
        auto *button = new QPushButton(QString::fromLatin1(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(px(4680), px(top), px(1215), px(495));
        return button;
    };
    btn_QuickStart = makeButton("btn_QuickStart", "QuickStart", 360);
    btn_LaunchQV = makeButton("btn_LaunchQV", "VantrelQV", 1080);
    btn_Quit = makeButton("btn_Quit", "Quit", 1800);

    // Without a primary screen the window keeps the position the window system gives it.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

void LauncherView::closeEvent(QCloseEvent *event)
{
    // The close is always accepted, so the window closes and closed() follows.
    event->accept();
    Q_EMIT closed();
}

} // namespace vqv
