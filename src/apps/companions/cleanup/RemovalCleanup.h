#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>

namespace vqv {

class Clock;
class ClockTimer;
class MessageBoxLayer;

// The removal clean-up Ostrelle (frm_Cleanup, never seen): asks whether the users' files should
// go and, on Yes, deletes the profiles folder, then ends 300 ms later by its timer tmr_End.
class RemovalCleanup : public QObject
{
    Q_OBJECT
public:
    // ownFolder: the folder of the clean-up's program file, directly below the install folder.
    RemovalCleanup(const QString &ownFolder, bool headless, QObject *parent = nullptr);
    ~RemovalCleanup() override;

    // The install folder is the parent of the clean-up's own folder; the profiles folder is the
    // folder "Profiles" directly in it.
    static QString installFolderOf(const QString &ownFolder);
    static QString profilesFolderOf(const QString &ownFolder);

    static constexpr char QuestionTitle[] = "Vantrel QV - Delete User Files?";
    static QString questionText();

    // The Load event: the question, the deletion on Yes, then tmr_End.
    QCoro::Task<> run();

    const QString &profilesFolder() const { return m_profilesFolder; }
    Clock &clock() { return *m_clock; }
    MessageBoxLayer &messageBox() { return *m_messageBox; }
    ClockTimer *tmr_End() const { return m_tmrEnd; }

Q_SIGNALS:
    void finished(int exitCode);

private:
    void onEndTick();

    QString m_profilesFolder;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<MessageBoxLayer> m_messageBox;
    ClockTimer *m_tmrEnd = nullptr;
    bool m_finished = false;
};

} // namespace vqv
