// The console's Load event, its initialiser, the command-line switches and accepting calls.
#include "alerts/Alerts.h"
#include "alerts/Sounds.h"
#include "console/Artwork.h"
#include "contacts/BuddyPresence.h"
#include "contacts/Contacts.h"
#include "platform/MessageBoxLayer.h"
#include "platform/Platform.h"
#include "profiles/PassKeys.h"
#include "profiles/ProfileEditor.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfilePassPhrase.h"
#include "profiles/SecurityModes.h"
#include "profiles/UserFolder.h"
#include "services/Clock.h"
#include "services/Confinement.h"
#include "services/Engine.h"
#include "services/EngineState.h"
#include "services/SocketArray.h"
#include "session/ParticipantsPanel.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"
#include "startup/InstallLayout.h"
#include "startup/Switches.h"
#include "transfer/FilesPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace vqv {

namespace {

// Appended at the end of the start-up failure text.
constexpr char MakerAddress[] = "https://www.vantrelqv.example";

// %1 becomes the port from the engine state. For example, port "8080" yields "LOCAL TCP port 8080
// is not already in use".
QString startupFailureText(const QString &port)
{
    return QStringLiteral(
               "Unable to initialize VantrelQV.  Ensure that the VantrelQV is not already running, "
               "and that\nLOCAL TCP port %1 is not already in use on your computer.\n\nIf this is "
               "the first time you have attempted to run VantrelQV after installation, then you "
               "should take the following steps:\n\n1.  End every running VantrelQV with the "
               "system monitor or kill\n2.  Reinstall the VantrelQV package with the package "
               "manager, as a user who may install packages\n3.  Start VantrelQV again\n\nFor "
               "further assistance, please visit ")
               .arg(port)
        + QLatin1String(MakerAddress);
}

} // namespace

QCoro::Task<> ConsoleView::Load()
{
    EngineState &state = m_instance.state();
    // The creation flag is cleared here, so the next Load takes the normal path. m_loaded is set
    // in both branches so that window activation can call Activate. m_startedNormally stays false
    // in this branch.
    if (state.profileCreationFlag) {
        layOutForNewProfile();
        state.profileCreationFlag = false;
        m_loaded = true;
        co_return;
    }
    m_loaded = true;
    m_startedNormally = true;
    co_await normalStartup();
}

void ConsoleView::layOutForNewProfile()
{
    setWindowTitle(tr("Create New Profile"));
    ShowChatConsole(false);
    ShowFilesConsole(false);
    ShowConfigConsole(true);
    // Only the Configuration console shows, with all its widgets hidden except its picture and the
    // About You panel. The three console buttons are hidden, so the user cannot leave profile
    // creation.
    for (QWidget *w : configWidgets())
        w->hide();
    img_Config->show();
    for (const GlowPair &pair : { btn_Chat, btn_Files, btn_Config }) {
        pair.plain->hide();
        pair.glow->hide();
    }
    // Nothing to lock behind before a profile exists.
    btn_Lock->hide();
    ShowOptionPanel(QStringLiteral("frame_AboutYou"));
    m_profileEditor->openUserName(true);
}

QCoro::Task<> ConsoleView::normalStartup()
{
    QPointer<ConsoleView> self(this);
    EngineState &state = m_instance.state();
    Clock &clock = m_instance.clock();

    // The initialiser fills m_folderNotes. The notes are written as System lines only here, after
    // it runs, so the user sees them in the transcript.
    ConsoleInitialiser();
    state.welcomePending = true;
    for (const QString &note : std::as_const(m_folderNotes))
        systemLine(note);

    m_profileEditor->showProfile();
    LoadAddressBook();
    UpdateSessionTitle();
    ShowFilesConsole(false);
    ShowConfigConsole(false);
    ShowChatConsole(true);

    // Switches, in this order, letting events run after each.
    const CustomPortSwitch customPort = parseCustomPort(m_instance.commandLine());
    // When an accepted port is refused, it is still stored in state.port first, because
    // startupFailureText reads the port from there. An out-of-range port only shows a message, and
    // start-up continues on the port already in state. A switch that is not a number ends
    // start-up.
    switch (customPort.result) {
    case CustomPortSwitch::Result::Absent:
        break;
    case CustomPortSwitch::Result::Accepted:
        if (refusesCustomPort(customPort.port, m_instance.raisedCapabilities())) {
            // The message names the port that could not be used.
            state.port = QString::number(customPort.port);
            startupFailure(refusedPortReason(customPort.port));
            co_return;
        }
        state.port = QString::number(customPort.port);
        systemLine(
            QStringLiteral("Custom Port switch accepted.  Now sending and receiving on Port ")
            + state.port);
        break;
    case CustomPortSwitch::Result::OutOfRange:
        m_instance.platform().messageBox().show(QStringLiteral("Vantrel Quorivane"),
            QLatin1String(CustomPortErrorText), MessageBoxLayer::Icon::Critical);
        break;
    case CustomPortSwitch::Result::NotANumber:
        startupFailure();
        co_return;
    }
    // Each pause lets queued events run between steps. A false result, or a view destroyed
    // meanwhile, ends start-up quietly with no failure message.
    const bool ran1 = co_await clock.pause(0);
    if (!ran1 || !self)
        co_return;
    if (m_instance.hasSwitch(QStringLiteral("-o"))) {
        state.outboundOnly = true;
        systemLine(QStringLiteral("Outbound only switch accepted.  You will not be able to receive "
                                  "any incoming calls in this mode."));
    }
    const bool ran2 = co_await clock.pause(0);
    if (!ran2 || !self)
        co_return;
    if (m_instance.hasSwitch(QStringLiteral("-f"))) {
        state.noFilesMode = true;
        systemLine(QStringLiteral("No files switch accepted.  You will not be able to receive "
                                  "files in this mode."));
    }
    const bool ran3 = co_await clock.pause(0);
    if (!ran3 || !self)
        co_return;
    if (m_instance.hasSwitch(QStringLiteral("-s"))) {
        state.silentMode = true;
        systemLine(
            QStringLiteral("Silent Mode switch accepted.  VantrelQV will not play any sounds "
                           "in this mode."));
    }
    const bool ran4 = co_await clock.pause(0);
    if (!ran4 || !self)
        co_return;

    // Listening, in every mode.
    if (!m_instance.engine().listen()) {
        startupFailure();
        co_return;
    }
    // The right to listen below 1024 is needed for this one bind and never again.
    if (m_instance.raisedCapabilities()) {
        if (!Confinement::dropCapabilities()) {
            startupFailure(QStringLiteral("The right to listen on port 80 could not be given up."));
            co_return;
        }
        m_instance.setCapabilitiesDropped();
    }
    lbl_LocalIP->setText(state.localIp);
    FillTrayRecord();
    TempFileSweep();
    RedrawBuddyList();

    // The console is shown before hotkeys are registered and before it is raised and activated.
    // Activation may already write the welcome line through event().
    show();
    RegisterHotkeys();
    raise();
    activateWindow();
    const bool ran5 = co_await clock.pause(0);
    if (!ran5 || !self)
        co_return;

    // AcceptCallsClick toggles whatever acceptance state initialiseState left, and does nothing in
    // outbound-only mode.
    m_participantsPanel->sendToList()->setCurrentIndex(0);
    AcceptCallsClick();
    const bool ran6 = co_await clock.pause(0);
    if (!ran6 || !self)
        co_return;
    // Writes the welcome line, unless an activation event has already written it and cleared
    // welcomePending.
    Activate();
}

