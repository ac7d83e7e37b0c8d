#pragma once

#include "console/Picture.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QTextEdit;

namespace vqv {

class Alerts;
class ConsoleView;
class FileTransfer;
class Instance;

// The Files console and the File Transfer option panel: choosing a file (`btn_BrowseFiles`,
// `txt_FileName`, `txt_FileDetails`), sending it (`btn_SendFile`, `lbl_SendStatus`,
// `lbl_progress_1`), the reception under way (`lbl_RcvFileText`, `lbl_RcvFileLight`) and the
// received files (`btn_ViewReceived`, `lbl_ReceivedFiles`, `btn_SetReceivedFiles`). It owns
// these widgets, drives the transfer engine and shows what the engine tells.
class FilesPanel : public QObject
{
    Q_OBJECT
public:
    FilesPanel(ConsoleView &console, FileTransfer &transfer);
    ~FilesPanel() override;

    // The received-files folder's line and button on the File Transfer option panel.
    void buildOptionPanel(QFrame *frame);
    // The alerts' look-ups into the transfer.
    void wireAlerts(Alerts &alerts);

    QCoro::Task<> BrowseFilesClick();
    QCoro::Task<> SendFileGlowClick();
    // Opens the chosen file with the desktop's default action.
    void FileNameClick();
    QCoro::Task<> ViewReceivedClick();
    QCoro::Task<> SetReceivedFilesClick();
    QCoro::Task<> BlinkFilesButton();

    // Whether the Files console shows now.
    bool shown() const;
    // The Files console shows or goes.
    void consoleShown(bool show);
    // The Files console's buttons go (the Configuration console shows).
    void hideButtons();
    void showSendButton();
    // The received-files folder as the engine holds it.
    void showReceivedFolder();

    const GlowPair &sendFileButton() const { return m_sendFile; }
    // Tab and Shift+Tab order of the Files console.
    QList<QWidget *> readingOrder() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showReceiving(bool on);
    void setStatus(const QString &text);
    void showProgress(int stage, double fraction);
    void hideProgress();
    void showMessage(const QString &text);
    QCoro::Task<> announceReceivedFile(QString baseName);

    ConsoleView &m_console;
    Instance &m_instance;
    FileTransfer &m_transfer;
    Alerts *m_alerts = nullptr;

    QPushButton *m_browseFiles = nullptr;
    QLabel *m_fileName = nullptr;
    QTextEdit *m_fileDetails = nullptr;
    GlowPair m_sendFile;
    QLabel *m_sendStatus = nullptr;
    QLabel *m_progress = nullptr;
    QPushButton *m_viewReceived = nullptr;
    QLabel *m_rcvFileText = nullptr;
    QLabel *m_rcvFileLight = nullptr;
    QLabel *m_receivedFiles = nullptr;
    QPushButton *m_setReceivedFiles = nullptr;
};

} // namespace vqv
