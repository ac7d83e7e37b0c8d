#pragma once

#include "console/Picture.h"
#include "session/PeerSessions.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

class QComboBox;
class QLineEdit;
class QListWidget;

namespace vqv {

class ConsoleView;
class Instance;

// The participants and calling part of the console: the address box `txt_IP` with the call
// button, the hang-up button, the participants list `lst_Connections` and the "Send to" selector
// `cmb_SendTo`. It owns these widgets, drives the session engine and shows what the engine tells.
class ParticipantsPanel : public QObject
{
    Q_OBJECT
public:
    explicit ParticipantsPanel(ConsoleView &console);

    // The widgets, each built on the console where its stacking among the console's puts it.
    void buildList();
    void buildCallButton();
    void buildHangUpButton();
    void buildSendTo();
    // Once the session engine runs: the buttons, the address box and the engine's news.
    void wire();

    // The list and the selector the console places; the expanded window shares the selector.
    QListWidget *participantList() const { return lst_Connections; }
    QComboBox *sendToList() const { return cmb_SendTo; }
    bool participantListShown() const;
    int participantLineCount() const;
    int selectedParticipantRow() const;
    // The "Send to" choice: its text (empty while the Files console shows "All" as empty), its
    // list position and the number of entries.
    QString sendToChoice() const;
    int sendToPosition() const;
    int sendToCount() const;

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
    // Set by wire(): the engine starts after the widgets are built.
    PeerSessions *m_sessions = nullptr;

    QListWidget *lst_Connections = nullptr;
    QLineEdit *txt_IP = nullptr;
    GlowPair btn_Call, btn_HangUp;
    QComboBox *cmb_SendTo = nullptr;
};

} // namespace vqv
