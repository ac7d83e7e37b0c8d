/*
 * Runs print jobs on the desktop's default printer or into a PDF file, and in headless runs plays
 * the printer from a queue of answers. print() picks printReal() or printHeadless() and appends
 * the returned Job to the record. Both paths fall back to printToPdf(), which writes a ".part"
 * file beside the target and renames it only on success. Each Job's ok joins the page count the
 * caller's draw function returns with the QPrinter's final state.
 */
#include "platform/PrintLayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>

namespace vqv {

namespace {

bool jobWentWell(const QPrinter &printer, int pages)
{
    const QPrinter::PrinterState state = printer.printerState();
    // A draw function that returns 0 counts as failed even when the printer reports no error.
    return pages > 0 && state != QPrinter::Error && state != QPrinter::Aborted;
}

// Draws into a PDF beside `path` and puts it in place only when the whole job went well, so a
// failed job never leaves half a file under the name the user is told.
PrintLayer::Job printToPdf(
    const QString &jobName, const QString &path, const PrintLayer::DrawPages &draw)
{
    // Starts as a failed PDF job with 0 pages, so an empty path or a folder that cannot be made
    // returns ok=false without calling draw.
    PrintLayer::Job job { jobName, PrintLayer::Destination::PdfFile, {}, path, 0, false };
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return job;
    const QString part = path + QLatin1String(".part");
    QFile::remove(part);
    {
        // Kept in its own scope so the QPrinter is destroyed before the ".part" file is renamed or
        // removed.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(part);
        printer.setDocName(jobName);
        printer.setCreator(QStringLiteral("VantrelQV"));
        job.pages = draw(printer);
        job.ok = jobWentWell(printer, job.pages) && QFileInfo(part).size() > 0;
    }
    if (job.ok) {
        // QFile::rename does not overwrite an existing file, so the old one at path goes first; if
        // the rename still fails, the ".part" file is removed below.
        QFile::remove(path);
        job.ok = QFile::rename(part, path);
    }
    if (!job.ok)
        QFile::remove(part);
    return job;
}

} // namespace

PrintLayer::PrintLayer(bool headless, QObject *parent)
    : QObject(parent)
    , m_headless(headless)
{ }

PrintLayer::~PrintLayer() = default;

PrintLayer::Job PrintLayer::print(
    const QString &jobName, const QString &pdfPath, const DrawPages &draw)
{
    Job job
        = m_headless ? printHeadless(jobName, pdfPath, draw) : printReal(jobName, pdfPath, draw);
    m_record.append(job);
    return job;
}

PrintLayer::Job PrintLayer::printReal(
    const QString &jobName, const QString &pdfPath, const DrawPages &draw)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // A real desktop with no default printer gets the same PDF job as a headless NoPrinter answer.
    if (info.isNull())
        return printToPdf(jobName, pdfPath, draw);
    Job job { jobName, Destination::DefaultPrinter, info.printerName(), {}, 0, false };
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(jobName);
    printer.setCreator(QStringLiteral("VantrelQV"));
    job.pages = draw(printer);
    job.ok = jobWentWell(printer, job.pages);
    return job;
}

PrintLayer::Job PrintLayer::printHeadless(
    const QString &jobName, const QString &pdfPath, const DrawPages &draw)
{
    // An empty queue answers NoPrinter, so a test that queues nothing gets PDF files.
    const Answer answer = m_queue.isEmpty() ? Answer::NoPrinter : m_queue.takeFirst();
    switch (answer) {
    case Answer::NoPrinter:
        return printToPdf(jobName, pdfPath, draw);
    case Answer::Printer: {
        // The pages are drawn as for a printer and thrown away: nothing leaves the machine.
        QTemporaryDir spool;
        // The spool folder and the PDF in it are deleted when spool leaves this scope, after pages
        // and ok were taken from the drawn job.
        Job job = printToPdf(jobName, spool.filePath(QStringLiteral("job.pdf")), draw);
        job.destination = Destination::DefaultPrinter;
        job.printerName = QStringLiteral("Headless Printer");
        job.pdfPath.clear();
        return job;
    }
    case Answer::Failure:
        break;
    }
    // Failure never calls draw, so the record shows 0 pages and ok false.
    return Job { jobName, Destination::DefaultPrinter, QStringLiteral("Headless Printer"), {}, 0,
        false };
}

} // namespace vqv
