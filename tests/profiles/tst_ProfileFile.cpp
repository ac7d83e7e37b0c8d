/*
 * Tests the profile storage layer from tagged text up to encrypted files: tag lookup, composing
 * and parsing profile text, the pass phrase made from a password, user-name rules and paths, and
 * reading and writing files. Text tests compose a ProfileRecord with composeProfileText and may
 * edit the bytes with withReplaced. They then read the text back into a record preset with known
 * values, so which fields changed shows what the reader took. File tests run in a QTemporaryDir
 * and compare the whole tree, modes and bytes before and after each call, so a failure must leave
 * nothing behind. FileSizeLimit uses the POSIX file-size limit to make a write fail partway.
 */
#include "profiles/ProfileFile.h"
#include "profiles/ProfilePassPhrase.h"
#include "profiles/ProfileRecord.h"
#include "profiles/ProfileText.h"
#include "profiles/TaggedFields.h"
#include "services/Cipher.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace vqv;

// Lets QTest data columns and QFETCH carry ProfileReadStatus.
Q_DECLARE_METATYPE(vqv::ProfileReadStatus)

namespace {

// Copies exactly ProfileSuffixLength bytes rather than stopping at a zero byte; passPhrase checks
// that this is 56.
const QByteArray Suffix(ProfileSuffix, ProfileSuffixLength);

// A profile unlike the defaults in every setting, so that each item read back shows.
ProfileRecord sampleProfile()
{
    ProfileRecord p;
    // Fixed hex text, so fileRoundTrip can check that it never appears in the stored file.
    p.userKey = "00112233445566778899AABBCCDDEEFF0123456789ABCDEF01234567";
    p.passPhrase = profilePassPhrase(QStringLiteral("Secret1"));
    // Non-ASCII letters, so a round trip must keep UTF-8 intact.
    p.fullName = QStringLiteral("Zoë Ångström");
    p.phone = QStringLiteral("+44 20 7946 0000");
    p.eMail = QStringLiteral("zoe@example.org");
    p.location = QStringLiteral("Malmö");
    // Every alert option is flipped from its default, so reading back a default instead of the
    // stored value shows up.
    for (int i = 0; i < AlertOptionCount; ++i)
        p.alertOptions[i] = !p.alertOptions[i];
    p.alert(AlertEvent::NewChat, AlertKind::Chat) = false; // never stored otherwise
    p.securityMode = QStringLiteral("USEC");
    p.ultraPassword = QStringLiteral("ultra!pw");
    p.notifyBuddies = false;
    p.autoAddBuddies = false;
    // A blank inside the folder path checks that the value is not cut at spaces.
    p.receivedFilesFolder = QStringLiteral("/home/zoe/In box");
    return p;
}

// Only the first occurrence is replaced. The pattern must be present; Q_ASSERT checks this in
// debug builds.
QByteArray withReplaced(QByteArray text, const QByteArray &from, const QByteArray &to)
{
    const qsizetype at = text.indexOf(from);
    Q_ASSERT(at >= 0);
    return text.replace(at, from.size(), to);
}

// The settings in the order they are read; POCC is none of them.
constexpr int SettingCount = AlertOptionCount - 1 + 5;

// Copies setting k, counted in read order. The first AlertOptionCount - 1 settings are the alert
// options with POCC's index skipped: k below pocc maps to k, and k from pocc onward maps to k + 1.
// Then come security mode, ultra password, notifyBuddies, autoAddBuddies and the folder. With 28
// options there are 32 settings: k = 27 is the security mode and k = 31 is the folder.
void copySetting(ProfileRecord &to, const ProfileRecord &from, int k)
{
    constexpr int pocc = ProfileRecord::alertIndex(AlertEvent::NewChat, AlertKind::Chat);
    if (k < AlertOptionCount - 1) {
        const int i = k < pocc ? k : k + 1;
        to.alertOptions[i] = from.alertOptions[i];
        return;
    }
    switch (k - (AlertOptionCount - 1)) {
    case 0:
        to.securityMode = from.securityMode;
        break;
    case 1:
        to.ultraPassword = from.ultraPassword;
        break;
    case 2:
        to.notifyBuddies = from.notifyBuddies;
        break;
    case 3:
        to.autoAddBuddies = from.autoAddBuddies;
        break;
    default:
        to.receivedFilesFolder = from.receivedFilesFolder;
        break;
    }
}

// A sorted recursive listing that includes hidden entries, so two calls compare equal only if
// nothing was added, removed or renamed.
QStringList treeOf(const QString &root)
{
    QStringList entries;
    QDirIterator it(
        root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    entries.sort();
    return entries;
}

// Only the permission bits are kept. -1 when stat fails, so a missing path never matches a mode.
int modeOf(const QString &path)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// An unreadable file and an empty file both give an empty array.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parent folders are created first. The result is true only if every byte was written.
bool putFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Files grow no further than `bytes` while it lives: a disk that fills up in the middle of a write.
class FileSizeLimit
{
public:
    // SIGXFSZ is ignored before the limit is lowered. A write past the limit then fails with an
    // error instead of ending the process. Only the soft limit changes.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limit and then the previous signal handler.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_saved {};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

class TestProfileFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void taggedValue_data();
    void taggedValue();
    void taggedRecordsInOneText();
    void isTag_data();
    void isTag();

    void composedText();
    void textRoundTrip();
    void personalFields_data();
    void personalFields();
    void personalPartFailures_data();
    void personalPartFailures();
    void settingsPart_data();
    void settingsPart();

    void passPhrase_data();
    void passPhrase();

    void userNames_data();
    void userNames();
    void badUserNamesNameNoPath_data();
    void badUserNamesNameNoPath();

    void fileRoundTrip_data();
    void fileRoundTrip();
    void readFailures_data();
    void readFailures();
    void failedWriteKeepsPreviousFile();

private:
    // One cipher, shared by every file test.
    Cipher m_cipher;
};

void TestProfileFile::taggedValue_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QByteArray>("next");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("value");

    // PHON has an empty value because MAIL follows it at once.
    const QByteArray rec = "<$NAME$>Ann<$PHON$><$MAIL$>a@b";
    QTest::newRow("middle") << rec << QByteArray("<$NAME$>") << QByteArray("<$PHON$>") << true
                            << QByteArray("Ann");
    QTest::newRow("empty value") << rec << QByteArray("<$PHON$>") << QByteArray("<$MAIL$>") << true
                                 << QByteArray();
    // The value stops at the first occurrence of the next tag after the tag, even when that
    // occurrence sits inside what was meant as the value.
    QTest::newRow("value holding the next tag is cut there")
        << QByteArray("<$NAME$>Ann <$PHON$> Lee<$PHON$>555<$MAIL$>") << QByteArray("<$NAME$>")
        << QByteArray("<$PHON$>") << true << QByteArray("Ann ");
    // PHON is first found inside the name's value, so its value runs from there to MAIL and takes
    // in the real PHON tag.
    QTest::newRow("the field after it starts inside that value")
        << QByteArray("<$NAME$>Ann <$PHON$> Lee<$PHON$>555<$MAIL$>") << QByteArray("<$PHON$>")
        << QByteArray("<$MAIL$>") << true << QByteArray(" Lee<$PHON$>555");
    // MAIL first occurs before PHON here, and the lookup is refused rather than searching for a
    // later MAIL.
    QTest::newRow("next tag first occurs before the tag")
        << QByteArray("<$NAME$>x<$MAIL$>y<$PHON$>z<$MAIL$>") << QByteArray("<$PHON$>")
        << QByteArray("<$MAIL$>") << false << QByteArray();
    QTest::newRow("tag absent") << rec << QByteArray("<$LOCA$>") << QByteArray("<$MAIL$>") << false
                                << QByteArray();
    // Without the next tag there is no value, not a value that runs to the end of the text.
    QTest::newRow("next tag absent")
        << rec << QByteArray("<$MAIL$>") << QByteArray("<$LOCA$>") << false << QByteArray();
    // "<$name$>" is not taken for "<$NAME$>", so the value comes from the upper-case tag.
    QTest::newRow("case-sensitive")
        << QByteArray("<$name$>a<$NAME$>b<$PHON$>") << QByteArray("<$NAME$>")
        << QByteArray("<$PHON$>") << true << QByteArray("b");
}

void TestProfileFile::taggedValue()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, next);
    QFETCH(bool, found);
    QFETCH(QByteArray, value);

    // The value is checked only when a value is expected.
    const auto read = vqv::taggedValue(text, tag, next);
    QCOMPARE(read.has_value(), found);
    if (found)
        QCOMPARE(*read, value);
}

