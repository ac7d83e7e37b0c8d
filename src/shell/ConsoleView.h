#pragma once

#include "console/Picture.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace vqv {

class Alerts;
class Instance;
class MessageDialog;
class PeerSessions;
class ProfileEditor;
class SecurityModes;
class Transcript;

// The console `frm_QV_Main`: the program's one working view with its Chat, Files and
// Configuration consoles. Widgets carry the names the rest of the program knows them by.
class ConsoleView : public QWidget
{
    Q_OBJECT
public:
    explicit ConsoleView(Instance &instance);
    ~ConsoleView() override;

    Instance &instance() { return m_instance; }
    Transcript &transcript() { return *m_transcript; }
    MessageDialog &messageDialog() { return *m_messageDialog; }
    Alerts &alerts() { return *m_alerts; }
    ProfileEditor &profileEditor() { return *m_profileEditor; }
    SecurityModes &securityModes() { return *m_securityModes; }
    // Calls, handshakes, participants and every arrival from peers.
    PeerSessions &sessions() { return *m_sessions; }

    // The Load event: profile-creation layout, or the normal start-up.
    QCoro::Task<> Load();
    // The console initialiser: turns the logged-in profile into console state. Never fails.
    void ConsoleInitialiser();
    // The paths, folders and check-box steps of the initialiser, which a profile save runs too.
    void refreshPathsAndBoxes();

    void AcceptCallsClick();
    // Empties the personal-information boxes (a new profile is being made).
    void clearProfileBoxes();
    // Writes the welcome line once per login.
    void Activate();

    void ShowChatConsole(bool show);
    void ShowFilesConsole(bool show);
    void ShowConfigConsole(bool show);
    void ShowOptionPanel(const QString &panel);

    // A System line in the transcript.
    void systemLine(const QString &text);

    // Closing: the saves, the question, the connections, the end of the instance.
    // QueryUnload answers whether the close goes ahead.
    QCoro::Task<bool> QueryUnload();
    QCoro::Task<> Unload();
    // Closes the console the way a user does.
    void requestClose();
    bool closingFlag() const { return m_closingFlag; }
    void setClosingFlag(bool on) { m_closingFlag = on; }
    bool isLoaded() const { return m_loaded; }
    // False while laid out for a new profile.
    bool startedNormally() const { return m_startedNormally; }

    // The session key selection: the pass phrase for peer traffic now. Secure mode gives the
    // default pass key, Ultra-Secure the custom pass key; Ultra-Secure without a custom pass key
    // falls back to Secure mode.
    QByteArray selectSessionKey();
    // Set Password (btn_SetPW): makes and applies the custom pass key.
    void SetPasswordClick();

    // The window title for the participants of the session now.
    void UpdateSessionTitle();
    // Calls of start-up and closing into parts that come later; each does nothing yet.
    void LoadAddressBook() {}
    void SaveAddressBook() {}
    void RedrawBuddyList() {}
    void TempFileSweep() {}
    void FillTrayRecord() {}
    void RegisterHotkeys() {}
    void RemoveHotkeys() {}
    void DeleteTrayIcon() {}
    void HangUpGlowClick() {}
    int directParticipantCount() const { return 0; }

    // Navigation.
    GlowPair btn_Chat, btn_Files, btn_Config;
    Picture *btn_Glow_Reset = nullptr;
    Picture *img_chat = nullptr, *img_Files = nullptr, *img_Config = nullptr;

    // Left column and calling.
    QListWidget *lst_Connections = nullptr, *lst_Buddies = nullptr;
    QLineEdit *txt_IP = nullptr;
    GlowPair btn_Call, btn_AddressBook, btn_HangUp;
    Picture *btn_AcceptCalls = nullptr;
    QLabel *lbl_LocalIP = nullptr;
    QRadioButton *opt_Normal = nullptr, *opt_Ultra = nullptr;
    QLineEdit *txt_Password = nullptr;
    QPushButton *btn_SetPW = nullptr;

    // Chat.
    QComboBox *cmb_SendTo = nullptr;
    QLabel *lbl_SendTo = nullptr;
    QTextEdit *txt_Message = nullptr;
    GlowPair btn_Send;
    QLabel *lbl_ChatTime = nullptr;
    // The status line under the message box.
    QLabel *txt_Status1 = nullptr, *txt_Status2 = nullptr;

    // Files.
    QPushButton *btn_BrowseFiles = nullptr, *btn_ViewReceived = nullptr;
    GlowPair btn_SendFile;
    QLabel *txt_FileName = nullptr, *lbl_SendStatus = nullptr, *lbl_progress_1 = nullptr;
    QTextEdit *txt_FileDetails = nullptr;

    // Configuration.
    Picture *img_ConfigLabel = nullptr;
    QPushButton *btn_AboutYou = nullptr, *btn_Encryption = nullptr, *btn_BuddyList = nullptr,
                *btn_Alerts = nullptr, *btn_FileTransfer = nullptr;
    QFrame *frame_AboutYou = nullptr, *frame_Encryption = nullptr, *frame_BuddyList = nullptr,
           *frame_Alerts = nullptr, *frame_FileTransfer = nullptr;
    QLineEdit *txt_UserName = nullptr, *txt_SetPass1 = nullptr, *txt_SetPass2 = nullptr,
              *txt_FullName = nullptr, *txt_eMail = nullptr, *txt_Phone = nullptr,
              *txt_Location = nullptr;
    GlowPair btn_CreateProfile, btn_SaveProfile;
    QRadioButton *opt_SecConfig1 = nullptr, *opt_SecConfig2 = nullptr;
    QLineEdit *txt_ConfigPass = nullptr;
    QCheckBox *chk_BuddyYes = nullptr, *chk_BuddyNo = nullptr;
    QCheckBox *chk_AutoBuddyYes = nullptr, *chk_AutoBuddyNo = nullptr;
    // One per alert option in profile order; none for the chat notice of a new chat line.
    std::array<QCheckBox *, 28> alertBoxes{};
    QLabel *lbl_ReceivedFiles = nullptr;

    QString currentOptionPanel;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildWidgets();
    void createTranscriptAndDialog();
    void buildStatusLabels();
    QWidget *transcriptWidget() const;
    void buildNavigation();
    void buildCalling();
    void buildChat();
    void buildFiles();
    void buildConfiguration();
    QCoro::Task<> normalStartup();
    QCoro::Task<> closeSequence();
    void startupFailure();
    void layOutForNewProfile();
    QList<QWidget *> chatWidgets() const;
    QList<QWidget *> filesWidgets() const;
    QList<QWidget *> configWidgets() const;
    QList<QWidget *> leftColumnAndCalling() const;

    Instance &m_instance;
    Transcript *m_transcript = nullptr;
    MessageDialog *m_messageDialog = nullptr;
    Alerts *m_alerts = nullptr;
    ProfileEditor *m_profileEditor = nullptr;
    SecurityModes *m_securityModes = nullptr;
    PeerSessions *m_sessions = nullptr;
    bool m_loaded = false;
    bool m_startedNormally = false;
    bool m_closingFlag = false;
    bool m_closeApproved = false;
    bool m_unloading = false;
};

} // namespace vqv
