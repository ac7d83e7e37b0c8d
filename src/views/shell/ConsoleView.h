#pragma once

#include "console/Picture.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace vqv {

class Alerts;
class ChatLines;
class Contacts;
class ExpandedView;
class FileTransfer;
class FilesPanel;
class Instance;
class MessageDialog;
class ParticipantsPanel;
class PeerSessions;
class ProfileEditor;
class SavedChats;
class SecurityModes;
class Transcript;
class TrayHotkeysLock;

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
    // The engine's calls, handshakes, participants and every arrival from peers.
    PeerSessions &sessions() const;
    // The address box, the call and hang-up buttons, the participants list and "Send to".
    ParticipantsPanel &participantsPanel() { return *m_participantsPanel; }
    // Sending and receiving files: the engine, and the Files console that shows it.
    FileTransfer &fileTransfer() { return *m_fileTransfer; }
    FilesPanel &filesPanel() { return *m_filesPanel; }
    // The message box, the send and the cipher-text preview.
    ChatLines &chatLines() { return *m_chatLines; }
    // The address book, the buddies' presence and the information button.
    Contacts &contacts() { return *m_contacts; }
    // Saving, opening and printing the transcript (btn_SaveChat, btn_OpenChat, btn_Print).
    SavedChats &savedChats() { return *m_savedChats; }
    // The expanded chat window `frm_ExpandedView`.
    ExpandedView &expandedView() { return *m_expandedView; }
    QWidget *expandedWindow() const;
    // True while the expanded window is in use instead of the console.
    bool expandedActive() const;
    // btn_ExpandView, mnuExpand: the expanded window replaces the console.
    QCoro::Task<> ExpandViewClick();
    // The expanded window's return: the console comes back.
    void ReturnFromExpandedView();
    void rememberExpandedGeometry();
    QCoro::Task<> SendExpandedToSystemTray();
    QCoro::Task<> RetrieveExpandedFromSystemTray();

    // The Load event: profile-creation layout, or the normal start-up.
    QCoro::Task<> Load();
    // The console initialiser: turns the logged-in profile into console state. Never fails.
    void ConsoleInitialiser();
    // The paths, folders and check-box steps of the initialiser, which a profile save runs too.
    // The user's folders are made private to the user; the result is what the user must be told
    // about them (a folder of another user is never used).
    QStringList refreshPathsAndBoxes();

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
    void clearClosingFlag() { m_closingFlag = false; }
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
    // The address book's and the buddy list's part of start-up and closing.
    void LoadAddressBook();
    void SaveAddressBook();
    void RedrawBuddyList();
    // Deletes the leftovers of earlier file transfers.
    void TempFileSweep();
    // The notification-area icon, the hotkeys and the lock view.
    TrayHotkeysLock &trayHotkeysLock() { return *m_trayHotkeysLock; }
    void FillTrayRecord();
    void RegisterHotkeys();
    void RemoveHotkeys();
    // Adds the notification-area icon with the console's record; whether an icon really shows.
    bool AddTrayIcon();
    void DeleteTrayIcon();
    // btn_Lock, "&Lock VantrelQV", Ctrl+L: every view goes behind the lock view.
    void Lock();
    QCoro::Task<> HangUpGlowClick();
    // Active participants that are neither relayed nor file-transfer connections.
    int directParticipantCount() const;

    // Navigation: the three consoles, the option panels, the glow family, the help pages.
    void ChatGlowClick();
    void FilesGlowClick();
    void ConfigGlowClick();
    // The option buttons other than btn_Encryption, which the security part handles.
    void OptionButtonClick(const QString &panel);
    void KillMouseMove();
    // Opens a page of the help folder through the shell; a missing page does nothing.
    void ShowHelpPage(const QString &fileName);
    // img_Web: the maker's page.
    void WebClick();
    // A widget of the console by its name, wherever it sits; null when there is none.
    QWidget *widgetNamed(const char *name) const;
    // The option panel the user last asked for.
    QString requestedOptionPanel;
    // The left column of the Chat and Files consoles: "Participants" or "Buddies", and the view
    // toggle picture's name ("SELECTBUDDY", "SELECTPARTICIPANTS", empty at start).
    QString leftColumnView = QStringLiteral("Participants");
    // Which of the three consoles shows; the widgets follow this record, readers ask it.
    enum class Shown { None, Chat, Files, Config };
    Shown shownConsole = Shown::None;
    // The participant list shows: the Chat or Files console with its participants' view.
    bool participantListShown() const;
    QString viewToggle;
    void Image6Click();
    void SelBuddyListClick();
    void SelParticipantsClick();

    // A new chat line and a file's progress blink the highlighted twin of btn_Chat / btn_Files.
    void setChatGlowShown(bool shown);
    void setFilesGlowShown(bool shown);

    QString currentOptionPanel;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildWidgets();
    void createTranscriptAndDialog();
    QWidget *transcriptWidget() const;
    void buildNavigation();
    void buildNavigationExtras();
    void wireNavigation();
    void prepareKeyboard();
    void showLeftColumnList();
    void placeLeftColumn(int listBottom);
    void securityGuard();
    void hideGlowTwins(bool withProfileTwins);
    void buildCalling();
    void buildChat();
    void buildFiles();
    void buildConfiguration();
    QCoro::Task<> normalStartup();
    QCoro::Task<> closeSequence();
    void startupFailure(const QString &reason = {});
    void layOutForNewProfile();
    QList<QWidget *> configWidgets() const;
    // The plain and glowing faces of a button of the console by the plain one's name.
    GlowPair glowPairNamed(const char *name) const;

    // The console's own widgets; the tests and tools find them by name. The address book
    // button opens the address book panel.
    GlowPair btn_Chat, btn_Files, btn_Config, btn_AddressBook;
    // Laid out here with the left column; the buddy presence fills it.
    QListWidget *lst_Buddies = nullptr;
    Picture *img_ArrowChat = nullptr, *img_ArrowFiles = nullptr, *img_ArrowConfig = nullptr;
    Picture *btn_Lock = nullptr;
    Picture *btn_ParticipantsHelp = nullptr, *btn_SecurityHelp = nullptr, *btn_ConfigHelp = nullptr,
            *img_Web = nullptr;
    Picture *edit_AboutYou = nullptr, *edit_Encryption = nullptr, *edit_BuddyList = nullptr,
            *edit_Alerts = nullptr, *edit_FileTransfer = nullptr;
    Picture *btn_Glow_Reset = nullptr;
    Picture *img_chat = nullptr, *img_Files = nullptr, *img_Config = nullptr;
    Picture *btn_AcceptCalls = nullptr;
    QLabel *lbl_LocalIP = nullptr;
    QLabel *lbl_SendTo = nullptr;
    // Whole-transcript actions of the Chat console.
    QPushButton *btn_ExpandView = nullptr, *btn_SaveChat = nullptr, *btn_OpenChat = nullptr,
                *btn_Print = nullptr;
    QLabel *lbl_ChatTime = nullptr;
    Picture *img_ConfigLabel = nullptr;
    QPushButton *btn_AboutYou = nullptr, *btn_Encryption = nullptr, *btn_BuddyList = nullptr,
                *btn_Alerts = nullptr, *btn_FileTransfer = nullptr;
    QFrame *frame_AboutYou = nullptr, *frame_Encryption = nullptr, *frame_BuddyList = nullptr,
           *frame_Alerts = nullptr, *frame_FileTransfer = nullptr;

    Instance &m_instance;
    Transcript *m_transcript = nullptr;
    MessageDialog *m_messageDialog = nullptr;
    Alerts *m_alerts = nullptr;
    ProfileEditor *m_profileEditor = nullptr;
    SecurityModes *m_securityModes = nullptr;
    ParticipantsPanel *m_participantsPanel = nullptr;
    FileTransfer *m_fileTransfer = nullptr;
    FilesPanel *m_filesPanel = nullptr;
    TrayHotkeysLock *m_trayHotkeysLock = nullptr;
    ChatLines *m_chatLines = nullptr;
    Contacts *m_contacts = nullptr;
    SavedChats *m_savedChats = nullptr;
    ExpandedView *m_expandedView = nullptr;
    bool m_loaded = false;
    bool m_startedNormally = false;
    bool m_closingFlag = false;
    bool m_closeApproved = false;
    bool m_unloading = false;
    // What the last initialiser found wrong with the user's folders.
    QStringList m_folderNotes;
};

} // namespace vqv
