/*
 * Shows the privacy notice before a new profile is created: a fixed 560 by 430 window whose
 * background picture renders the title and paragraphs, with a Proceed button pair placed below. A
 * click on the pair's glow picture runs proceed(), which plays the click sound, shows the console
 * for profile creation and closes the notice. Closing the window instead only closes the notice,
 * leaving the login view behind it. Each close goes through the Instance, which hides the view and
 * defers its deletion, so a later showPrivacy() builds a new one.
 */
#include "shell/PrivacyView.h"

#include "alerts/Sounds.h"
#include "console/Artwork.h"
#include "shell/Instance.h"

#include <QCloseEvent>
#include <QIcon>

namespace vqv {

namespace {

constexpr QSize ViewSize(560, 430);

} // namespace

PrivacyView::PrivacyView(Instance &instance, QWidget *parent)
    : QWidget(parent)
    , m_instance(instance)
{
    setObjectName(QStringLiteral("frm_Privacy"));
    setWindowTitle(QStringLiteral("VantrelQV Privacy Notice"));
    setWindowIcon(QIcon(art::appIcon(64)));
    setFixedSize(ViewSize);

    m_imgBak = new Picture(this, QStringLiteral("img_bak"));
    m_imgBak->setGeometry(rect());
    m_imgBak->setPixmap(art::noticePicture(ViewSize, noticeTitle(), noticeParagraphs()));

    // Below the notice's card, centred.
    const QRect button((ViewSize.width() - 200) / 2, ViewSize.height() - 60, 200, 40);
    m_proceed
        = GlowPair::make(this, QStringLiteral("btn_Proceed"), QStringLiteral("btn_Proceed_Glow"),
            QStringLiteral("Proceed"), button, QStringLiteral("Proceed to Create Profile"));
    m_proceed.hideOnMoveOver(m_imgBak);
    // Only a click on the glow picture proceeds.
    connect(m_proceed.glow, &Picture::Click, this, &PrivacyView::proceed);
}

QString PrivacyView::noticeTitle()
{
    return QStringLiteral("Your privacy");
}

QStringList PrivacyView::noticeParagraphs()
{
    return {
        QStringLiteral("VantrelQV has no server and no account anywhere. Your profile, address "
                       "book and saved chats stay on this computer, in the Profiles folder, "
                       "encrypted under a key made from your password."),
        QStringLiteral("Your password is kept only inside your encrypted profile and is never "
                       "sent to anyone. If you forget it, nobody can recover the profile: you "
                       "will need to create a new one."),
        QStringLiteral("Chat lines and files travel encrypted, directly between your computer "
                       "and the people you talk to. They see your IP address, your user key and "
                       "the full name, location, phone and e-mail address of your profile. While "
                       "buddy notification is on, your buddies learn when you are online."),
        QStringLiteral("Click Proceed to create your profile."),
    };
}

void PrivacyView::proceed()
{
    // The click sound comes first, before the console takes focus.
    playClick(m_instance);
    // The login view has raised the profile-creation flag: the console opens for a new profile.
    m_instance.showConsole();
    // The notice closes only after the console was asked to show; closing defers deletion, so
    // proceed() returns on a live object.
    m_instance.closePrivacy();
}

void PrivacyView::closeEvent(QCloseEvent *event)
{
    // The login view stays open behind the notice.
    event->accept();
    // Goes through the Instance so its guarded pointer clears once the deferred deletion runs, and
    // the next showPrivacy() creates a fresh notice.
    m_instance.closePrivacy();
}

} // namespace vqv