void TestProfileFile::taggedRecordsInOneText()
{
    // Three-letter records one after another, each read from its own start.
    const QByteArray first = composeTaggedFields({ { "<$FNM$>", "Ann" }, { "<$EML$>", "a@x" } });
    const QByteArray second = composeTaggedFields({ { "<$FNM$>", "Bo" }, { "<$EML$>", "" } });
    const QByteArray text = first + second;
    // Tags and values are joined with no separator; an empty value leaves two tags side by side.
    QCOMPARE(first, QByteArray("<$FNM$>Ann<$EML$>a@x"));

    // The search starts at 1 and so skips the first record's tag at 0. It finds the second record
    // at 20, the length of "<$FNM$>Ann<$EML$>a@x".
    const qsizetype secondStart = findTag(text, "<$FNM$>", 1);
    QCOMPARE(secondStart, first.size());
    QCOMPARE(*vqv::taggedValue(text, "<$FNM$>", "<$EML$>", secondStart), QByteArray("Bo"));
    // From the start, EML's value ends at the next FNM, which begins the second record.
    QCOMPARE(*taggedValueOrTail(text, "<$EML$>", "<$FNM$>"), QByteArray("a@x"));
    // After secondStart no FNM follows EML, so the value runs to the end of the text, which is
    // empty here.
    QCOMPARE(*taggedValueOrTail(text, "<$EML$>", "<$FNM$>", secondStart), QByteArray());
    QCOMPARE(*taggedTail(text, "<$EML$>", secondStart), QByteArray());
    QVERIFY(!taggedTail(text, "<$LOC$>"));
    // A start past the end finds nothing.
    QCOMPARE(findTag(text, "<$FNM$>", text.size() + 1), -1);
}

