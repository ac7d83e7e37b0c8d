#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QProcess;

namespace vqv {

// One run of a desktop tool. finished() always comes later, from the event loop, with the tool's
// exit code (NotRun when it is missing or could not start) and what it printed; the run then
// deletes itself.
class DesktopRun : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static constexpr int NotRun = -1;

Q_SIGNALS:
    void finished(int exitCode, const QByteArray &output);

private:
    friend class DesktopOpener;
    void finish(int exitCode, const QByteArray &output);

    bool m_finished = false;
};

// The desktop's own opener (xdg-open from xdg-utils), which hands a file, a folder or an address
// to the program the user's desktop has chosen for it, and its type query (xdg-mime). The tools
// run directly, never through a command interpreter, with no terminal attached.
class DesktopOpener : public QObject
{
    Q_OBJECT
public:
    explicit DesktopOpener(QObject *parent = nullptr);
    // Openers still running go on: some desktops keep one until the user closes the document.
    ~DesktopOpener() override;

    // The opener and the type query as found on the PATH; empty when missing.
    static QString openerProgram();
    static QString queryProgram();

    // Hands `target` (a local path or an address) to the opener; the exit code is 0 when the
    // desktop opened it.
    DesktopRun *open(const QString &target);
    // Asks which program opens files of `mimeType`: the output names its menu entry, or is
    // empty.
    DesktopRun *queryDefault(const QString &mimeType);

private:
    DesktopRun *start(const QString &program, const QStringList &arguments, bool keepOutput);

    QList<QPointer<QProcess>> m_running;
};

} // namespace vqv
