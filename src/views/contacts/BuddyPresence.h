#pragma once

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <optional>

class QCheckBox;
class QFrame;
class QListWidget;

namespace vqv {

class AddressBookPanel;
class AddressBookKeeper;
class BuddyWatch;
class ConsoleView;
class Instance;

// The buddy list `lst_Buddies` and the two buddy options: shows what the buddy watch tells,
// raises the buddy alerts and asks the watch for the options. A child of the console.
class BuddyPresence : public QObject
{
    Q_OBJECT
public:
    // The two buddy options are built inside `optionsFrame`; `buddyList` shows the buddies.
    BuddyPresence(ConsoleView &console, BuddyWatch &watch, AddressBookKeeper &keeper,
        AddressBookPanel &addressBook, QFrame *optionsFrame, QListWidget *buddyList);

    BuddyWatch &watch() { return m_watch; }

    // The two options' boxes as the profile holds them.
    void showOptions();
    // The lines of the buddy list as shown, and the selected one.
    QStringList shownLines() const;
    std::optional<QString> selectedLine() const;
    // The "no" box of the notify option brought in line with the "yes" box.
    void settleNotifyOption();

    // Double-click of `lst_Buddies`.
    QCoro::Task<> BuddiesDblClick();
    // Click of `btn_Kill` while the buddy list is shown: the selected buddy's flag goes off.
    void KillBuddyClick();

private:
    void showLines(const QStringList &lines);
    void buildOptions(QFrame *frame);
    void wireOptions();

    ConsoleView &m_console;
    Instance &m_instance;
    BuddyWatch &m_watch;
    AddressBookKeeper &m_keeper;
    AddressBookPanel &m_addressBook;
    QListWidget *m_list;
    QCheckBox *m_buddyYes = nullptr, *m_buddyNo = nullptr;
    QCheckBox *m_autoBuddyYes = nullptr, *m_autoBuddyNo = nullptr;
};

} // namespace vqv