void TestProfileFile::isTag_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("letters");
    QTest::addColumn<bool>("expected");

    QTest::newRow("four") << QByteArray("<$NAME$>") << 4 << true;
    QTest::newRow("three") << QByteArray("<$FNM$>") << 3 << true;
    // A count of 0 accepts any number of capitals between the markers.
    QTest::newRow("any count") << QByteArray("<$FNM$>") << 0 << true;
    QTest::newRow("wrong count") << QByteArray("<$FNM$>") << 4 << false;
    QTest::newRow("lower case") << QByteArray("<$Name$>") << 4 << false;
    QTest::newRow("no letters") << QByteArray("<$$>") << 0 << false;
    // The doubled markers of a frame are not a tag.
    QTest::newRow("frame marker") << QByteArray("<<$$FTX$$>>") << 0 << false;
}

void TestProfileFile::isTag()
{
    QFETCH(QByteArray, text);
    QFETCH(int, letters);
    QFETCH(bool, expected);
    QCOMPARE(vqv::isTag(text, letters), expected);
}

void TestProfileFile::composedText()
{
    ProfileRecord p = sampleProfile();
    // Set to True so that the check below shows it is stored as False anyway.
    p.alert(AlertEvent::NewChat, AlertKind::Chat) = true;
    const QByteArray text = composeProfileText(p);

    // Every tag once, four letters, in stored order.
    QList<QByteArray> tags { "<$USER$>", "<$PASS$>", "<$NAME$>", "<$PHON$>", "<$MAIL$>",
        "<$LOCA$>" };
    for (int i = 0; i < AlertOptionCount; ++i)
        tags << alertOptionTag(i);
    tags << "<$SECM$>"
         << "<$SECP$>"
         << "<$BDON$>"
         << "<$BDIN$>"
         << "<$FILM$>"
         << "<$FIDD$>";
    // Six personal tags, the options, and six setting tags. With the first option at 6 and the
    // last at 33, that gives 28 options.
    QCOMPARE(tags.size(), 40);
    QCOMPARE(tags.at(6), QByteArray("<$POJS$>"));
    QCOMPARE(tags.at(33), QByteArray("<$POGP$>"));
    qsizetype last = -1;
    for (const QByteArray &tag : tags) {
        QVERIFY2(vqv::isTag(tag, 4), tag.constData());
        const qsizetype at = text.indexOf(tag);
        // Each tag comes after the previous one and occurs only once, so no value can hide a
        // second copy of a tag.
        QVERIFY2(at > last, tag.constData());
        QCOMPARE(text.indexOf(tag, at + 1), -1);
        last = at;
    }
    // The user key and the pass phrase are stored as they are, with no escaping.
    QVERIFY(text.startsWith("<$USER$>" + p.userKey + "<$PASS$>" + p.passPhrase + "<$NAME$>"));
    QVERIFY(text.contains("<$POCC$>False<$POCP$>"));
    // BDIN is written as 15 even though no field of the sample holds it.
    QVERIFY(text.contains("<$BDON$>False<$BDIN$>15<$FILM$>False<$FIDD$>"));
    QVERIFY(text.endsWith("<$FIDD$>" + p.receivedFilesFolder.toUtf8()));
    QVERIFY(!text.contains('\n'));

    // A new profile: the defaults of every option.
    const QByteArray fresh = composeProfileText(ProfileRecord());
    // The default value of each option, fixed here as written to the file.
    QVERIFY(fresh.contains("<$POJS$>True<$POJF$>True<$POJC$>True<$POJP$>False<$POLS$>"));
    QVERIFY(fresh.contains("<$PORP$>True<$POSS$>"));
    QVERIFY(fresh.contains("<$POCS$>True<$POCF$>True<$POCC$>False<$POCP$>False<$POBS$>"));
    QVERIFY(fresh.contains("<$POGC$>False<$POGP$>False<$SECM$>NSEC<$SECP$><$BDON$>True<$BDIN$>15"
                           "<$FILM$>True<$FIDD$>"));
    // The default folder is empty, so the text ends with the bare tag.
    QVERIFY(fresh.endsWith("<$FIDD$>"));
}

