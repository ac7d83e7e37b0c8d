// The running copy: start-up as the desktop's console does it, what the engine reports, the
// commands, the questions and the end.
#include "chat/TranscriptText.h"
#include "contacts/AddressBookKeeper.h"
#include "contacts/ContactsEngine.h"
#include "profiles/PassKeys.h"
#include "profiles/ProfileSave.h"
#include "services/Clock.h"
#include "services/Confinement.h"
#include "services/Engine.h"
#include "session/CallChecks.h"
#include "session/SessionTexts.h"
#include "startup/Switches.h"
#include "term/TermFrontEnd.h"
#include "term/TermInput.h"
#include "term/TermText.h"
#include "transfer/FileTransfer.h"

#include <QPointer>

namespace vqv::term {

namespace {

// Shown by chat when no participant is connected directly, and when the engine builds no frame for
// a chat line.
constexpr char NotConnected[] = "You are not currently connected to anyone.";

// Printed by help through message, which indents each line by two spaces.
constexpr char HelpText[]
    = "Commands:\n"
      "  /call HOST   call the copy at HOST (an IP address)\n"
      "  /to N        send the next chat lines privately to participant N of /who\n"
      "  /to all      send the next chat lines to everyone\n"
      "  /who         list the participants\n"
      "  /send PATH   send the file at PATH to the participant chosen with /to N\n"
      "  /send        send the file chosen before once more\n"
      "  /received    show the folder where received files are saved\n"
      "  /hangup      leave the chat session\n"
      "  /quit        leave, save the profile and end\n"
      "  /help        show this list\n"
      "Any other line is a chat line; begin it with // to send a line that starts with /.";

} // namespace

// Start-up after login, in a fixed order. Sessions must exist before connectSessions reads them,
// and the file transfer before connectFiles reads m_files. Then come the state, the pass key, the
// security mode, the address book, the switches, listening and the capability drop. On any failure
// it prints the reason through startupFailure and returns false, and run then finishes with code
// 1. On success it sets m_running.
bool TermFrontEnd::startUp()
{
    Engine &engine = *m_engine;
    EngineState &state = engine.state();
    PeerSessions &sessions = engine.startSessions();
    m_contacts->attach(sessions);
    connectSessions();
    m_files = std::make_unique<FileTransfer>(engine);
    connectFiles();

    engine.initialiseState();
    const QString passKeyLine = engine.loadDefaultPassKey();
    // Each folder note is printed before the pass-key line; systemLine drops empty texts.
    const QStringList folderNotes = engine.refreshPaths();
    for (const QString &note : folderNotes)
        systemLine(note);
    systemLine(passKeyLine);

    // The security mode to start in; a stored password too short for a key means Secure mode.
    ProfileRecord &profile = state.profile;
    // For example, a five-character password sets NSEC, so a stored USEC is never reached below.
    if (profile.ultraPassword.size() < 6)
        profile.securityMode = QStringLiteral("NSEC");
    if (profile.securityMode == QLatin1String("USEC")) {
        // The key derived from the password also becomes the session key, so every session uses it
        // until the mode changes.
        state.customPassKey = customPassKey(profile.ultraPassword);
        state.sessionPassKey = state.customPassKey;
        engine.setSecurityMode(SecurityMode::UltraSecure);
        message(QStringLiteral(
            "Custom Passkey for Ultra-Secure Mode has been generated.  You are now operating in "
            "Ultra-Secure mode.\n\nThe only VantrelQV users that can now communicate with you are "
            "those users who have entered the exact same password."));
    } else {
        // Every mode other than USEC ends up here. If this emits securityModeChanged, the handler
        // from connectSessions stays silent because m_running is still false.
        engine.setSecurityMode(SecurityMode::Secure);
    }
    // Loaded only after m_contacts was attached to the sessions above.
    m_contacts->addressBook().LoadAddressBook();

    // Switches, in the desktop's order.
    const CustomPortSwitch customPort = parseCustomPort(engine.commandLine());
    switch (customPort.result) {
    case CustomPortSwitch::Result::Absent:
        break;
    case CustomPortSwitch::Result::Accepted:
        // Stored before the refusal check so that startupFailure's message names the refused port.
        state.port = QString::number(customPort.port);
        if (refusesCustomPort(customPort.port, engine.raisedCapabilities())) {
            startupFailure(refusedPortReason(customPort.port));
            return false;
        }
        systemLine(
            QStringLiteral("Custom Port switch accepted.  Now sending and receiving on Port ")
            + state.port);
        break;
    // Only a warning: start-up goes on with the port already in state.
    case CustomPortSwitch::Result::OutOfRange:
        message(QLatin1String(CustomPortErrorText));
        break;
    // A port switch that is not a number ends start-up with the generic failure text.
    case CustomPortSwitch::Result::NotANumber:
        startupFailure();
        return false;
    }
    if (engine.hasSwitch(QStringLiteral("-o"))) {
        // Keeps acceptingCalls from being set further down.
        state.outboundOnly = true;
        systemLine(QStringLiteral("Outbound only switch accepted.  You will not be able to receive "
                                  "any incoming calls in this mode."));
    }
    if (engine.hasSwitch(QStringLiteral("-f"))) {
        state.noFilesMode = true;
        systemLine(QStringLiteral(
            "No files switch accepted.  You will not be able to receive files in this mode."));
    }
    if (engine.hasSwitch(QStringLiteral("-s"))) {
        state.silentMode = true;
        systemLine(QStringLiteral("Silent Mode switch accepted.  VantrelQV will not play any "
                                  "sounds in this mode."));
    }

    // The failure text names state.port, which by now holds any accepted custom port.
    if (!engine.listen()) {
        startupFailure();
        return false;
    }
    // The right to listen below 1024 is needed for this one bind and never again.
    if (engine.raisedCapabilities()) {
        // If the drop fails, start-up ends; the engine is told the drop happened only on success.
        if (!Confinement::dropCapabilities()) {
            startupFailure(QStringLiteral("The right to listen on port 80 could not be given up."));
            return false;
        }
        engine.setCapabilitiesDropped();
    }
    m_files->TempFileSweep();
    say(QStringLiteral("Your IP address: ") + state.localIp + QStringLiteral("  (port ")
        + state.port + QLatin1Char(')'));

    // With loopback as the local address, calls are still marked as accepted, but the no-network
    // text is shown instead of the welcome line.
    if (!state.outboundOnly) {
        state.acceptingCalls = true;
        systemLine(state.localIp == QLatin1String("127.0.0.1")
                ? QLatin1String(CallText::NoNetwork)
                : QStringLiteral("You are now accepting incoming calls."));
    }
    systemLine(QStringLiteral("Welcome to the VantrelQV  (v ") + state.versionText
        + QStringLiteral(")\r\n\r\nAll communications will be protected using 256-bit AES "
                         "encryption, unique user keys and randomly-generated temporary "
                         "session keys.  Your messages will be absolutely secure.\r\nTo "
                         "begin, type /call and an IP address, or wait for a call."));
    say(QStringLiteral("Type /help for the commands."));
    // From here endRequested goes through quit instead of finishing with code 1, and Secure-mode
    // changes are announced.
    m_running = true;
    return true;
}

// The generic text always comes first, with the current port filled in. A non-empty reason follows
// after a blank line.
void TermFrontEnd::startupFailure(const QString &reason)
{
    QString text = QStringLiteral("Unable to initialize VantrelQV.  Ensure that the VantrelQV is "
                                  "not already running, and that\nLOCAL TCP port %1 is not "
                                  "already in use on your computer.")
                       .arg(m_engine->state().port);
    if (!reason.isEmpty())
        text += QStringLiteral("\n\n") + reason;
    message(text);
}

// Routes the sessions' and engine's signals to terminal output.
void TermFrontEnd::connectSessions()
{
    PeerSessions *sessions = &m_engine->sessions();
    connect(sessions, &PeerSessions::systemLine, this, &TermFrontEnd::systemLine);
    connect(sessions, &PeerSessions::dialogWanted, this, &TermFrontEnd::showDialog);
    connect(sessions, &PeerSessions::statusWanted, this,
        [this](const QString &caption, const QString &text) {
            say(QLatin1String("  ")
                + shownText(caption.trimmed() + QLatin1Char(' ') + text.trimmed()));
        });
    connect(sessions, &PeerSessions::joined, this, [this](const QString &name) {
        // A join or leave with no name prints nothing.
        if (!name.isEmpty())
            systemLine(name + QLatin1String(" has joined this session."));
    });
    connect(sessions, &PeerSessions::left, this, [this](const QString &name) {
        if (!name.isEmpty())
            systemLine(name + QLatin1String(" has left this session."));
    });
    connect(sessions, &PeerSessions::chatLineReceived, this,
        [this](const QString &name, const QString &text, bool isPrivate) {
            // Received lines are stamped with the engine clock's time; private ones carry the
            // marker "private".
            const QString time = transcriptTime(m_engine->clock().now());
            const QString marker = isPrivate ? QStringLiteral("private") : QString();
            for (const QString &line : entryLines(time, name, text, marker))
                say(line);
        });
    // A rebuilt list can move or drop the /to choice, so followTarget re-finds it.
    connect(sessions, &PeerSessions::participantListsRebuilt, this, &TermFrontEnd::followTarget);
    connect(m_engine.get(), &Engine::securityModeChanged, this, [this](SecurityMode mode) {
        // Only a return to Secure mode after start-up is announced.
        if (mode == SecurityMode::Secure && m_running)
            systemLine(QStringLiteral("Secure mode is in force (the default pass key)."));
    });
}

// Reads input lines until input ends or the front end is finished, handing each line to dispatch.
// The QPointer detects that the object was destroyed while the coroutine waited.
QCoro::Task<> TermFrontEnd::commandLoop()
{
    QPointer<TermFrontEnd> self(this);
    for (;;) {
        const std::optional<QString> line = co_await m_input->nextLine();
        // finish may have run, or the object may be gone, while the line was awaited; either way
        // nothing more is done.
        if (!self || m_finished)
            co_return;
        if (!line) {
            // Nobody is left to answer a question: the end goes ahead.
            m_pending.reset();
            // With the closing flag set, quit skips the hang-up question even with several people
            // connected.
            m_closingFlag = true;
            co_await quit();
            co_return;
        }
        dispatch(*line);
    }
}

// Turns one input line into an answer or a command.
void TermFrontEnd::dispatch(const QString &line)
{
    // Once quitting has begun, every line is ignored.
    if (m_quitting)
        return;
    if (m_pending) {
        // While a question is pending, every line is its answer. Only "y" or "yes", trimmed and in
        // any case, counts as Yes. For example, " YES " is Yes, while "sure" or an empty line is
        // No.
        const QString word = line.trimmed().toLower();
        answer(word == QLatin1String("y") || word == QLatin1String("yes"));
        return;
    }
    // With no question pending, the line is parsed as a command or a chat line.
    const TermCommand command = parseCommand(line);
    switch (command.kind) {
    case TermCommand::Kind::Empty:
        return;
    case TermCommand::Kind::Chat:
        chat(command.argument);
        return;
    case TermCommand::Kind::Call:
        call(command.argument);
        return;
    case TermCommand::Kind::To:
        setTarget(command.argument);
        return;
    case TermCommand::Kind::Who:
        who();
        return;
    case TermCommand::Kind::HangUp:
        hangUp();
        return;
    case TermCommand::Kind::Send:
        sendFile(command.argument);
        return;
    case TermCommand::Kind::Received:
        say(QLatin1String("  Received files are saved in: ")
            + shownText(m_engine->state().paths.receivedFilesFolder));
        return;
    case TermCommand::Kind::Quit:
        quit();
        return;
    case TermCommand::Kind::Help:
        help();
        return;
    case TermCommand::Kind::Unknown:
        // The unrecognised word is echoed back through shownText.
        say(QStringLiteral("Unknown command /") + shownText(command.argument)
            + QStringLiteral(".  Type /help for the commands."));
        return;
    }
}

// The checks of the desktop's call button, then the call.
QCoro::Task<> TermFrontEnd::call(QString host)
{
    PeerSessions &sessions = m_engine->sessions();
    const EngineState &state = m_engine->state();
    // The checks run in this order, and the first that fails ends the call with its message.
    if (sessions.callInProgress()) {
        say(QStringLiteral("  A call is under way."));
        co_return;
    }
    // A loopback local address means there is no network to call from.
    if (state.localIp == QLatin1String("127.0.0.1")) {
        systemLine(QLatin1String(CallText::NoNetwork));
        co_return;
    }
    if (host.isEmpty()) {
        message(QLatin1String(CallDialog::EnterAddress));
        co_return;
    }
    // A host name is called all the same, after the warning.
    if (!IsIP(host))
        message(QLatin1String(CallDialog::NotAnAddress));
    if (sessions.atConnectionLimit()) {
        message(QLatin1String(CallText::LimitReached));
        co_return;
    }
    // Calling your own reported address is refused.
    if (host == state.localIp) {
        message(QLatin1String(CallDialog::CallingYourself));
        co_return;
    }
    // Refused only when the host is a participant's reported address and a session list exists.
    if (sessions.participants().hasReportedIp(host) && !sessions.participantLines().isEmpty()) {
        message(QLatin1String(CallDialog::AlreadyConnected));
        co_return;
    }
    co_await sessions.call(host);
}

// Sends one chat line to m_target and echoes it in transcript form under the profile's full name.
void TermFrontEnd::chat(const QString &text)
{
    PeerSessions &sessions = m_engine->sessions();
    // The desktop's message box takes "cls" as a request to clear the transcript: never sent.
    if (text.compare(QLatin1String("cls"), Qt::CaseInsensitive) == 0) {
        // The screen is cleared with escape codes only on a terminal; on piped input "cls" does
        // nothing.
        if (m_input->isTerminal())
            prompt(QStringLiteral("\x1b[2J\x1b[H"));
        return;
    }
    // Only participants connected directly count here.
    if (directParticipantCount() == 0) {
        systemLine(QLatin1String(NotConnected));
        return;
    }
    // Empty text, or a list with fewer than two lines, is dropped without a message.
    if (text.isEmpty() || sessions.participantLines().size() < 2)
        return;
    const QByteArray frame = sessions.SendChatLine(m_target, text);
    // An empty frame means nothing was sent.
    if (frame.isEmpty()) {
        systemLine(QLatin1String(NotConnected));
        return;
    }
    const QString marker = m_target == PeerSessions::ToAll
        ? QString()
        : QStringLiteral("private to ") + sessions.participantLines().value(m_target);
    const QString time = transcriptTime(m_engine->clock().now());
    for (const QString &line : entryLines(time, m_engine->state().profile.fullName, text, marker))
        say(line);
}

// Chooses where chat lines and files go. Position 0 from parseTarget means All. Any other position
// must lie between 1 and the last list line and map to a participant record.
void TermFrontEnd::setTarget(const QString &argument)
{
    const PeerSessions &sessions = m_engine->sessions();
    const QStringList &lines = sessions.participantLines();
    const int position = parseTarget(argument);
    if (position == 0) {
        m_target = PeerSessions::ToAll;
        m_targetKey.clear();
        say(QStringLiteral("  Chat lines go to All."));
        return;
    }
    const ParticipantTable &table = sessions.participants();
    // For example, with three lines, "/to 2" is accepted and "/to 3" or a negative number finds no
    // record.
    const ParticipantRecord *record = position > 0 && position < lines.size()
        ? table.at(table.findListPosition(position))
        : nullptr;
    if (!record) {
        say(QStringLiteral("  There is no participant ") + shownText(argument)
            + QStringLiteral(": /who lists them."));
        return;
    }
    m_target = position;
    // The user key is remembered so followTarget can find the participant after the list is
    // rebuilt.
    m_targetKey = record->userKey;
    say(QStringLiteral("  Chat lines and files go to ") + shownText(lines.at(position))
        + QStringLiteral(" only (private)."));
}

// The lists were built anew: the chosen participant keeps its place in the choice wherever its
// line now stands; once it has left, the lines go to All again, and the user is told.
void TermFrontEnd::followTarget()
{
    // All has no participant to follow.
    if (m_target == PeerSessions::ToAll)
        return;
    const ParticipantTable &table = m_engine->sessions().participants();
    const ParticipantRecord *record = table.at(table.findUserKey(m_targetKey, true));
    // A participant who is still present keeps the choice at its new place. For example, chosen at
    // 3, it moves to 2 when someone above it leaves.
    if (record && record->isParticipant() && record->listPosition > 0) {
        m_target = record->listPosition;
        return;
    }
    m_target = PeerSessions::ToAll;
    m_targetKey.clear();
    say(QStringLiteral("  The participant you chose has left: chat lines go to All."));
}

// Lists the session lines with the number /to expects and marks the chosen target.
void TermFrontEnd::who()
{
    const QStringList &lines = m_engine->sessions().participantLines();
    if (lines.isEmpty()) {
        say(QStringLiteral("  You are not currently in a chat session."));
        return;
    }
    say(QStringLiteral("  Participants:"));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString number = n == 0 ? QStringLiteral("   ") : QStringLiteral("%1").arg(n, 3);
        const QString chosen
            = n == m_target ? QStringLiteral("  <- chat lines go here") : QString();
        say(QLatin1String("  ") + number + QLatin1String("  ") + shownText(lines.at(n)) + chosen);
    }
    if (m_target == PeerSessions::ToAll)
        say(QStringLiteral("  Chat lines go to All."));
}

