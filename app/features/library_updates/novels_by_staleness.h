#pragma once

#include "core/database/tables/generated/novels_table.h"

#include <QObject>
#include <memory>

class AppDatabase;
class AppScope;
template <class T>
class QueryWatcher;

// Every novel, the longest unchecked first (never checked before all; among equal times the latest read
// first), watched; and the count of manual novels overdue for a check, which the shelf's update-status button
// shows. The count is 0 while the list loads or has failed, and follows the list, not the clock.
class NovelsByStaleness : public QObject
{
    Q_OBJECT
public:
    static NovelsByStaleness &instance();
    static std::unique_ptr<NovelsByStaleness> create(AppScope &);
    // Null: the application's database. Publishes the count to LibraryUpdateStatus.
    explicit NovelsByStaleness(AppDatabase *db = nullptr, QObject *parent = nullptr);
    ~NovelsByStaleness() override;

    bool loaded() const;
    // The message of a failed read; empty otherwise.
    QString error() const;
    QList<NovelLocal> novels() const;
    int staleManualCount() const { return m_staleCount; }

signals:
    void changed();

private:
    void recount();

    std::unique_ptr<QueryWatcher<QList<NovelLocal>>> m_watch;
    int m_staleCount = 0;
};
