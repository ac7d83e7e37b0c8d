/*
 * Builds the console window and its part objects, then wires them together. Most public methods
 * simply forward to one part: the tray, hotkeys and lock; the contacts; the expanded view; file
 * transfer; the security modes; or the engine's sessions. Construction follows a fixed order,
 * because some parts create widgets inside buildWidgets and others need frames that buildWidgets
 * makes. The destructor deletes every part while the widgets still exist. Window activation after
 * Load triggers the one-time welcome line.
 */
#include "shell/ConsoleView.h"

#include "alerts/Alerts.h"
#include "alerts/MessageDialog.h"
#include "chat/ChatLines.h"
#include "chat/ExpandedView.h"
#include "chat/SavedChats.h"
#include "chat/Transcript.h"
#include "console/Artwork.h"
#include "console/PlainText.h"
#include "contacts/AddressBookKeeper.h"
#include "contacts/AddressBookPanel.h"
#include "contacts/BuddyPresence.h"
#include "contacts/BuddyWatch.h"
#include "contacts/Contacts.h"
#include "contacts/ContactsEngine.h"
#include "platform/Platform.h"
#include "platform/ShellLayer.h"
#include "profiles/ProfileEditor.h"
#include "profiles/SecurityModes.h"
#include "services/Engine.h"
#include "session/ParticipantsPanel.h"
#include "session/PeerSessions.h"
#include "shell/Instance.h"
#include "shell/TrayHotkeysLock.h"
#include "transfer/FileSender.h"
#include "transfer/FileTransfer.h"
#include "transfer/FilesPanel.h"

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

namespace {

QString openFailureText(const QString &pathOrUrl, ShellLayer::Failure failure)
{
    const QString what = QLatin1String("Could not open ") + pathOrUrl + QLatin1String(".  ");
    // NoOpener means the desktop opener itself is absent. Every other failure gets the generic
    // text about a missing or failing program.
    if (failure == ShellLayer::Failure::NoOpener)
        return what
            + QLatin1String("The desktop's opener xdg-open (package xdg-utils) is missing.");
    return what + QLatin1String("The desktop has no program for it, or the program failed.");
}

} // namespace

ConsoleView::ConsoleView(Instance &instance)
    : QWidget(nullptr)
    , m_instance(instance)
{
    setObjectName(QStringLiteral("frm_QV_Main"));
    setWindowTitle(QStringLiteral("VantrelQV"));
    setWindowIcon(QIcon(art::appIcon(64)));
    // Closing never deletes the view. Its end is left to Unload and the instance.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The transfer engine comes first: the Files console's panel is built with the widgets.
    m_fileTransfer = new FileTransfer(instance.engine(), this);
    // The security part builds its boxes with the widgets too.
    m_securityModes = new SecurityModes(*this);
    // The participants and chat panels build their widgets among the console's, and start
    // once the engine runs.
    m_participantsPanel = new ParticipantsPanel(*this);
    m_chatLines = new ChatLines(*this);
    buildWidgets();
    createTranscriptAndDialog();
    m_alerts = new Alerts(*this, frame_Alerts);
    // m_filesPanel is not assigned in the constructor, so it must already be set when this line
    // runs.
    m_filesPanel->wireAlerts(*m_alerts);
    m_profileEditor = new ProfileEditor(*this, frame_AboutYou, img_Config);
    m_securityModes->wire(btn_Encryption);
    // Sessions start before the participants panel and chat lines wire themselves to them.
    instance.engine().startSessions();
    m_participantsPanel->wire();
    m_chatLines->wire();
    m_contacts = new Contacts(*this, frame_BuddyList, lst_Buddies);
    connect(btn_AddressBook.glow, &Picture::Click, &m_contacts->addressBook(),
        &AddressBookPanel::AddressBookGlowClick);
    m_savedChats = new SavedChats(*this);
    m_expandedView = new ExpandedView(*this);
    m_trayHotkeysLock = new TrayHotkeysLock(*this);
    wireNavigation();
    // Help pages, received files and addresses open through the desktop; a failure is told here.
    connect(&instance.platform().shell(), &ShellLayer::openFailed, this,
        [this](const QString &pathOrUrl, ShellLayer::Failure failure) {
            systemLine(openFailureText(pathOrUrl, failure));
        });
    ShowFilesConsole(false);
    ShowConfigConsole(false);
    ShowChatConsole(true);
}

