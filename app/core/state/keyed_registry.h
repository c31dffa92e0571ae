#pragma once

#include <QHash>
#include <functional>
#include <memory>

// One instance per key, created on first use and dropped when the last holder lets go: the shape of a
// per-novel (or per-book) notifier family. Holders keep the returned shared_ptr while they need it.
template <class Key, class T>
class KeyedRegistry
{
public:
    using Factory = std::function<std::unique_ptr<T>(const Key &)>;

    explicit KeyedRegistry(Factory factory) : m_factory(std::move(factory)) {}

    std::shared_ptr<T> acquire(const Key &key)
    {
        if (auto existing = m_live.value(key).lock())
            return existing;
        std::shared_ptr<T> made(m_factory(key).release());
        m_live.insert(key, made);
        return made;
    }

    // The live instance for the key, or null when none is held.
    std::shared_ptr<T> peek(const Key &key) const { return m_live.value(key).lock(); }

    // Number of keys with a live instance.
    int liveCount() const
    {
        int n = 0;
        for (auto it = m_live.cbegin(); it != m_live.cend(); ++it)
            n += it.value().expired() ? 0 : 1;
        return n;
    }

    void prune()
    {
        for (auto it = m_live.begin(); it != m_live.end();)
            it = it.value().expired() ? m_live.erase(it) : std::next(it);
    }

private:
    Factory m_factory;
    QHash<Key, std::weak_ptr<T>> m_live;
};