void TermFrontEnd::help()
{
    message(QLatin1String(HelpText));
}

// Any question the sessions raise about this comes back through dialogWanted to showDialog.
void TermFrontEnd::hangUp()
{
    m_engine->sessions().hangUp();
}

// Shows the sessions' dialogs. A plain notice is only printed. A question is stored in m_pending
// and asked with a y/n prompt, and the next input line answers it in dispatch.
void TermFrontEnd::showDialog(
    PeerSessions::Question question, const QString &text, int socketIndex, bool incomingSide)
{
    if (question == PeerSessions::Question::None) {
        message(text);
        return;
    }
    // One question at a time: a new one replaces one not answered, which counts as a No.
    if (m_pending && m_pending->askedWhileClosing)
        m_closingFlag = false;
    // The closing flag is captured as it stands when the question is asked.
    m_pending = PendingQuestion { question, socketIndex, incomingSide, m_closingFlag };
    message(text);
    // No newline, so the answer is typed on the same line.
    prompt(QStringLiteral("  (y/n) "));
}

// Acts on the answer to the stored question.
void TermFrontEnd::answer(bool yes)
{
    const PendingQuestion asked = *m_pending;
    // Cleared before acting, so that a question raised by the action itself can be stored.
    m_pending.reset();
    PeerSessions &sessions = m_engine->sessions();
    switch (asked.question) {
    case PeerSessions::Question::None:
        return;
    case PeerSessions::Question::HangUp:
        if (!yes) {
            // A No to hanging up also cancels closing, so a later /quit asks again.
            m_closingFlag = false;
            return;
        }
        if (m_closingFlag)
            quit();
        else
            sessions.ActuallyHangUP();
        return;
    case PeerSessions::Question::Disconnect:
        if (yes)
            sessions.ActuallyKill(asked.socketIndex, asked.incomingSide);
        return;
    }
}