void TestProfileFile::textRoundTrip()
{
    const ProfileRecord written = sampleProfile();
    ProfileRecord read;
    const ProfileReadResult result
        = readProfileText(composeProfileText(written), written.passPhrase, read);
    QCOMPARE(result.status, ProfileReadStatus::Loaded);
    QVERIFY(!result.settingsStopped);
    // The whole record compares equal, so every field survives composing and reading.
    QVERIFY(read == written);
}

void TestProfileFile::personalFields_data()
{
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("expectedPhone");

    QTest::newRow("empty phone") << "Ann Lee"
                                 << ""
                                 << "Ann Lee"
                                 << "";
    // The name stops at the first PHON; the phone runs from there to the next tag and takes in the
    // real PHON tag.
    QTest::newRow("full name holding the phone tag") << "Ann <$PHON$>Lee"
                                                     << "555"
                                                     << "Ann "
                                                     << "Lee<$PHON$>555";
    // A name tag inside the phone does no harm, because NAME is already found at its earlier
    // place.
    QTest::newRow("phone holding the name tag") << "Ann"
                                                << "<$NAME$>"
                                                << "Ann"
                                                << "<$NAME$>";
}

void TestProfileFile::personalFields()
{
    QFETCH(QString, fullName);
    QFETCH(QString, phone);
    QFETCH(QString, expectedName);
    QFETCH(QString, expectedPhone);

    ProfileRecord written = sampleProfile();
    written.fullName = fullName;
    written.phone = phone;
    ProfileRecord read = sampleProfile(); // holds a phone: an empty one must replace it
    const auto result = readProfileText(composeProfileText(written), written.passPhrase, read);
    QCOMPARE(result.status, ProfileReadStatus::Loaded);
    QCOMPARE(read.fullName, expectedName);
    QCOMPARE(read.phone, expectedPhone);
    QCOMPARE(read.eMail, written.eMail);
    QCOMPARE(read.location, written.location);
}

void TestProfileFile::personalPartFailures_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("passPhrase");
    QTest::addColumn<ProfileReadStatus>("status");

    const ProfileRecord p = sampleProfile();
    const QByteArray text = composeProfileText(p);
    QTest::newRow("pass phrase in another letter case")
        << text << profilePassPhrase(QStringLiteral("secret1")) << ProfileReadStatus::WrongPassword;
    // A pass value one character short must fail even though it is a prefix of the pass phrase.
    QTest::newRow("pass value one character short") << withReplaced(text, p.passPhrase,
        p.passPhrase.chopped(1)) << p.passPhrase << ProfileReadStatus::WrongPassword;
    // With NAME gone, the pass value runs on to the next tag and no longer matches.
    QTest::newRow("no name tag: the pass value runs to the end")
        << withReplaced(text, "<$NAME$>", "") << p.passPhrase << ProfileReadStatus::WrongPassword;
    // An empty pass value with an empty pass phrase still fails.
    QTest::newRow("empty pass value runs to the end")
        << withReplaced(text, p.passPhrase, "") << QByteArray() << ProfileReadStatus::WrongPassword;
    // Three-letter tags from another kind of text are reported as Foreign, not as Damaged.
    QTest::newRow("another text of the user's")
        << QByteArray("<$FNM$>Bo<$USR$>KEY<$LOC$>x<$UIP$>10.0.0.1<$BUD$>True<$PHN$><$EML$>")
        << p.passPhrase << ProfileReadStatus::Foreign;
    QTest::newRow("empty text") << QByteArray() << p.passPhrase << ProfileReadStatus::Foreign;
    // Once the pass value matches, a missing tag in the personal part gives Damaged.
    QTest::newRow("user tag lost")
        << withReplaced(text, "<$USER$>", "") << p.passPhrase << ProfileReadStatus::Damaged;
    QTest::newRow("phone tag lost after a name")
        << withReplaced(text, "<$PHON$>", "") << p.passPhrase << ProfileReadStatus::Damaged;
    QTest::newRow("first option tag lost after the location")
        << withReplaced(text, "<$POJS$>", "") << p.passPhrase << ProfileReadStatus::Damaged;
}

