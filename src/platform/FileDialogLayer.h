#pragma once

#include "platform/RequestRecord.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QFileDialog;

namespace vqv {

class Clock;

// The desktop's file dialogs: pick a file to open, name a file to save, pick a folder. Each
// yields a path, empty when the user cancels. They never block: the caller co_awaits the path,
// which always arrives from the event loop (headless too: after a zero-length clock pause).
class FileDialogLayer : public QObject
{
    Q_OBJECT
public:
    enum class Kind { OpenFile, SaveFile, Folder };
    Q_ENUM(Kind)

    // One dialog as it was asked; `answer` is empty until the dialog has closed.
    struct Request {
        Kind kind = Kind::OpenFile;
        QString title;
        QString filter;
        QString initialFolder;
        QString defaultExtension;
        std::optional<QString> answer;
    };

    FileDialogLayer(bool headless, Clock &clock, QObject *parent = nullptr);
    ~FileDialogLayer() override;

    // filter: "Description|pattern" pairs joined by "|" ("Saved Encrypted Chats|*.cht"), several
    // patterns of one pair joined by ";"; a filter without "|" is taken as it is.
    // defaultExtension: appended to a typed name that has none (".cht" or "cht").
    QCoro::Task<QString> openFile(const QString &title, const QString &filter,
        const QString &initialFolder, const QString &defaultExtension = {});
    QCoro::Task<QString> saveFile(const QString &title, const QString &filter,
        const QString &initialFolder, const QString &defaultExtension = {});
    QCoro::Task<QString> pickFolder(const QString &title, const QString &initialFolder);

    // "A|*.txt;*.log|All|*.*" -> "A (*.txt *.log);;All (*.*)".
    static QString toQtFilter(const QString &filter);

    // Headless: paths for the next dialogs of any kind, in order; "" cancels; an empty queue
    // cancels.
    void queueAnswer(const QString &path) { m_queue.append(path); }
    int queuedAnswers() const { return int(m_queue.size()); }
    const QList<Request> &record() const { return m_record.entries(); }
    void clearRecord() { m_record.clear(); }

    // Cancels every open dialog and empties the queue.
    void shutdown();

private:
    QCoro::Task<QString> run(Request request);
    void setAnswer(quint64 serial, const QString &path);

    bool m_headless;
    Clock &m_clock;
    QList<QString> m_queue;
    RequestRecord<Request> m_record;
    QList<QPointer<QFileDialog>> m_open;
};

} // namespace vqv
