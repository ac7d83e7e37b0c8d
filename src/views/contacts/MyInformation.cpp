/*
 * Answers the btn_Info click with an OK-only message from the console's dialog. When the
 * participant list is shown, the selected row picks either the user's own details or a
 * participant's. Otherwise the selected buddy line is looked up in the address book.
 */
#include "contacts/MyInformation.h"

#include "alerts/MessageDialog.h"
#include "alerts/Sounds.h"
#include "console/Picture.h"
#include "contacts/AddressBookPanel.h"
#include "contacts/BuddyPresence.h"
#include "contacts/Contacts.h"
#include "contacts/InformationTexts.h"
#include "services/EngineState.h"
#include "session/ParticipantsPanel.h"
#include "session/PeerSessions.h"
#include "shell/ConsoleView.h"
#include "shell/Instance.h"

namespace vqv {

MyInformation::MyInformation(ConsoleView &console, AddressBookPanel &addressBook)
    : QObject(&console)
    , m_console(console)
    , m_instance(console.instance())
    , m_addressBook(addressBook)
{
    setObjectName(QStringLiteral("MyInformation"));
    // Without a btn_Info picture, InfoClick is never run by a click.
    if (auto *info = m_console.findChild<Picture *>(QStringLiteral("btn_Info")))
        connect(info, &Picture::Click, this, &MyInformation::InfoClick);
}

void MyInformation::InfoClick()
{
    playClick(m_instance);
    const ParticipantsPanel &participants = m_console.participantsPanel();
    if (participants.participantListShown()) {
        const int row = participants.selectedParticipantRow();
        // Row 0 of a non-empty participant list gives the user's own details, taken from the
        // profile and the local IP. Any other row, -1 included, goes to showParticipant.
        if (participants.participantLineCount() > 0 && row == 0) {
            const EngineState &state = m_instance.state();
            const PersonDetails self { state.profile.fullName, state.profile.eMail,
                state.profile.phone, state.profile.location, state.localIp };
            m_console.messageDialog().ShowMessage(
                QLatin1String(MessageKind::OkOnly), ownInformationText(self));
            return;
        }
        showParticipant(row);
        return;
    }
    showBuddy();
}

// The participant on the selected line; a relayed one names the neighbour that relays it.
void MyInformation::showParticipant(int row)
{
    // Row 0 and no selection (-1) show nothing here.
    if (row < 1)
        return;
    const ParticipantTable &table = m_console.sessions().participants();
    // Slots from 1 to highestUsedSlot are scanned, and each participant record at this list
    // position shows its own message.
    for (int slot = 1; slot <= table.highestUsedSlot(); ++slot) {
        const ParticipantRecord *record = table.at(slot);
        if (!record || !record->isParticipant() || record->listPosition != row)
            continue;
        QString relayedBy;
        if (record->relayed) {
            // The relaying neighbour is found by socket index and incoming side; if none is found,
            // the relay name stays empty.
            const ParticipantRecord *carrier
                = table.at(table.findConnection(record->socketIndex, record->incomingSide));
            relayedBy = carrier ? carrier->displayName : QString();
        }
        const PersonDetails person { record->displayName, record->eMail, record->phone,
            record->location, record->reportedIp };
        m_console.messageDialog().ShowMessage(
            QLatin1String(MessageKind::OkOnly), participantInformationText(person, relayedBy));
    }
}

void MyInformation::showBuddy()
{
    const std::optional<QString> selected = m_console.contacts().buddies().selectedLine();
    if (!selected)
        return;
    bool online = false;
    // The online prefix is taken off before matching, and whether it was there is kept for the
    // message.
    const QString bare = withoutOnlinePrefix(*selected, &online);
    for (const AddressEntry &entry : m_addressBook.book().entries()) {
        // Each entry whose display line matches shows a message, so entries with identical lines
        // each show one.
        if (displayLine(entry) != bare)
            continue;
        const PersonDetails person { entry.fullName, entry.eMail, entry.phone, entry.location,
            entry.ip };
        m_console.messageDialog().ShowMessage(
            QLatin1String(MessageKind::OkOnly), buddyInformationText(person, online));
    }
}

} // namespace vqv
