#pragma once

#include "platform/RequestRecord.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

namespace vqv {

class DesktopOpener;

// Opens the quick-start document through the desktop's opener and starts the main program,
// answering with the desktop shell's result codes: above 32 is success, 32 or less a failure
// whose code names the cause (2 file not found, 3 path not found, 5 access denied, 11 invalid
// program, 31 no application for the document, or no opener at all). The program starts
// directly, never through a command interpreter.
class LauncherShell : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Open, StartProgram };
    Q_ENUM(Kind)

    struct Request {
        Kind kind = Kind::Open;
        QString target;
        int result = 0;
    };

    static constexpr int Started = 42;
    static constexpr int FileNotFound = 2;
    static constexpr int PathNotFound = 3;
    static constexpr int AccessDenied = 5;
    static constexpr int InvalidProgram = 11;
    static constexpr int NoAssociation = 31;

    static bool succeeded(int result) { return result > 32; }

    explicit LauncherShell(bool headless, QObject *parent = nullptr);
    ~LauncherShell() override;

    // Hands the document to the desktop's opener and yields its verdict, which on some desktops
    // comes only when the user closes the document again. Headless: at once.
    QCoro::Task<int> open(QString document);
    int startProgram(const QString &program);
    // Whether the desktop has a program for documents of the kind of `document` (by its name).
    QCoro::Task<bool> canOpen(QString document);

    // The code a request for `path` fails with before anything is started, or 0 when the file is
    // there and may be read (a document) or run (a program).
    static int checkDocument(const QString &path);
    static int checkProgram(const QString &path);

    // Headless: nothing opens or starts. The checks above still run on the real files, so a
    // missing program fails as it would; a queued code replaces the outcome of the next request.
    void queueResult(int code) { m_queue.append(code); }
    // Headless: whether the desktop has a program for the next documents asked about, in order;
    // an empty queue has one.
    void queueViewer(bool present) { m_viewers.append(present); }
    const QList<Request> &record() const { return m_record.entries(); }
    void clearRecord() { m_record.clear(); }

private:
    int headlessResult(int checked);

    bool m_headless;
    DesktopOpener *m_opener = nullptr;
    QList<int> m_queue;
    QList<bool> m_viewers;
    RequestRecord<Request> m_record;
};

} // namespace vqv
