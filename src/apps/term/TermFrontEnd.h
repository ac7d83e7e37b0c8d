#pragma once

#include "session/PeerSessions.h"
#include "term/TermProgress.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vqv {
class ContactsEngine;
class Engine;
class FileTransfer;
} // namespace vqv

namespace vqv::term {

class TermInput;
class TermSignals;

// The terminal front end of one running copy: it logs in to a profile of the profiles folder
// beside the program (or creates one), starts the engine as the desktop's console does, prints
// what the engine reports, and turns typed lines into commands and chat lines. Everything it
// prints goes to standard output, one line at a time.
class TermFrontEnd : public QObject
{
    Q_OBJECT
public:
    // args: the program's arguments after its own name ("-u USER" and the desktop's switches).
    explicit TermFrontEnd(const QStringList &args, QObject *parent = nullptr);
    ~TermFrontEnd() override;

    // Asks for the user, logs in and runs until the user quits or the input ends.
    void start();

    // "-u USER" of the arguments, and the arguments without it.
    static QString userArgument(const QStringList &args, QStringList *rest = nullptr);

Q_SIGNALS:
    // The program ends with this code: 0 after a quit, 1 when no login or start-up came about.
    void finished(int exitCode);

private:
    // ---- Output ----
    void say(const QString &text);
    void prompt(const QString &text);
    void systemLine(const QString &text);
    // A message of the program (a dialog on the desktop).
    void message(const QString &text);
    QCoro::Task<std::optional<QString>> ask(QString question, bool secret = false);
    QCoro::Task<std::optional<bool>> askYesNo(QString question);

    // ---- Login and profile creation ----
    QCoro::Task<> run();
    QCoro::Task<bool> logIn();
    QCoro::Task<bool> createProfile(QString typed);
    QCoro::Task<std::optional<QString>> askEntry(int entry, QString question, bool secret);

    // ---- The running copy ----
    bool startUp();
    void connectSessions();
    QCoro::Task<> commandLoop();
    void dispatch(const QString &line);
    QCoro::Task<> call(QString host);
    void chat(const QString &text);
    void setTarget(const QString &argument);
    void followTarget();
    void who();
    void hangUp();
    void help();

    // ---- Files ----
    void connectFiles();
    QCoro::Task<> sendFile(QString argument);
    QCoro::Task<> announceReceivedFile(QString baseName);
    void showProgress(const QString &status);
    void endProgress();

    void showDialog(
        PeerSessions::Question question, const QString &text, int socketIndex, bool incomingSide);
    void answer(bool yes);
    int directParticipantCount() const;
    void saveProfile();
    QCoro::Task<> quit();
    // A signal to end: as /quit, without the question nobody may be there to answer.
    void endRequested();
    void finish(int exitCode);
    void startupFailure(const QString &reason = {});

    QString m_fixedUser;
    std::unique_ptr<Engine> m_engine;
    // The address book and the answers to buddies' probes; goes before the engine it works on.
    std::unique_ptr<ContactsEngine> m_contacts;
    // Goes before the engine it works on.
    std::unique_ptr<FileTransfer> m_files;
    // The status of a file on its way, and the name it is shown under.
    ProgressLine m_progress;
    QString m_sendingName;
    TermInput *m_input = nullptr;
    TermSignals *m_signals = nullptr;
    int m_failedAttempts = 0;
    bool m_running = false;
    bool m_finished = false;
    bool m_quitting = false;
    // The close of the program asked the hang-up question: Yes ends the program.
    bool m_closingFlag = false;
    // The send-to choice: all, or the participants list position of one participant, followed
    // through list rebuilds by its user key.
    int m_target = PeerSessions::ToAll;
    QByteArray m_targetKey;
    struct PendingQuestion {
        PeerSessions::Question question = PeerSessions::Question::None;
        int socketIndex = 0;
        bool incomingSide = false;
        bool askedWhileClosing = false;
    };
    std::optional<PendingQuestion> m_pending;
};

} // namespace vqv::term
