/*
 * Shows Qt file dialogs as coroutines, or in headless mode answers them from a queue of scripted
 * paths. Every request is appended to a record under a serial number. A real request waits on the
 * dialog's finished signal and then writes the chosen path back into its record entry by that
 * serial. Open dialogs are tracked by guarded pointer so that shutdown, also run by the
 * destructor, can reject them; each waiting coroutine then resumes with an empty path.
 */
#include "platform/FileDialogLayer.h"

#include "services/Clock.h"

#include <QCoroSignal>
#include <QFileDialog>

namespace vqv {

FileDialogLayer::FileDialogLayer(bool headless, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_headless(headless)
    , m_clock(clock)
{ }

FileDialogLayer::~FileDialogLayer()
{
    shutdown();
}

QCoro::Task<QString> FileDialogLayer::openFile(const QString &title, const QString &filter,
    const QString &initialFolder, const QString &defaultExtension)
{
    return run(Request { Kind::OpenFile, title, filter, initialFolder, defaultExtension, {} });
}

QCoro::Task<QString> FileDialogLayer::saveFile(const QString &title, const QString &filter,
    const QString &initialFolder, const QString &defaultExtension)
{
    return run(Request { Kind::SaveFile, title, filter, initialFolder, defaultExtension, {} });
}

QCoro::Task<QString> FileDialogLayer::pickFolder(const QString &title, const QString &initialFolder)
{
    return run(Request { Kind::Folder, title, {}, initialFolder, {}, {} });
}

QString FileDialogLayer::toQtFilter(const QString &filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Parts are read two at a time, so a trailing description with no pattern is dropped:
    // "A|*.txt|B" gives "A (*.txt)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Empty patterns from doubled or trailing ";" are skipped and each pattern is trimmed, so
        // " *.a ; *.b;" gives "*.a *.b".
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &pattern : patterns)
            pattern = pattern.trimmed();
        entries.append(parts[i].trimmed() + QLatin1String(" (") + patterns.join(QLatin1Char(' '))
            + QLatin1Char(')'));
    }
    return entries.join(QLatin1String(";;"));
}

QCoro::Task<QString> FileDialogLayer::run(Request request)
{
    if (m_headless) {
        // An empty queue yields an empty path, which is the same as a cancel.
        const QString path = m_queue.isEmpty() ? QString() : m_queue.takeFirst();
        request.answer = path;
        m_record.append(request);
        // The path stands even when the clock stops meanwhile; the pause only puts the caller
        // back on the event loop as a real dialog would.
        [[maybe_unused]] const bool ran = co_await m_clock.pause(0);
        co_return path;
    }

    // The serial lets the answer be filed later, even when other requests have been recorded in
    // the meantime.
    const quint64 serial = m_record.append(request);
    // The coroutine may resume after this layer is destroyed; the guarded pointer tells whether
    // its members may still be touched.
    QPointer<FileDialogLayer> self(this);
    // The dialog has no parent and is deleted only below, after its result has been read.
    auto *dialog = new QFileDialog(nullptr, request.title, request.initialFolder);
    switch (request.kind) {
    case Kind::OpenFile:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case Kind::SaveFile:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        break;
    case Kind::Folder:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (request.kind != Kind::Folder) {
        dialog->setNameFilter(toQtFilter(request.filter));
        QString suffix = request.defaultExtension;
        // Qt's default suffix takes no leading dot, so ".cht" becomes "cht".
        if (suffix.startsWith(QLatin1Char('.')))
            suffix.remove(0, 1);
        dialog->setDefaultSuffix(suffix);
    }
    m_open.removeAll(nullptr);
    m_open.append(dialog);
    dialog->open();
    // Closed, never deleted, while this waits: a deleted sender would leave the wait unanswered.
    const auto result = co_await qCoro(dialog, &QFileDialog::finished);
    QString path;
    // Only an accepted dialog with a selection gives a path. A rejection, including one made by
    // shutdown, gives an empty path.
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        path = dialog->selectedFiles().constFirst();
    dialog->deleteLater();
    if (self)
        self->setAnswer(serial, path);
    co_return path;
}

void FileDialogLayer::setAnswer(quint64 serial, const QString &path)
{
    if (Request *request = m_record.find(serial))
        request->answer = path;
}

void FileDialogLayer::shutdown()
{
    m_queue.clear();
    // The loop works on a copy, so changes to the list made while dialogs close do not disturb it.
    const auto open = m_open;
    m_open.clear();
    for (const QPointer<QFileDialog> &dialog : open) {
        if (dialog)
            dialog->reject();
    }
}

} // namespace vqv
