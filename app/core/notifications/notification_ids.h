#pragma once

#include <QString>

// Notification ids: fixed ones, and ids derived from a stable 31-bit hash of a key (the same in every run).
// Showing under an id replaces the notice with that id.
enum class NotificationChannel { Downloads, ReadingReminder, NewChapter, CoinAvailable, Community, Announcements };

QString notificationChannelName(NotificationChannel channel);
QString notificationChannelDescription(NotificationChannel channel);

namespace NotificationIds {
inline constexpr int readingReminder = 800000001;
inline constexpr int coinReminder = 800000002;
inline constexpr int backupReminder = 800000003;
inline constexpr int circleActivity = 800000020;

// FNV-1a over the UTF-8 text, folded to 31 bits.
int stableHash31(const QString &key);
int newChapterFor(const QString &novelKey);
int downloadFor(const QString &novelKey);
int feedbackUpdatedFor(const QString &feedbackId);
int communityReplyFor(const QString &postId);
int announcementFor(const QString &postId);
int commentReplyFor(const QString &commentId);
} // namespace NotificationIds