int TermFrontEnd::directParticipantCount() const
{
    return m_engine->sessions().participants().directCount();
}

// Writes the profile and the address book, but only when user key, full name, location and pass
// phrase are all set; otherwise it writes nothing.
void TermFrontEnd::saveProfile()
{
    const EngineState &state = m_engine->state();
    if (state.profile.userKey.isEmpty() || state.profile.fullName.isEmpty()
        || state.profile.location.isEmpty() || state.profile.passPhrase.isEmpty())
        return;
    const ProfileSaveResult saved = WriteProfileAndBook(state.paths.profilesFolder, state.userName,
        state.profile, m_contacts->addressBook().textToSave(), m_engine->crypto1());
    // The folder note is printed whatever the outcome; the failure line follows only if the
    // profile was not written.
    systemLine(privateFolderNote(saved.folder, state.paths.userFolder));
    if (!saved.profileWritten)
        systemLine(QStringLiteral("Your profile could not be saved.  Please check that the "
                                  "profiles folder can be written."));
}

// As the desktop's close: the profile and the book are saved first; with two or more people
// connected through this copy the hang-up question comes, and its Yes ends the program.
QCoro::Task<> TermFrontEnd::quit()
{
    QPointer<TermFrontEnd> self(this);
    // Repeated quits during the end, or after finish, do nothing.
    if (m_quitting || m_finished)
        co_return;
    // The save happens on every call, including the first one, which may only ask the question.
    saveProfile();
    // With more than one direct participant, the first quit only raises the flag and asks through
    // hangUp. A Yes in answer calls quit again.
    if (!m_closingFlag && directParticipantCount() > 1) {
        m_closingFlag = true;
        hangUp();
        co_return;
    }
    // From here dispatch ignores input, and endRequested finishes at once.
    m_quitting = true;
    m_pending.reset();
    PeerSessions &sessions = m_engine->sessions();
    // The session is left only if one exists; the object may be gone after the await.
    if (!sessions.participantLines().isEmpty()) {
        co_await sessions.ActuallyHangUP();
        if (!self)
            co_return;
    }
    finish(0);
}

} // namespace vqv::term
