#pragma once

#include <QString>
#include <functional>
#include <optional>

// Words the titles and bodies of notices in the language in force. Most kinds draw one of several equivalent
// variants so repeated reminders do not read the same every day.
namespace NotificationCopy {

// Draws an index in [0, size). The default is one process-wide generator without a fixed seed; tests
// install their own and restore the default with an empty function.
using RandomSource = std::function<int(int size)>;
void setRandomSource(RandomSource source);

QString downloadCompleteTitle();
QString downloadCompleteBody(qint64 chapters, const QString &novelTitle);
QString readingReminderTitle();
QString readingReminderBody(const std::optional<QString> &novelTitle);
QString coinReminderTitle();
QString coinReminderBody();
QString newChapterBody(qint64 count);
QString commentReplyTitle(qint64 count);
QString communityReplyTitle(bool ownPost);
QString communityReplyBody(qint64 count, const std::optional<QString> &label);
QString announcementTitle(const QString &channelName);
// The trimmed title, else the body with its white space folded, at most 120 UTF-16 units (117 and "…").
QString announcementBody(const QString &postBody, const std::optional<QString> &postTitle);

} // namespace NotificationCopy