// The message box is awaited in a separate coroutine, and startupFailure returns at once. The
// lambda receives the QPointer, the instance and the text by value, so they outlive this call.
// After OK, the console closes through requestClose, but only if the view still exists and the
// instance is not already finishing. A non-empty reason is appended after a blank line.
void ConsoleView::startupFailure(const QString &reason)
{
    QPointer<ConsoleView> self(this);
    auto ask = [](QPointer<ConsoleView> view, Instance *instance, QString text) -> QCoro::Task<> {
        co_await instance->platform().messageBox().ask(QStringLiteral("Vantrel Quorivane"), text,
            MessageBoxLayer::Icon::Critical, MessageBoxLayer::Buttons::Ok);
        if (view && !instance->isFinishing())
            view->requestClose();
    };
    const QString general = startupFailureText(m_instance.state().port);
    const QString text = reason.isEmpty() ? general : general + QStringLiteral("\n\n") + reason;
    ask(self, &m_instance, text);
}

void ConsoleView::ConsoleInitialiser()
{
    // The engine state is set up before the pass key and paths are loaded. The start-up security
    // mode is applied last, after the pass key exists.
    m_instance.engine().initialiseState();
    // The user's private passkey file, or the built-in key.
    m_securityModes->loadDefaultPassKey();
    m_folderNotes = refreshPathsAndBoxes();

    // Security mode to start in.
    m_securityModes->applyStartupMode();
}

// QueryUnload also runs this just before writing the profile file. The option boxes are refreshed
// from the freshly read paths, and the folder notes go back to the caller.
QStringList ConsoleView::refreshPathsAndBoxes()
{
    const QStringList notes = m_instance.engine().refreshPaths();
    m_alerts->showOptions();
    m_filesPanel->showReceivedFolder();

    m_contacts->buddies().showOptions();
    return notes;
}

void ConsoleView::AcceptCallsClick()
{
    EngineState &state = m_instance.state();
    // In outbound-only mode the button does nothing, not even the click sound.
    if (state.outboundOnly)
        return;
    playClick(m_instance);
    if (state.acceptingCalls) {
        state.acceptingCalls = false;
        btn_AcceptCalls->setPixmap(art::callsPicture(false, btn_AcceptCalls->size()));
        btn_AcceptCalls->setToolTip(
            QStringLiteral("You are currently rejecting calls.  Click here to accept calls."));
        systemLine(QStringLiteral("You are now rejecting incoming calls."));
    } else {
        state.acceptingCalls = true;
        btn_AcceptCalls->setPixmap(art::callsPicture(true, btn_AcceptCalls->size()));
        btn_AcceptCalls->setToolTip(
            QStringLiteral("You are currently accepting calls.  Click here to reject calls."));
        if (state.localIp == QLatin1String("127.0.0.1"))
            systemLine(
                QStringLiteral("You are not connected to the internet, and appear to have no "
                               "valid network connections."));
        else
            systemLine(QStringLiteral("You are now accepting incoming calls."));
    }
}

void ConsoleView::Activate()
{
    EngineState &state = m_instance.state();
    // welcomePending is set by normalStartup, and each later activation finds it cleared. The
    // welcome therefore appears once per normal start-up, and never in the profile-creation
    // layout.
    if (!state.welcomePending)
        return;
    state.welcomePending = false;
    systemLine(QStringLiteral("Welcome to the VantrelQV  (v ") + state.versionText
        + QStringLiteral(")\r\n\r\nAll communications will be protected using 256-bit AES "
                         "encryption, unique user keys and randomly-generated temporary "
                         "session keys.  Your messages will be absolutely secure.\r\nTo "
                         "begin, enter an IP address to call into the box on the right, or "
                         "select a name from your Address Book or Buddy List."));
}

} // namespace vqv
