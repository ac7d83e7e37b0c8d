#pragma once

#include "profiles/ProfileRecord.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class QCheckBox;
class QFrame;
class QWidget;

namespace vqv {

class ConsoleView;
class Instance;

// Flashes the taskbar button of `window` `count` times through the window system's attention
// request; nothing happens where the desktop offers none.
void FlashTaskbar(Instance &instance, QWidget *window, int count);

// The alerts of the console: the 28 alert options with their 27 check boxes on `frame_Alerts`, and
// one routine per event that works through the chosen ways (sound, taskbar flash, System line,
// pop-up) in that order, letting events run between them. A child of the console.
class Alerts : public QObject
{
    Q_OBJECT
public:
    // Builds one box per option inside `frame`, each showing the profile's option.
    Alerts(ConsoleView &console, QFrame *frame);
    // Every box ticked as the profile holds its option.
    void showOptions();

    // The option of one way of one event, as the profile holds it.
    bool option(AlertEvent event, AlertKind kind) const;
    // Sets the option and ticks or clears its box, which keeps the two in step.
    void setOption(AlertEvent event, AlertKind kind, bool on);
    // The box of an option; null for the chat notice of a new chat line, which has none.
    QCheckBox *box(AlertEvent event, AlertKind kind) const;

    // Each routine runs on by itself once called; callers may await it or let it go.
    QCoro::Task<> AlertJoin(QString fullName);
    QCoro::Task<> AlertLeave(QString fullName);
    QCoro::Task<> AlertNewChat();
    // `baseName`: the name under which the file was sent.
    QCoro::Task<> FileReceivedAlert(QString baseName);
    QCoro::Task<> FileSentAlert();
    // Both list the buddies online now, as the buddy list shows them.
    QCoro::Task<> AlertBuddyOnline();
    QCoro::Task<> AlertBuddyGone();

    // Routines of the file transfer the alerts call; an unset one does nothing (finds no file,
    // names no sender).
    // The name (with extension) of the decrypted file in the received-files folder, empty when
    // none arrived.
    std::function<QString(const QString &baseName)> FindReceivedFile;
    // The full name of the sender of the file last received.
    std::function<QString()> receivedFileSender;
    // Lowers the flag that a file is being sent.
    std::function<void()> clearTransferInProgress;

    // "Current Buddies Online:" and the online lines of the buddy list.
    QString buddiesOnlineChatText() const;
    QString buddiesOnlinePopUpText() const;

private:
    struct Texts {
        QString chat; // empty: the event has no System line
        QString popUp;
        const char *dialogKind;
    };

    // The common order of the four ways.
    QCoro::Task<> raise(AlertEvent event, const char *waveFile, Texts texts);
    QStringList buddiesOnline() const;
    void buildBoxes(QFrame *frame);
    void playSound(const char *waveFile);

    ConsoleView &m_console;
    Instance &m_instance;
    // One per alert option in profile order; none for the chat notice of a new chat line.
    std::array<QCheckBox *, AlertOptionCount> m_boxes {};
};

} // namespace vqv
