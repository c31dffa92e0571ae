#pragma once

#include <QList>
#include <QString>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

// A small ordered queue of prepared utterances by utterance key, at most `depth` of them (read each time, so
// it may change).
template <class V>
class PrefetchQueue
{
public:
    explicit PrefetchQueue(std::function<int()> depth) : m_depth(std::move(depth)) {}

    bool contains(const QString &key) const
    {
        return std::any_of(m_entries.begin(), m_entries.end(), [&](const auto &e) { return e.first == key; });
    }
    bool isFull() const { return m_entries.size() >= m_depth(); }
    qsizetype size() const { return m_entries.size(); }

    // Refused when full or when the key is queued already.
    bool add(const QString &key, V value)
    {
        if (isFull() || contains(key))
            return false;
        m_entries.append({key, std::move(value)});
        return true;
    }
    // In front, replacing the key's entry; returns what was pushed out (that entry and those past the depth).
    QList<V> addFirst(const QString &key, V value)
    {
        QList<V> evicted;
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].first == key) {
                evicted.append(std::move(m_entries[i].second));
                m_entries.removeAt(i);
                break;
            }
        }
        m_entries.prepend({key, std::move(value)});
        while (m_entries.size() > m_depth())
            evicted.append(std::move(m_entries.takeLast().second));
        return evicted;
    }
    // The key's value and the values queued before it (dropped with it); with the key absent, everything is
    // dropped.
    std::pair<std::optional<V>, QList<V>> take(const QString &key)
    {
        QList<V> dropped;
        qsizetype at = -1;
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].first == key) {
                at = i;
                break;
            }
        }
        if (at < 0)
            return {std::nullopt, clear()};
        for (qsizetype i = 0; i < at; ++i)
            dropped.append(std::move(m_entries[i].second));
        std::optional<V> value = std::move(m_entries[at].second);
        m_entries.remove(0, at + 1);
        return {std::move(value), std::move(dropped)};
    }
    QList<V> clear()
    {
        QList<V> all;
        for (auto &e : m_entries)
            all.append(std::move(e.second));
        m_entries.clear();
        return all;
    }

private:
    std::function<int()> m_depth;
    QList<std::pair<QString, V>> m_entries;
};
