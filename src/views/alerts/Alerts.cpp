/*
 * Builds the grid of alert check boxes and raises alerts. Each event routine builds its texts and
 * hands them to raise, which works through sound, taskbar flash, System line and pop-up in turn.
 * The boxes and the profile's alertOptions array are kept in step: the constructor ticks the boxes
 * from the profile and then connects each box so that toggling it writes back, and setOption
 * writes the profile and ticks the box. Between ways raise yields to the clock and stops once a
 * pause has not run or the object is gone. The buddy texts come from the buddy list's shown lines,
 * cut off before the hidden key.
 */
#include "alerts/Alerts.h"

#include "alerts/MessageDialog.h"
#include "alerts/Sounds.h"
#include "console/PlainText.h"
#include "contacts/BuddyPresence.h"
#include "contacts/Contacts.h"
#include "platform/AttentionLayer.h"
#include "platform/Platform.h"
#include "services/Clock.h"
#include "services/EngineState.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"
#include "shell/TrayHotkeysLock.h"

#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QPointer>

namespace vqv {

namespace {

// Joins the lines of both the System line text and the pop-up text.
const QString CrLf = QStringLiteral("\r\n");
constexpr int FlashCount = 3;
// What the buddy list puts between a buddy's location and user key to push the key out of sight.
const QString KeyRun = QString(26, QLatin1Char(' ')) + QString(10, QLatin1Char('*'));
// A buddy list line that contains this prefix counts as a buddy online.
const QString OnlinePrefix = QStringLiteral("*  ");
const QString BuddiesHeading = QStringLiteral("Current Buddies Online:");
const QString FileErrorLine
    = QStringLiteral("File Transfer Error.   Complete file did not arrive.  "
                     "Try having that person resend the file.");

} // namespace

void FlashTaskbar(Instance &instance, QWidget *window, int count)
{
    instance.platform().attention().flash(window, count);
}

Alerts::Alerts(ConsoleView &console, QFrame *frame)
    : QObject(&console)
    , m_console(console)
    , m_instance(console.instance())
{
    setObjectName(QStringLiteral("Alerts"));
    // The boxes are ticked from the profile before any toggled signal is connected, so showing the
    // options does not write them back.
    buildBoxes(frame);
    showOptions();
    for (int i = 0; i < AlertOptionCount; ++i) {
        QCheckBox *check = m_boxes[i];
        // The one null slot is the chat notice of a new chat line, which buildBoxes skips.
        if (!check)
            continue;
        // Ticking from code counts as a click too, so the option follows the box whoever sets it.
        connect(check, &QCheckBox::toggled, this,
            [this, i](bool ticked) { m_instance.state().profile.alertOptions[i] = ticked; });
    }
}

// Lays out one heading per kind and one row per event; a box sits at x 230 + k*120 and y 44 +
// e*36, so event 2, kind 1 gives chk_FileRcvFlash at (350, 116). The arrays are indexed by the
// enum values, so their order must follow AlertEvent and AlertKind.
void Alerts::buildBoxes(QFrame *frame)
{
    static const char *const events[]
        = { "Join", "Leave", "FileRcv", "FileSent", "NewChat", "Buddy", "BuddyGone" };
    static const char *const eventLabels[]
        = { "A participant joins", "A participant leaves", "A file is received", "A file was sent",
              "A new chat arrives", "A buddy comes online", "A buddy goes offline" };
    static const char *const kinds[] = { "Sound", "Flash", "Chat", "PopUp" };
    static const char *const kindLabels[]
        = { "Play Sound", "Flash Taskbar", "Chat Message", "PopUp Message" };
    for (int k = 0; k < AlertKindCount; ++k)
        plainLabel(frame, tr(kindLabels[k]))->setGeometry(200 + k * 120, 14, 118, 20);
    for (int e = 0; e < AlertEventCount; ++e) {
        plainLabel(frame, tr(eventLabels[e]))->setGeometry(14, 44 + e * 36, 180, 20);
        for (int k = 0; k < AlertKindCount; ++k) {
            // No box is made for this pair, which leaves its slot in m_boxes null.
            if (e == int(AlertEvent::NewChat) && k == int(AlertKind::Chat))
                continue;
            auto *check = new QCheckBox(frame);
            check->setObjectName(
                QStringLiteral("chk_%1%2").arg(QLatin1String(events[e]), QLatin1String(kinds[k])));
            check->setGeometry(230 + k * 120, 44 + e * 36, 24, 22);
            m_boxes[ProfileRecord::alertIndex(AlertEvent(e), AlertKind(k))] = check;
        }
    }
}

void Alerts::showOptions()
{
    const std::array<bool, AlertOptionCount> &options = m_instance.state().profile.alertOptions;
    for (int i = 0; i < AlertOptionCount; ++i) {
        if (m_boxes[i])
            m_boxes[i]->setChecked(options[i]);
    }
}

bool Alerts::option(AlertEvent event, AlertKind kind) const
{
    return m_instance.state().profile.alert(event, kind);
}

void Alerts::setOption(AlertEvent event, AlertKind kind, bool on)
{
    // The box's toggled signal then writes the same value to the profile again, which changes
    // nothing.
    m_instance.state().profile.alert(event, kind) = on;
    if (QCheckBox *check = box(event, kind))
        check->setChecked(on);
}

QCheckBox *Alerts::box(AlertEvent event, AlertKind kind) const
{
    // Null for the one pair that has no box.
    return m_boxes[ProfileRecord::alertIndex(event, kind)];
}

void Alerts::playSound(const char *waveFile)
{
    PlaySoundFile(m_instance, soundPath(m_instance, waveFile));
}

// The texts are taken by value so the coroutine owns them across its pauses; self tells whether
// the object was destroyed while paused.
QCoro::Task<> Alerts::raise(AlertEvent event, const char *waveFile, Texts texts)
{
    QPointer<Alerts> self(this);
    Clock &clock = m_instance.clock();

    if (option(event, AlertKind::Sound))
        playSound(waveFile);
    // A false result, or a destroyed object, ends the alert here and skips the remaining ways.
    const bool ran1 = co_await clock.pause(0);
    if (!ran1 || !self)
        co_return;

    if (option(event, AlertKind::Flash))
        FlashTaskbar(m_instance, &m_console, FlashCount);
    const bool ran2 = co_await clock.pause(0);
    if (!ran2 || !self)
        co_return;

    // A new chat line has no System line: its option is kept but never read.
    if (event != AlertEvent::NewChat && option(event, AlertKind::Chat))
        m_console.systemLine(texts.chat);
    const bool ran3 = co_await clock.pause(0);
    if (!ran3 || !self)
        co_return;

    if (option(event, AlertKind::PopUp)) {
        // dialogKind picks the window's buttons, such as OK and Open for a received file.
        m_console.messageDialog().ShowMessage(QLatin1String(texts.dialogKind), texts.popUp);
        // A new chat line has no chat notice; its pop-up words stand in. Never the line itself.
        m_console.trayHotkeysLock().notifyDesktop(texts.chat.isEmpty() ? texts.popUp : texts.chat);
    }
}

// The texts go to `raise` as named values: GCC 12 destroys braced temporaries inside a co_await
// expression twice.
QCoro::Task<> Alerts::AlertJoin(QString fullName)
{
    // An empty name raises no alert at all, not even the sound.
    if (fullName.isEmpty())
        co_return;
    const QString text = fullName + QLatin1String(" has joined this session.");
    const Texts texts { text, text, MessageKind::OkOnly };
    co_await raise(AlertEvent::Join, SoundFile::Join, texts);
}

QCoro::Task<> Alerts::AlertLeave(QString fullName)
{
    if (fullName.isEmpty())
        co_return;
    const QString text = fullName + QLatin1String(" has left this session.");
    const Texts texts { text, text, MessageKind::OkOnly };
    co_await raise(AlertEvent::Leave, SoundFile::Leave, texts);
}

QCoro::Task<> Alerts::AlertNewChat()
{
    // The empty chat text stands for no System line; the desktop notice falls back to the pop-up
    // words.
    const Texts texts { {}, QStringLiteral("New text available in chat window."),
        MessageKind::OkOnly };
    co_await raise(AlertEvent::NewChat, SoundFile::ChatHere, texts);
}

QCoro::Task<> Alerts::FileSentAlert()
{
    // Cleared before the alert begins, so the flag drops even if the alert stops at a pause.
    if (clearTransferInProgress)
        clearTransferInProgress();
    const Texts texts { QStringLiteral("Your file has been sent."),
        QStringLiteral("Your file has been sent!"), MessageKind::OkOnly };
    co_await raise(AlertEvent::FileSent, SoundFile::FileSent, texts);
}

QCoro::Task<> Alerts::FileReceivedAlert(QString baseName)
{
    // An unset finder counts as finding no file, which takes the error path.
    const QString fileName = FindReceivedFile ? FindReceivedFile(baseName) : QString();
    if (fileName.isEmpty()) {
        // The sound still tells that something came; the error line shows whatever was chosen.
        QPointer<Alerts> self(this);
        // Only the sound option is read here; the error line below is written whatever the chat
        // option says.
        if (option(AlertEvent::FileReceived, AlertKind::Sound))
            playSound(SoundFile::FileHere);
        const bool ran = co_await m_instance.clock().pause(0);
        if (!ran || !self)
            co_return;
        m_console.systemLine(FileErrorLine);
        co_return;
    }
    const QString sender = receivedFileSender ? receivedFileSender() : QString();
    // Native separators, as the folder is shown to the user, not opened.
    const QString folder = QDir::toNativeSeparators(m_instance.state().paths.receivedFilesFolder);
    const QString chat = QLatin1String("An encrypted file (") + fileName + QLatin1String(") from ")
        + sender
        + QLatin1String(" has arrived.  It has been decrypted and placed in the following folder:")
        + CrLf + folder;
    const QString popUp = QLatin1String("An encrypted file from ") + sender
        + QLatin1String(" has arrived:") + CrLf + CrLf + fileName + CrLf + CrLf
        + QLatin1String("It has been decrypted and placed in the following folder:") + CrLf
        + folder;
    const Texts texts { chat, popUp, MessageKind::FileTransfer };
    co_await raise(AlertEvent::FileReceived, SoundFile::FileHere, texts);
}

QCoro::Task<> Alerts::AlertBuddyOnline()
{
    // Both buddy routines use the same texts; only the event and the sound differ.
    const Texts texts { buddiesOnlineChatText(), buddiesOnlinePopUpText(), MessageKind::OkOnly };
    co_await raise(AlertEvent::BuddyOnline, SoundFile::BuddyOnline, texts);
}

QCoro::Task<> Alerts::AlertBuddyGone()
{
    const Texts texts { buddiesOnlineChatText(), buddiesOnlinePopUpText(), MessageKind::OkOnly };
    co_await raise(AlertEvent::BuddyGone, SoundFile::BuddyLeave, texts);
}

QStringList Alerts::buddiesOnline() const
{
    // Each online line up to and including the first blank of the run: prefix, name, location.
    QStringList lines;
    // A line such as "*  name  place" followed by the 26 blanks, 10 stars and the key is kept up
    // to and including the first blank; a line without that run is kept whole.
    for (const QString &line : m_console.contacts().buddies().shownLines()) {
        if (!line.contains(OnlinePrefix))
            continue;
        const qsizetype run = line.indexOf(KeyRun);
        lines.append(run < 0 ? line : line.left(run + 1));
    }
    return lines;
}

QString Alerts::buddiesOnlineChatText() const
{
    // The lines are joined with no CR LF after the last one, while the pop-up text ends every line
    // with one.
    return BuddiesHeading + CrLf + CrLf + buddiesOnline().join(CrLf);
}

QString Alerts::buddiesOnlinePopUpText() const
{
    QString text = BuddiesHeading + CrLf + CrLf;
    for (const QString &line : buddiesOnline())
        text += line + CrLf;
    return text;
}

} // namespace vqv
