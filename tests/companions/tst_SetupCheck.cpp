/*
 * Tests InstallationCheck, which tries to load a list of shared libraries, counts and names those
 * that fail, and builds a report from its title and message, along with the Corrisel program built
 * on it. The cases cover the default list on this machine and a custom list with missing names.
 * They also check that the default list holds every library of certain families that ldd shows for
 * the main program, and how hasDisplay treats unset and empty variables. The program itself is run
 * without a display, once complete and once with libzip hidden in a private mount namespace.
 */
#include "companions/setup-check/InstallationCheck.h"
#include "support/TestWaits.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>

using namespace vqv;

namespace {

// The expected message; the double space after the first sentence is part of it.
constexpr char Message[]
    = "VantrelQV installation error.  Ensure you have administrative rights on this computer.";

// Removing both variables makes the program behave as on a machine without a display, where the
// cases expect its output on standard error.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

} // namespace

class TestSetupCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyLibraryLoadsHere();
    void missingLibrariesAreCountedAndReported();
    void listCoversWhatTheProgramLoads();
    void hasDisplay_data();
    void hasDisplay();
    void programIsQuietWhenComplete();
    void programReportsMissingLibraryOnStandardError();
};

void TestSetupCheck::everyLibraryLoadsHere()
{
    InstallationCheck check;
    QCOMPARE(check.run(), 0);
    QVERIFY(check.report().empty());
}

void TestSetupCheck::missingLibrariesAreCountedAndReported()
{
    // The empty name is not reported as missing; the two unknown names are reported in list order,
    // and the libraries present are left out.
    InstallationCheck check({ "libvqv-not-there.so.7", "libQt6Core.so.6", "", "libcrypto.so.3",
        "libvqv-also-gone.so.1" });
    QCOMPARE(check.run(), 2);
    QCOMPARE(check.missingCount(), 2);
    QCOMPARE(check.missing(),
        (std::vector<std::string> { "libvqv-not-there.so.7", "libvqv-also-gone.so.1" }));
    QCOMPARE(QByteArray(InstallationCheck::MessageText), QByteArray(Message));
    QCOMPARE(QByteArray(InstallationCheck::Title), QByteArray("Corrisel"));
    // Report format: "Corrisel: <message>\nMissing: <names separated by spaces>\n".
    QCOMPARE(QString::fromStdString(check.report()),
        QStringLiteral("Corrisel: %1\nMissing: libvqv-not-there.so.7 libvqv-also-gone.so.1\n")
            .arg(QLatin1String(Message)));
    // A second run starts counting again.
    QCOMPARE(check.run(), 2);
}

void TestSetupCheck::listCoversWhatTheProgramLoads()
{
    // Every library of the program's own families that the loader brings in for the program
    // file, named by it or by another library, must be checked. The whole tree, not the names in
    // the file: which of them the file names depends on how it was linked.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), { QStringLiteral(VQV_PROGRAM) });
    // A timeout or abnormal exit skips the case instead of failing it.
    if (!ldd.waitForFinished(test::scaledWait(60000)) || ldd.exitStatus() != QProcess::NormalExit)
        QSKIP("ldd is not available");
    QCOMPARE(ldd.exitCode(), 0);
    const QString loaded = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    // Any library the loader cannot resolve fails the case before the list is compared.
    QVERIFY2(!loaded.contains(QStringLiteral("not found")), qPrintable(loaded));
    const QRegularExpression library(
        QStringLiteral("^\\s*(\\S+)\\s+=>"), QRegularExpression::MultilineOption);
    // Only these name prefixes count as the program's families; other libraries may be missing
    // from the list.
    const QRegularExpression family(QStringLiteral("^lib(Qt6|crypto|ssl|zip|QCoro|xcb)"));
    const auto &list = InstallationCheck::requiredLibraries();
    QStringList missing;
    int seen = 0;
    for (const auto &match : library.globalMatch(loaded)) {
        const QString name = match.captured(1);
        if (!family.match(name).hasMatch())
            continue;
        ++seen;
        if (std::find(list.begin(), list.end(), name.toStdString()) == list.end())
            missing << name;
    }
    QVERIFY2(missing.isEmpty(), qPrintable("not in the list: " + missing.join(u' ')));
    // Qt Core, Gui, Widgets and libcrypto at least: the output was read.
    QVERIFY(seen >= 4);
}

