#pragma once

#include "features/achievements/domain/achievement_rules.h"

#include <QCoro/QCoroTask>

class AppDatabase;
class SqlConnection;

// The achievements' side of the database: the thirty metric values gathered from the library, reading and
// annotation tables, and the unlock, day and counter tables. Keeps nothing between calls.
class AchievementStore
{
public:
    explicit AchievementStore(AppDatabase &db) : m_db(db) {}

    // Every metric, gathered in one job on the database worker.
    QCoro::Task<AchievementSnapshot> snapshot();
    static AchievementSnapshot snapshotOn(SqlConnection &conn);

    QCoro::Task<qint64> counter(QString key);
    QCoro::Task<> setCounter(QString key, qint64 value);
    // Whole seconds of listening added to "listen_seconds"; 0 touches nothing.
    QCoro::Task<> addToCounter(qint64 seconds);
    QCoro::Task<> markDay(QString kind, qint64 dayKey);
    QCoro::Task<qint64> dayCount(QString kind);
    QCoro::Task<qint64> daysMarkedBoth();

    QCoro::Task<QList<AchievementUnlockLocal>> unlocks();
    // Inserts each id not stored yet (the current local time, celebrated when not live, seen and backfilled as
    // asked) and returns those ids in the given order; stored ids keep their flags.
    QCoro::Task<QStringList> recordUnlocks(QStringList ids, bool live, bool backfilled = false);
    QCoro::Task<> markCelebrated(QStringList ids);
    // Not yet celebrated, oldest first.
    QCoro::Task<QList<AchievementUnlockLocal>> pendingCelebrations();
    QCoro::Task<> markAllSeen();

    // The same on the worker.
    static qint64 counterOn(SqlConnection &conn, const QString &key);
    static QList<AchievementUnlockLocal> unlocksOn(SqlConnection &conn, bool newestFirst = false);
    static QStringList recordUnlocksOn(SqlConnection &conn, const QStringList &ids, bool live, bool backfilled,
                                       const QDateTime &now);
    // The row counts (deleted rows too) of highlights, notes, saved words and imported books, folded into one number.
    static qint64 collectionsFingerprintOn(SqlConnection &conn);

private:
    AppDatabase &m_db;
};

// The tables whose changes move the collections fingerprint, and those the unlock list reads.
QSet<QString> achievementCollectionTables();
// Folds the four counts in order: acc × 31 + count from 0.
qint64 foldCollectionCounts(const std::array<qint64, 4> &counts);
