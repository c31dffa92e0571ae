#pragma once

#include "core/logging/log.h"

#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <map>

// A value holder whose listeners form an insertion-ordered set (each registered once, by its handle). Setting a
// different value calls the listeners over a copy of the set, skipping any that an earlier listener removed in
// the same pass; a listener that throws is reported and does not stop the others.
template <class T>
class FanoutValueNotifier
{
public:
    using Listener = std::function<void()>;
    using Handle = quint64;

    explicit FanoutValueNotifier(T initial = T{}, QString typeName = QStringLiteral("FanoutValueNotifier"))
        : m_value(std::move(initial)), m_typeName(std::move(typeName))
    {
    }

    const T &value() const { return m_value; }
    void setValue(T value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        notifyListeners();
    }

    Handle addListener(Listener listener)
    {
        const Handle handle = ++m_lastHandle;
        m_listeners.emplace(handle, std::move(listener));
        return handle;
    }
    void removeListener(Handle handle) { m_listeners.erase(handle); }
    bool hasListeners() const { return !m_listeners.empty(); }
    void dispose() { m_listeners.clear(); }

    void notifyListeners()
    {
        if (m_listeners.empty())
            return;
        QList<Handle> pass;
        for (const auto &entry : m_listeners)
            pass.append(entry.first);
        for (Handle handle : pass) {
            const auto it = m_listeners.find(handle);
            if (it == m_listeners.end())
                continue; // removed by an earlier listener of this pass
            const Listener listener = it->second;
            try {
                listener();
            } catch (const std::exception &e) {
                logLine(QStringLiteral("Error"), QStringLiteral("while dispatching notifications for ") + m_typeName
                                                     + QStringLiteral(": ") + QString::fromUtf8(e.what()));
            } catch (...) {
                logLine(QStringLiteral("Error"), QStringLiteral("while dispatching notifications for ") + m_typeName);
            }
        }
    }

private:
    T m_value;
    QString m_typeName;
    std::map<Handle, Listener> m_listeners; // handles grow, so the map keeps insertion order
    Handle m_lastHandle = 0;
};
