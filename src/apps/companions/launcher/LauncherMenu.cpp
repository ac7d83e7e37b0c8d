/*
 * Drives the launcher menu. load() builds the LauncherView and a movie player inside it. Both the
 * view's three buttons and the movie's commands lead to quickStart(), launch() and quit(). These
 * coroutines check m_finishing on entry and, through a QPointer, after every suspension, since the
 * menu can be finished or destroyed while a shell answer or a message box is pending. finish() is
 * the one way out: it raises m_finishing once, shuts down the clock, the message boxes and the
 * movies, schedules the view's deletion and emits finished(0) from the event queue.
 */
#include "companions/launcher/LauncherMenu.h"

#include "companions/launcher/LauncherShell.h"
#include "companions/launcher/LauncherView.h"
#include "platform/MessageBoxLayer.h"
#include "platform/MovieLayer.h"
#include "platform/MoviePlayer.h"
#include "services/Clock.h"

#include <QDir>
#include <QFileInfo>

namespace vqv {

namespace {

QString parentFolder(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    // Example: "/opt/app/menu/" cleans to "/opt/app/menu" and yields "/opt/app"; "/menu" or a name
    // without a slash yields "/".
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    // The root folder is its own parent.
    return slash <= 0 ? QStringLiteral("/") : clean.left(slash);
}

} // namespace

LauncherPaths launcherPaths(const QString &ownFolder)
{
    const QString own = QDir::cleanPath(ownFolder);
    const QString install = parentFolder(own);
    // The root folder is its own parent; no doubled separator.
    const QString base = install == QLatin1String("/") ? QString() : install;
    // For ownFolder "/opt/app/menu" the movie path lies in "/opt/app/menu" and the other three in
    // "/opt/app"; a folder of "/" gives "/ZOR_Menu.swf", not "//ZOR_Menu.swf".
    const QString ownBase = own == QLatin1String("/") ? QString() : own;
    return {
        ownBase + QLatin1Char('/') + QLatin1String(LauncherName::Menu),
        base + QLatin1Char('/') + QLatin1String(LauncherName::QuickStart),
        base + QLatin1Char('/') + QLatin1String(LauncherName::QuickStartHtml),
        base + QLatin1Char('/') + QLatin1String(LauncherName::MainProgram),
    };
}

LauncherMenu::LauncherMenu(const QString &ownFolder, bool headless, QObject *parent)
    : QObject(parent)
    , m_paths(launcherPaths(ownFolder))
    , m_clock(std::make_unique<Clock>())
    , m_messageBox(std::make_unique<MessageBoxLayer>(headless, *m_clock))
    , m_movies(std::make_unique<MovieLayer>(headless, *m_clock))
    , m_shell(std::make_unique<LauncherShell>(headless))
{
    setObjectName(QStringLiteral("Lumivex"));
}

LauncherMenu::~LauncherMenu()
{
    m_clock->stop();
    // m_view is a QPointer, so this does nothing once finish()'s deleteLater has already removed
    // the view.
    delete m_view;
}

LauncherView *LauncherMenu::view() const
{
    return m_view;
}

void LauncherMenu::load()
{
    // The window is built only once, and never after finish().
    if (m_view || m_finishing)
        return;
    m_view = new LauncherView;
    // Closing the window by its close button ends the launcher the same way launch() and quit()
    // do.
    connect(m_view, &LauncherView::closed, this, &LauncherMenu::finish);
    connect(m_view->btn_QuickStart, &QPushButton::clicked, this, [this] { quickStart(); });
    connect(m_view->btn_LaunchQV, &QPushButton::clicked, this, [this] { launch(); });
    connect(m_view->btn_Quit, &QPushButton::clicked, this, [this] { quit(); });

    m_movie = m_movies->createPlayer(m_view->movieHost());
    connect(m_movie, &MoviePlayer::command, this, &LauncherMenu::onMovieCommand);
    // A missing movie leaves the window empty; closing it is then the only way out.
    if (m_movie->load(m_paths.movie))
        m_movie->play();
}

void LauncherMenu::show()
{
    if (m_view && !m_finishing)
        m_view->show();
}

void LauncherMenu::onMovieCommand(const QString &command, const QString &argument)
{
    // Only the argument decides, by exact case-sensitive comparison.
    Q_UNUSED(command);
    if (argument == QLatin1String("QUICKSTART"))
        quickStart();
    else if (argument == QLatin1String("LAUNCH"))
        launch();
    else if (argument == QLatin1String("QUIT"))
        quit();
}

QString LauncherMenu::errorText(int code)
{
    switch (code) {
    case 2:
        return QStringLiteral("The specified file was not found.");
    case 3:
        return QStringLiteral("The specified path was not found.");
    case 5:
        return QStringLiteral("The operating system denied access to the specified file. ");
    case 8:
        return QStringLiteral("There was not enough memory to complete the operation.");
    case 11:
        return QStringLiteral("The .exe file is invalid (non-Win32® .exe or error in .exe image).");
    case 26:
        return QStringLiteral("A sharing violation occurred.");
    case 27:
        return QStringLiteral("The file name association is incomplete or invalid.");
    case 28:
        return QStringLiteral(
            "The DDE transaction could not be completed because the request timed out.");
    case 29:
        return QStringLiteral("The DDE transaction failed.");
    case 30:
        return QStringLiteral("The DDE transaction could not be completed because other DDE "
                              "transactions were being processed.");
    case 31:
        return QStringLiteral("There is no application associated with the given file name "
                              "extension. This error will also be returned if you attempt to "
                              "print a file that is not printable.");
    case 32:
        return QStringLiteral("The specified dynamic-link library was not found. ");
    default:
        return {};
    }
}

QCoro::Task<> LauncherMenu::reportFailure(int code)
{
    QString title = QString::fromLatin1(ErrorTitle);
    QString text = errorText(code);
    // The answer is ignored; this only waits until the box is dismissed.
    co_await m_messageBox->ask(
        title, text, MessageBoxLayer::Icon::Warning, MessageBoxLayer::Buttons::Ok);
}

QCoro::Task<> LauncherMenu::quickStart()
{
    if (m_finishing)
        co_return;
    QPointer<LauncherMenu> self(this);
    QString document = m_paths.quickStart;
    // The RTF program is looked for only when the HTML twin exists; without it the RTF document is
    // opened anyway, and any failure is reported.
    if (QFileInfo(m_paths.quickStartHtml).isFile()) {
        const bool rtfOpens = co_await m_shell->canOpen(document);
        if (!self || self->m_finishing)
            co_return;
        if (!rtfOpens)
            document = m_paths.quickStartHtml;
    }
    // After the suspension above, members are reached only through self, which was just checked.
    const int result = co_await self->m_shell->open(document);
    if (!self || self->m_finishing)
        co_return;
    // A failed open leaves the menu on screen after the message.
    if (!LauncherShell::succeeded(result))
        co_await self->reportFailure(result);
}

QCoro::Task<> LauncherMenu::launch()
{
    if (m_finishing)
        co_return;
    QPointer<LauncherMenu> self(this);
    // startProgram does not suspend, so no check of self is needed before the failure message.
    const int result = m_shell->startProgram(m_paths.mainProgram);
    if (!LauncherShell::succeeded(result)) {
        co_await reportFailure(result);
        if (!self)
            co_return;
    }
    // The launcher ends even after a failure, once the message is dismissed.
    self->finish();
}

QCoro::Task<> LauncherMenu::quit()
{
    if (m_finishing)
        co_return;
    QPointer<LauncherMenu> self(this);
    // The window goes first; the pause then lets pending events run before the end.
    if (m_view)
        m_view->hide();
    const bool ran = co_await m_clock->pause(0);
    if (!ran || !self)
        co_return;
    self->finish();
}

void LauncherMenu::finish()
{
    if (m_finishing)
        return;
    // Raised before anything shuts down, so calls that re-enter through the view's closed signal
    // or a pending coroutine return at once.
    m_finishing = true;
    m_clock->stop();
    m_messageBox->shutdown();
    m_movies->shutdown();
    if (m_view) {
        m_view->hide();
        // deleteLater rather than delete, since finish() can be running inside the view's own
        // closeEvent.
        m_view->deleteLater();
    }
    // Queued, so listeners get finished only after finish() and its caller have returned.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT finished(0); }, Qt::QueuedConnection);
}

} // namespace vqv
