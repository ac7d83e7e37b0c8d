#pragma once

#include "profiles/ProfileRecord.h"

#include <QByteArray>
#include <QString>

namespace vqv {

// Folders and files of the install layout and of the logged-in user.
struct ConsolePaths {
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

// What the console holds for the whole run; every part of the program reads it from here.
struct ConsoleState {
    QString userName; // lower case
    ProfileRecord profile;

    QByteArray defaultPassKey;
    QByteArray customPassKey;
    QByteArray sessionPassKey;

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

    ConsolePaths paths;

    // The last 10 characters of the user key (all of it when shorter): the user's own address.
    QString ownAddress() const { return QString::fromLatin1(profile.userKey.right(10)); }
};

} // namespace vqv
