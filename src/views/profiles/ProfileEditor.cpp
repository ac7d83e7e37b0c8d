/*
 * Runs the console's profile panel: seven text boxes (user name, password twice, full name,
 * e-mail, phone, location) and a Create Profile and a Save Profile button pair. Which pair shows
 * follows the creation flag read at construction. In creation mode, CreateProfileClick checks the
 * name's characters, its folder and every entry, waits for the pass phrase's key, writes a new
 * profile file and returns to the login window; if the write fails it restores the state and
 * removes empty folders. In editing mode, showProfile fills the boxes from the engine state, and
 * SaveProfileClick checks the entries, asks before a password change, and writes profile and
 * address book together before the state takes the new values. m_busy keeps a second click from
 * running while a key or an answer is awaited.
 */
#include "profiles/ProfileEditor.h"

#include "alerts/MessageDialog.h"
#include "alerts/Sounds.h"
#include "console/PlainText.h"
#include "contacts/AddressBookPanel.h"
#include "contacts/Contacts.h"
#include "platform/MessageBoxLayer.h"
#include "platform/Platform.h"
#include "profiles/LoginView.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "services/Clock.h"
#include "services/Engine.h"
#include "services/EngineState.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"
#include "startup/InstallLayout.h"

#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace vqv {

namespace {

// The same test as the login view's: Return or keypad Enter on a key press, and false for any
// other event.
bool isEnterKey(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

constexpr char NotSavedText[] = "Your profile could not be saved.  Please check that the "
                                "profiles folder can be written.";

// An empty note leaves the text alone. Otherwise a blank line separates the text from the note.
QString withNote(const QString &text, const QString &note)
{
    return note.isEmpty() ? text : text + QStringLiteral("\n\n") + note;
}

// Messages go to the console's own message dialog, of the OK-only kind.
void showMessage(ConsoleView &console, const QString &text)
{
    console.messageDialog().ShowMessage(QLatin1String(MessageKind::OkOnly), text);
}

} // namespace

// Selecting from 0 to the text's length puts the whole entry under the cursor, so typing replaces
// it.
void focusAndSelect(QLineEdit *box)
{
    box->setFocus(Qt::OtherFocusReason);
    box->setCursorPosition(0);
    box->setSelection(0, int(box->text().size()));
}

// The editor is a child of the console, so Qt deletes it with the console.
ProfileEditor::ProfileEditor(ConsoleView &console, QFrame *frame, Picture *configBackground)
    : QObject(&console)
    , m_console(console)
    , m_creating(console.instance().state().profileCreationFlag)
{
    // The boxes and pairs must exist before the connects below use them.
    buildBoxes(frame);
    // Behind every other widget of the panel.
    m_image3 = new Picture(frame, QStringLiteral("Image3"));
    m_image3->setGeometry(frame->rect());
    // lower() puts the background under the boxes and buttons built before it.
    m_image3->lower();
    connect(m_image3, &Picture::MouseMove, this, [this] { hideGlows(); });
    // Hovering the plain Create Profile copy hides both Save Profile copies.
    connect(m_createProfile.plain, &Picture::MouseMove, this, [this] {
        m_saveProfile.glow->hide();
        m_saveProfile.plain->hide();
    });
    connect(m_createProfile.glow, &Picture::Click, this, [this] { CreateProfileClick(); });
    connect(m_saveProfile.glow, &Picture::Click, this, [this] { SaveProfileClick(); });
    for (const GlowPair &pair : { m_createProfile, m_saveProfile })
        pair.hideOnMoveOver(configBackground);
    // Creation shows only the plain Create Profile copy and editing only the plain Save Profile
    // copy; both highlights start hidden.
    showPairs(m_creating);

    // Replaces the 20 set in buildBoxes with the limit the profile rules give for a user name.
    m_userName->setMaxLength(entryMaxLength(ProfileEntry::UserName));
    m_userName->setToolTip(QStringLiteral("Username must be at least 2 characters long"));
    m_setPass1->setToolTip(QStringLiteral("Password must be at least 6 characters long."));
    m_setPass2->setToolTip(QStringLiteral("Re-type your password."));
    m_fullName->setToolTip(QStringLiteral("Enter a Full Name that you wish others to see."));
    m_eMail->setToolTip(QStringLiteral(
        "E-mail address: at least 3 characters, with the @ sign after the first one."));
    m_phone->setToolTip(QStringLiteral("Optional: Enter Phone Number"));
    m_location->setToolTip(QStringLiteral("Location must at least two characters long."));
    // Every box is filtered so that Enter can move to the next one.
    for (QLineEdit *box : boxes())
        box->installEventFilter(this);
}

// Rows start at y 20 and step 40 pixels, with each label 3 pixels lower than its box. After the
// seven rows y is 300, so both button pairs sit at y 310.
void ProfileEditor::buildBoxes(QFrame *frame)
{
    struct Field {
        QLineEdit **edit;
        const char *name;
        const char *label;
        int maxLength;
    };
    const Field fields[] = {
        { &m_userName, "txt_UserName", "User name", 20 },
        { &m_setPass1, "txt_SetPass1", "Password", 25 },
        { &m_setPass2, "txt_SetPass2", "Confirm password", 25 },
        { &m_fullName, "txt_FullName", "Full name", 40 },
        { &m_eMail, "txt_eMail", "E-mail address", 40 },
        { &m_phone, "txt_Phone", "Phone", 25 },
        { &m_location, "txt_Location", "Location", 30 },
    };
    int y = 20;
    for (const Field &field : fields) {
        plainLabel(frame, tr(field.label))->setGeometry(20, y + 3, 150, 20);
        auto *edit = new QLineEdit(frame);
        edit->setObjectName(QLatin1String(field.name));
        edit->setGeometry(180, y, 300, 26);
        edit->setMaxLength(field.maxLength);
        *field.edit = edit;
        y += 40;
    }
    m_setPass1->setEchoMode(QLineEdit::Password);
    m_setPass2->setEchoMode(QLineEdit::Password);
    m_createProfile = GlowPair::make(frame, QStringLiteral("btn_CreateProfile"),
        QStringLiteral("btn_CreateProfile_Glow"), tr("Create Profile"), QRect(180, y + 10, 150, 36),
        tr("Create your new profile"));
    m_saveProfile = GlowPair::make(frame, QStringLiteral("btn_SaveProfile"),
        QStringLiteral("btn_SaveProfile_Glow"), tr("Save Profile"), QRect(340, y + 10, 150, 36),
        tr("Save your profile"));
}

// One fixed order, used both for clearing and for Enter moving from one box to the next.
QList<QLineEdit *> ProfileEditor::boxes() const
{
    return { m_userName, m_setPass1, m_setPass2, m_fullName, m_eMail, m_phone, m_location };
}

void ProfileEditor::hideGlows()
{
    m_createProfile.glow->hide();
    m_saveProfile.glow->hide();
}

void ProfileEditor::clearBoxes()
{
    for (QLineEdit *edit : boxes())
        edit->clear();
}

// A closed name box is read-only, cannot take focus, is disabled and is grey, so the name of a
// saved profile cannot be edited.
void ProfileEditor::openUserName(bool open)
{
    m_userName->setReadOnly(!open);
    m_userName->setFocusPolicy(open ? Qt::StrongFocus : Qt::NoFocus);
    m_userName->setEnabled(open);
    m_userName->setStyleSheet(open ? QStringLiteral("background: white; color: black;")
                                   : QStringLiteral("background: rgb(128,128,128);"));
}

// Both password boxes get the password recovered from the stored pass phrase. They therefore
// match, and SaveProfileClick sees no change unless one of them is retyped.
void ProfileEditor::showProfile()
{
    const EngineState &state = m_console.instance().state();
    m_userName->setText(state.userName);
    openUserName(false);
    const QString password = passwordFromPassPhrase(state.profile.passPhrase);
    m_setPass1->setText(password);
    m_setPass2->setText(password);
    m_fullName->setText(state.profile.fullName);
    m_eMail->setText(state.profile.eMail);
    m_phone->setText(state.profile.phone);
    m_location->setText(state.profile.location);
}

void ProfileEditor::showPairs(bool creating)
{
    m_createProfile.plain->setVisible(creating);
    m_createProfile.glow->hide();
    m_saveProfile.plain->setVisible(!creating);
    m_saveProfile.glow->hide();
}

void ProfileEditor::refuse(const QString &text)
{
    showMessage(m_console, text);
}

// The first box is selected and the second emptied, so both must be typed again.
void ProfileEditor::refusePassword(const QString &text)
{
    refuse(text);
    focusAndSelect(m_setPass1);
    m_setPass2->clear();
}

// The password rule sees both boxes together and runs first. Then full name, location, e-mail and
// phone are checked in that order, and only the first refusal met is shown. An empty refusal text
// means the entry is accepted.
bool ProfileEditor::checkEntries()
{
    const QString passwordRefusal
        = entryRefusal(ProfileEntry::Password, m_setPass1->text(), m_setPass2->text());
    if (!passwordRefusal.isEmpty()) {
        refusePassword(passwordRefusal);
        return false;
    }
    struct Entry {
        ProfileEntry entry;
        QLineEdit *box;
    };
    const Entry entries[] = {
        { ProfileEntry::FullName, m_fullName },
        { ProfileEntry::Location, m_location },
        { ProfileEntry::EMail, m_eMail },
        { ProfileEntry::Phone, m_phone },
    };
    for (const Entry &entry : entries) {
        const QString refusal = entryRefusal(entry.entry, entry.box->text());
        if (!refusal.isEmpty()) {
            refuse(refusal);
            focusAndSelect(entry.box);
            return false;
        }
    }
    return true;
}

QCoro::Task<> ProfileEditor::CreateProfileClick()
{
    // Runs only in creation mode, and never while an earlier click is still waiting.
    if (m_busy || !m_creating)
        co_return;
    QPointer<ProfileEditor> self(this);
    ConsoleView &c = m_console;
    Instance &instance = c.instance();
    EngineState &state = instance.state();

    const QString typed = m_userName->text();
    // Only a name that can be a folder is looked for among the folders.
    const QString charactersRefusal = userNameCharactersRefusal(typed);
    if (!charactersRefusal.isEmpty()) {
        refuse(charactersRefusal);
        co_return;
    }

    // Options that are not on the panel are reset to a fresh ProfileRecord's values, so values
    // left in state.profile from earlier are not written into the new profile.
    ProfileRecord &profile = state.profile;
    const ProfileRecord defaults;
    profile.alertOptions = defaults.alertOptions;
    profile.notifyBuddies = defaults.notifyBuddies;
    profile.autoAddBuddies = defaults.autoAddBuddies;
    profile.securityMode = defaults.securityMode;
    profile.ultraPassword = defaults.ultraPassword;
    profile.receivedFilesFolder = defaults.receivedFilesFolder;

    // File names are case-sensitive here and profiles live under the lower-case name.
    const QString profilesFolder = resolveInstallLayout(instance.installFolder()).profilesFolder;
    // The folder check runs before the name rules, and both select the name box when they refuse.
    const QString userFolder = userFolderPath(profilesFolder, typed);
    const QString folderRefusal = userFolderRefusal(userFolder);
    if (!folderRefusal.isEmpty()) {
        refuse(folderRefusal);
        focusAndSelect(m_userName);
        co_return;
    }
    const QString nameRefusal = entryRefusal(ProfileEntry::UserName, typed);
    if (!nameRefusal.isEmpty()) {
        refuse(nameRefusal);
        focusAndSelect(m_userName);
        co_return;
    }
    // Password and the other entries come last; checkEntries shows its own refusal.
    if (!checkEntries())
        co_return;

    m_busy = true;
    // The new profile's key comes from a worker; the window goes on meanwhile.
    const QByteArray passPhrase = profilePassPhrase(m_setPass2->text());
    const bool keyReady = co_await instance.engine().prepareKey(passPhrase, 256);
    if (!keyReady || !self)
        co_return;
    // The name and profile are kept as they were, to be restored if the write fails.
    const QString previousName = state.userName;
    const ProfileRecord previous = profile;
    Cipher &cipher = instance.crypto1();
    // A random user key is made for the new profile; an empty one counts as a failed write below.
    profile.userKey = Cipher::KeyText(cipher.MakeRandomKey(128));
    // Stored lower-cased, which is how the login view looks names up.
    state.userName = typed.toLower();
    profile.fullName = m_fullName->text();
    profile.eMail = m_eMail->text();
    profile.phone = m_phone->text();
    profile.location = m_location->text();
    profile.passPhrase = passPhrase;
    // Paths, folders and check boxes only: the keys in force and the security mode stay.
    const QStringList folderNotes = c.refreshPathsAndBoxes();
    PrivateFolder folder = PrivateFolder::Missing;
    const bool written = !profile.userKey.isEmpty()
        && WriteProfileFile(profilesFolder, state.userName, profile, cipher, &folder);
    if (!written) {
        // Nothing of the new profile stays, or closing the console would try to write it again
        // and the name would look taken. Only folders of this user are removed.
        const EnginePaths made = state.paths;
        // Runs only when inspectFolder reports the user folder Ready. QDir::rmdir removes only
        // empty folders, so anything already written in them stays.
        if (inspectFolder(userFolder) == PrivateFolder::Ready) {
            for (const QString &path :
                { made.savedChatsFolder, made.receivedFilesFolder, userFolder })
                QDir().rmdir(path);
        }
        state.userName = previousName;
        profile = previous;
        // Paths and check boxes go back to the previous user's.
        c.refreshPathsAndBoxes();
        // A note from the folder refresh takes precedence; otherwise the note describes what the
        // write found of the private folder.
        const QString note = folderNotes.isEmpty() ? privateFolderNote(folder, userFolder)
                                                   : folderNotes.constFirst();
        refuse(withNote(QLatin1String(NotSavedText), note));
        m_busy = false;
        co_return;
    }
    // pause(0) lets the event loop run before the login window is shown. A false result or a
    // destroyed editor ends the task here.
    const bool ran1 = co_await instance.clock().pause(0);
    if (!ran1 || !self)
        co_return;

    // Creation is over: the login window comes back with the new name filled in and focus on the
    // password box.
    state.profileCreationFlag = false;
    instance.showLogin();
    if (LoginView *login = instance.loginView())
        login->showCreatedProfile(state.userName);
    showMessage(c,
        QStringLiteral("Welcome ") + profile.fullName
            + QStringLiteral(".\n\nYour profile was successfully created.\n\nPlease enter password "
                             "to login."));
    const bool ran2 = co_await instance.clock().pause(0);
    if (!ran2 || !self)
        co_return;
    // Raised last; LoginView clears it at the next login attempt.
    state.profileCreatedFlag = true;
    c.UpdateSessionTitle();
    // The console, loaded unseen for the creation, is hidden again before m_busy is cleared.
    c.hide();
    m_busy = false;
}

QCoro::Task<> ProfileEditor::SaveProfileClick()
{
    // Runs only in editing mode.
    if (m_busy || m_creating)
        co_return;
    QPointer<ProfileEditor> self(this);
    ConsoleView &c = m_console;
    Instance &instance = c.instance();
    playClick(instance);
    if (!checkEntries())
        co_return;

    // What was checked is what is kept, whatever is typed while the question is open.
    const QString password = m_setPass2->text();
    const QString fullName = m_fullName->text();
    const QString eMail = m_eMail->text();
    const QString phone = m_phone->text();
    const QString location = m_location->text();
    // The password now in force, used both for the comparison and for restoring on Cancel.
    const QString oldPassword = passwordFromPassPhrase(instance.state().profile.passPhrase);
    if (password != oldPassword) {
        // m_busy stays set while the question is open, so a second click cannot ask again.
        m_busy = true;
        const MessageBoxLayer::Answer answer
            = co_await instance.platform().messageBox().ask(QStringLiteral("Vantrel Quorivane"),
                QStringLiteral("NOTE:  Saved Chats are encrypted using a key generated from your "
                               "user password.\n\nIf you change your current password, then any "
                               "saved chats you may have previously created will become "
                               "inaccessible.\n\nContinue?"),
                MessageBoxLayer::Icon::Warning, MessageBoxLayer::Buttons::OkCancel);
        if (!self || instance.isFinishing())
            co_return;
        m_busy = false;
        // Cancel puts the old password back in both boxes and saves nothing.
        if (answer != MessageBoxLayer::Answer::Ok) {
            m_setPass1->setText(oldPassword);
            m_setPass2->setText(oldPassword);
            co_return;
        }
    }

    EngineState &state = instance.state();
    // Changes are built on a copy; state.profile changes only after the write succeeds.
    ProfileRecord updated = state.profile;
    updated.fullName = fullName;
    updated.eMail = eMail;
    updated.phone = phone;
    updated.location = location;
    updated.passPhrase = profilePassPhrase(password);
    // A new password's key comes from a worker; the window goes on meanwhile.
    m_busy = true;
    const bool keyReady = co_await instance.engine().prepareKey(updated.passPhrase, 256);
    if (!keyReady || !self)
        co_return;
    m_busy = false;
    // Both files under the pass phrase now in force, or neither: a book left under another one
    // would not open at the next login.
    const QString userName = m_userName->text().toLower();
    const ProfileSaveResult saved = WriteProfileAndBook(state.paths.profilesFolder, userName,
        updated, c.contacts().addressBook().textToSave(), instance.crypto1(), m_stopSavesAfter);
    // An empty note means there is nothing to report about the private folder.
    const QString note = privateFolderNote(saved.folder, state.paths.userFolder);
    if (!saved.profileWritten) {
        showMessage(c, withNote(QLatin1String(NotSavedText), note));
        co_return;
    }
    // When the profile saved but a folder note exists, the note goes to a console system line
    // rather than a message.
    if (!note.isEmpty())
        c.systemLine(note);
    // The user name comes from the box, lower-cased as at creation.
    state.userName = userName;
    state.profile = updated;
    c.UpdateSessionTitle();
    showMessage(c, QStringLiteral("Your profile information has been successfully updated."));
}

bool ProfileEditor::eventFilter(QObject *watched, QEvent *event)
{
    // i + 1 < size keeps the last box out of the loop. Enter in any earlier box moves focus to the
    // next one in boxes() order, for example from txt_SetPass2 to txt_FullName.
    if (isEnterKey(event)) {
        const QList<QLineEdit *> order = boxes();
        for (int i = 0; i + 1 < int(order.size()); ++i) {
            if (watched == order[i]) {
                order[i + 1]->setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
        // Enter in the last box goes nowhere.
        if (watched == m_location)
            return true;
    }
    // Other events, and Enter in any box not listed, go on as usual.
    return QObject::eventFilter(watched, event);
}

} // namespace vqv
