/*
 * Runs one copy as a child process of this same executable with "--copy" and talks to it in lines:
 * commands go to its stdin, and answers come from its stdout while its stderr passes through.
 * start waits for "ready" and keeps the user key, which settle hands to the other copies. A
 * failure is latched: fail kills the child, and later tell and await calls return at once.
 */
#include "CopyProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace vqv::bench {

CopyProcess::CopyProcess(const char *bench, const char *role)
    : m_bench(bench)
    , m_role(role)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

CopyProcess::~CopyProcess()
{
    // Asks the child to quit and gives it 10 s before killing it.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.write("quit\n");
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool CopyProcess::start(const QString &address, quint16 port, const QString &user)
{
    m_address = address;
    m_process.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--copy"), address, QString::number(port), user });
    if (!m_process.waitForStarted(30000)) {
        fail("did not start: " + m_process.errorString().toUtf8());
        return false;
    }
    const std::optional<QByteArray> ready = await("ready");
    const QList<QByteArray> words = ready ? ready->split(' ') : QList<QByteArray> {};
    // The answer is "ready IP USERKEY", so two parts remain after the word; a missing answer or
    // any other count is a failed login.
    if (words.size() != 2) {
        fail("did not log in");
        return false;
    }
    m_userKey = words[1];
    return true;
}

void CopyProcess::tell(const QByteArray &line)
{
    if (m_failed)
        return;
    // QProcess writes from its own waits or the event loop: hand the line over now, or it might
    // wait behind a wait for another copy.
    m_process.write(line + '\n');
    while (!m_failed && m_process.bytesToWrite() > 0) {
        if (!m_process.waitForBytesWritten(30000))
            fail("took no command within 30 s");
    }
}

std::optional<QByteArray> CopyProcess::await(const QByteArray &word, int ms, const QByteArray &tail)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_failed) {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().chopped(1);
            if (line == word)
                return QByteArray();
            // A line equal to `word` gives an empty result; otherwise the text after the word is
            // returned. With `tail`, the line must also end in it, so "shown 17 direct 5" matches
            // tail "direct 5" and "shown 17 direct 50" does not. Lines matching neither are
            // dropped.
            if (line.startsWith(word + ' ') && (tail.isEmpty() || line.endsWith(' ' + tail)))
                return line.mid(word.size() + 1);
        }
        const qint64 left = ms - timer.elapsed();
        if (m_process.state() == QProcess::NotRunning)
            fail("ended");
        else if (left <= 0)
            fail("gave no \"" + word + "\" within " + QByteArray::number(ms / 1000) + " s");
        else
            m_process.waitForReadyRead(int(std::min<qint64>(left, 1000)));
    }
    return std::nullopt;
}

std::optional<QByteArray> CopyProcess::ask(const QByteArray &line, const QByteArray &word, int ms)
{
    tell(line);
    return await(word, ms);
}

void CopyProcess::fail(const QByteArray &why)
{
    if (m_failed)
        return;
    m_failed = true;
    std::fprintf(
        stderr, "%s: copy %s (%s) %s\n", m_bench, m_role, qPrintable(m_address), why.constData());
    m_process.kill();
}

bool settle(const std::vector<CopyProcess *> &copies)
{
    // Every copy gets its settle command before any answer is awaited, so all of them settle at
    // the same time.
    for (CopyProcess *copy : copies) {
        QByteArray line = "settle";
        for (CopyProcess *other : copies) {
            if (other != copy)
                line += ' ' + other->userKey();
        }
        copy->tell(line);
    }
    bool all = true;
    for (CopyProcess *copy : copies) {
        const std::optional<QByteArray> answer = copy->await("settled");
        if (answer && *answer != "1")
            std::fprintf(stderr, "%s: copy %s did not settle: %s\n", copy->bench(), copy->role(),
                answer->constData());
        // A missing answer counts as not settled, and the loop still awaits every copy, so each
        // copy's reason is printed.
        all = answer == QByteArray("1") && all;
    }
    return all;
}

} // namespace vqv::bench
