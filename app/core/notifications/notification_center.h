#pragma once

#include "core/notifications/notification_payload.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class AppDatabase;

// The one writer of the inbox. Each record operation inserts one row (insert-or-ignore on its de-duplication
// key) and, only when the row is new and the user's switch allows it, shows the desktop notice under the
// kind's id. Holds no state: any number may exist over the one database.
class NotificationCenter
{
public:
    explicit NotificationCenter(AppDatabase &db) : m_db(db) {}

    QCoro::Task<> recordNewChapter(qint64 count, QString novelKey, QString novelTitle, qint64 chapterTotal);
    // One novel's new chapters: how many, the title shown and the novel's new total.
    struct NewChapters {
        qint64 count = 0;
        QString novelKey;
        QString novelTitle;
        qint64 chapterTotal = 0;
    };
    // recordNewChapter for each, in order, with the database asked once for all of them (a sweep records many).
    QCoro::Task<> recordNewChapters(QList<NewChapters> novels);
    QCoro::Task<> recordCircleActivity(QString body, QString dedupeKey, QString title);
    QCoro::Task<> recordCommentReply(QString commentId, qint64 count, QString replyId, QString novelKey,
                                     std::optional<QString> novelTitle);
    QCoro::Task<> recordCommunityReply(qint64 newReplies, qint64 totalReplies, bool ownPost, QString postId,
                                       std::optional<QString> postLabel);
    QCoro::Task<> recordAnnouncement(QString postBody, QString channelName, QString postId,
                                     std::optional<QString> postTitle);
    QCoro::Task<> recordFeedbackReply(QString feedbackId, QString replyKey, QString preview, QString typeLabel,
                                      bool surfaceOs = true);
    QCoro::Task<> recordFeedbackStatusChange(QString feedbackId, QString statusLabel, QString typeLabel,
                                             QString statusWire, bool surfaceOs = true);

private:
    enum class Switch { NewChapter, Community, Announcements, Feedback };
    struct Notice;
    // The new row's id, or 0 when the key was already there or the insert failed (logged).
    QCoro::Task<qint64> insert(const Notice &notice);
    QCoro::Task<> record(Notice notice);

    AppDatabase &m_db;
};
