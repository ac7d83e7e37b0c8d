#pragma once

#include "profiles/ProfileRecord.h"
#include "profiles/SessionKey.h"

#include <QByteArray>
#include <QString>

namespace vqv {

// Folders and files of the install layout and of the logged-in user.
struct EnginePaths {
    QString installFolder;
    QString binFolder;
    QString soundsFolder;
    QString helpFolder;
    QString profilesFolder;
    QString userFolder;
    QString profileFile;
    QString addressBookFile;
    QString savedChatsFolder;
    QString receivedFilesFolder;
    QString introMovie;
    QString lockMovie;
};

// What a running copy holds for the whole run; every part of the program reads it from here.
struct EngineState {
    QString userName; // lower case
    ProfileRecord profile;

    QByteArray defaultPassKey;
    QByteArray customPassKey;
    QByteArray sessionPassKey;
    // The mode the console's mode boxes show; the session key selection reads it.
    SecurityMode securityMode = SecurityMode::Secure;

    QString localIp;
    QString port = QStringLiteral("80");
    int connectionLimit = 4;
    QString versionText;
    QByteArray fileTransferTag = "<<$$FTX$$>>";
    int buddyInterval = 15;

    bool silentMode = false;
    bool noFilesMode = false;
    bool outboundOnly = false;
    bool acceptingCalls = false;
    bool welcomePending = false;
    bool profileCreationFlag = false;
    bool profileCreatedFlag = false;

    EnginePaths paths;
    // The file chosen to send (absolute path); empty while none is chosen.
    QString chosenFile;

    // The last 10 characters of the user key (all of it when shorter): the user's own address.
    QString ownAddress() const { return QString::fromLatin1(profile.userKey.right(10)); }
};

// The names the tests still use.
using ConsoleState = EngineState;
using ConsolePaths = EnginePaths;

} // namespace vqv