void TestProfileFile::personalPartFailures()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, passPhrase);
    QFETCH(ProfileReadStatus, status);

    ProfileRecord read;
    // A preset name shows whether a failed read wrote any field before it gave up.
    read.fullName = QStringLiteral("before");
    const ProfileRecord before = read;
    const ProfileReadResult result = readProfileText(text, passPhrase, read);
    QCOMPARE(result.status, status);
    // The result converts to false on every failure status.
    QVERIFY(!result);
    QVERIFY(read == before);
}

void TestProfileFile::settingsPart_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("settingsRead");
    QTest::addColumn<QList<int>>("emptySettings");

    QTest::newRow("as written") << QByteArray() << QByteArray() << false << SettingCount
                                << QList<int> {};
    QTest::newRow("new-chat notice edited to True changes nothing")
        << QByteArray("<$POCC$>False") << QByteArray("<$POCC$>True") << false << SettingCount
        << QList<int> {};
    QTest::newRow("buddy interval edited changes nothing")
        << QByteArray("<$BDIN$>15") << QByteArray("<$BDIN$>99") << false << SettingCount
        << QList<int> {};
    // An empty value leaves the previous setting but does not stop reading. Setting 0 is listed as
    // left unchanged.
    QTest::newRow("empty values keep the previous items")
        << QByteArray("<$POJS$>True") << QByteArray("<$POJS$>") << false << SettingCount
        << QList<int> { 0 };
    QTest::newRow("empty folder keeps the previous folder")
        << QByteArray("<$FIDD$>/srv/in") << QByteArray("<$FIDD$>") << false << SettingCount
        << QList<int> { SettingCount - 1 };
    // Only "True" and "False" count, in that letter case; the first option is refused, so 0
    // settings are read.
    QTest::newRow("lower-case true stops at once")
        << QByteArray("<$POJS$>True") << QByteArray("<$POJS$>true") << true << 0 << QList<int> {};
    // POLS is option 4, so options 0 to 3 are read before reading stops.
    QTest::newRow("a word that is no boolean")
        << QByteArray("<$POLS$>True") << QByteArray("<$POLS$>Yes") << true << 4 << QList<int> {};
    QTest::newRow("new-chat notice tag lost")
        << QByteArray("<$POCC$>False") << QByteArray("False") << true << 17 << QList<int> {};
    // With FIDD gone, FILM's value runs into the folder text and is refused. That stops at setting
    // 30 (k 27 + 3) with 30 read.
    QTest::newRow("folder tag lost")
        << QByteArray("<$FIDD$>") << QByteArray() << true << SettingCount - 2 << QList<int> {};
}

void TestProfileFile::settingsPart()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(bool, stopped);
    QFETCH(int, settingsRead);
    QFETCH(QList<int>, emptySettings);

    // Every option True in the file, every previous one False; the notice stays False.
    ProfileRecord inFile = sampleProfile();
    inFile.alertOptions.fill(true);
    inFile.receivedFilesFolder = QStringLiteral("/srv/in");
    ProfileRecord previous = sampleProfile();
    previous.alertOptions.fill(false);
    previous.securityMode = QStringLiteral("NSEC");
    previous.ultraPassword.clear();
    // Opposite values in the previous record and in the file, so each setting that is copied shows
    // up as a change.
    previous.notifyBuddies = previous.autoAddBuddies = true;
    previous.receivedFilesFolder = QStringLiteral("/old");
    inFile.notifyBuddies = inFile.autoAddBuddies = false;

    QByteArray text = composeProfileText(inFile);
    if (!from.isEmpty())
        text = withReplaced(text, from, to);

    // The expected record starts from the previous one, takes the key and pass phrase from the
    // file, and then the first settingsRead settings except those listed as empty.
    ProfileRecord expected = previous;
    expected.userKey = inFile.userKey;
    expected.passPhrase = inFile.passPhrase;
    for (int k = 0; k < settingsRead; ++k) {
        if (!emptySettings.contains(k))
            copySetting(expected, inFile, k);
    }

    ProfileRecord read = previous;
    const ProfileReadResult result = readProfileText(text, inFile.passPhrase, read);
    QCOMPARE(result.status, ProfileReadStatus::Loaded);
    QCOMPARE(result.settingsStopped, stopped);
    for (int i = 0; i < AlertOptionCount; ++i)
        QCOMPARE(read.alertOptions[i], expected.alertOptions[i]);
    QCOMPARE(read.securityMode, expected.securityMode);
    QCOMPARE(read.ultraPassword, expected.ultraPassword);
    QCOMPARE(read.notifyBuddies, expected.notifyBuddies);
    QCOMPARE(read.autoAddBuddies, expected.autoAddBuddies);
    QCOMPARE(read.receivedFilesFolder, expected.receivedFilesFolder);
    // The whole record is compared too, so a change in a field outside the settings also fails.
    QVERIFY(read == expected);
}

