// The pieces of a transfer without the network: names, sizes, the archive both ways with its
// refusals, and the sealed file in the cipher's own format.
#include "services/Cipher.h"
#include "support/ArchiveSamples.h"
#include "transfer/ContainerOpener.h"
#include "transfer/ContainerStream.h"
#include "transfer/SealedFile.h"
#include "transfer/TransferArchive.h"
#include "transfer/TransferNames.h"
#include "transfer/TransferWorkers.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <zip.h>

using namespace vqv;
using namespace vqv::test;
namespace Names = vqv::TransferNames;

namespace {

// Calls step() until the status leaves Running and returns the final status, which the tests
// compare against Done or Failed.
StepStatus runAll(ArchivePacker &packer)
{
    StepStatus status;
    while ((status = packer.step()) == StepStatus::Running) { }
    return status;
}

StepStatus runAll(ArchiveUnpacker &unpacker)
{
    StepStatus status;
    while ((status = unpacker.step()) == StepStatus::Running) { }
    return status;
}

// Each step gets one ChunkSize, so a file of two chunks plus 5 bytes takes three working steps.
SealedFile::Status runAll(SealedFile &job)
{
    SealedFile::Status status;
    while ((status = job.step(SealedFile::ChunkSize)) == SealedFile::Status::Running) { }
    return status;
}

// Lists only plain files, hidden and system ones included, sorted by name. The sort keeps
// comparisons with expected lists independent of creation order, and including hidden files means
// a leftover temporary would still show.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// Each slot builds its inputs inside its own QTemporaryDir. That way its checks on what a folder
// holds see only the files that test made.
class TestTransferParts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void containerNames_data();
    void containerNames();
    void sizeTexts_data();
    void sizeTexts();
    void freeNames();
    void packedArchiveUnpacksUnderItsName();
    void randomDataIsStored();
    void hostileArchives_data();
    void hostileArchives();
    void sealedFileMatchesTheCipher();
    void sealedFileRefusesDamage();
    void workersSpeakTheOneBufferFormat();
    void streamedContainerOpensAsOneBuffer_data();
    void streamedContainerOpensAsOneBuffer();
    void streamWaitsForItsReader();
    void openerDecryptsAsItArrives_data();
    void openerDecryptsAsItArrives();
    void openerReportsItsDrain();
};

// Rows with an empty fileName test only whether isContainerName accepts the name. The others also
// derive a name: everything from the first dot on becomes ".enc", so "report.final.v2.txt" gives
// "report.enc" and ".profile" gives ".enc", while "README", which has no dot, simply gains ".enc".
void TestTransferParts::containerNames_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("containerName");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("several dots") << "report.final.v2.txt"
                                  << "report.enc" << true;
    QTest::newRow("no dot") << "README"
                            << "README.enc" << true;
    QTest::newRow("hidden file") << ".profile"
                                 << ".enc" << true;
    QTest::newRow("blank and accents") << "año nuevo.odt"
                                       << "año nuevo.enc" << true;
    // Names a peer might send: refused however they are made.
    QTest::newRow("parent folder") << ""
                                   << "../evil.enc" << false;
    QTest::newRow("dots only") << ""
                               << "..enc" << false;
    QTest::newRow("inner dots") << ""
                                << "a..b.enc" << false;
    QTest::newRow("folder part") << ""
                                 << "sub/evil.enc" << false;
    QTest::newRow("absolute") << ""
                              << "/tmp/evil.enc" << false;
    QTest::newRow("backslash") << ""
                               << "sub\\evil.enc" << false;
    QTest::newRow("control character") << ""
                                       << "bell\x07.enc" << false;
    QTest::newRow("line break") << ""
                                << "two\nlines.enc" << false;
    QTest::newRow("other extension") << ""
                                     << "evil.zip" << false;
    // Only the lower-case ".enc" ending is accepted, so "evil.ENC" is refused like any other
    // extension.
    QTest::newRow("upper-case extension") << ""
                                          << "evil.ENC" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
    // A 300-character stem plus ".enc" makes 304 characters, refused on length alone.
    QTest::newRow("too long") << "" << QString(300, QLatin1Char('x')) + ".enc" << false;
}

void TestTransferParts::containerNames()
{
    QFETCH(QString, fileName);
    QFETCH(QString, containerName);
    QFETCH(bool, accepted);
    // containerNameOf is checked only when the row supplies a source name.
    if (!fileName.isEmpty())
        QCOMPARE(Names::containerNameOf(fileName), containerName);
    QCOMPARE(Names::isContainerName(containerName), accepted);
}

