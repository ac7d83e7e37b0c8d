/*
 * Builds the Files console's widgets on the console, and the received-folder line on the option
 * panel, then joins them to the transfer engine. FileSender signals fill the name, details, status
 * and progress bar. FileReceiver signals drive the reception text and the blinking light, and the
 * receiver's announceReceivedFile callback raises an alert and blinks the Files button. Each
 * engine-driven widget becomes visible only through shown(), so updates made while another console
 * shows change contents but stay hidden. Button handlers are coroutines that await the platform's
 * file dialogs and stop if the panel was deleted meanwhile. The destructor clears every callback
 * it handed out.
 */
#include "transfer/FilesPanel.h"

#include "alerts/Alerts.h"
#include "alerts/MessageDialog.h"
#include "alerts/Sounds.h"
#include "console/Artwork.h"
#include "console/PlainText.h"
#include "platform/FileDialogLayer.h"
#include "platform/Platform.h"
#include "platform/ShellLayer.h"
#include "services/Clock.h"
#include "services/EngineState.h"
#include "session/ParticipantsPanel.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"
#include "transfer/FileReceiver.h"
#include "transfer/FileSender.h"
#include "transfer/FileTransfer.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <algorithm>

namespace vqv {

namespace {

namespace Text {
const QString BrowseTitle
    = QStringLiteral("VantrelQV - Select the file to transfer (Less than 50MB):");
const QString BrowseFilter = QStringLiteral("Select File to Transfer|*.*");
const QString ViewTitle = QStringLiteral("VantrelQV - View your received files:");
const QString ReceivedFilter = QStringLiteral("Received Files|*.*");
const QString FolderTitle = QStringLiteral("Vantrel QV:  Select a folder for your  ")
    + QStringLiteral("received files and press the OK button.");
} // namespace Text

// The bar `lbl_progress_1` at its full width (3460 twips).
constexpr int BarFullWidth = 231;

} // namespace

FilesPanel::FilesPanel(ConsoleView &console, FileTransfer &transfer)
    : QObject(&console)
    , m_console(console)
    , m_instance(console.instance())
    , m_transfer(transfer)
{
    setObjectName(QStringLiteral("FilesPanel"));
    m_browseFiles = named<QPushButton>(&console, "btn_BrowseFiles");
    m_browseFiles->setText(tr("Browse..."));
    m_browseFiles->setGeometry(235, 80, 140, 30);
    m_fileName = named<QLabel>(&console, "txt_FileName");
    m_fileName->setGeometry(385, 84, 330, 24);
    m_fileName->setToolTip(tr("Click here to view / run your file."));
    m_fileDetails = named<QTextEdit>(&console, "txt_FileDetails");
    m_fileDetails->setGeometry(235, 120, 480, 120);
    m_fileDetails->setReadOnly(true);
    m_sendFile = GlowPair::make(&console, QStringLiteral("btn_SendFile"),
        QStringLiteral("btn_SendFileGlow"), tr("Send File"), QRect(235, 256, 140, 36),
        tr("Send this file"));
    m_sendStatus = named<QLabel>(&console, "lbl_SendStatus");
    m_sendStatus->setGeometry(235, 300, 480, 20);
    m_progress = named<QLabel>(&console, "lbl_progress_1");
    // The bar starts at zero width; showProgress sets its width from the fraction.
    m_progress->setGeometry(235, 324, 0, 12);
    m_progress->setStyleSheet(QStringLiteral("background: %1;").arg(art::palette().accent.name()));
    m_viewReceived = named<QPushButton>(&console, "btn_ViewReceived");
    m_viewReceived->setText(tr("View Received"));
    m_viewReceived->setGeometry(235, 350, 140, 30);

    m_rcvFileText = named<QLabel>(&console, "lbl_RcvFileText");
    m_rcvFileText->setGeometry(405, 354, 320, 22);
    // The reception text and light stay hidden until a reception begins on the Files console.
    m_rcvFileText->hide();
    m_rcvFileLight = named<QLabel>(&console, "lbl_RcvFileLight");
    m_rcvFileLight->setGeometry(387, 360, 10, 10);
    m_rcvFileLight->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 5px;").arg(art::palette().accent.name()));
    m_rcvFileLight->hide();

    connect(m_browseFiles, &QPushButton::clicked, this, [this] { BrowseFilesClick(); });
    connect(m_sendFile.glow, &Picture::Click, this, [this] { SendFileGlowClick(); });
    connect(m_viewReceived, &QPushButton::clicked, this, [this] { ViewReceivedClick(); });
    // Clicks on the name label are caught in eventFilter, since a QLabel has no clicked signal.
    m_fileName->installEventFilter(this);
    // The reception labels show and hide with the Files console's browse button.
    m_browseFiles->installEventFilter(this);

    FileSender *sender = &transfer.sender();
    connect(
        sender, &FileSender::fileChosen, this, [this](const QString &name, const QString &details) {
            m_fileName->setText(name);
            // An empty name hides the label; a real name shows only while the Files console is up.
            m_fileName->setVisible(!name.isEmpty() && shown());
            // A refused file leaves the details of the file chosen before.
            if (!name.isEmpty())
                m_fileDetails->setPlainText(details);
        });
    connect(sender, &FileSender::detailsAppended, m_fileDetails, &QTextEdit::append);
    connect(sender, &FileSender::statusChanged, this, &FilesPanel::setStatus);
    connect(sender, &FileSender::progressChanged, this,
        [this](FileSender::Stage stage, double fraction) { showProgress(int(stage), fraction); });
    connect(sender, &FileSender::progressHidden, this, &FilesPanel::hideProgress);
    connect(sender, &FileSender::messageWanted, this, &FilesPanel::showMessage);
    connect(sender, &FileSender::fileSent, this, [this] {
        if (m_alerts)
            m_alerts->FileSentAlert();
    });

    FileReceiver *receiver = &transfer.receiver();
    connect(receiver, &FileReceiver::systemLine, this,
        [this](const QString &text) { m_console.systemLine(text); });
    connect(receiver, &FileReceiver::receptionStarted, this, [this](const QString &senderName) {
        m_rcvFileText->setText(
            QLatin1String("Receiving file from ") + senderName + QLatin1String(" !         "));
        // Shows only on the Files console; otherwise the browse button's next show event
        // reconsiders it.
        showReceiving(shown());
    });
    connect(receiver, &FileReceiver::receptionEnded, this, [this] { showReceiving(false); });
    connect(receiver, &FileReceiver::blinkChanged, this,
        [this](bool on) { m_rcvFileLight->setVisible(on && shown()); });
    // The receiver calls this when a file arrives; the destructor resets it to nullptr.
    receiver->announceReceivedFile
        = [this](QString baseName) { return announceReceivedFile(std::move(baseName)); };
}

FilesPanel::~FilesPanel()
{
    // Cleared first, so neither the receiver nor the alerts can call into a deleted panel.
    m_transfer.receiver().announceReceivedFile = nullptr;
    if (m_alerts) {
        m_alerts->FindReceivedFile = nullptr;
        m_alerts->receivedFileSender = nullptr;
        m_alerts->clearTransferInProgress = nullptr;
    }
    m_fileName->removeEventFilter(this);
    m_browseFiles->removeEventFilter(this);
}

void FilesPanel::buildOptionPanel(QFrame *frame)
{
    m_receivedFiles = named<QLabel>(frame, "lbl_ReceivedFiles");
    m_receivedFiles->setGeometry(20, 46, 660, 22);
    m_setReceivedFiles = named<QPushButton>(frame, "btn_SetReceivedFiles");
    m_setReceivedFiles->setText(tr("Change Folder..."));
    m_setReceivedFiles->setGeometry(20, 80, 160, 30);
    connect(m_setReceivedFiles, &QPushButton::clicked, this, [this] { SetReceivedFilesClick(); });
}

void FilesPanel::wireAlerts(Alerts &alerts)
{
    m_alerts = &alerts;
    FileReceiver *receiver = &m_transfer.receiver();
    FileSender *sender = &m_transfer.sender();
    alerts.FindReceivedFile
        = [receiver](const QString &baseName) { return receiver->FindReceivedFile(baseName); };
    alerts.receivedFileSender = [receiver] { return receiver->receivedFileSender(); };
    alerts.clearTransferInProgress = [sender] { sender->clearTransferInProgress(); };
}

bool FilesPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Events are watched but never consumed: the base filter's result is always returned.
    if (watched == m_fileName && event->type() == QEvent::MouseButtonRelease)
        FileNameClick();
    // The browse button showing or hiding marks the Files console coming or going. The reception
    // text follows it only while a received file is still open.
    if (watched == m_browseFiles
        && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        showReceiving(shown() && m_transfer.receiver().receivedFileOpen());
    return QObject::eventFilter(watched, event);
}

bool FilesPanel::shown() const
{
    return m_console.shownConsole == ConsoleView::Shown::Files;
}

void FilesPanel::consoleShown(bool show)
{
    // The name shows only on the Files console, and only once a file has been chosen.
    m_fileName->setVisible(show && !m_instance.state().chosenFile.isEmpty());
    if (!show)
        m_sendFile.glow->hide();
}

void FilesPanel::hideButtons()
{
    m_sendFile.plain->hide();
    m_sendFile.glow->hide();
    m_browseFiles->hide();
    m_viewReceived->hide();
}

void FilesPanel::showSendButton()
{
    m_sendFile.plain->show();
}

void FilesPanel::showReceivedFolder()
{
    // The label exists only after buildOptionPanel, hence the null check.
    if (m_receivedFiles)
        m_receivedFiles->setText(m_instance.state().paths.receivedFilesFolder);
}

QList<QWidget *> FilesPanel::readingOrder() const
{
    return { m_browseFiles, m_fileDetails, m_sendFile.plain, m_viewReceived };
}

void FilesPanel::showReceiving(bool on)
{
    m_rcvFileText->setVisible(on);
    // Turning on leaves the light to blinkChanged; turning off hides it as well.
    if (!on)
        m_rcvFileLight->hide();
}

void FilesPanel::setStatus(const QString &text)
{
    m_sendStatus->setText(text);
    // The text is always stored, so it is already there when the console shows.
    m_sendStatus->setVisible(shown());
}

void FilesPanel::showProgress(int stage, double fraction)
{
    // Light green while compressing, green while encrypting, dark green while sending.
    static constexpr int Colours[][3] = { { 6, 244, 107 }, { 0, 192, 0 }, { 0, 114, 41 } };
    // Stages outside 0..2 are clamped: stage 5 uses the third row, and a negative stage uses the
    // first.
    const int *rgb = Colours[std::clamp(stage, 0, 2)];
    m_progress->setStyleSheet(
        QStringLiteral("background: rgb(%1, %2, %3);").arg(rgb[0]).arg(rgb[1]).arg(rgb[2]));
    // Example: a fraction of 0.5 gives int(231 * 0.5) = 115 pixels, and 1.3 is clamped to 1,
    // giving 231.
    m_progress->resize(int(BarFullWidth * std::clamp(fraction, 0.0, 1.0)), m_progress->height());
    m_progress->setVisible(shown());
}

void FilesPanel::hideProgress()
{
    // The width goes back to zero, so the next showProgress starts from empty.
    m_progress->resize(0, m_progress->height());
    m_progress->hide();
}

void FilesPanel::showMessage(const QString &text)
{
    m_console.messageDialog().ShowMessage(QLatin1String(MessageKind::OkOnly), text);
}

// ---- Choosing and sending ----

QCoro::Task<> FilesPanel::BrowseFilesClick()
{
    QPointer<FilesPanel> self(this);
    playClick(m_instance);
    const QString path = co_await m_instance.platform().fileDialogs().openFile(
        Text::BrowseTitle, Text::BrowseFilter, QString());
    // An empty path means the dialog was cancelled; a deleted panel also ends the task here.
    if (!self || path.isEmpty())
        co_return;
    m_transfer.sender().chooseFile(path);
}

void FilesPanel::FileNameClick()
{
    const QString &chosen = m_instance.state().chosenFile;
    if (!chosen.isEmpty())
        m_instance.platform().shell().open(chosen);
}

QCoro::Task<> FilesPanel::SendFileGlowClick()
{
    FileSender &sender = m_transfer.sender();
    // One at a time: the second click is told so without a click sound.
    if (!sender.transferInProgress())
        playClick(m_instance);
    const ParticipantsPanel &participants = m_console.participantsPanel();
    // With no send-to choice made, the position passed is -1.
    const int listPosition
        = participants.sendToChoice().isEmpty() ? -1 : participants.sendToPosition();
    co_await sender.SendFile(listPosition);
}

// ---- Received files ----

QCoro::Task<> FilesPanel::announceReceivedFile(QString baseName)
{
    QPointer<FilesPanel> self(this);
    if (m_alerts)
        co_await m_alerts->FileReceivedAlert(baseName);
    // The alert is awaited first, so the panel may be gone before the blink.
    if (!self)
        co_return;
    co_await BlinkFilesButton();
}

QCoro::Task<> FilesPanel::BlinkFilesButton()
{
    QPointer<FilesPanel> self(this);
    // Blinking happens only when another console shows, to point at the Files button.
    if (shown())
        co_return;
    // Four changes with 0.3-second pauses between them: glow on, off, on, off. That takes about
    // 0.9 seconds and always ends with the glow off.
    for (int change = 0; change < 4; ++change) {
        if (change > 0) {
            const bool ran = co_await m_instance.clock().pause(0.3);
            if (!ran || !self)
                co_return;
        }
        m_console.setFilesGlowShown(change % 2 == 0);
    }
}

QCoro::Task<> FilesPanel::ViewReceivedClick()
{
    QPointer<FilesPanel> self(this);
    playClick(m_instance);
    const QString path = co_await m_instance.platform().fileDialogs().openFile(
        Text::ViewTitle, Text::ReceivedFilter, m_instance.state().paths.receivedFilesFolder);
    if (!self || path.isEmpty())
        co_return;
    m_instance.platform().shell().open(path);
}

QCoro::Task<> FilesPanel::SetReceivedFilesClick()
{
    QPointer<FilesPanel> self(this);
    playClick(m_instance);
    const QString folder = co_await m_instance.platform().fileDialogs().pickFolder(
        Text::FolderTitle, m_instance.state().paths.receivedFilesFolder);
    if (!self || folder.isEmpty())
        co_return;
    // The receiver takes the new folder first; showReceivedFolder then rereads it from the console
    // state.
    m_transfer.receiver().setReceivedFilesFolder(folder);
    showReceivedFolder();
}

} // namespace vqv