void TestProfileFile::passPhrase_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("expected");

    // 7 characters plus the 56-byte suffix give 63, the cap.
    QTest::newRow("7 characters keep the whole suffix") << "abcdefg"
                                                        << "abcdefg" + Suffix;
    QTest::newRow("6 characters") << "abcdef"
                                  << "abcdef" + Suffix;
    // 25 + 38 = 63: the suffix is cut to keep the phrase at 63 characters.
    QTest::newRow("25 characters keep 38 of the suffix")
        << "ABCDEFGHIJKLMNOPQRSTUVWXY"
        << "ABCDEFGHIJKLMNOPQRSTUVWXY" + Suffix.left(38);
    // 25 é are 50 bytes of UTF-8 but 25 characters; the cap counts characters, so 38 suffix bytes
    // remain.
    QTest::newRow("25 letters beyond ASCII count as characters")
        << QString(25, QChar(u'é')) << QString(25, QChar(u'é')).toUtf8() + Suffix.left(38);
    // Past the cap nothing of the suffix is left, and the password itself is cut to 63.
    QTest::newRow("70 characters are cut to 63")
        << QString(70, QLatin1Char('x')) << QByteArray(63, 'x');
}

void TestProfileFile::passPhrase()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, expected);

    QCOMPARE(Suffix.size(), 56);
    const QByteArray phrase = profilePassPhrase(password);
    QCOMPARE(phrase, expected);
    QVERIFY(QString::fromUtf8(phrase).size() <= 63);
    // Only passwords of up to 25 characters keep enough of the suffix to be recovered from the
    // pass phrase.
    if (password.size() <= 25) {
        QVERIFY(phrase.contains(profileSuffixHead()));
        QCOMPARE(passwordFromPassPhrase(phrase), password);
    }
}

void TestProfileFile::userNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder"); // relative to the profiles folder; empty: not valid

    QTest::newRow("lower") << "alice"
                           << "alice";
    QTest::newRow("mixed case") << "AlIcE7"
                                << "alice7";
    QTest::newRow("one character") << "Q"
                                   << "q";
    QTest::newRow("20 characters")
        << QString(20, QLatin1Char('A')) << QString(20, QLatin1Char('a'));
    // 20 characters is the longest name accepted.
    QTest::newRow("21 characters") << QString(21, QLatin1Char('a')) << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blank") << "al ice"
                           << "";
    QTest::newRow("underscore") << "al_ice"
                                << "";
    QTest::newRow("backquote") << "al`ice"
                               << "";
    QTest::newRow("letter beyond ASCII") << "zoë"
                                         << "";
}

void TestProfileFile::userNames()
{
    QFETCH(QString, name);
    QFETCH(QString, folder);

    const QString root = QStringLiteral("/p/Profiles");
    QCOMPARE(isValidUserName(name), !folder.isEmpty());
    QCOMPARE(userFolderPath(root, name), folder.isEmpty() ? QString() : root + '/' + folder);
    QCOMPARE(profileFilePath(root, name),
        folder.isEmpty() ? QString() : root + '/' + folder + '/' + folder + ".enc");
    QCOMPARE(profilesFolderOf(QStringLiteral("/p")), root);
    // An empty root gives an empty path, never one relative to the current folder.
    QCOMPARE(profileFilePath(QString(), name), QString()); // never under the root folder
}

void TestProfileFile::badUserNamesNameNoPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent folder") << "..";
    QTest::newRow("climbing out") << "../../escaped";
    QTest::newRow("absolute") << "/tmp/escaped";
    QTest::newRow("drive and backslash") << "C:\\escaped";
    QTest::newRow("dot") << ".";
    QTest::newRow("hidden") << ".escaped";
}

