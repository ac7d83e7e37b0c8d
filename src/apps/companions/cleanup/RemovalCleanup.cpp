/*
 * Runs the clean-up as one coroutine and a timer. run() asks the Yes/No question through the
 * message-box layer and, on Yes, removes the profiles folder tree and yields one pause of the
 * clock; on either answer it then starts tmr_End. The first tick of tmr_End shuts the message
 * boxes down and emits finished(0). The clock, the message box and the timer all live in this
 * object, and each resume after a suspension goes through a QPointer because the object can be
 * destroyed while the question is open.
 */
#include "companions/cleanup/RemovalCleanup.h"

#include "companions/cleanup/FolderRemoval.h"
#include "platform/MessageBoxLayer.h"
#include "services/Clock.h"

#include <QDir>
#include <QPointer>

namespace vqv {

RemovalCleanup::RemovalCleanup(const QString &ownFolder, bool headless, QObject *parent)
    : QObject(parent)
    , m_profilesFolder(profilesFolderOf(ownFolder))
    , m_clock(std::make_unique<Clock>())
    , m_messageBox(std::make_unique<MessageBoxLayer>(headless, *m_clock))
{
    setObjectName(QStringLiteral("frm_Cleanup"));
    m_tmrEnd = m_clock->makeTimer(QStringLiteral("tmr_End"), 300, this);
    // makeTimer is given the 300 ms interval, but the timer is stopped at once so it stays idle
    // until run() arms it.
    m_tmrEnd->stop();
    connect(m_tmrEnd, &ClockTimer::timeout, this, &RemovalCleanup::onEndTick);
}

RemovalCleanup::~RemovalCleanup()
{
    // Runs in the destructor body, so the clock stops while every member still exists.
    m_clock->stop();
}

QString RemovalCleanup::installFolderOf(const QString &ownFolder)
{
    const QString clean = QDir::cleanPath(ownFolder);
    // Example: "/opt/app/cleanup/" cleans to "/opt/app/cleanup", the last slash is at 8, and the
    // result is "/opt/app"; a path with no slash (-1) or only a leading one (0) yields "/".
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    // The root folder is its own parent.
    return slash <= 0 ? QStringLiteral("/") : clean.left(slash);
}

QString RemovalCleanup::profilesFolderOf(const QString &ownFolder)
{
    const QString install = installFolderOf(ownFolder);
    // The root install folder becomes empty here so the result is "/Profiles", not "//Profiles".
    const QString base = install == QLatin1String("/") ? QString() : install;
    return base + QLatin1String("/Profiles");
}

QString RemovalCleanup::questionText()
{
    return QStringLiteral("Would you like to delete your VantrelQV user files?\n\n\n"
                          "This would include: \n\n"
                          " - All VantrelQV User Profiles\n"
                          " - All VantrelQV User Address Books\n"
                          " - All VantrelQV User Received Files\n\n\n"
                          "DELETE?");
}

QCoro::Task<> RemovalCleanup::run()
{
    // Guards every resume, because the object may be destroyed while the question or the pause is
    // pending.
    QPointer<RemovalCleanup> self(this);
    QString title = QString::fromLatin1(QuestionTitle);
    QString text = questionText();
    const MessageBoxLayer::Answer answer = co_await m_messageBox->ask(
        title, text, MessageBoxLayer::Icon::None, MessageBoxLayer::Buttons::YesNo);
    if (!self)
        co_return;
    if (answer == MessageBoxLayer::Answer::Yes) {
        // The result is not checked: whatever could not be deleted stays, and the run ends by the
        // timer either way.
        removeFolderTree(self->m_profilesFolder);
        const bool ran = co_await self->m_clock->pause(0);
        // A pause that answers false ends the run here without arming tmr_End.
        if (!ran || !self)
            co_return;
    }
    self->m_tmrEnd->setInterval(300);
    self->m_tmrEnd->start();
}

void RemovalCleanup::onEndTick()
{
    m_tmrEnd->stop();
    // Only the first tick emits finished, even if the timer fires again.
    if (m_finished)
        return;
    m_finished = true;
    m_messageBox->shutdown();
    Q_EMIT finished(0);
}

} // namespace vqv
