#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <optional>
#include <vector>

namespace vqv::bench {

// One copy of the program in a process of its own ("vqv-bench --copy"), driven by text lines.
// Every wait has a ceiling: a copy that ends or stops answering prints why on stderr, and every
// later question to it fails at once, so a benchmark skips its figures instead of hanging.
class CopyProcess
{
public:
    // `bench` and `role` name the copy in messages ("chat", "D").
    CopyProcess(const char *bench, const char *role);
    ~CopyProcess();
    CopyProcess(const CopyProcess &) = delete;
    CopyProcess &operator=(const CopyProcess &) = delete;

    // Starts the copy and waits until it is logged in and accepts calls.
    bool start(const QString &address, quint16 port, const QString &user);
    const char *bench() const { return m_bench; }
    const char *role() const { return m_role; }
    const QString &address() const { return m_address; }
    const QByteArray &userKey() const { return m_userKey; }

    void tell(const QByteArray &line);
    // The rest of the next line that starts with `word` (and ends with " " + `tail` when given);
    // empty when the copy ended or `ms` passed first.
    std::optional<QByteArray> await(
        const QByteArray &word, int ms = 120000, const QByteArray &tail = {});
    std::optional<QByteArray> ask(const QByteArray &line, const QByteArray &word, int ms = 120000);

private:
    void fail(const QByteArray &why);

    const char *m_bench;
    const char *m_role;
    QProcess m_process;
    QString m_address;
    QByteArray m_userKey;
    bool m_failed = false;
};

// Each of `copies` holds every other and the participant lists have stopped going round.
bool settle(const std::vector<CopyProcess *> &copies);

} // namespace vqv::bench