void TestProfileFile::badUserNamesNameNoPath()
{
    QFETCH(QString, name);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The profiles folder sits one level down, so a name that escapes upward still lands inside
    // dir, where treeOf sees it.
    const QString profiles = profilesFolderOf(dir.filePath(QStringLiteral("install")));
    QVERIFY(QDir().mkpath(profiles));
    const QStringList before = treeOf(dir.path());

    ProfileRecord profile = sampleProfile();
    QVERIFY(!WriteProfileFile(profiles, name, profile, m_cipher));
    const ProfileRecord untouched = profile;
    const auto result
        = ReadProfileFile(profiles, name, QStringLiteral("Secret1"), m_cipher, profile);
    // The read is refused before the file system is touched, so the status is NoProfile and the
    // record is unchanged.
    QCOMPARE(result.status, ProfileReadStatus::NoProfile);
    QVERIFY(!profileExists(profiles, name));
    QVERIFY(profile == untouched);
    QCOMPARE(treeOf(dir.path()), before);
    // The absolute-path row would create this path if the name were used as given.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/escaped")));
}

void TestProfileFile::fileRoundTrip_data()
{
    QTest::addColumn<QString>("writtenAs");
    QTest::addColumn<QString>("readAs");
    QTest::addColumn<QString>("password");

    QTest::newRow("same name") << "alice"
                               << "alice"
                               << "Secret1";
    QTest::newRow("name in other cases") << "AlIcE"
                                         << "ALICE"
                                         << "Secret1";
    QTest::newRow("25-character password") << "Bob"
                                           << "bob"
                                           << "Abcdefghijklmnopqrstuvw25";
}

void TestProfileFile::fileRoundTrip()
{
    QFETCH(QString, writtenAs);
    QFETCH(QString, readAs);
    QFETCH(QString, password);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString profiles = profilesFolderOf(dir.path());
    ProfileRecord written = sampleProfile();
    written.passPhrase = profilePassPhrase(password);
    QVERIFY(WriteProfileFile(profiles, writtenAs, written, m_cipher));

    const QString lower = writtenAs.toLower();
    const QString userFolder = profiles + '/' + lower;
    const QString file = userFolder + '/' + lower + ".enc";
    // Exactly one user folder and one file, with nothing temporary left beside them.
    QCOMPARE(treeOf(profiles), QStringList({ userFolder, file }));
    // The folder is private to the owner (0700) and the file is owner read/write (0600).
    QCOMPARE(modeOf(userFolder), 0700);
    QCOMPARE(modeOf(file), 0600);
    const QByteArray stored = contentOf(file);
    QVERIFY(!stored.contains('\n'));
    // No tag marker in the stored bytes shows that the text was encrypted.
    QVERIFY(!stored.contains("<$"));
    QVERIFY(!stored.contains(written.userKey));

    ProfileRecord read;
    const ProfileReadResult result = ReadProfileFile(profiles, readAs, password, m_cipher, read);
    QCOMPARE(result.status, ProfileReadStatus::Loaded);
    QVERIFY(!result.settingsStopped);
    QVERIFY(read == written);
    QCOMPARE(passwordFromPassPhrase(read.passPhrase), password);

    // Written again over the first: replaced, still private, read back with the change.
    written.location = QStringLiteral("Uppsala");
    // Written under the other letter case, the profile must replace the same file, not add a
    // second one.
    QVERIFY(WriteProfileFile(profiles, readAs, written, m_cipher));
    QCOMPARE(treeOf(profiles), QStringList({ userFolder, file }));
    QCOMPARE(modeOf(file), 0600);
    QVERIFY(ReadProfileFile(profiles, writtenAs, password, m_cipher, read));
    QCOMPARE(read.location, QStringLiteral("Uppsala"));
}

