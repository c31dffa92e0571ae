// The query operations that several features share.

#include "core/database/app_database.h"

#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/browser_session_table.h"
#include "core/database/tables/generated/notification_prefs_table.h"
#include "core/database/tables/generated/notifications_table.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/database/tables/generated/onboarding_state_table.h"
#include "core/database/tables/generated/source_favorites_table.h"

#include <QDateTime>

namespace {

const QString kNotifications = QStringLiteral("notifications");

// Builds the lookup that novelByKey and watchNovelByKey share. The table and key are captured by
// value because the job runs later on the worker, and a watcher may run it again.
std::function<std::optional<NovelLocal>(SqlConnection &)> novelQuery(const NovelsTable &table, const QString &novelKey)
{
    return [table, novelKey](SqlConnection &conn) -> std::optional<NovelLocal> {
        const auto rows = conn.selectRows(table, QStringLiteral("SELECT * FROM \"novels\" WHERE \"novel_key\" = ?"),
                                          {sqlText(novelKey)});
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first();
    };
}

} // namespace

QCoro::Task<qint64> AppDatabase::insertNotification(NotificationsCompanion notification)
{
    // Validation happens here, before anything reaches the worker.
    SqlStatement statement = notifications().insertOrIgnore(notification);
    // The finished statement is captured by value, so the job on the worker does not reach into
    // this coroutine's frame.
    auto task = run([statement](SqlConnection &conn) { return conn.insert(statement); });
    co_return co_await task;
}

// There is no test for an unread row, so marking a notification again replaces its read time with
// the current one.
QCoro::Task<int> AppDatabase::markNotificationRead(qint64 id)
{
    auto task = execute(QStringLiteral("UPDATE \"notifications\" SET \"read_at\" = ? WHERE \"id\" = ?"),
                        {FieldCodec::toSql(now()), sqlInt(id)});
    co_return co_await task;
}

// Restricted to unread rows, so notifications read earlier keep their original read time.
QCoro::Task<int> AppDatabase::markAllNotificationsRead()
{
    auto task = execute(QStringLiteral("UPDATE \"notifications\" SET \"read_at\" = ? WHERE \"read_at\" IS NULL"),
                        {FieldCodec::toSql(now())});
    co_return co_await task;
}

QCoro::Task<int> AppDatabase::deleteNotification(qint64 id)
{
    auto task = execute(QStringLiteral("DELETE FROM \"notifications\" WHERE \"id\" = ?"), {sqlInt(id)});
    co_return co_await task;
}

// A non-null read_at is what counts as read here and in the unread count.
QCoro::Task<int> AppDatabase::clearReadNotifications()
{
    auto task = execute(QStringLiteral("DELETE FROM \"notifications\" WHERE \"read_at\" IS NOT NULL"));
    co_return co_await task;
}

std::unique_ptr<QueryWatcher<QList<NotificationLocal>>> AppDatabase::watchNotifications(QObject *parent)
{
    return watch<QList<NotificationLocal>>(
        {kNotifications},
        [table = notifications()](SqlConnection &conn) {
            // Only the 200 newest rows are delivered. The unread count has no such limit, so it
            // can include notifications that this list leaves out.
            return conn.selectRows(table, QStringLiteral("SELECT * FROM \"notifications\" ORDER BY \"created_at\" DESC LIMIT 200"));
        },
        parent);
}

std::unique_ptr<QueryWatcher<qint64>> AppDatabase::watchUnreadNotificationCount(QObject *parent)
{
    return watch<qint64>(
        {kNotifications},
        [](SqlConnection &conn) {
            const QList<SqlRow> rows =
                conn.select(QStringLiteral("SELECT COUNT(*) AS c FROM notifications WHERE read_at IS NULL"));
            // COUNT(*) yields exactly one row even for an empty table, so first() has a row to
            // return, and its value is an integer. The lookup name must match the alias in the
            // statement.
            return std::get<qint64>(rows.first().value(u"c"));
        },
        parent);
}

std::unique_ptr<QueryWatcher<std::optional<NotificationPrefsLocal>>> AppDatabase::watchNotificationPrefs(QObject *parent)
{
    return watch<std::optional<NotificationPrefsLocal>>(
        {QStringLiteral("notification_prefs")},
        [table = notificationPrefs()](SqlConnection &conn) -> std::optional<NotificationPrefsLocal> {
            // The preferences are a single row with id 1. A missing row is a normal state,
            // delivered as nullopt.
            const auto rows = conn.selectRows(table, QStringLiteral("SELECT * FROM \"notification_prefs\" WHERE \"id\" = 1"));
            if (rows.isEmpty())
                return std::nullopt;
            return rows.first();
        },
        parent);
}