// The file text keeps one decimal place and the container text rounds to whole units, both with
// two spaces before the unit. So 2560 bytes, 2.5 KB, reads "2.5  KB" and "3  KB". 1023999 bytes is
// 999.999 KB and prints "1000  KB" while still in KB: rounding does not move it into MB.
void TestTransferParts::sizeTexts_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("fileText");
    QTest::addColumn<QString>("containerText");
    QTest::newRow("bytes") << qint64(1023) << "1023 bytes"
                           << "1023 bytes";
    QTest::newRow("one KB") << qint64(1024) << "1  KB"
                            << "1  KB";
    QTest::newRow("KB with decimal") << qint64(2560) << "2.5  KB"
                                     << "3  KB";
    QTest::newRow("below the MB step") << qint64(1023999) << "1000  KB"
                                       << "1000  KB";
    QTest::newRow("1.6 MB") << qint64(1600000) << "1.6  MB"
                            << "2  MB";
}

void TestTransferParts::sizeTexts()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, fileText);
    QFETCH(QString, containerText);
    QCOMPARE(Names::fileSizeText(bytes), fileText);
    QCOMPARE(Names::containerSizeText(bytes), containerText);
    // The limit as a single-precision number sees it.
    QVERIFY(!Names::fileTooLarge(55000002));
    QVERIFY(Names::fileTooLarge(55000003));
    // Zero gives a bare "%" with no digit, and 0.456 rounds up to "46%".
    QCOMPARE(Names::percentText(0.0), QString("%"));
    QCOMPARE(Names::percentText(0.456), QString("46%"));
    QCOMPARE(Names::percentText(1.0), QString("100%"));
}

void TestTransferParts::freeNames()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // With no clash the name comes back unchanged. Once it is taken, the counter goes before the
    // last dot and climbs past taken numbers: "a.b (1).txt", then "a.b (2).txt".
    QCOMPARE(Names::freeNameIn(dir.path(), "a.b.txt"), QString("a.b.txt"));
    QVERIFY(writeAll(dir.filePath("a.b.txt"), "old"));
    QCOMPARE(Names::freeNameIn(dir.path(), "a.b.txt"), QString("a.b (1).txt"));
    QVERIFY(writeAll(dir.filePath("a.b (1).txt"), "older"));
    QCOMPARE(Names::freeNameIn(dir.path(), "a.b.txt"), QString("a.b (2).txt"));
    QVERIFY(writeAll(dir.filePath("data"), "x"));
    // A name with no dot gets the counter at its end. ".hidden" does too, so a dot at the very
    // start does not count as an extension.
    QCOMPARE(Names::freeNameIn(dir.path(), "data"), QString("data (1)"));
    QVERIFY(writeAll(dir.filePath(".hidden"), "x"));
    QCOMPARE(Names::freeNameIn(dir.path(), ".hidden"), QString(".hidden (1)"));
    // A dangling link takes its name too.
    QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("link.txt")));
    // The link's target does not exist, yet its name still counts as taken.
    QCOMPARE(Names::freeNameIn(dir.path(), "link.txt"), QString("link (1).txt"));
}

