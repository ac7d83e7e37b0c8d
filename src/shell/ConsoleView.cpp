/*
 * Builds the main console window and switches which of its three consoles (Chat, Files,
 * Configuration) is visible. The constructor creates the widgets first, then the transcript and
 * message dialog, then the parts that take this view, and ends with only the Chat console shown.
 * The Show methods toggle widget lists and move the shared Send To box between its chat and files
 * positions. The option panels share one heading picture that follows the frame on show. The
 * destructor deletes the parts before Qt deletes the child widgets.
 */
#include "shell/ConsoleView.h"

#include "alerts/Alerts.h"
#include "alerts/MessageDialog.h"
#include "chat/Transcript.h"
#include "console/Artwork.h"
#include "profiles/ProfileEditor.h"
#include "profiles/SecurityModes.h"
#include "session/PeerSessions.h"
#include "shell/Instance.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

namespace vqv {

// The Show calls come last because ShowChatConsole touches txt_Status1, txt_Status2 and the
// transcript widget, which exist only by then. Files and Configuration are hidden before Chat is
// shown: hiding Files also hides the shared left column, and showing Chat brings it back.
ConsoleView::ConsoleView(Instance &instance) : QWidget(nullptr), m_instance(instance)
{
    setObjectName(QStringLiteral("frm_QV_Main"));
    setWindowTitle(QStringLiteral("VantrelQV"));
    setWindowIcon(QIcon(art::appIcon(64)));
    // Closing the window does not delete it; Instance removes it through consoleClosed or finish.
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildWidgets();
    createTranscriptAndDialog();
    m_alerts = new Alerts(*this);
    m_profileEditor = new ProfileEditor(*this);
    m_securityModes = new SecurityModes(*this);
    buildStatusLabels();
    m_sessions = new PeerSessions(*this);
    ShowFilesConsole(false);
    ShowConfigConsole(false);
    ShowChatConsole(true);
}

ConsoleView::~ConsoleView()
{
    // The parts watch this view's widgets: they go while every widget still stands.
    delete m_sessions;
    delete m_securityModes;
    delete m_profileEditor;
    delete m_alerts;
    delete m_messageDialog;
    delete m_transcript;
}

// The chat and files positions of the Send To box are set here whether or not the console is
// shown.
void ConsoleView::ShowChatConsole(bool show)
{
    for (QWidget *w : leftColumnAndCalling() + chatWidgets())
        w->setVisible(show);
    transcriptWidget()->setVisible(show);
    txt_Status1->setVisible(show);
    txt_Status2->setVisible(show);
    cmb_SendTo->move(80, 427);
    lbl_SendTo->move(20, 430);
    // The connection and buddy lists, the chat time and the Send glow are hidden here as well,
    // whatever the widget lists hold.
    if (!show) {
        lst_Connections->hide();
        lst_Buddies->hide();
        lbl_ChatTime->hide();
        btn_Send.glow->hide();
    }
}

void ConsoleView::ShowFilesConsole(bool show)
{
    for (QWidget *w : leftColumnAndCalling() + filesWidgets())
        w->setVisible(show);
    // The file name shows only once a file has been chosen, that is, when its text is not empty.
    txt_FileName->setVisible(show && !txt_FileName->text().isEmpty());
    if (show) {
        // The Send To box is shared with the Chat console, so it moves up only while Files is
        // shown. Whichever console is shown last sets its place.
        cmb_SendTo->move(80, 291);
        lbl_SendTo->move(20, 294);
    } else {
        lst_Connections->hide();
        lst_Buddies->hide();
        btn_SendFile.glow->hide();
    }
}

void ConsoleView::ShowConfigConsole(bool show)
{
    for (QWidget *w : configWidgets())
        w->setVisible(show);
    if (!show) {
        // Every option frame is hidden, so no frame shows on a return to Configuration until
        // ShowOptionPanel picks one.
        for (QFrame *frame : {frame_AboutYou, frame_Encryption, frame_BuddyList, frame_Alerts,
                              frame_FileTransfer})
            frame->hide();
        btn_CreateProfile.glow->hide();
        btn_SaveProfile.glow->hide();
    }
}

// The panel is matched by frame object name. For "frame_Alerts", that frame shows, the others
// hide, the heading becomes "ALERTS" and currentOptionPanel is "frame_Alerts". A name that matches
// no frame hides them all and leaves the heading and currentOptionPanel unchanged.
void ConsoleView::ShowOptionPanel(const QString &panel)
{
    static const char *const headings[][2] = {
        {"frame_AboutYou", "ABOUTYOU"},   {"frame_Encryption", "ENCRYPTION"},
        {"frame_BuddyList", "BUDDYLIST"}, {"frame_Alerts", "ALERTS"},
        {"frame_FileTransfer", "FILETRANSFER"},
    };
    for (QFrame *frame : {frame_AboutYou, frame_Encryption, frame_BuddyList, frame_Alerts,
                          frame_FileTransfer}) {
        if (frame->objectName() != panel) {
            frame->hide();
            continue;
        }
        frame->show();
        for (const auto &heading : headings) {
            if (panel == QLatin1String(heading[0]))
                img_ConfigLabel->setPixmap(
                    art::headingPicture(QLatin1String(heading[1]), img_ConfigLabel->size()));
        }
        img_ConfigLabel->show();
        currentOptionPanel = panel;
    }
}

QByteArray ConsoleView::selectSessionKey()
{
    return m_securityModes->selectSessionKey();
}

void ConsoleView::SetPasswordClick()
{
    m_securityModes->SetPasswordClick();
}

void ConsoleView::clearProfileBoxes()
{
    for (QLineEdit *edit : {txt_UserName, txt_FullName, txt_eMail, txt_Phone, txt_Location,
                            txt_SetPass2, txt_SetPass1})
        edit->clear();
}

void ConsoleView::createTranscriptAndDialog()
{
    // The transcript supplies lbl_ChatTime; the view keeps only the pointer and places it.
    m_transcript = new Transcript(m_instance, this, this);
    m_transcript->txtChat()->setGeometry(235, 72, 490, 400);
    lbl_ChatTime = m_transcript->lblChatTime();
    lbl_ChatTime->setGeometry(235, 476, 250, 18);
    // The callbacks let the transcript and dialog read the view's state without holding it. The
    // dialog can read and clear m_closingFlag and close the console through requestClose.
    m_transcript->chatPanelShown = [this] { return txt_Message->isVisible(); };

    m_messageDialog = new MessageDialog(m_instance, this);
    m_messageDialog->isClosing = [this] { return m_closingFlag; };
    m_messageDialog->clearClosingFlags = [this] { m_closingFlag = false; };
    m_messageDialog->closeConsole = [this] { requestClose(); };
}

void ConsoleView::buildStatusLabels()
{
    txt_Status1 = new QLabel(this);
    txt_Status1->setObjectName(QStringLiteral("txt_Status1"));
    // Both status labels start at the same spot with zero width.
    txt_Status1->setGeometry(235, 586, 0, 20);
    txt_Status2 = new QLabel(this);
    txt_Status2->setObjectName(QStringLiteral("txt_Status2"));
    txt_Status2->setGeometry(235, 586, 0, 20);
}

void ConsoleView::UpdateSessionTitle()
{
    m_sessions->UpdateSessionTitle();
}

QWidget *ConsoleView::transcriptWidget() const
{
    return m_transcript->txtChat();
}

void ConsoleView::systemLine(const QString &text)
{
    m_transcript->appendSystemLine(text);
}

bool ConsoleView::event(QEvent *event)
{
    // Before Load has set m_loaded, activation does not call Activate.
    if (event->type() == QEvent::WindowActivate && m_loaded)
        Activate();
    return QWidget::event(event);
}

} // namespace vqv
