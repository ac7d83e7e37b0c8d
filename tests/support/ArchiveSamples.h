#pragma once

// Zip archives made with libzip for the tests, hostile ones included, and the sample data of a
// sent file: text and random bytes.
#include <QByteArray>
#include <QList>
#include <QString>
#include <sys/stat.h>

namespace vqv::test {

struct ArchiveEntry {
    QByteArray name;
    QByteArray data;
    // Unix mode for the external attributes; 0 leaves libzip's default.
    quint32 mode = 0;
};

// Writes the entries into a new zip archive at `path`; false when libzip refused.
bool writeZip(const QString &path, const QList<ArchiveEntry> &entries);
QByteArray readAll(const QString &path);
bool writeAll(const QString &path, const QByteArray &bytes);
// Half readable text, half random bytes: blocks of both kinds.
QByteArray sampleData(qsizetype size, quint32 seed = 7);

} // namespace vqv::test