void TestTransferParts::packedArchiveUnpacksUnderItsName()
{
    QTemporaryDir dir;
    // sampleData gives a mix of text and random bytes, so the packer is expected to use both kinds
    // of block below.
    const QByteArray data = sampleData(3 * 1024 * 1024 + 17);
    const QString source = dir.filePath("report.final.v2.txt");
    QVERIFY(writeAll(source, data));
    const QString archive = dir.filePath("report.zip");
    ArchivePacker packer(source, "report.final.v2.txt", archive);
    QCOMPARE(runAll(packer), StepStatus::Done);
    QCOMPARE(packer.percent(), 100);
    // Text deflates, random bytes are stored.
    QVERIFY(packer.storedBlocks() > 0);
    QVERIFY(packer.deflatedBlocks() > 0);
    // Even with stored blocks, the archive ends up smaller than the source.
    QVERIFY(QFileInfo(archive).size() < data.size());

    // A standard archive: one deflated entry under the file's own name.
    int error = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency on open, so a malformed directory
    // would fail here.
    zip_t *zip
        = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    QVERIFY(zip);
    QCOMPARE(zip_get_num_entries(zip, 0), zip_int64_t(1));
    zip_stat_t stat;
    QCOMPARE(zip_stat_index(zip, 0, 0, &stat), 0);
    QCOMPARE(QByteArray(stat.name), QByteArray("report.final.v2.txt"));
    // The entry reports deflate even though some blocks were stored: both kinds sit inside the one
    // entry's stream.
    QCOMPARE(stat.comp_method, zip_uint16_t(ZIP_CM_DEFLATE));
    QCOMPARE(stat.size, zip_uint64_t(data.size()));
    zip_discard(zip);

    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out));
    ArchiveUnpacker first(archive, out);
    QCOMPARE(runAll(first), StepStatus::Done);
    QCOMPARE(first.unpacked(), QStringList { "report.final.v2.txt" });
    QCOMPARE(readAll(out + "/report.final.v2.txt"), data);

    // Again into the same folder: the first copy stays, the second takes a new name, and only
    // once it is whole: half written, nothing shows under a name of its own.
    ArchiveUnpacker second(archive, out);
    // A single 1 MiB step leaves the 3 MiB file unfinished. The part already written shows neither
    // under the final name nor under any name starting with "report".
    QCOMPARE(second.step(1024 * 1024), StepStatus::Running);
    QVERIFY(!QFileInfo::exists(out + "/report.final.v2 (1).txt"));
    QCOMPARE(
        filesIn(out).filter(QRegularExpression("^report")), QStringList { "report.final.v2.txt" });
    QCOMPARE(runAll(second), StepStatus::Done);
    QCOMPARE(second.unpacked(), QStringList { "report.final.v2 (1).txt" });
    QCOMPARE(readAll(out + "/report.final.v2 (1).txt"), data);
    // Exactly two files remain, so the partly written output was not left behind beside the
    // finished copy.
    QCOMPARE(filesIn(out).size(), 2);
}

void TestTransferParts::randomDataIsStored()
{
    QTemporaryDir dir;
    // 600 KiB drawn from a generator seeded with 3, so every run packs the same bytes.
    QByteArray noise(600 * 1024, Qt::Uninitialized);
    QRandomGenerator random(3);
    for (char &c : noise)
        c = char(random.generate());
    QVERIFY(writeAll(dir.filePath("noise.bin"), noise));
    ArchivePacker packer(dir.filePath("noise.bin"), "noise.bin", dir.filePath("noise.zip"));
    QCOMPARE(runAll(packer), StepStatus::Done);
    // Random bytes give the packer no block worth deflating, and the entry's method becomes store.
    QCOMPARE(packer.deflatedBlocks(), 0);
    int error = 0;
    zip_t *zip
        = zip_open(QFile::encodeName(dir.filePath("noise.zip")).constData(), ZIP_RDONLY, &error);
    QVERIFY(zip);
    zip_stat_t stat;
    QCOMPARE(zip_stat_index(zip, 0, 0, &stat), 0);
    QCOMPARE(stat.comp_method, zip_uint16_t(ZIP_CM_STORE));
    zip_discard(zip);
    // The unpacker writes into the folder that already holds noise.bin, so the result lands as
    // "noise (1).bin".
    ArchiveUnpacker unpacker(dir.filePath("noise.zip"), dir.path());
    QCOMPARE(runAll(unpacker), StepStatus::Done);
    QCOMPARE(readAll(dir.filePath("noise (1).bin")), noise);
}

