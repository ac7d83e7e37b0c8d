#pragma once

#include "console/Picture.h"
#include "profiles/ProfileRules.h"
#include "profiles/ProfileSave.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

class QFrame;
class QLineEdit;

namespace vqv {

class ConsoleView;

// Focus on the box, cursor at its start, its whole text selected.
void focusAndSelect(QLineEdit *box);

// The personal-information section frame_AboutYou of the console: Create Profile while the console
// is laid out for a new profile, Save Profile in a normal run, Enter moving from box to box.
class ProfileEditor : public QObject
{
    Q_OBJECT
public:
    // Builds the boxes and buttons inside `frame`; moving over `configBackground` hides the glows.
    ProfileEditor(ConsoleView &console, QFrame *frame, Picture *configBackground);

    // Checks the entries, makes the user key, writes the new profile and goes back to the login
    // view with the new user name (btn_CreateProfile_Glow).
    QCoro::Task<> CreateProfileClick();
    // Checks the entries, warns when the password changes, writes the profile and right after it
    // the address book under the pass phrase now in force, and takes the entries into the
    // console state; nothing changes when the profile cannot be written (btn_SaveProfile_Glow).
    QCoro::Task<> SaveProfileClick();
    // Tests: the saves that follow stop after this step, as if the program were killed there.
    void stopSavesAfter(ProfileSaveStep step) { m_stopSavesAfter = step; }

    // Shows the logged-in profile from the console state, the user name closed for editing.
    void showProfile();
    // The user name box opened (a new profile is being made) or closed.
    void openUserName(bool open);
    // Empties the boxes (a new profile is being made).
    void clearBoxes();
    void hideGlows();

    // The picture behind the two glow pairs; moving over it hides both highlighted copies.
    Picture *Image3() const { return m_image3; }
    // True while a check, a question or the creation is under way.
    bool busy() const { return m_busy; }

private:
    void buildBoxes(QFrame *frame);
    // In reading order: the order Enter moves through them.
    QList<QLineEdit *> boxes() const;
    // Entry checks shared by creation and saving, from the password length to the e-mail
    // address; false after the failing check's message and focus handling.
    bool checkEntries();
    // The message of a failed check.
    void refuse(const QString &text);
    // A failed password check: focus on the first box, the confirmation emptied.
    void refusePassword(const QString &text);
    // Both glow pairs for the layout: Create Profile while creating, Save Profile otherwise.
    void showPairs(bool creating);
    bool eventFilter(QObject *watched, QEvent *event) override;

    ConsoleView &m_console;
    QLineEdit *m_userName = nullptr, *m_setPass1 = nullptr, *m_setPass2 = nullptr,
              *m_fullName = nullptr, *m_eMail = nullptr, *m_phone = nullptr, *m_location = nullptr;
    GlowPair m_createProfile, m_saveProfile;
    Picture *m_image3 = nullptr;
    bool m_creating = false;
    bool m_busy = false;
    ProfileSaveStep m_stopSavesAfter = ProfileSaveStep::None;
};

} // namespace vqv
