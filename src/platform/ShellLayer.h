#pragma once

#include "platform/RequestRecord.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace vqv {

class DesktopOpener;

// Hands files, folders and addresses to the desktop's opener, and starts other programs.
// Programs start directly, never through a command interpreter, so no argument is ever parsed
// as shell text.
class ShellLayer : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Open, StartProgram };
    Q_ENUM(Kind)
    enum class Failure {
        NoOpener, // the desktop's opener is not installed
        NotOpened, // the opener found no program for it, or the program failed
    };
    Q_ENUM(Failure)

    struct Request {
        Kind kind = Kind::Open;
        QString target; // path or URL to open, or the program to start
        QStringList arguments;
        QString workingFolder;
        bool result = false;
    };

    explicit ShellLayer(bool headless, QObject *parent = nullptr);
    ~ShellLayer() override;

    // Opens a file or folder path, or a URL such as "https://..." or "mailto:...", with the
    // program the desktop chose for it. Returns whether the opener took it; when it could not
    // open it after all, openFailed() follows.
    bool open(const QString &pathOrUrl);
    // Starts `program` with `arguments` in `workingFolder` (empty: the current folder), detached
    // from this process. Returns whether it started.
    bool startProgram(const QString &program, const QStringList &arguments = {},
        const QString &workingFolder = {});

    // A text with a scheme of two or more letters ("https:", "mailto:", "file:") is a URL;
    // anything else is a local path, made absolute.
    static QUrl toUrl(const QString &pathOrUrl);

    // Headless: results of the next requests of either kind, in order; an empty queue succeeds.
    // A failed open reports NotOpened.
    void queueResult(bool result) { m_queue.append(result); }
    int queuedResults() const { return int(m_queue.size()); }
    const QList<Request> &record() const { return m_record.entries(); }
    void clearRecord() { m_record.clear(); }

    void shutdown() { m_queue.clear(); }

Q_SIGNALS:
    // `pathOrUrl` as given to open(); always from the event loop, after open() returned.
    void openFailed(const QString &pathOrUrl, vqv::ShellLayer::Failure failure);

private:
    bool nextHeadlessResult();
    bool openReal(const QString &pathOrUrl);
    void reportFailure(const QString &pathOrUrl, Failure failure);

    bool m_headless;
    DesktopOpener *m_opener = nullptr;
    QList<bool> m_queue;
    RequestRecord<Request> m_record;
};

} // namespace vqv
