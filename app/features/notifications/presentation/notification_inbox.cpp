/*
 * Turns the feed's rows into the section and row maps that the inbox screen reads, and starts the
 * database writes behind its row actions. A list or cover change in the feed leads to a full
 * rebuild and one changed signal, on which QML reads the state, error text and sections again. The
 * actions leave the sections alone: they write to the database, and the screen follows once the
 * feed reports the commit.
 */
#include "features/notifications/presentation/notification_inbox.h"

#include "core/database/app_database.h"
#include "core/logging/log.h"
#include "core/notifications/notification_payload.h"
#include "core/platform/clock.h"
#include "core/router/app_router.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/notifications/domain/inbox_rules.h"
#include "features/notifications/presentation/notification_feed.h"

#include <QCoro/QCoroTask>

NotificationInbox::NotificationInbox(QObject *parent) : QObject(parent), m_feed(NotificationFeed::instance())
{
    // Later changes arrive by signal. The direct rebuild below takes in what the feed already
    // holds, since a list loaded before this object existed need not be announced again.
    connect(&m_feed, &NotificationFeed::listChanged, this, &NotificationInbox::rebuild);
    connect(&m_feed, &NotificationFeed::coversChanged, this, &NotificationInbox::rebuild);
    rebuild();
}

QString NotificationInbox::state() const
{
    // The error is tested first, so it wins over rows that may still be held from an earlier read.
    // "empty" is answered only after a load, or a slow first query would look like an inbox with
    // nothing in it.
    if (!m_feed.listError().isEmpty())
        return QStringLiteral("error");
    if (!m_feed.listLoaded())
        return QStringLiteral("loading");
    return m_sections.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

QString NotificationInbox::errorText() const
{
    return m_feed.listError();
}

void NotificationInbox::rebuild()
{
    // One clock reading serves both the grouping and the ages, so a row's bucket and its age text
    // cannot disagree around a boundary.
    const QDateTime now = AppScope::instance().clock().now();
    m_sections.clear();
    for (const InboxSection &section : groupInboxByBucket(m_feed.rows(), now)) {
        QVariantList rows;
        for (const NotificationLocal &row : section.rows) {
            // A type text that is not recognised gives no value; the row is still listed, with the
            // secondary tone and whatever icon the lookup has for an empty type.
            const std::optional<NotificationLocalType> type = notificationTypeFromWire(row.type);
            QVariantMap item{{QStringLiteral("id"), row.id},
                             {QStringLiteral("title"), row.title},
                             {QStringLiteral("body"), row.body},
                             {QStringLiteral("age"), inboxRelativeTime(row.createdAt, now)},
                             {QStringLiteral("unread"), !row.readAt.has_value()},
                             {QStringLiteral("icon"), inboxTypeIcon(type)},
                             {QStringLiteral("iconTone"), !type ? QStringLiteral("secondary")
                                                          : type == NotificationLocalType::FeedbackUpdated
                                                              ? QStringLiteral("onAccent")
                                                              : QStringLiteral("accent")},
                             {QStringLiteral("hasCover"), false}};
            // The first request for a key may find no pair yet. The row then keeps hasCover false
            // and has no cover entries at all, and the coversChanged signal brings a rebuild that
            // adds them.
            if (const std::optional<QString> key = inboxCoverNovelKey(row)) {
                if (const auto pair = m_feed.coverFor(*key)) {
                    const InboxCoverPlan plan = inboxCoverPlan(pair->cdnCoverUrl, pair->coverUrl);
                    item.insert(QStringLiteral("hasCover"), true);
                    item.insert(QStringLiteral("cover"), plan.image);
                    item.insert(QStringLiteral("coverFallback"), plan.fallback);
                    item.insert(QStringLiteral("rawCdnCover"), pair->cdnCoverUrl.value_or(QString()));
                    item.insert(QStringLiteral("rawCover"), pair->coverUrl);
                }
            }
            rows.append(item);
        }
        m_sections.append(QVariantMap{{QStringLiteral("label"), section.label}, {QStringLiteral("rows"), rows}});
    }
    // Sent even if the sections came out the same, because state and errorText read the feed
    // directly and may have changed on their own.
    emit changed();
}

namespace {
// Started and not awaited: errors end in the log.
QCoro::Task<> runLogged(QCoro::Task<int> task, QString what)
{
    // The task and the label are taken by value, so they live in the coroutine's frame after the
    // caller has returned and dropped the outer task.
    try {
        co_await task;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("NotificationsScreen"), QStringLiteral("%1 failed: %2").arg(what, QString::fromUtf8(e.what())));
    }
}
} // namespace

void NotificationInbox::markAllRead()
{
    runLogged(m_feed.database().markAllNotificationsRead(), QStringLiteral("mark all read"));
}

void NotificationInbox::clearRead()
{
    runLogged(m_feed.database().clearReadNotifications(), QStringLiteral("clear read"));
}

void NotificationInbox::remove(qint64 id)
{
    runLogged(m_feed.database().deleteNotification(id), QStringLiteral("delete"));
}

void NotificationInbox::open(qint64 id)
{
    // The payload is copied before any wait, as the feed may replace its rows while the write
    // runs. An id no longer in the feed leaves it empty, and the mark is still attempted.
    std::optional<QString> payloadText;
    for (const NotificationLocal &row : m_feed.rows())
        if (row.id == id)
            payloadText = row.payloadJson;
    // The lambda captures nothing: a coroutine's frame keeps its parameters but not the closure,
    // which is gone at the end of this statement.
    [](NotificationInbox *self, AppDatabase &db, qint64 id, std::optional<QString> text) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        try {
            auto marking = db.markNotificationRead(id);
            co_await marking;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("NotificationsScreen"), QStringLiteral("mark read failed: %1").arg(QString::fromUtf8(e.what())));
        }
        // A failed mark was only logged, so the tap still navigates. The guard is tested after the
        // wait, because the inbox may have been destroyed in the meantime.
        const std::optional<NotificationPayload> payload = NotificationPayload::decode(text);
        if (payload && owner)
            NotificationRouter::handleTap(AppRouter::instance(), *payload);
    }(this, m_feed.database(), id, payloadText);
}