// Most rows pair one bad entry with good.txt. When only that entry is refused, good.txt is still
// written and the run ends Done. When the archive is refused as a whole, the run fails and out
// stays empty.
void TestTransferParts::hostileArchives_data()
{
    QTest::addColumn<QList<ArchiveEntry>>("entries");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("refusedWhole");
    const QByteArray good = "good data\n";
    const ArchiveEntry goodEntry { "good.txt", good };
    QTest::newRow("parent folder") << QList<ArchiveEntry> { { "../evil.txt", "x" }, goodEntry }
                                   << QStringList { "good.txt" } << false;
    QTest::newRow("nested parent") << QList<ArchiveEntry> { { "a/../../evil.txt", "x" }, goodEntry }
                                   << QStringList { "good.txt" } << false;
    QTest::newRow("absolute path") << QList<ArchiveEntry> { { "/tmp/evil.txt", "x" }, goodEntry }
                                   << QStringList { "good.txt" } << false;
    QTest::newRow("folder part") << QList<ArchiveEntry> { { "sub/evil.txt", "x" }, goodEntry }
                                 << QStringList { "good.txt" } << false;
    QTest::newRow("backslash folder") << QList<ArchiveEntry> { { "sub\\evil.txt", "x" }, goodEntry }
                                      << QStringList { "good.txt" } << false;
    QTest::newRow("folder entry") << QList<ArchiveEntry> { { "folder/", {} }, goodEntry }
                                  << QStringList { "good.txt" } << false;
    // The entry carries a symbolic-link mode, and its data is the link target. The device row
    // below uses a character-device mode.
    QTest::newRow("symbolic link")
        << QList<ArchiveEntry> { { "link.txt", "/etc/passwd", S_IFLNK | 0777 }, goodEntry }
        << QStringList { "good.txt" } << false;
    QTest::newRow("device") << QList<ArchiveEntry> { { "dev", {}, S_IFCHR | 0666 }, goodEntry }
                            << QStringList { "good.txt" } << false;
    // Python's zipfile writes a mode with permission bits only: unzip takes it as a file.
    QTest::newRow("mode without file type")
        << QList<ArchiveEntry> { { "plain.txt", "plain\n", 0600 }, goodEntry }
        << QStringList { "good.txt", "plain.txt" } << false;
    QTest::newRow("control character") << QList<ArchiveEntry> { { "bell\x07.txt", "x" }, goodEntry }
                                       << QStringList { "good.txt" } << false;
    QList<ArchiveEntry> many;
    // 17 entries are refused as a whole. With the last one removed, 16 are all written; their
    // names are sorted because filesIn returns them sorted.
    for (int i = 0; i < 17; ++i)
        many.append({ QByteArray("file") + QByteArray::number(i) + ".txt", "x" });
    QTest::newRow("17 entries") << many << QStringList() << true;
    many.removeLast();
    QStringList sixteen;
    for (const ArchiveEntry &entry : many)
        sixteen.append(QString::fromLatin1(entry.name));
    sixteen.sort();
    QTest::newRow("16 entries") << many << sixteen << false;
    // Zeros deflate to almost nothing: a small archive that would unpack past the limit.
    QTest::newRow("past 64 MiB") << QList<ArchiveEntry> { goodEntry,
        { "zeros.bin", QByteArray(ArchiveUnpacker::MaxBytes, '\0') } }
                                 << QStringList() << true;
}

