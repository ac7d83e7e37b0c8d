#pragma once

#include "session/PeerSessions.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace vqv {

class ConsoleView;
class Instance;

// The participants and calling part of the console: the address box `txt_IP` with the call
// button, the hang-up button, the participants list `lst_Connections` and the "Send to" selector
// `cmb_SendTo`. It drives the session engine and shows what the engine tells.
class ParticipantsPanel : public QObject
{
    Q_OBJECT
public:
    explicit ParticipantsPanel(ConsoleView &console);

    // The call button and Enter in the address box: a call to the typed address.
    QCoro::Task<> CallGlowClick();
    // The hang-up button: asks first when leaving cuts others off from each other.
    QCoro::Task<> HangUpGlowClick();
    // The disconnect button while the participants list shows: the selected participant.
    void KillClick();
    // Files go to one person: while the Files panel shows, "All" gives way to an empty entry.
    void ReplaceAllOnDropdown(bool ShouldI);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showMessage(const QString &text);
    void ask(
        PeerSessions::Question question, const QString &text, int socketIndex, bool incomingSide);
    void addLine(const QString &line, bool sendTo);
    void rebuildLists();
    bool filesPanelShown() const;

    ConsoleView &m_console;
    Instance &m_instance;
    PeerSessions &m_sessions;
};

} // namespace vqv
