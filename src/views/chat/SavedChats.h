#pragma once

#include "chat/SavedChatFile.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace vqv {

class ConsoleView;
class Instance;

// Saved chats and printing of the console's transcript: `btn_SaveChat` writes the transcript's
// rich text encrypted under the profile pass phrase to "YYYYMMDD_hhnnss.cht" in the user's
// "Saved Chats" folder, `btn_OpenChat` loads such a file back, `btn_Print` prints the transcript
// (into a PDF in the user folder where no printer is set up). A part of the console.
class SavedChats : public QObject
{
    Q_OBJECT
public:
    explicit SavedChats(ConsoleView &console);
    ~SavedChats() override;

    // Saving: the path written; empty when the transcript was empty or the save failed.
    QString SaveChatClick();
    // Opening: the file dialog in the saved-chats folder, then OpenSavedChat.
    QCoro::Task<> OpenChatClick();
    // Reads, decrypts, checks and loads a saved chat. True when the transcript was replaced;
    // any other file leaves it as it was and says "Invalid Chat File.".
    bool OpenSavedChat(const QString &path);
    // Printing: true when a print job (or its PDF) succeeded.
    bool PrintClick();

    // Larger files are not read: no saved chat comes near it.
    static constexpr qint64 MaximumChatBytes = SavedChatFile::MaximumBytes;

    // "YYYYMMDD_hhnnss.cht" of the time `now`.
    static QString savedChatName(const QDateTime &now);

private:
    void message(const QString &text);

    ConsoleView &m_console;
    Instance &m_instance;
};

} // namespace vqv