void TestTransferParts::hostileArchives()
{
    QFETCH(QList<ArchiveEntry>, entries);
    QFETCH(QStringList, expected);
    QFETCH(bool, refusedWhole);
    QTemporaryDir dir;
    const QString archive = dir.filePath("hostile.zip");
    QVERIFY(writeZip(archive, entries));
    // out sits two levels down, so "../evil.txt" and "a/../../evil.txt" would both resolve into
    // "deep", which the checks after the run inspect.
    const QString out = dir.filePath("deep/out");
    QVERIFY(QDir().mkpath(out));
    ArchiveUnpacker unpacker(archive, out);
    QCOMPARE(runAll(unpacker), refusedWhole ? StepStatus::Failed : StepStatus::Done);
    QCOMPARE(filesIn(out), expected);
    // No folders may appear either, which covers "folder/" and "sub/evil.txt".
    QCOMPARE(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    // Nothing landed next to the folder either.
    QCOMPARE(QDir(dir.filePath("deep")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { "out" });
    // Only the archive itself may sit in the temporary root.
    QCOMPARE(filesIn(dir.path()), QStringList { "hostile.zip" });
    if (expected.contains("good.txt"))
        QCOMPARE(readAll(out + "/good.txt"), QByteArray("good data\n"));
}

void TestTransferParts::sealedFileMatchesTheCipher()
{
    QTemporaryDir dir;
    Cipher cipher;
    const CipherKey key = cipher.MakeKey("session pass key", 256);
    // Two full chunks plus 5 bytes, so the last step seals a short chunk.
    const QByteArray data = sampleData(2 * SealedFile::ChunkSize + 5);
    QVERIFY(writeAll(dir.filePath("plain"), data));

    // Sealed a chunk at a time, opened as one buffer.
    SealedFile sealer(
        SealedFile::Direction::Seal, key, dir.filePath("plain"), dir.filePath("sealed"));
    // Asked for before running, takeSealedBytes hands back exactly the bytes written to the output
    // file.
    sealer.keepSealedBytes();
    QCOMPARE(runAll(sealer), SealedFile::Status::Done);
    const QByteArray sealed = sealer.takeSealedBytes();
    QCOMPARE(readAll(dir.filePath("sealed")), sealed);
    // The sealed file is 28 bytes longer than the plain one. That is the nonce and tag, which a
    // 27-byte file in the next test cannot hold.
    QCOMPARE(sealed.size(), data.size() + 28);
    CryptoBuffer buffer;
    buffer.setData(sealed);
    const CipherResult opened = cipher.Decrypt(buffer, key);
    QVERIFY(opened.ok);
    // Chunked sealing yields what one Decrypt over the whole buffer accepts, and the lines below
    // check the reverse direction.
    QCOMPARE(opened.buffer.data(), data);

    // Sealed as one buffer, opened a chunk at a time.
    buffer.setData(data);
    const CipherResult whole = cipher.Encrypt(buffer, key);
    QVERIFY(whole.ok);
    QVERIFY(writeAll(dir.filePath("whole"), whole.buffer.data()));
    SealedFile opener(
        SealedFile::Direction::Open, key, dir.filePath("whole"), dir.filePath("back"));
    QCOMPARE(runAll(opener), SealedFile::Status::Done);
    QCOMPARE(readAll(dir.filePath("back")), data);
}

void TestTransferParts::sealedFileRefusesDamage()
{
    QTemporaryDir dir;
    Cipher cipher;
    const CipherKey key = cipher.MakeKey("session pass key", 256);
    CryptoBuffer buffer;
    buffer.setData(sampleData(100000));
    QByteArray sealed = cipher.Encrypt(buffer, key).buffer.data();
    // Flipping one bit deep in the body makes the whole open fail, and no output file is left.
    sealed[5000] = char(sealed[5000] ^ 1);
    QVERIFY(writeAll(dir.filePath("damaged"), sealed));
    SealedFile opener(
        SealedFile::Direction::Open, key, dir.filePath("damaged"), dir.filePath("out"));
    QCOMPARE(runAll(opener), SealedFile::Status::Failed);
    QVERIFY(!QFileInfo::exists(dir.filePath("out")));

    // Another key, and a file too short to hold nonce and tag.
    QVERIFY(writeAll(dir.filePath("sealed"), cipher.Encrypt(buffer, key).buffer.data()));
    SealedFile wrongKey(SealedFile::Direction::Open, cipher.MakeKey("another key", 256),
        dir.filePath("sealed"), dir.filePath("out"));
    QCOMPARE(runAll(wrongKey), SealedFile::Status::Failed);
    QVERIFY(writeAll(dir.filePath("short"), QByteArray(27, 'x')));
    SealedFile tooShort(
        SealedFile::Direction::Open, key, dir.filePath("short"), dir.filePath("out"));
    QCOMPARE(runAll(tooShort), SealedFile::Status::Failed);
    // Only the three inputs remain: none of the failed opens left an "out" file behind.
    QCOMPARE(filesIn(dir.path()), QStringList({ "damaged", "sealed", "short" }));
}

// The workers' container is the one the cipher makes as one buffer, around a standard archive,
// both ways: what an older copy sends opens here, what this sends opens there.
void TestTransferParts::workersSpeakTheOneBufferFormat()
{
    QTemporaryDir dir;
    Cipher cipher;
    const CipherKey key = cipher.MakeKey("session pass key", 256);
    const QByteArray data = sampleData(3 * 1024 * 1024 + 99, 5);
    QVERIFY(writeAll(dir.filePath("report.v2.txt"), data));

    // Sent by the worker, opened as one buffer and read by libzip.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    QFuture<SealedContainer> sealing = packAndSealFile(key, dir.filePath("report.v2.txt"),
        "report.v2.txt", dir.filePath("report.zip"), dir.filePath("report.enc"), stop);
    QTRY_VERIFY_WITH_TIMEOUT(sealing.isFinished(), 60000);
    const SealedContainer sealed = sealing.result();
    QVERIFY(sealed.ok);
    QCOMPARE(readAll(dir.filePath("report.enc")), sealed.bytes);
    // The intermediate archive is removed once sealing is done, and only the .enc file stays.
    QVERIFY(!QFileInfo::exists(dir.filePath("report.zip")));
    CryptoBuffer buffer;
    buffer.setData(sealed.bytes);
    const CipherResult opened = cipher.Decrypt(buffer, key);
    QVERIFY(opened.ok);
    QVERIFY(writeAll(dir.filePath("plain.zip"), opened.buffer.data()));
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out));
    ArchiveUnpacker unpacker(dir.filePath("plain.zip"), out);
    QCOMPARE(runAll(unpacker), StepStatus::Done);
    QCOMPARE(readAll(out + "/report.v2.txt"), data);

    // Sealed as one buffer around another writer's archive, opened by the worker.
    QVERIFY(writeZip(dir.filePath("other.zip"), { { "other.bin", data } }));
    buffer.setData(readAll(dir.filePath("other.zip")));
    QVERIFY(writeAll(dir.filePath("other.enc"), cipher.Encrypt(buffer, key).buffer.data()));
    QFuture<OpenedContainer> opening
        = openReceivedContainer(key, dir.filePath("other.enc"), dir.filePath("other.zorfile"), out);
    QTRY_VERIFY_WITH_TIMEOUT(opening.isFinished(), 60000);
    QVERIFY(opening.result().decrypted);
    QCOMPARE(opening.result().names, QStringList { "other.bin" });
    QCOMPARE(readAll(out + "/other.bin"), data);
    QVERIFY(!QFileInfo::exists(dir.filePath("other.enc")));
    QVERIFY(!QFileInfo::exists(dir.filePath("other.zorfile")));

    // A stopped send leaves neither file; a damaged container unpacks nothing.
    stop->store(true);
    QFuture<SealedContainer> stopped = packAndSealFile(key, dir.filePath("report.v2.txt"),
        "report.v2.txt", dir.filePath("stopped.zip"), dir.filePath("stopped.enc"), stop);
    QTRY_VERIFY_WITH_TIMEOUT(stopped.isFinished(), 60000);
    QVERIFY(!stopped.result().ok);
    QVERIFY(!QFileInfo::exists(dir.filePath("stopped.zip")));
    QVERIFY(!QFileInfo::exists(dir.filePath("stopped.enc")));
    QByteArray damaged = sealed.bytes;
    // A bit flipped at byte 100 fails decryption. Nothing is unpacked, the "none" folder is never
    // created, and the .zorfile archive is gone.
    damaged[100] = char(damaged[100] ^ 1);
    QVERIFY(writeAll(dir.filePath("damaged.enc"), damaged));
    QFuture<OpenedContainer> refused = openReceivedContainer(
        key, dir.filePath("damaged.enc"), dir.filePath("damaged.zorfile"), dir.filePath("none"));
    QTRY_VERIFY_WITH_TIMEOUT(refused.isFinished(), 60000);
    QVERIFY(!refused.result().decrypted);
    QVERIFY(!QFileInfo::exists(dir.filePath("none")));
    QVERIFY(!QFileInfo::exists(dir.filePath("damaged.zorfile")));
}

