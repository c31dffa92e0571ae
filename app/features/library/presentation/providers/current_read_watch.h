#pragma once

#include "features/library/domain/current_read.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

class AppDatabase;
class PendingNovelRemovals;

// The item read now, recomputed after every change of the tables it reads and whenever the pending removals
// change; watchers hear changed() only when the answer differs (progress to the nearest half percent, the
// read time ignored). A failing query leaves the error and stops until the pending removals change.
class CurrentReadWatch : public QObject
{
    Q_OBJECT
public:
    CurrentReadWatch(AppDatabase &db, PendingNovelRemovals &pending, QObject *parent = nullptr);
    ~CurrentReadWatch() override;

    bool hasValue() const { return m_hasValue; }
    const std::optional<CurrentRead> &value() const { return m_value; }
    QString error() const { return m_error; }

signals:
    void changed();

private:
    void restart();
    void request();
    QCoro::Task<> drain();

    AppDatabase &m_db;
    PendingNovelRemovals &m_pending;
    std::optional<CurrentRead> m_value;
    bool m_hasValue = false;
    QString m_error;
    bool m_running = false;
    bool m_again = false;
    bool m_stopped = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
