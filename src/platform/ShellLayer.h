#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace vqv {

// Hands files, folders and addresses to the desktop's default action, and starts other programs.
// Programs start directly, never through a command interpreter, so no argument is ever parsed
// as shell text.
class ShellLayer : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Open, StartProgram };
    Q_ENUM(Kind)

    struct Request {
        Kind kind = Kind::Open;
        QString target; // path or URL to open, or the program to start
        QStringList arguments;
        QString workingFolder;
        bool result = false;
    };

    explicit ShellLayer(bool headless, QObject *parent = nullptr);

    // Opens a file or folder path, or a URL such as "https://..." or "mailto:...", with the
    // desktop's default application. Returns whether the desktop took it.
    bool open(const QString &pathOrUrl);
    // Starts `program` with `arguments` in `workingFolder` (empty: the current folder), detached
    // from this process. Returns whether it started.
    bool startProgram(const QString &program, const QStringList &arguments = {},
        const QString &workingFolder = {});

    // A text with a scheme of two or more letters ("https:", "mailto:", "file:") is a URL;
    // anything else is a local path, made absolute.
    static QUrl toUrl(const QString &pathOrUrl);

    // Headless: results of the next requests of either kind, in order; an empty queue succeeds.
    void queueResult(bool result) { m_queue.append(result); }
    int queuedResults() const { return int(m_queue.size()); }
    const QList<Request> &record() const { return m_record; }
    void clearRecord() { m_record.clear(); }

    void shutdown() { m_queue.clear(); }

private:
    bool nextHeadlessResult();

    bool m_headless;
    QList<bool> m_queue;
    QList<Request> m_record;
};

} // namespace vqv