void TestTransferParts::streamedContainerOpensAsOneBuffer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("text and random") << "report.v2.txt" << sampleData(3 * 1024 * 1024 + 99, 5);
    // An empty source still has to give a complete container holding one empty entry.
    QTest::newRow("empty") << "empty.dat" << QByteArray();
    QTest::newRow("accented name") << "año nuevo.odt" << sampleData(1000, 3);
    // Shrinks so far that many blocks go into one chunk.
    QTest::newRow("zeros") << "zeros.bin" << QByteArray(5 * 1024 * 1024, '\0');
}

// The container sealed while it is sent is the one the cipher makes as one buffer around a
// standard archive: today's one-buffer reader and the receiving worker both open it.
void TestTransferParts::streamedContainerOpensAsOneBuffer()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    QTemporaryDir dir;
    Cipher cipher;
    const CipherKey key = cipher.MakeKey("session pass key", 256);
    QVERIFY(writeAll(dir.filePath(name), data));

    ContainerStream stream(key, dir.filePath(name), name);
    QByteArray container;
    bool last = false;
    qint64 sourceDone = 0;
    // Each chunksReady drains every queued chunk. The checks require that nothing follows the last
    // chunk and that sourceDone never decreases.
    connect(&stream, &ContainerStream::chunksReady, &stream, [&] {
        ContainerStream::Chunk chunk;
        while (stream.take(chunk)) {
            QVERIFY(!last);
            QVERIFY(chunk.sourceDone >= sourceDone);
            // Every chunk but the last is full; the last adds the tag.
            QVERIFY(chunk.last ? chunk.bytes.size() <= ContainerStream::ChunkSize + 16
                               : chunk.bytes.size() == ContainerStream::ChunkSize);
            sourceDone = chunk.sourceDone;
            last = chunk.last;
            container += chunk.bytes;
        }
    });
    stream.start();
    // Waits either for the chunk marked last or for the stream to fail, so a failure ends the wait
    // instead of running into the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(last || stream.failed(), 60000);
    QVERIFY(!stream.failed());
    // By the end the stream reports the whole source as read; for the empty row that is 0.
    QCOMPARE(sourceDone, qint64(data.size()));

    CryptoBuffer buffer;
    buffer.setData(container);
    // The chunks, joined in order, decrypt in a single call. So the streamed container is byte for
    // byte the one-buffer format.
    const CipherResult opened = cipher.Decrypt(buffer, key);
    QVERIFY(opened.ok);
    QVERIFY(writeAll(dir.filePath("plain.zip"), opened.buffer.data()));
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(dir.filePath("plain.zip")).constData(),
        ZIP_RDONLY | ZIP_CHECKCONS, &error);
    QVERIFY(zip);
    QCOMPARE(zip_get_num_entries(zip, 0), zip_int64_t(1));
    zip_stat_t stat;
    QCOMPARE(zip_stat_index(zip, 0, 0, &stat), 0);
    QCOMPARE(QString::fromUtf8(stat.name), name);
    // Every row, the empty one included, must produce a single deflated entry under the original
    // name.
    QCOMPARE(stat.comp_method, zip_uint16_t(ZIP_CM_DEFLATE));
    QCOMPARE(stat.size, zip_uint64_t(data.size()));
    zip_discard(zip);

    const QString out = dir.filePath("out");
    QVERIFY(writeAll(dir.filePath("sent.enc"), container));
    QFuture<OpenedContainer> opening
        = openReceivedContainer(key, dir.filePath("sent.enc"), dir.filePath("sent.zorfile"), out);
    QTRY_VERIFY_WITH_TIMEOUT(opening.isFinished(), 60000);
    QVERIFY(opening.result().decrypted);
    QCOMPARE(opening.result().names, QStringList { name });
    QCOMPARE(readAll(out + "/" + name), data);
}

