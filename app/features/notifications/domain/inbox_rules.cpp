/*
 * Turns notification rows into what the inbox shows: a time section, an age text, an icon and a
 * cover choice. Sections follow the local calendar while the age text counts elapsed seconds, so
 * at 01:00 a row from 23:00 reads "2h ago" under Yesterday. The functions keep no state and take
 * `now` from the caller, so passing one value to all of them keeps a screen consistent.
 */
#include "features/notifications/domain/inbox_rules.h"

#include "core/database/tables/generated/notifications_table.h"
#include "l10n/gen/keys/notifications.h"

InboxBucket inboxBucketFor(const QDateTime &createdAt, const QDateTime &now)
{
    const QDateTime local = createdAt.toLocalTime();
    const QDateTime startOfToday = now.toLocalTime().date().startOfDay();
    // There is no upper bound, so a time later than `now` counts as today.
    if (local >= startOfToday)
        return InboxBucket::Today;
    if (local >= startOfToday.addSecs(-24 * 3600))
        return InboxBucket::Yesterday;
    return InboxBucket::Earlier;
}

QList<InboxSection> groupInboxByBucket(const QList<NotificationLocal> &rows, const QDateTime &now)
{
    QList<InboxSection> sections{{InboxBucket::Today, L10n::notificationsBucketToday(), {}},
                                 {InboxBucket::Yesterday, L10n::notificationsBucketYesterday(), {}},
                                 {InboxBucket::Earlier, L10n::notificationsBucketEarlier(), {}}};
    // The enum value is the index into `sections`, so the list above must follow the order of
    // InboxBucket, and empty sections may go only after this loop.
    for (const NotificationLocal &row : rows)
        sections[int(inboxBucketFor(row.createdAt, now))].rows.append(row);
    sections.removeIf([](const InboxSection &s) { return s.rows.isEmpty(); });
    return sections;
}

QString inboxRelativeTime(const QDateTime &createdAt, const QDateTime &now)
{
    // Negative for a time in the future, which then reads "just now". The divisions below round
    // down: 7199 seconds give "1h ago".
    const qint64 seconds = createdAt.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QStringLiteral("%1m ago").arg(seconds / 60);
    if (seconds < 24 * 3600)
        return QStringLiteral("%1h ago").arg(seconds / 3600);
    if (seconds < 7 * 24 * 3600)
        return QStringLiteral("%1d ago").arg(seconds / (24 * 3600));
    return createdAt.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

InboxCoverPlan inboxCoverPlan(const std::optional<QString> &cdnCoverUrl, const QString &coverUrl)
{
    // An empty CDN address counts as none: the plain cover then comes first and has no fallback.
    if (cdnCoverUrl && !cdnCoverUrl->isEmpty())
        return {*cdnCoverUrl, coverUrl};
    return {coverUrl, QString()};
}

QString inboxTypeIcon(const std::optional<NotificationLocalType> &type)
{
    if (!type)
        return QStringLiteral("notifications");
    switch (*type) {
    case NotificationLocalType::NewChapter:
        return QStringLiteral("menu_book");
    case NotificationLocalType::FeedbackUpdated:
        return QStringLiteral("forum");
    case NotificationLocalType::CommunityReply:
        return QStringLiteral("chat_bubble_outline");
    case NotificationLocalType::Announcement:
        return QStringLiteral("campaign");
    }
    return QStringLiteral("notifications");
}

std::optional<QString> inboxCoverNovelKey(const NotificationLocal &row)
{
    if (notificationTypeFromWire(row.type) != NotificationLocalType::NewChapter)
        return std::nullopt;
    const std::optional<NotificationPayload> payload = NotificationPayload::decode(row.payloadJson);
    if (!payload || !payload->novelKey || payload->novelKey->isEmpty())
        return std::nullopt;
    return payload->novelKey;
}