void TestProfileFile::readFailures_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("asFolder");
    QTest::addColumn<QString>("password");
    QTest::addColumn<ProfileReadStatus>("status");

    const ProfileRecord p = sampleProfile(); // password "Secret1"
    // The file content is built by hand, with the same cipher and pass phrase that
    // WriteProfileFile uses.
    const QByteArray good = m_cipher.encryptText(p.passPhrase, composeProfileText(p), 256);
    QVERIFY(!good.isEmpty());
    QByteArray flipped = good;
    // One middle character is changed to another letter, so the length stays the same.
    flipped[good.size() / 2] = flipped.at(good.size() / 2) == 'A' ? 'B' : 'A';

    QTest::newRow("right password") << good << false << "Secret1" << ProfileReadStatus::Loaded;
    QTest::newRow("password in another letter case")
        << good << false << "secret1" << ProfileReadStatus::WrongPassword;
    QTest::newRow("another password")
        << good << false << "Other12" << ProfileReadStatus::WrongPassword;
    QTest::newRow("empty file") << QByteArray() << false << "Secret1" << ProfileReadStatus::Empty;
    // A file holding only line breaks counts as empty, not as damaged.
    QTest::newRow("line breaks only")
        << QByteArray("\r\n") << false << "Secret1" << ProfileReadStatus::Empty;
    QTest::newRow("cut short") << good.chopped(1) << false << "Secret1"
                               << ProfileReadStatus::Damaged;
    QTest::newRow("not cipher text")
        << QByteArray("hello, world") << false << "Secret1" << ProfileReadStatus::Damaged;
    QTest::newRow("too short for a cipher text")
        << good.left(8) << false << "Secret1" << ProfileReadStatus::Damaged;
    // 2 MiB is refused as Damaged without being treated as a cipher text.
    QTest::newRow("far too large for a profile")
        << QByteArray(2 * 1024 * 1024, 'A') << false << "Secret1" << ProfileReadStatus::Damaged;
    // Authenticated encryption cannot tell a changed character from another key.
    QTest::newRow("one character changed")
        << flipped << false << "Secret1" << ProfileReadStatus::WrongPassword;
    QTest::newRow("the user's address book under the profile name") << m_cipher.encryptText(
        p.passPhrase,
        "<$FNM$>Bo<$USR$>K<$LOC$>x<$UIP$>1<$BUD$>True"
        "<$PHN$><$EML$>",
        256) << false << "Secret1" << ProfileReadStatus::Foreign;
    // The pass phrase decrypts the text, but the stored pass value differs, so the read gives
    // WrongPassword.
    QTest::newRow("another profile with this pass phrase but not this pass value")
        << m_cipher.encryptText(
               p.passPhrase, withReplaced(composeProfileText(p), "<$PASS$>", "<$PASS$>x"), 256)
        << false << "Secret1" << ProfileReadStatus::WrongPassword;
    QTest::newRow("a folder in place of the file")
        << QByteArray() << true << "Secret1" << ProfileReadStatus::Unreadable;
}

void TestProfileFile::readFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, asFolder);
    QFETCH(QString, password);
    QFETCH(ProfileReadStatus, status);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString profiles = profilesFolderOf(dir.path());
    // Written under "carol" and read as "Carol", so every row also checks that lookup ignores
    // letter case.
    const QString path = profileFilePath(profiles, QStringLiteral("carol"));
    QVERIFY(asFolder ? QDir().mkpath(path) : putFile(path, content));
    const QStringList tree = treeOf(dir.path());

    ProfileRecord read;
    const ProfileRecord before = read;
    const ProfileReadResult result
        = ReadProfileFile(profiles, QStringLiteral("Carol"), password, m_cipher, read);
    QCOMPARE(result.status, status);
    if (status == ProfileReadStatus::Loaded) {
        QVERIFY(read == sampleProfile());
    } else {
        QVERIFY(read == before);
        // A failed read changes neither the tree nor the file's bytes.
        QCOMPARE(treeOf(dir.path()), tree);
        if (!asFolder)
            QCOMPARE(contentOf(path), content);
    }

    // A name with no file gives NoProfile, whatever the password.
    QCOMPARE(ReadProfileFile(profiles, QStringLiteral("dave"), password, m_cipher, read).status,
        ProfileReadStatus::NoProfile);
}

void TestProfileFile::failedWriteKeepsPreviousFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString profiles = profilesFolderOf(dir.path());
    ProfileRecord first = sampleProfile();
    QVERIFY(WriteProfileFile(profiles, QStringLiteral("erin"), first, m_cipher));
    const QString path = profileFilePath(profiles, QStringLiteral("erin"));
    const QByteArray firstBytes = contentOf(path);
    const QStringList tree = treeOf(dir.path());
    // The first file is over 200 bytes, so any rewrite runs past the 64-byte limit.
    QVERIFY(firstBytes.size() > 200);

    ProfileRecord second = first;
    // A longer name makes the second text differ, so a successful write would show.
    second.fullName = QString(40, QLatin1Char('N'));
    bool written = true;
    {
        // The test's own output is held back too until the limit is lifted.
        const FileSizeLimit diskFull(64);
        written = WriteProfileFile(profiles, QStringLiteral("erin"), second, m_cipher);
    }
    QVERIFY(!written);
    QCOMPARE(contentOf(path), firstBytes);
    QCOMPARE(treeOf(dir.path()), tree); // no half-written file left behind
    ProfileRecord read;
    QVERIFY(ReadProfileFile(
        profiles, QStringLiteral("erin"), QStringLiteral("Secret1"), m_cipher, read));
    QVERIFY(read == first);
}

// No GUI is needed, so the test runs with a core application.
QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_ProfileFile.moc"