// Nobody reading: the packing stops a few chunks in. A source that cannot be read fails.
void TestTransferParts::streamWaitsForItsReader()
{
    QTemporaryDir dir;
    Cipher cipher;
    const CipherKey key = cipher.MakeKey("session pass key", 256);
    // 16 MiB of random bytes from seed 11. fillRange writes size / 4 32-bit words, which covers
    // the whole array, and random data cannot shrink much while packing.
    QByteArray data(16 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    QVERIFY(writeAll(dir.filePath("random.bin"), data));

    ContainerStream stream(key, dir.filePath("random.bin"), "random.bin");
    stream.start();
    // With no reader taking chunks, the queue fills to QueueChunks and stays there.
    QTRY_COMPARE_WITH_TIMEOUT(stream.queuedChunks(), ContainerStream::QueueChunks, 60000);
    // The source read so far stays under QueueChunks + 4 chunks, so packing pauses rather than
    // reading ahead of a full queue.
    QVERIFY(stream.sourceDone() < (ContainerStream::QueueChunks + 4) * ContainerStream::ChunkSize);
    QCOMPARE(stream.queuedChunks(), ContainerStream::QueueChunks);
    // One taken makes room for one more.
    ContainerStream::Chunk chunk;
    QVERIFY(stream.take(chunk));
    QCOMPARE(qint64(chunk.bytes.size()), ContainerStream::ChunkSize);
    // Taking one chunk frees one slot, and the queue fills back to the same mark.
    QTRY_COMPARE_WITH_TIMEOUT(stream.queuedChunks(), ContainerStream::QueueChunks, 60000);

    // For a missing source, failed() becomes true and chunksReady still fires, so a listener wakes
    // up. take() then yields nothing.
    ContainerStream missing(key, dir.filePath("nothing here"), "nothing here");
    QSignalSpy ready(&missing, &ContainerStream::chunksReady);
    missing.start();
    QTRY_VERIFY_WITH_TIMEOUT(missing.failed(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty(), 60000);
    QVERIFY(!missing.take(chunk));
}

void TestTransferParts::openerDecryptsAsItArrives_data()
{
    QTest::addColumn<int>("piece");
    // -2 works out to index size - 1, the last byte, which lies in the tag. 100 flips a body byte.
    QTest::addColumn<int>("damageAt"); // -1: none; counted from the end when negative below -1
    QTest::addColumn<bool>("opens");
    QTest::newRow("byte by byte at the start, then large") << 1 << -1 << true;
    QTest::newRow("pieces cutting nonce and tag") << 7 << -1 << true;
    QTest::newRow("one piece") << 0 << -1 << true;
    QTest::newRow("damaged body") << 4096 << 100 << false;
    QTest::newRow("damaged tag") << 13 << -2 << false;
}

// Another writer's archive sealed as one buffer, handed over in pieces as a connection gives
// them: unpacked only when the tag holds, and no archive left either way.
void TestTransferParts::openerDecryptsAsItArrives()
{
    QFETCH(int, piece);
    QFETCH(int, damageAt);
    QFETCH(bool, opens);
    QTemporaryDir dir;
    Cipher cipher;
    const CipherKey key = cipher.MakeKey("session pass key", 256);
    const QByteArray data = sampleData(2 * 1024 * 1024 + 5, 9);
    QVERIFY(writeZip(dir.filePath("other.zip"), { { "other.bin", data } }));
    CryptoBuffer buffer;
    buffer.setData(readAll(dir.filePath("other.zip")));
    QByteArray container = cipher.Encrypt(buffer, key).buffer.data();
    if (damageAt >= 0)
        container[damageAt] = char(container[damageAt] ^ 1);
    else if (damageAt < -1)
        container[container.size() + damageAt + 1] ^= 1;

    const QString archive = dir.filePath("other.zorfile");
    const QString out = dir.filePath("out");
    ContainerOpener opener(key, archive);
    // Small pieces for the first kilobytes, the rest at once.
    qsizetype at = 0;
    // A piece of 1 appends 1024 single bytes. A piece of 7 appends until at passes 1024, ending at
    // 1029. A piece of 0 skips the loop, so the whole container goes in one append.
    while (piece > 0 && at < 1024) {
        opener.append(container.mid(at, piece));
        at += piece;
    }
    opener.append(container.mid(at));
    // finish is called after the last append and hands back the unpacking as a future.
    QFuture<OpenedContainer> opening = opener.finish(out);
    QTRY_VERIFY_WITH_TIMEOUT(opening.isFinished(), 60000);
    QCOMPARE(opening.result().decrypted, opens);
    // The .zorfile archive is removed whether or not the tag holds.
    QVERIFY(!QFileInfo::exists(archive));
    if (opens) {
        QCOMPARE(opening.result().names, QStringList { "other.bin" });
        QCOMPARE(readAll(out + "/other.bin"), data);
    } else {
        // On failure the output folder is never created.
        QVERIFY(!QFileInfo::exists(out));
    }
}

// What waits to be decrypted is counted; a drain awaited ends when the count falls below its
// mark, or when the opener goes first. An archive that cannot be made is told at once; one that
// can is private from the start.
void TestTransferParts::openerReportsItsDrain()
{
    QTemporaryDir dir;
    Cipher cipher;
    const CipherKey key = cipher.MakeKey("session pass key", 256);
    // A path inside a folder that does not exist gives archiveMade() false right at construction.
    QVERIFY(!ContainerOpener(key, dir.filePath("no folder/a.zorfile")).archiveMade());

    const QByteArray block = sampleData(256 * 1024, 3);
    {
        ContainerOpener opener(key, dir.filePath("a.zorfile"));
        QVERIFY(opener.archiveMade());
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther;
        // The archive file carries no read or write permission for group or others.
        QVERIFY(!(QFile::permissions(dir.filePath("a.zorfile")) & others));
        // With nothing queued, drained(1) is finished at once.
        QVERIFY(opener.drained(1).isFinished());
        for (int i = 0; i < 32; ++i)
            opener.append(block);
        // queuedBytes never exceeds what was appended, since decryption may already have consumed
        // some of it.
        QVERIFY(opener.queuedBytes() <= 32 * block.size());
        const QFuture<void> drained = opener.drained(1);
        // drained(1) finishes once the count falls below 1, so it must end at zero, as the next
        // check confirms.
        QTRY_VERIFY_WITH_TIMEOUT(drained.isFinished(), 60000);
        QVERIFY(!drained.isCanceled());
        QCOMPARE(opener.queuedBytes(), 0);
    }
    QFuture<void> pending;
    {
        ContainerOpener opener(key, dir.filePath("b.zorfile"));
        for (int i = 0; i < 256; ++i)
            opener.append(block);
        // The future is taken while 256 blocks, 64 MiB, wait. The opener is then destroyed with
        // that data still queued.
        pending = opener.drained(1);
    }
    // Destroying the opener finishes the pending drain. Both archives are gone, even though finish
    // was never called on either opener.
    QVERIFY(pending.isFinished());
    QVERIFY(!QFileInfo::exists(dir.filePath("a.zorfile")));
    QVERIFY(!QFileInfo::exists(dir.filePath("b.zorfile")));
}

// QTEST_GUILESS_MAIN suffices here, because no widgets are used.
QTEST_GUILESS_MAIN(TestTransferParts)
#include "tst_TransferParts.moc"
