// Closing the console: the saves, the question before cutting people off, the connections and the
// end of the instance.
#include "profiles/ProfileFile.h"
#include "services/Clock.h"
#include "services/EngineState.h"
#include "services/SocketArray.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"

#include <QCloseEvent>

namespace vqv {

// Ignoring the event stops Qt from closing the window itself. The m_unloading check means a close
// request that arrives while a close sequence is already waiting for its answer starts no second
// one.
void ConsoleView::closeEvent(QCloseEvent *event)
{
    // The close goes through the coroutine below; Qt's own close never ends anything.
    event->ignore();
    if (!m_unloading)
        closeSequence();
}

void ConsoleView::requestClose()
{
    if (!m_unloading)
        closeSequence();
}

// m_unloading is set before the first await, so repeated close requests are dropped while
// QueryUnload runs. It is cleared only when the answer is no, so a refused close can be tried
// again. The QPointer catches the view being destroyed during the await.
QCoro::Task<> ConsoleView::closeSequence()
{
    QPointer<ConsoleView> self(this);
    m_unloading = true;
    const bool goAhead = co_await QueryUnload();
    if (!self)
        co_return;
    if (!goAhead) {
        m_unloading = false;
        co_return;
    }
    co_await Unload();
}

int ConsoleView::directParticipantCount() const
{
    return sessions().participants().directCount();
}

QCoro::Task<bool> ConsoleView::QueryUnload()
{
    QPointer<ConsoleView> self(this);
    EngineState &state = m_instance.state();
    // The profile file and address book are written only when all four profile fields are filled.
    // A half-made profile is never saved.
    if (!state.profile.userKey.isEmpty() && !state.profile.fullName.isEmpty()
        && !state.profile.location.isEmpty() && !state.profile.passPhrase.isEmpty()) {
        refreshPathsAndBoxes();
        WriteProfileFile(
            state.paths.profilesFolder, state.userName, state.profile, m_instance.crypto1());
        SaveAddressBook();
    }
    if (state.profileCreatedFlag)
        co_return true;
    // The pause lets pending events run. If it reports false, or the view is gone afterwards, the
    // close is refused.
    const bool ran1 = co_await m_instance.clock().pause(0);
    if (!ran1 || !self)
        co_return false;
    // When more than one direct participant is connected, the first close attempt only hangs up
    // and refuses. m_closingFlag then lets the next attempt through, unless something clears it
    // with clearClosingFlag.
    if (!m_closingFlag && directParticipantCount() > 1) {
        m_closingFlag = true;
        HangUpGlowClick();
        co_return false;
    }
    co_return true;
}

QCoro::Task<> ConsoleView::Unload()
{
    QPointer<ConsoleView> self(this);
    Instance &instance = m_instance;
    if (instance.state().profileCreatedFlag) {
        // The console made for a new profile goes; the login view carries on.
        hide();
        instance.consoleClosed(this);
        co_return;
    }
    // Slots 1 to 50 of both socket arrays are closed, given a pause, closed again if the slot
    // still exists, paused again, then unloaded. Any pause that reports false ends the whole
    // unload, and finish is never reached.
    for (SocketArray *array : { &instance.sckSend(), &instance.sckRcv() }) {
        for (int i = 1; i <= 50; ++i) {
            if (!array->element(i))
                continue;
            array->element(i)->Close();
            const bool ran2 = co_await instance.clock().pause(0);
            if (!ran2)
                co_return;
            if (SocketElement *element = array->element(i))
                element->Close();
            const bool ran3 = co_await instance.clock().pause(0);
            if (!ran3)
                co_return;
            array->Unload(i);
        }
    }
    // The earlier awaits may have let the view be destroyed. Hotkeys and the tray icon are removed
    // only through a living view.
    if (self) {
        RemoveHotkeys();
        DeleteTrayIcon();
    }
    const bool ran4 = co_await instance.clock().pause(0);
    if (!ran4)
        co_return;
    instance.finish(0);
}

} // namespace vqv
