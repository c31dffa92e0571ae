/*
 * Sits between a query watcher and its listeners, storing each result and signalling only when the
 * value changes. Signals and plain state live in a non-template base because Qt's meta-object
 * compiler does not support Q_OBJECT in class templates.
 */
#pragma once

#include "core/database/query_watcher.h"

#include <QObject>
#include <memory>
#include <optional>

// A watched query that announces a result only when it differs from the previous one.
class DistinctWatchBase : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool hasValue() const { return m_hasValue; }
    QString error() const { return m_error; }

signals:
    void changed();
    void failed(const QString &error);

protected:
    bool m_hasValue = false;
    QString m_error;
};

template <class T>
class DistinctWatch final : public DistinctWatchBase
{
public:
    explicit DistinctWatch(std::unique_ptr<QueryWatcher<T>> watcher, QObject *parent = nullptr)
        : DistinctWatchBase(parent), m_watcher(std::move(watcher))
    {
        QObject::connect(m_watcher.get(), &QueryWatcherBase::updated, this, [this] {
            const T &next = m_watcher->value();
            // Cleared before the comparison, so a recovery with an unchanged value resets the
            // error without emitting `changed`.
            m_error.clear();
            if (m_value && *m_value == next)
                return;
            m_value = next;
            m_hasValue = true;
            emit changed();
        });
        QObject::connect(m_watcher.get(), &QueryWatcherBase::failed, this, [this](const QString &error) {
            // The last good value stays available after a failure.
            m_error = error;
            emit failed(error);
        });
    }
    // Call only once `hasValue()` is true; dereferencing the empty optional is undefined.
    const T &value() const { return *m_value; }

private:
    std::unique_ptr<QueryWatcher<T>> m_watcher;
    std::optional<T> m_value;
};
