#pragma once

#include <QCoroTask>
#include <QObject>

namespace vqv {

class ConsoleView;
class FileReceiver;
class FileSender;
class Instance;

// The file transfer of the console: the sending and the receiving side, the sweep of their
// leftover files, and the alerts' look-ups into them. A part of the console.
class FileTransfer : public QObject
{
    Q_OBJECT
public:
    explicit FileTransfer(ConsoleView &console);
    ~FileTransfer() override;

    FileSender &sender() { return *m_sender; }
    FileReceiver &receiver() { return *m_receiver; }

    // Deletes the leftovers of earlier transfers in the private folder (never the files of a
    // transfer under way) and the address-book leftovers of the profiles folder, pausing 0.1 s
    // after each deletion.
    QCoro::Task<> TempFileSweep();
    // The Files console was shown or hidden.
    void filesConsoleShown(bool shown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ConsoleView &m_console;
    Instance &m_instance;
    FileSender *m_sender = nullptr;
    FileReceiver *m_receiver = nullptr;
};

} // namespace vqv