void TestSetupCheck::hasDisplay_data()
{
    QTest::addColumn<QByteArray>("x11");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<bool>("expected");
    // An unset variable and an empty one both mean no display; either variable being set is
    // enough.
    QTest::newRow("none") << QByteArray() << QByteArray() << false;
    QTest::newRow("empty") << QByteArray("") << QByteArray("") << false;
    QTest::newRow("x11") << QByteArray(":0") << QByteArray() << true;
    QTest::newRow("wayland") << QByteArray() << QByteArray("wayland-0") << true;
}

void TestSetupCheck::hasDisplay()
{
    QFETCH(QByteArray, x11);
    QFETCH(QByteArray, wayland);
    QFETCH(bool, expected);
    // A null QByteArray becomes nullptr, standing for an unset variable, while an empty one is
    // passed as "".
    QCOMPARE(InstallationCheck::hasDisplay(x11.isNull() ? nullptr : x11.constData(),
                 wayland.isNull() ? nullptr : wayland.constData()),
        expected);
}

void TestSetupCheck::programIsQuietWhenComplete()
{
    QProcess corrisel;
    corrisel.setProcessEnvironment(withoutDisplay());
    corrisel.start(QStringLiteral(VQV_CORRISEL), QStringList());
    QVERIFY(corrisel.waitForFinished(test::scaledWait(60000)));
    QCOMPARE(corrisel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(corrisel.exitCode(), 0);
    QCOMPARE(corrisel.readAllStandardError(), QByteArray());
    QCOMPARE(corrisel.readAllStandardOutput(), QByteArray());
}

void TestSetupCheck::programReportsMissingLibraryOnStandardError()
{
    // The real program on a system where libzip cannot be loaded: a private mount namespace in
    // which the library file is covered by an empty one. Needs the right to make namespaces.
    QProcess probe;
    // A trial unshare tells whether mount namespaces can be made here; if not, the case skips.
    probe.start(QStringLiteral("unshare"), { QStringLiteral("--mount"), QStringLiteral("true") });
    if (!probe.waitForFinished(test::scaledWait(30000))
        || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP("no right to make a mount namespace here");
    QProcess find;
    find.start(QStringLiteral("sh"),
        { QStringLiteral("-c"),
            QStringLiteral("ldconfig -p | sed -n 's/.*libzip.so.4 .*=> //p' | head -1") });
    QVERIFY(find.waitForFinished(test::scaledWait(30000)));
    const QString libzip = QString::fromLocal8Bit(find.readAllStandardOutput()).trimmed();
    if (libzip.isEmpty())
        QSKIP("libzip is not where the loader lists it");

    QProcess corrisel;
    corrisel.setProcessEnvironment(withoutDisplay());
    corrisel.start(QStringLiteral("unshare"),
        { QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("mount --bind /dev/null \"$1\" && exec \"$2\""), QStringLiteral("sh"),
            libzip, QStringLiteral(VQV_CORRISEL) });
    QVERIFY(corrisel.waitForFinished(test::scaledWait(60000)));
    QCOMPARE(corrisel.exitStatus(), QProcess::NormalExit);
    const QByteArray error = corrisel.readAllStandardError();
    // A message from mount means the bind failed, so the library was never hidden.
    if (error.contains("mount:"))
        QSKIP("no right to mount here");
    QCOMPARE(corrisel.exitCode(), 1);
    // Exit code 1 and a report naming only libzip.so.4.
    QCOMPARE(error, QByteArray("Corrisel: ") + Message + "\nMissing: libzip.so.4\n");
}

QTEST_GUILESS_MAIN(TestSetupCheck)
#include "tst_SetupCheck.moc"