ConsoleView::~ConsoleView()
{
    // The parts watch this view's widgets: they go while every widget still stands.
    delete m_filesPanel;
    // The files panel and transfer engine are deleted first and nulled, so that nothing later in
    // this teardown sees a freed pointer.
    m_filesPanel = nullptr;
    delete m_fileTransfer;
    m_fileTransfer = nullptr;
    delete m_trayHotkeysLock;
    delete m_expandedView;
    delete m_savedChats;
    delete m_contacts;
    delete m_chatLines;
    delete m_participantsPanel;
    delete m_securityModes;
    delete m_profileEditor;
    delete m_alerts;
    delete m_messageDialog;
    delete m_transcript;
}

void ConsoleView::setChatGlowShown(bool shown)
{
    btn_Chat.glow->setVisible(shown);
}

void ConsoleView::setFilesGlowShown(bool shown)
{
    btn_Files.glow->setVisible(shown);
}

QWidget *ConsoleView::expandedWindow() const
{
    return m_expandedView;
}

bool ConsoleView::expandedActive() const
{
    // Null-safe, because the expanded view does not exist during the early part of construction.
    return m_expandedView && m_expandedView->expandedActive();
}

QCoro::Task<> ConsoleView::ExpandViewClick()
{
    co_await m_expandedView->ExpandViewClick();
}

void ConsoleView::ReturnFromExpandedView()
{
    m_expandedView->ReturnClick();
}

void ConsoleView::rememberExpandedGeometry()
{
    m_expandedView->rememberGeometry();
}

QCoro::Task<> ConsoleView::SendExpandedToSystemTray()
{
    co_await m_expandedView->SendExpandedToSystemTray();
}

QCoro::Task<> ConsoleView::RetrieveExpandedFromSystemTray()
{
    // The retrieval itself is synchronous. The coroutine only keeps the same awaitable form as the
    // other expanded-view actions.
    m_expandedView->RetrieveExpandedFromSystemTray();
    co_return;
}

void ConsoleView::FillTrayRecord()
{
    m_trayHotkeysLock->FillTrayRecord();
}

void ConsoleView::RegisterHotkeys()
{
    m_trayHotkeysLock->RegisterHotkeys();
}

void ConsoleView::RemoveHotkeys()
{
    m_trayHotkeysLock->RemoveHotkeys();
}

bool ConsoleView::AddTrayIcon()
{
    return m_trayHotkeysLock->AddTrayIcon();
}

void ConsoleView::DeleteTrayIcon()
{
    m_trayHotkeysLock->DeleteTrayIcon();
}

void ConsoleView::Lock()
{
    m_trayHotkeysLock->Lock();
}

void ConsoleView::LoadAddressBook()
{
    m_contacts->engine().addressBook().LoadAddressBook();
}

void ConsoleView::SaveAddressBook()
{
    m_contacts->engine().addressBook().SaveAddressBook();
}

void ConsoleView::RedrawBuddyList()
{
    m_contacts->engine().buddies().RedrawBuddyList();
}

void ConsoleView::TempFileSweep()
{
    m_fileTransfer->TempFileSweep();
}

QByteArray ConsoleView::selectSessionKey()
{
    return m_instance.engine().selectSessionKey();
}

void ConsoleView::SetPasswordClick()
{
    m_securityModes->SetPasswordClick();
}

void ConsoleView::clearProfileBoxes()
{
    m_profileEditor->clearBoxes();
}

void ConsoleView::createTranscriptAndDialog()
{
    m_transcript = new Transcript(m_instance, this, this);
    m_transcript->txtChat()->setGeometry(235, 72, 490, 400);
    makePageOpaque(m_transcript->txtChat());
    // lbl_ChatTime points at the transcript's own label, so the console's name and the
    // transcript's widget are one object.
    lbl_ChatTime = m_transcript->lblChatTime();
    lbl_ChatTime->setGeometry(235, 476, 250, 18);
    m_transcript->lblChatTime()->setBackdrop(img_chat);
    // The transcript asks this callback whether its chat panel is on screen. That is true only
    // while the console is visible and the Chat console is the one shown.
    m_transcript->chatPanelShown = [this] { return isVisible() && shownConsole == Shown::Chat; };

    m_messageDialog = new MessageDialog(m_instance, this);
}

PeerSessions &ConsoleView::sessions() const
{
    return m_instance.engine().sessions();
}

QCoro::Task<> ConsoleView::HangUpGlowClick()
{
    co_await m_participantsPanel->HangUpGlowClick();
}

void ConsoleView::UpdateSessionTitle()
{
    sessions().UpdateSessionTitle();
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
    // Activation before Load is ignored. Afterwards, Activate limits itself through
    // welcomePending, and the event still reaches QWidget's handling.
    if (event->type() == QEvent::WindowActivate && m_loaded)
        Activate();
    return QWidget::event(event);
}

} // namespace vqv