std::unique_ptr<QueryWatcher<QList<SourceFavoriteLocal>>> AppDatabase::watchSourceFavorites(QObject *parent)
{
    return watch<QList<SourceFavoriteLocal>>(
        {QStringLiteral("source_favorites")},
        [table = sourceFavorites()](SqlConnection &conn) {
            // The order follows the positions that addSourceFavorite hands out.
            return conn.selectRows(table, QStringLiteral("SELECT * FROM \"source_favorites\" ORDER BY \"position\" ASC"));
        },
        parent);
}

QCoro::Task<> AppDatabase::addSourceFavorite(QString host)
{
    // Read before the job is queued, so a wait behind other jobs does not shift the recorded time.
    const QDateTime addedAt = now();
    auto task = runInTransaction([table = sourceFavorites(), host, addedAt](SqlConnection &conn) {
        const SqlValue existing = conn.selectValue(
            QStringLiteral("SELECT 1 FROM \"source_favorites\" WHERE \"source_host\" = ?"), {sqlText(host)});
        // A host that is already a favorite keeps its position and time; adding it again changes
        // nothing.
        if (!isSqlNull(existing))
            return;
        const SqlValue largest = conn.selectValue(QStringLiteral("SELECT MAX(\"position\") FROM \"source_favorites\""));
        // MAX over an empty table is NULL, so the first favorite gets position 0. With positions
        // 0, 1 and 4 the next is 5: gaps left by removals are not refilled. The lookup, the
        // maximum and the insert share one transaction, so the position still holds when it is
        // written.
        const qint64 position = isSqlNull(largest) ? 0 : std::get<qint64>(largest) + 1;
        conn.execute(table.insert(SourceFavoritesCompanion::insert(host, position, addedAt)));
    });
    co_await task;
}

QCoro::Task<int> AppDatabase::removeSourceFavorite(QString host)
{
    // The remaining positions are not renumbered. They serve only for ordering, so a gap does no
    // harm.
    auto task = execute(QStringLiteral("DELETE FROM \"source_favorites\" WHERE \"source_host\" = ?"), {sqlText(host)});
    co_return co_await task;
}

QCoro::Task<> AppDatabase::saveLastBrowserUrl(QString url)
{
    BrowserSessionCompanion row;
    // The session is one fixed row, so each save replaces the last address instead of adding to a
    // history; lastBrowserUrl reads the same id.
    row.id = qint64(1);
    row.lastUrl = url;
    row.updatedAt = now();
    SqlStatement statement = browserSession().upsert(row);
    auto task = runInTransaction([statement](SqlConnection &conn) { conn.execute(statement); });
    co_await task;
}

QCoro::Task<std::optional<QString>> AppDatabase::lastBrowserUrl()
{
    auto task = run([](SqlConnection &conn) -> std::optional<QString> {
        const SqlValue url = conn.selectValue(QStringLiteral("SELECT \"last_url\" FROM \"browser_session\" WHERE \"id\" = 1"));
        // A missing row, a NULL and an empty string all come out as nullopt, so callers have one
        // case for no address. The type is tested first because std::get throws on a different
        // alternative.
        if (!std::holds_alternative<QString>(url) || std::get<QString>(url).isEmpty())
            return std::nullopt;
        return std::get<QString>(url);
    });
    co_return co_await task;
}

std::unique_ptr<QueryWatcher<OnboardingStateLocal>> AppDatabase::watchOnboarding(QObject *parent)
{
    return watch<OnboardingStateLocal>(
        {QStringLiteral("onboarding_state")},
        [table = onboardingState()](SqlConnection &conn) {
            const auto rows = conn.selectRows(table, QStringLiteral("SELECT * FROM \"onboarding_state\" WHERE \"id\" = 1"));
            // The watched type has no empty state, so a missing row is raised as an error, unlike
            // the optional result of watchNotificationPrefs.
            if (rows.isEmpty())
                throw DatabaseError(DatabaseErrorKind::Sql, QStringLiteral("the onboarding_state row 1 is missing"));
            return rows.first();
        },
        parent);
}

QCoro::Task<std::optional<NovelLocal>> AppDatabase::novelByKey(QString novelKey)
{
    auto task = run(novelQuery(novels(), novelKey));
    co_return co_await task;
}

std::unique_ptr<QueryWatcher<std::optional<NovelLocal>>> AppDatabase::watchNovelByKey(QString novelKey, QObject *parent)
{
    // The watcher delivers nullopt while no novel has this key, and its query depends on the
    // novels table alone.
    return watch<std::optional<NovelLocal>>({QStringLiteral("novels")}, novelQuery(novels(), novelKey), parent);
}
