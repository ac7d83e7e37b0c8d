/*
 * Installs this build folder with cmake into a temporary prefix once, then checks the installed
 * tree: the programs and quick-start documents, the scenes copied under .swf names, the sounds and
 * help pages, the desktop entries and their icons, and whether the launcher's and clean-up's path
 * helpers land on installed files. Every case reads files through path(), which joins a relative
 * path onto the prefix, so all of them depend on initTestCase having succeeded. The last case runs
 * the installed Corrisel without a display and expects it to stay silent.
 */
#include "alerts/SoundFamily.h"
#include "companions/cleanup/RemovalCleanup.h"
#include "companions/launcher/LauncherMenu.h"
#include "companions/launcher/LauncherShell.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vqv;

namespace {

// Gives an empty QByteArray when the file cannot be opened, so a missing file fails the following
// startsWith or QCOMPARE instead of stopping the run; a missing file and an empty one read the
// same here.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// `cmake --install` of this build folder into a temporary install folder, once for all cases.
class TestInstallLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void programsAndDocument();
    void binFolder();
    void desktopEntriesAndIcons();
    void companionsFindTheirFiles();
    void installedCheckPasses();

private:
    // Joins with exactly one slash, so relative must not start with one: "bin/Corrisel" becomes
    // "<prefix>/bin/Corrisel".
    QString path(const QString &relative) const
    {
        return m_prefix.path() + QLatin1Char('/') + relative;
    }

    // Removed with its contents when the test object goes away, so every run installs into a
    // fresh, empty prefix.
    QTemporaryDir m_prefix;
};

void TestInstallLayout::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    QProcess install;
    // Merged channels let the failure message below show cmake's errors together with its progress
    // output.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(VQV_CMAKE),
        { QStringLiteral("--install"), QStringLiteral(VQV_BUILD_FOLDER), QStringLiteral("--prefix"),
            m_prefix.path() });
    // A five-minute limit passed through test::scaledWait; if it runs out, the case fails before
    // the exit status is read.
    QVERIFY(install.waitForFinished(test::scaledWait(300000)));
    const QByteArray output = install.readAll();
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
        output.constData());
}

void TestInstallLayout::programsAndDocument()
{
    // Paths relative to the prefix: the main program at the top, each companion in its own
    // subfolder.
    for (const char *program :
        { "VantrelQV", "bin/Corrisel", "launcher/Lumivex", "uninstall/Ostrelle" }) {
        const QFileInfo info(path(QString::fromLatin1(program)));
        QVERIFY2(info.isFile() && info.isExecutable(), program);
    }
    QVERIFY(readAll(path(QStringLiteral("VantrelQV QuickStart.rtf"))).startsWith("{\\rtf1"));
    QVERIFY(
        readAll(path(QStringLiteral("VantrelQV QuickStart.html"))).startsWith("<!DOCTYPE html>"));
    // The installed movie must be byte-for-byte the QML scene from the resources; only the file
    // name differs.
    QCOMPARE(readAll(path(QStringLiteral("launcher/ZOR_Menu.swf"))),
        readAll(QStringLiteral(VQV_RESOURCES "/movies/zor_menu.qml")));
    // Profiles are made when a user creates one (or by the package, shared); never shipped.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("Profiles"))));
}

