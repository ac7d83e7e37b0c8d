// The terminal front end: output, questions, the run from login to the end.
#include "term/TermFrontEnd.h"

#include "chat/TranscriptText.h"
#include "contacts/ContactsEngine.h"
#include "services/Clock.h"
#include "services/Confinement.h"
#include "services/Engine.h"
#include "startup/RunningCopies.h"
#include "term/TermInput.h"
#include "term/TermSignals.h"
#include "term/TermText.h"
#include "transfer/FileTransfer.h"

#include <QPointer>
#include <cstdio>
#include <unistd.h>

namespace vqv::term {

// Splits -u from the arguments, builds the engine with the capability option, then the input, the
// contacts and the signal handler. Progress output is told whether standard output is a terminal.
TermFrontEnd::TermFrontEnd(const QStringList &args, QObject *parent)
    : QObject(parent)
    , m_progress(isatty(STDOUT_FILENO) != 0)
{
    QStringList engineArgs;
    m_fixedUser = userArgument(args, &engineArgs);
    EngineOptions options;
    options.raisedCapabilities = Confinement::secureExecution();
    m_engine = std::make_unique<Engine>(engineArgs, options);
    m_input = new TermInput(this);
    // Created after the engine, which it takes by reference.
    m_contacts = std::make_unique<ContactsEngine>(*m_engine);
    connect(m_contacts.get(), &ContactsEngine::systemLine, this, &TermFrontEnd::systemLine);
    m_signals = new TermSignals(this);
    connect(m_signals, &TermSignals::endRequested, this, &TermFrontEnd::endRequested);
}

TermFrontEnd::~TermFrontEnd()
{
    // The transfer and the contacts work on the engine: they go first.
    m_files.reset();
    m_contacts.reset();
    // The engine goes last, after the two that take it by reference.
    m_engine.reset();
}

// Takes the value after -u out of the arguments and copies the rest. For example, "-u NAME -o"
// gives NAME and leaves "-o". A trailing -u with no value stays in the rest, and a later -u
// replaces an earlier one.
QString TermFrontEnd::userArgument(const QStringList &args, QStringList *rest)
{
    QString user;
    for (qsizetype n = 0; n < args.size(); ++n) {
        if (args.at(n) == QLatin1String("-u") && n + 1 < args.size()) {
            user = args.at(++n);
            continue;
        }
        if (rest)
            rest->append(args.at(n));
    }
    return user;
}

void TermFrontEnd::start()
{
    // The task is started and not awaited here.
    run();
}

// ---- Output ----

void TermFrontEnd::say(const QString &text)
{
    // Any pending progress text from interrupt comes first, then the line with a newline, flushed
    // at once.
    const QByteArray bytes = (m_progress.interrupt() + text).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void TermFrontEnd::prompt(const QString &text)
{
    // As say, but without the newline, so input follows on the same line.
    const QByteArray bytes = (m_progress.interrupt() + text).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void TermFrontEnd::systemLine(const QString &text)
{
    if (text.isEmpty())
        return;
    const QString time = transcriptTime(m_engine->clock().now());
    // Split into transcript lines under the system speaker and stamped with the engine clock's
    // time.
    for (const QString &line : entryLines(time, QLatin1String(SystemSpeaker), text))
        say(line);
}

void TermFrontEnd::message(const QString &text)
{
    // Line ends are made plain, trailing newlines are dropped, and each line is indented. For
    // example, "A\r\n\r\nB\n" prints "  A", an empty line and "  B".
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    while (plain.endsWith(QLatin1Char('\n')))
        plain.chop(1);
    for (const QString &line : plain.split(QLatin1Char('\n')))
        say(line.isEmpty() ? QString() : QLatin1String("  ") + shownText(line));
}

QCoro::Task<std::optional<QString>> TermFrontEnd::ask(QString question, bool secret)
{
    QPointer<TermFrontEnd> self(this);
    prompt(question);
    if (secret)
        m_input->setEcho(false);
    // If the object is destroyed while waiting, the answer is discarded as no answer.
    std::optional<QString> line = co_await m_input->nextLine();
    if (!self)
        co_return std::nullopt;
    if (secret) {
        m_input->setEcho(true);
        // The Enter that ended the password did not show either.
        if (m_input->isTerminal())
            say(QString());
    }
    co_return line;
}

// Repeats the question until y, yes, n or no is given, in any case. It returns no value if input
// ends or the object goes.
QCoro::Task<std::optional<bool>> TermFrontEnd::askYesNo(QString question)
{
    QPointer<TermFrontEnd> self(this);
    for (;;) {
        const std::optional<QString> line = co_await ask(question + QLatin1String(" (y/n) "));
        if (!self || !line)
            co_return std::nullopt;
        const QString word = line->trimmed().toLower();
        if (word == QLatin1String("y") || word == QLatin1String("yes"))
            co_return true;
        if (word == QLatin1String("n") || word == QLatin1String("no"))
            co_return false;
    }
}

// ---- From login to the end ----

QCoro::Task<> TermFrontEnd::run()
{
    QPointer<TermFrontEnd> self(this);
    // One copy per user and profiles folder, whichever program it is: two would overwrite each
    // other's profile and address book.
    if (countRunningCopies(readProcessTable(), readOwnProcess()) > 1) {
        say(QStringLiteral("VantrelQV is already running!  Another copy of VantrelQV or vqv-term "
                           "uses the profiles of this folder; vqv-term ends."));
        finish(1);
        co_return;
    }
    // startUp runs only after a successful login; either failure finishes with code 1.
    const bool loggedIn = co_await logIn();
    if (!self || m_finished)
        co_return;
    if (!loggedIn || !startUp()) {
        finish(1);
        co_return;
    }
    co_await commandLoop();
}

// Handles the end signal. Before start-up completes it finishes with code 1. After that it closes
// as /quit does, but with the closing flag already set, so no question is asked.
void TermFrontEnd::endRequested()
{
    if (!m_running) {
        finish(1);
        return;
    }
    // A second signal while the end runs ends at once; the saves came first.
    if (m_quitting) {
        finish(0);
        return;
    }
    m_pending.reset();
    m_closingFlag = true;
    quit();
}

// Runs once only: echo is restored, the engine stopped and the input closed before finished
// carries the code.
void TermFrontEnd::finish(int exitCode)
{
    if (m_finished)
        return;
    m_finished = true;
    m_input->setEcho(true);
    m_engine->stop();
    m_input->close();
    Q_EMIT finished(exitCode);
}

} // namespace vqv::term
