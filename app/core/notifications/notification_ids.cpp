/*
 * Maps each channel to translated texts and turns a string key into a notification id. The id
 * functions all start from the same hash of the key, then flip a fixed pattern of high bits for
 * their kind of notice. The same key therefore yields a different id per kind, and the same id
 * whenever that kind is raised again.
 */
#include "core/notifications/notification_ids.h"

#include "l10n/gen/keys/notif.h"
#include "l10n/gen/keys/settings.h"

QString notificationChannelName(NotificationChannel channel)
{
    switch (channel) {
    case NotificationChannel::Downloads:
        return L10n::notifChannelDownloadsName();
    case NotificationChannel::ReadingReminder:
        return L10n::settingsNotificationsReminderTitle();
    case NotificationChannel::NewChapter:
        return L10n::settingsNotificationsNewChaptersTitle();
    case NotificationChannel::CoinAvailable:
        return L10n::settingsNotificationsCoinsTitle();
    case NotificationChannel::Community:
        return L10n::settingsNotificationsCommunityTitle();
    case NotificationChannel::Announcements:
        return L10n::settingsNotificationsAnnouncementsTitle();
    }
    return {};
}

QString notificationChannelDescription(NotificationChannel channel)
{
    switch (channel) {
    case NotificationChannel::Downloads:
        return L10n::notifChannelDownloadsDescription();
    case NotificationChannel::ReadingReminder:
        return L10n::notifChannelReadingReminderDescription();
    case NotificationChannel::NewChapter:
        return L10n::notifChannelNewChapterDescription();
    case NotificationChannel::CoinAvailable:
        return L10n::notifChannelCoinAvailableDescription();
    case NotificationChannel::Community:
        return L10n::settingsNotificationsCommunitySubtitle();
    case NotificationChannel::Announcements:
        return L10n::settingsNotificationsAnnouncementsSubtitle();
    }
    return {};
}

// The unsigned 32-bit product wraps on overflow, which the hash relies on. The cast to quint8
// matters where char is signed: byte 0xC3 would otherwise widen to 0xFFFFFFC3 and disturb the
// upper bits too.
int NotificationIds::stableHash31(const QString &key)
{
    quint32 h = 2166136261u;
    for (const char c : key.toUtf8()) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    return int(h & 0x7fffffffu);
}

int NotificationIds::newChapterFor(const QString &k)
{
    return stableHash31(k);
}
// The pattern leaves bit 31 alone, so the id stays non-negative. It flips bits without reserving
// them, so it separates the kinds for one key, not for different keys.
int NotificationIds::downloadFor(const QString &k)
{
    return stableHash31(k) ^ 0x10000000;
}
int NotificationIds::feedbackUpdatedFor(const QString &k)
{
    return stableHash31(k) ^ 0x20000000;
}
int NotificationIds::communityReplyFor(const QString &k)
{
    return stableHash31(k) ^ 0x30000000;
}
int NotificationIds::announcementFor(const QString &k)
{
    return stableHash31(k) ^ 0x40000000;
}
int NotificationIds::commentReplyFor(const QString &k)
{
    return stableHash31(k) ^ 0x50000000;
}
