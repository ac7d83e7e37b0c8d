#pragma once

#include <QList>

namespace vqv {

// What a platform layer was asked to do, for tests to assert on. It keeps the latest requests
// only, so that a program running for days (every click plays a sound) does not grow with it.
template <typename T> class RequestRecord
{
public:
    // Far more than any test asks of one layer; a few hundred kilobytes at most.
    static constexpr qsizetype Capacity = 1000;

    const QList<T> &entries() const { return m_entries; }

    // Appends a request, dropping the oldest when full. Returns its serial number, by which an
    // answer that arrives later finds it again.
    quint64 append(T request)
    {
        if (m_entries.size() >= Capacity)
            m_entries.removeFirst();
        m_entries.append(std::move(request));
        return m_nextSerial++;
    }

    // The request with this serial number; null once it was dropped or cleared.
    T *find(quint64 serial)
    {
        const quint64 first = m_nextSerial - quint64(m_entries.size());
        if (serial < first || serial >= m_nextSerial)
            return nullptr;
        return &m_entries[qsizetype(serial - first)];
    }

    void clear() { m_entries.clear(); }

private:
    QList<T> m_entries;
    quint64 m_nextSerial = 1;
};

} // namespace vqv
