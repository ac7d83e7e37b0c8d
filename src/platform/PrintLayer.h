#pragma once

#include "platform/RequestRecord.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QPrinter;

namespace vqv {

// The desktop's printing: a job goes to the default printer, or, where no printer is set up,
// into a PDF file. The caller draws the pages on the QPrinter it is handed (unit, margins and
// page breaks are the caller's) and returns how many pages it drew, 0 when it failed.
class PrintLayer : public QObject
{
    Q_OBJECT
public:
    enum class Destination { DefaultPrinter, PdfFile };
    Q_ENUM(Destination)

    // Headless: what the next job meets.
    enum class Answer {
        NoPrinter, // no printer: the pages go into the PDF file
        Printer, // a default printer takes the job; nothing leaves the machine
        Failure, // the printer refuses the job: nothing is drawn
    };
    Q_ENUM(Answer)

    struct Job {
        QString name;
        Destination destination = Destination::PdfFile;
        QString printerName; // the default printer's, empty for a PDF file
        QString pdfPath; // the PDF written, empty for a printer
        int pages = 0;
        bool ok = false;
    };

    using DrawPages = std::function<int(QPrinter &printer)>;

    explicit PrintLayer(bool headless, QObject *parent = nullptr);
    ~PrintLayer() override;

    // Runs one job: the default printer when there is one, else a PDF at `pdfPath` (replaced
    // when it exists). Synchronous, as the desktop's print spooling is.
    Job print(const QString &jobName, const QString &pdfPath, const DrawPages &draw);

    // Headless: answers for the next jobs, in order; an empty queue means no printer.
    void queueAnswer(Answer answer) { m_queue.append(answer); }
    int queuedAnswers() const { return int(m_queue.size()); }
    const QList<Job> &record() const { return m_record.entries(); }
    void clearRecord() { m_record.clear(); }

    void shutdown() { m_queue.clear(); }

private:
    Job printReal(const QString &jobName, const QString &pdfPath, const DrawPages &draw);
    Job printHeadless(const QString &jobName, const QString &pdfPath, const DrawPages &draw);

    bool m_headless;
    QList<Answer> m_queue;
    RequestRecord<Job> m_record;
};

} // namespace vqv