void TestInstallLayout::binFolder()
{
    QCOMPARE(readAll(path(QStringLiteral("bin/zor.swf"))),
        readAll(QStringLiteral(VQV_RESOURCES "/movies/zor.qml")));
    const QString lockScene = QStringLiteral(VQV_RESOURCES "/movies/zor_locked.qml");
    if (QFileInfo::exists(lockScene))
        QCOMPARE(readAll(path(QStringLiteral("bin/zor_locked.swf"))), readAll(lockScene));
    else
        qWarning("no lock movie in the sources yet");

    QStringList sounds = QDir(path(QStringLiteral("bin/Sounds"))).entryList(QDir::Files);
    QStringList expected;
    // Every '/' and '\\' is removed from each listed name, and the result must match the flat file
    // names found in bin/Sounds.
    for (const char *name : soundFileNames())
        expected << QString::fromLatin1(name).remove(QLatin1Char('/')).remove(QLatin1Char('\\'));
    sounds.sort();
    expected.sort();
    // The count is pinned on its own, so a sound added to or dropped from both the list and the
    // install still fails.
    QCOMPARE(sounds.size(), 11);
    QCOMPARE(sounds, expected);
    for (const QString &sound : sounds)
        QVERIFY(readAll(path(QStringLiteral("bin/Sounds/") + sound)).startsWith("RIFF"));

    const QDir helpSources(QStringLiteral(VQV_RESOURCES "/help"));
    // Help pages are required only when the sources have a help folder.
    if (helpSources.exists()) {
        for (const char *page :
            { "configuration.html", "participants.html", "security.html", "chat.html" })
            QVERIFY2(
                QFileInfo(path(QStringLiteral("bin/Help/") + QLatin1String(page))).isFile(), page);
    } else {
        qWarning("no help pages in the sources yet");
    }
}

void TestInstallLayout::desktopEntriesAndIcons()
{
    const QByteArray main = readAll(path(QStringLiteral("share/applications/vantrelqv.desktop")));
    // The Exec line must hold the absolute installed path in double quotes, on a line of its own.
    QVERIFY(main.contains("\nExec=\"" + path(QStringLiteral("VantrelQV")).toUtf8() + "\"\n"));
    const QByteArray cleanup
        = readAll(path(QStringLiteral("share/applications/vantrelqv-cleanup.desktop")));
    QVERIFY(cleanup.contains(
        "\nExec=\"" + path(QStringLiteral("uninstall/Ostrelle")).toUtf8() + "\"\n"));
    for (const QByteArray &entry : { main, cleanup }) {
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        // Adding 6 skips the "\nIcon=" text itself; without an Icon line, indexOf gives -1, at
        // becomes 5, and the prefix check below fails.
        const qsizetype at = entry.indexOf("\nIcon=") + 6;
        // The length is the next newline's position minus the start, so the icon path runs to the
        // end of its line.
        const QString icon = QString::fromUtf8(entry.mid(at, entry.indexOf('\n', at) - at));
        QVERIFY2(icon.startsWith(m_prefix.path()), qPrintable(icon));
        const QImage image(icon);
        QCOMPARE(image.size(), QSize(256, 256));
    }
}

void TestInstallLayout::companionsFindTheirFiles()
{
    // The launcher's and the clean-up's relative paths meet the installed tree.
    const LauncherPaths paths = launcherPaths(path(QStringLiteral("launcher")));
    QVERIFY(QFileInfo(paths.movie).isFile());
    QCOMPARE(LauncherShell::checkProgram(paths.mainProgram), 0);
    QCOMPARE(LauncherShell::checkDocument(paths.quickStart), 0);
    QCOMPARE(LauncherShell::checkDocument(paths.quickStartHtml), 0);
    // Profiles sits beside the uninstall folder at the prefix, even though the install never
    // creates it.
    QCOMPARE(RemovalCleanup::profilesFolderOf(path(QStringLiteral("uninstall"))),
        path(QStringLiteral("Profiles")));
}

void TestInstallLayout::installedCheckPasses()
{
    QProcess corrisel;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With both display variables removed, Corrisel runs as it would without a display, and its
    // standard error must stay empty.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    corrisel.setProcessEnvironment(env);
    corrisel.start(path(QStringLiteral("bin/Corrisel")), QStringList());
    QVERIFY(corrisel.waitForFinished(test::scaledWait(60000)));
    QCOMPARE(corrisel.exitCode(), 0);
    QCOMPARE(corrisel.readAllStandardError(), QByteArray());
    QVERIFY(QFileInfo(path(QStringLiteral("bin/CorriselView.so"))).isFile());
}

QTEST_MAIN(TestInstallLayout)
#include "tst_InstallLayout.moc"
