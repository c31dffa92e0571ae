#pragma once

#include "core/notifications/notification_payload.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct NotificationLocal;

// The inbox's pure rules: time sections, age texts, the leading picture of a row.

enum class InboxBucket { Today, Yesterday, Earlier };

// Today from local midnight on; yesterday the 24 hours before it; earlier before that.
InboxBucket inboxBucketFor(const QDateTime &createdAt, const QDateTime &now);

struct InboxSection {
    InboxBucket bucket;
    QString label;
    QList<NotificationLocal> rows;
};
// The non-empty sections in the order today, yesterday, earlier; rows keep their order.
QList<InboxSection> groupInboxByBucket(const QList<NotificationLocal> &rows, const QDateTime &now);

// "just now", "5m ago", "3h ago", "2d ago", else the date (yyyy-MM-dd); the same in every language.
QString inboxRelativeTime(const QDateTime &createdAt, const QDateTime &now);

// The cover to load for a row and the one to try when it fails.
struct InboxCoverPlan {
    QString image;
    QString fallback;
};
InboxCoverPlan inboxCoverPlan(const std::optional<QString> &cdnCoverUrl, const QString &coverUrl);

// The icon of a row's type (a Material icon name); a bell for an unknown type.
QString inboxTypeIcon(const std::optional<NotificationLocalType> &type);

// The novel whose cover a row may show: new-chapter rows whose payload names a novel.
std::optional<QString> inboxCoverNovelKey(const NotificationLocal &row);
