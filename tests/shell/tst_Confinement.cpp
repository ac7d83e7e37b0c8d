// The installed program carries the right to listen on port 80. Started with it, it takes no code
// from its environment or command line, listens below 1024 on port 80 only, and gives the right
// up once it listens.
#include "platform/MessageBoxLayer.h"
#include "platform/Platform.h"
#include "profiles/ProfilePassPhrase.h"
#include "services/Cipher.h"
#include "services/Confinement.h"
#include "services/SocketArray.h"
#include "shell/Instance.h"
#include "startup/Switches.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace vqv;
using vqv::test::Patience;

namespace {

// A copy of a program, killed when the test ends however it ends.
class RunningCopy
{
public:
    // Starts the program at once with the test's own environment plus the given entries. The two
    // fixed entries go in first, so an entry of extraEnvironment with the same name replaces them.
    RunningCopy(const QString &program, const QStringList &args,
        const QMap<QString, QString> &extraEnvironment)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VANTRELQV_REPORT_READY"), QStringLiteral("1"));
        for (auto it = extraEnvironment.begin(); it != extraEnvironment.end(); ++it)
            env.insert(it.key(), it.value());
        m_process.setProcessEnvironment(env);
        m_process.setProgram(program);
        m_process.setArguments(args);
        m_process.start();
    }
    // Kills the copy and waits up to ten seconds, so it does not outlive its test row and meet the
    // next run as a copy already running.
    ~RunningCopy()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    // readAllStandardOutput drains the process's buffer, so all output so far is kept in m_output
    // and searched again each time. A piece between newlines must equal line exactly to count.
    bool printed(const QByteArray &line)
    {
        m_output += m_process.readAllStandardOutput();
        return m_output.split('\n').contains(line);
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

std::unique_ptr<Instance> confinedInstance(const QTemporaryDir &dir, int port)
{
    InstanceOptions options;
    options.installFolder = dir.path();
    options.clockSpeed = 10.0;
    options.headless = true;
    options.raisedCapabilities = true;
    auto instance = std::make_unique<Instance>(
        QStringList { "-i", "-b", "127.0.0.2", "-p", QString::number(port) }, options);
    ConsoleState &state = instance->state();
    state.userName = "alice";
    state.profile.userKey = Cipher::KeyText(instance->crypto1().MakeRandomKey(128));
    state.profile.passPhrase = profilePassPhrase("secret1");
    state.profile.fullName = "Alice Example";
    state.profile.location = "Lisbon";
    state.profile.eMail = "alice@example.org";
    return instance;
}

// Looks only in the listed system folders, not PATH. An empty result means the tool is absent, and
// realCapabilityIsGivenUp then skips.
QString tool(const QString &name)
{
    return QStandardPaths::findExecutable(
        name, { "/usr/sbin", "/sbin", "/usr/bin", "/bin", "/usr/local/sbin" });
}

} // namespace

class TestConfinement : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Rows pair a variable and value with whether Confinement keeps it. Ordinary session variables
    // stay. QT_QPA_PLATFORM stays as bare platform names, a ";" list included, but is dropped in
    // the rows where it carries options after ":" or a relative path. Every loader, plugin and
    // search-path variable in the list is dropped.
    void keptVariables_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("kept");
        QTest::newRow("display") << "DISPLAY"
                                 << ":0" << true;
        QTest::newRow("home") << "HOME"
                              << "/home/eve" << true;
        QTest::newRow("locale category") << "LC_TIME"
                                         << "pt_PT.UTF-8" << true;
        QTest::newRow("ready reports") << "VANTRELQV_REPORT_READY"
                                       << "1" << true;
        QTest::newRow("platform name") << "QT_QPA_PLATFORM"
                                       << "wayland;xcb" << true;
        QTest::newRow("platform with options") << "QT_QPA_PLATFORM"
                                               << "offscreen:configfile=/tmp/x" << false;
        QTest::newRow("platform path") << "QT_QPA_PLATFORM"
                                       << "../../tmp/evil" << false;
        // Each name gets its own row, named after the variable, with the same path-like value.
        for (const char *name :
            { "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_QPA_GENERIC_PLUGINS",
                "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_IM_MODULE", "QT_QUICK_BACKEND",
                "QT_MEDIA_BACKEND", "QML2_IMPORT_PATH", "QML_IMPORT_PATH", "QT_DEBUG_PLUGINS",
                "LD_PRELOAD", "LD_LIBRARY_PATH", "GTK_MODULES", "GTK_PATH", "GIO_EXTRA_MODULES",
                "GST_PLUGIN_PATH", "GST_PLUGIN_SYSTEM_PATH", "OPENSSL_CONF", "OPENSSL_MODULES",
                "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "XDG_DATA_DIRS", "XDG_DATA_HOME",
                "XDG_CONFIG_HOME", "XLOCALEDIR", "LIBGL_DRIVERS_PATH", "ALSA_CONFIG_PATH" })
            QTest::newRow(name) << name << "/home/eve/evil" << false;
    }
    void keptVariables()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(bool, kept);
        QCOMPARE(Confinement::keepsVariable(name.toStdString(), value.toStdString()), kept);
    }

    // A plugin from outside the program, asked for in the environment or on the command line:
    // the plain program loads it, the confined one does not and still starts.
    void confinedProgramLoadsNothingFromOutside_data()
    {
        QTest::addColumn<bool>("onCommandLine");
        QTest::newRow("environment") << false;
        QTest::newRow("command line") << true;
    }
    void confinedProgramLoadsNothingFromOutside()
    {
        QFETCH(bool, onCommandLine);
        QTemporaryDir dir;
        // The plain program runs first as the positive check: its marker proves the probe plugin
        // really loads, so a missing marker in the confined run means something. Each run has its
        // own marker file.
        for (const bool confined : { false, true }) {
            const QString marker = dir.filePath(confined ? "confined" : "plain");
            QMap<QString, QString> env { { "QT_PLUGIN_PATH", VQV_PROBE_PLUGINS } };
            QStringList args { "-i", "-b", "127.0.0.2" };
            if (onCommandLine)
                args << "-plugin"
                     << "vqvprobe:" + marker;
            else
                env.insert("QT_QPA_GENERIC_PLUGINS", "vqvprobe:" + marker);
            // copy is destroyed at the end of each pass, so the plain program is killed before the
            // confined one starts and cannot get it refused.
            RunningCopy copy(confined ? VQV_CONFINED_PROGRAM : VQV_PROGRAM, args, env);
            QTRY_VERIFY_WITH_TIMEOUT(
                copy.printed("ready: login") || copy.printed("refused: already running"),
                test::scaledWait(60000));
            // A refusal means this run met another copy instead of starting its own, so the marker
            // check below would judge nothing.
            QVERIFY2(!copy.printed("refused: already running"),
                "Another VantrelQV runs on this machine");
            // Plugins are loaded while the application object is made, before the login view.
            QCOMPARE(QFileInfo::exists(marker), !confined);
        }
    }

    // With the right, ports below 1024 are refused except 80: 11, 443 and 1023 are refused, while
    // 80, 1024 and 25000 are allowed. Without the right nothing is refused, not even 443.
    void lowPorts_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("raised");
        QTest::addColumn<bool>("refused");
        QTest::newRow("443 with the right") << 443 << true << true;
        QTest::newRow("1023 with the right") << 1023 << true << true;
        QTest::newRow("11 with the right") << 11 << true << true;
        QTest::newRow("80 with the right") << 80 << true << false;
        QTest::newRow("1024 with the right") << 1024 << true << false;
        QTest::newRow("25000 with the right") << 25000 << true << false;
        QTest::newRow("443 without it") << 443 << false << false;
    }
    void lowPorts()
    {
        QFETCH(int, port);
        QFETCH(bool, raised);
        QFETCH(bool, refused);
        QCOMPARE(refusesCustomPort(port, raised), refused);
    }

    // With the right, "-p" below 1024 ends the start-up with the reason; any other port listens
    // and the right goes right after.
    void raisedStartup_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("refused");
        QTest::newRow("443") << 443 << true;
        QTest::newRow("1023") << 1023 << true;
        QTest::newRow("own test port") << int(test::testPort()) << false;
    }
    void raisedStartup()
    {
        QFETCH(int, port);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        auto instance = confinedInstance(dir, port);
        QSignalSpy finished(instance.get(), &Instance::finished);
        instance->showConsole();
        // Accepted port: the instance must accept calls with socket 0 listening, must have given
        // up the right once it listens, and must have shown no message box.
        if (!refused) {
            QTRY_VERIFY_WITH_TIMEOUT(instance->state().acceptingCalls, Patience);
            QCOMPARE(instance->sckRcv().element(0)->State(), int(sckListening));
            QVERIFY(instance->capabilitiesDropped());
            QVERIFY(instance->platform().messageBox().record().isEmpty());
            return;
        }
        // Refused port: the instance ends by itself with one critical box. Its text opens with the
        // start-up failure line and ends, after a blank line, with refusedPortReason for that
        // port.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, Patience);
        const auto &asked = instance->platform().messageBox().record();
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked[0].text.startsWith("Unable to initialize VantrelQV."));
        QVERIFY(asked[0].text.endsWith("\n\n" + refusedPortReason(port)));
        QCOMPARE(asked[0].icon, MessageBoxLayer::Icon::Critical);
        // The start-up ended before any listen, so the right was never given up.
        QVERIFY(!instance->capabilitiesDropped());
    }

    // The probe with a real file capability, run by an ordinary user: the kernel's secure
    // execution is seen, the environment is cut, the low port is bound and the right is gone.
    void realCapabilityIsGivenUp()
    {
        const QString setcap = tool("setcap");
        const QString setpriv = tool("setpriv");
        // Root is needed both to set a file capability and to switch users with setpriv. If root
        // or either tool is missing, the test skips rather than fails.
        if (::geteuid() != 0 || setcap.isEmpty() || setpriv.isEmpty())
            QSKIP("Needs root, setcap and setpriv to give a file the capability");
        QTemporaryDir dir;
        // QTemporaryDir makes its folder accessible to its owner only, and the unprivileged user
        // running the probe must be able to enter it and execute the copy.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString probe = dir.filePath("vqv-confine-probe");
        QVERIFY(QFile::copy(VQV_CONFINE_PROBE, probe));
        QVERIFY(::chmod(QFile::encodeName(probe).constData(), 0755) == 0);
        // setcap gives the copied file the bind right in its permitted and effective sets. On a
        // file system that cannot store it, setcap fails and the test skips.
        if (QProcess::execute(setcap, { "cap_net_bind_service=+ep", probe }) != 0)
            QSKIP("This file system keeps no file capabilities");

        // Gives a port from 700 to 799, so binding it needs the right. For example, test port
        // 25043 gives 743, and 744 is the second port the probe tries after the drop.
        const quint16 low = 700 + test::testPort() % 100;
        QProcess run;
        // A default QProcessEnvironment is empty, so the probe sees only these two entries. The
        // planted plugin path must be reported as gone.
        QProcessEnvironment env;
        env.insert("QT_PLUGIN_PATH", "/home/eve/plugins");
        env.insert("PATH", "/usr/bin:/bin");
        run.setProcessEnvironment(env);
        // setpriv switches the real and effective user and group to an unprivileged id and clears
        // supplementary groups before executing the probe. The kernel thus runs a
        // capability-carrying file for an ordinary user, in secure execution.
        run.start(setpriv,
            { "--reuid=65534", "--regid=65534", "--clear-groups", probe, "127.0.0.2",
                QString::number(low), QString::number(low + 1) });
        QVERIFY(run.waitForFinished(test::scaledWait(60000)));
        const QByteArray out = run.readAllStandardOutput();
        QCOMPARE(run.exitCode(), 0);
        QMap<QByteArray, QByteArray> seen;
        // Probe output is "key: value" lines. colon > 0 skips lines with no key, and a key never
        // printed reads back empty, failing its comparison.
        for (const QByteArray &line : out.split('\n')) {
            const qsizetype colon = line.indexOf(": ");
            if (colon > 0)
                seen.insert(line.left(colon), line.mid(colon + 2));
        }
        QCOMPARE(seen.value("secure"), QByteArray("1"));
        QCOMPARE(seen.value("plugin-path"), QByteArray("gone"));
        // Bit 10 of the capability mask is CAP_NET_BIND_SERVICE. permitted-before is printed in
        // hex, and the whole output is shown if the bit is missing.
        constexpr quint64 NetBindService = quint64(1) << 10;
        QVERIFY2(seen.value("permitted-before").toULongLong(nullptr, 16) & NetBindService, out);
        // Expected sequence: the first port is bound, the right is dropped, the permitted set is
        // empty, binding the second port fails, and the first socket keeps listening after the
        // drop.
        QCOMPARE(seen.value("listen"), QByteArray("1"));
        QCOMPARE(seen.value("dropped"), QByteArray("1"));
        QCOMPARE(seen.value("permitted-after"), QByteArray("0"));
        QCOMPARE(seen.value("second-listen"), QByteArray("0"));
        QCOMPARE(seen.value("first-still-listening"), QByteArray("1"));
    }
};

QTEST_MAIN(TestConfinement)
#include "tst_Confinement.moc"
