/*
 * Writes inbox rows through the database and then decides whether a desktop notice follows. For
 * single events a Notice is built and passed to record, which inserts it, reads the preference row
 * and calls the notification service. New chapters take a batch path instead: the statements are
 * prepared first, one database job skips finished novels, inserts the rest and reads the
 * preferences, and the notices are shown after it returns. A switched-off preference suppresses
 * the desktop notice but not the row. A failed insert is logged rather than rethrown and leads to
 * no notice.
 */
#include "core/notifications/notification_center.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/notification_prefs_table.h"
#include "core/database/tables/generated/notifications_table.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/notifications/notification_copy.h"
#include "core/notifications/notification_ids.h"
#include "core/notifications/notification_service.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "l10n/gen/keys/notif.h"
#include "shared/utils/novel_utils.h"

// One event, ready to be stored and shown. The record functions fill it by position, so reordering
// the fields means changing each of those initialisers too.
struct NotificationCenter::Notice {
    NotificationLocalType type;
    QString title;
    QString body;
    NotificationPayload payload;
    // Identifies the event rather than its subject; an insert with a key that already exists is
    // ignored.
    QString dedupeKey;
    Switch gate;
    // False still stores the row, but skips both the preference lookup and the desktop notice.
    bool surfaceOs = true;
    NotificationChannel channel;
    // The desktop notice's id, not the row's. It is chosen by subject, so a newer notice about the
    // same subject can replace the older one on screen.
    int id;
};

QCoro::Task<qint64> NotificationCenter::insert(const Notice &notice)
{
    // The try covers building the row as well as the awaited insert, so a failure in either is
    // logged and becomes 0, which record treats just like a duplicate.
    try {
        NotificationsCompanion row = NotificationsCompanion::insert(notificationTypeWire(notice.type), notice.title,
                                                                    notice.body, AppScope::instance().clock().now())
                                         .withPayloadJson(notice.payload.encode())
                                         .withDedupeKey(notice.dedupeKey);
        auto task = m_db.insertNotification(std::move(row));
        const qint64 id = co_await task;
        co_return id;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("NotificationCenter"), QStringLiteral("insert failed: %1").arg(QString::fromUtf8(e.what())) + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
    }
    co_return 0;
}

// Takes the notice by value so that it lives in this coroutine's frame; the reference handed to
// insert then stays valid while the database work is suspended.
QCoro::Task<> NotificationCenter::record(Notice notice)
{
    auto inserting = insert(notice);
    const qint64 id = co_await inserting;
    // Stopping on 0 is what keeps an event that is seen twice from raising a second desktop
    // notice.
    if (id == 0 || !notice.surfaceOs)
        co_return;
    // The table is captured by value and no member is touched, because the job runs on the
    // database worker with the connection it is given.
    auto job = [table = m_db.notificationPrefs()](SqlConnection &conn) -> std::optional<NotificationPrefsLocal> {
        const auto rows = conn.selectRows(table, QStringLiteral("SELECT * FROM \"notification_prefs\" WHERE \"id\" = 1"));
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first();
    };
    auto reading = m_db.run(std::move(job));
    const std::optional<NotificationPrefsLocal> prefs = co_await reading;
    // A missing preference row means no stored choice, and the notice is then allowed.
    bool allowed = true;
    if (prefs) {
        switch (notice.gate) {
        case Switch::NewChapter:
            allowed = prefs->newChapterEnabled;
            break;
        case Switch::Community:
            allowed = prefs->communityRepliesEnabled;
            break;
        case Switch::Announcements:
            allowed = prefs->announcementsEnabled;
            break;
        case Switch::Feedback:
            allowed = prefs->feedbackUpdatedEnabled;
            break;
        }
    }
    if (allowed)
        NotificationService::instance().show(notice.title, notice.body, notice.channel, notice.id, notice.payload);
}

QCoro::Task<> NotificationCenter::recordNewChapter(qint64 count, QString novelKey, QString novelTitle,
                                                   qint64 chapterTotal)
{
    // A batch of one, so a single novel gets the same finished check, de-duplication and switch as
    // a sweep.
    auto recording = recordNewChapters({NewChapters{count, std::move(novelKey), std::move(novelTitle), chapterTotal}});
    co_await recording;
}

QCoro::Task<> NotificationCenter::recordNewChapters(QList<NewChapters> novels)
{
    if (novels.isEmpty())
        co_return;
    // These lists, keys and the outcome's ids run in parallel: index i is the same novel in each.
    // Every path through the loops must therefore append exactly one element.
    QList<Notice> notices;
    QList<std::optional<SqlStatement>> inserts;
    // Read once, so all rows of the batch carry the same time.
    const QDateTime now = AppScope::instance().clock().now();
    for (const NewChapters &novel : novels) {
        // The key holds the new total: novel abc at 12 chapters gives novel:abc:total:12, so a
        // second sweep at 12 is ignored while 13 makes a new row. The desktop id depends on the
        // novel alone, so the notice for 13 can replace the one for 12.
        notices.append(Notice{NotificationLocalType::NewChapter,
                              novel.novelTitle,
                              NotificationCopy::newChapterBody(novel.count),
                              NotificationPayload::novel(novel.novelKey, true),
                              QStringLiteral("novel:") + novel.novelKey + QStringLiteral(":total:")
                                  + QString::number(novel.chapterTotal),
                              Switch::NewChapter,
                              true,
                              NotificationChannel::NewChapter,
                              NotificationIds::newChapterFor(novel.novelKey)});
        const Notice &n = notices.last();
        try {
            // Validation happens here, before anything reaches the worker.
            inserts.append(m_db.notifications().insertOrIgnore(
                NotificationsCompanion::insert(notificationTypeWire(n.type), n.title, n.body, now)
                    .withPayloadJson(n.payload.encode())
                    .withDedupeKey(n.dedupeKey)));
        } catch (const std::exception &e) {
            logLine(QStringLiteral("NotificationCenter"), QStringLiteral("insert failed: %1").arg(QString::fromUtf8(e.what())) + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
            // The empty slot keeps the indexes aligned and costs only this novel its row.
            inserts.append(std::nullopt);
        }
    }
    // Per notice: -1 finished (nothing written), 0 already there or failed, else the new row's id.
    struct Outcome {
        QList<qint64> ids;
        // Gathered inside the job and logged once control is back in the coroutine.
        QStringList failures;
        std::optional<NotificationPrefsLocal> prefs;
    };
    QStringList keys;
    for (const NewChapters &novel : novels)
        keys.append(novel.novelKey);
    // Everything is captured by copy, since the job runs on the worker apart from this function's
    // locals.
    auto job = [keys, inserts, prefsTable = m_db.notificationPrefs()](SqlConnection &conn) {
        Outcome out;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QList<NovelLocal> rows =
                conn.selectRows(NovelsTable(), QStringLiteral("SELECT * FROM novels WHERE novel_key = ? LIMIT 1"), {keys.at(i)});
            // Checked before the insert, so a finished novel gets neither a row nor a notice. A
            // novel that is not in the table counts as unfinished.
            if (!rows.isEmpty() && NovelDisplay::isFinished(rows.first())) {
                out.ids.append(-1);
                continue;
            }
            if (!inserts.at(i)) {
                out.ids.append(0);
                continue;
            }
            // Caught for each novel, so one failing insert does not end the job for those after
            // it. The trace is taken here because current_exception is only set inside the
            // handler.
            try {
                out.ids.append(conn.insert(*inserts.at(i)));
            } catch (const std::exception &e) {
                out.failures.append(QString::fromUtf8(e.what()) + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
                out.ids.append(0);
            }
        }
        // Read once for the batch, since a single switch governs all of its notices.
        const auto prefs = conn.selectRows(prefsTable, QStringLiteral("SELECT * FROM \"notification_prefs\" WHERE \"id\" = 1"));
        if (!prefs.isEmpty())
            out.prefs = prefs.first();
        return out;
    };
    auto running = m_db.run(std::move(job));
    const Outcome outcome = co_await running;
    for (const QString &failure : outcome.failures)
        logLine(QStringLiteral("NotificationCenter"), QStringLiteral("insert failed: %1").arg(failure));
    const bool allowed = !outcome.prefs || outcome.prefs->newChapterEnabled;
    for (qsizetype i = 0; i < notices.size(); ++i) {
        if (outcome.ids.at(i) < 0) {
            logLine(QStringLiteral("NotificationCenter"),
                    QStringLiteral("%1 is finished for this user — suppressing new-chapter notification").arg(keys.at(i)));
            continue;
        }
        const Notice &n = notices.at(i);
        // With ids {-1, 0, 57} and the switch on, the first novel is logged as finished, the
        // second stays silent and the third is shown. With the switch off, row 57 remains in the
        // inbox without a desktop notice.
        if (outcome.ids.at(i) > 0 && allowed)
            NotificationService::instance().show(n.title, n.body, n.channel, n.id, n.payload);
    }
}

QCoro::Task<> NotificationCenter::recordCircleActivity(QString body, QString dedupeKey, QString title)
{
    // The caller supplies the de-duplication key here, and circle notices share one fixed desktop
    // id, so a new one can take the place of the last.
    Notice n{NotificationLocalType::CommunityReply, title, body, NotificationPayload::plain(NotificationRoute::Circles),
             dedupeKey, Switch::Community, true, NotificationChannel::Community, NotificationIds::circleActivity};
    auto task = record(std::move(n));
    co_await task;
}

QCoro::Task<> NotificationCenter::recordCommentReply(QString commentId, qint64 count, QString replyId,
                                                     QString novelKey, std::optional<QString> novelTitle)
{
    // Comment c1 with reply r9 gives the key comment-reply:c1:r9, so a further reply makes a new
    // row. The desktop id uses only the comment, which keeps one notice per comment on screen.
    Notice n{NotificationLocalType::CommunityReply,
             NotificationCopy::commentReplyTitle(count),
             NotificationCopy::communityReplyBody(count, novelTitle),
             NotificationPayload::novelComments(novelKey),
             QStringLiteral("comment-reply:") + commentId + QLatin1Char(':') + replyId,
             Switch::Community,
             true,
             NotificationChannel::Community,
             NotificationIds::commentReplyFor(commentId)};
    auto task = record(std::move(n));
    co_await task;
}

QCoro::Task<> NotificationCenter::recordCommunityReply(qint64 newReplies, qint64 totalReplies, bool ownPost,
                                                       QString postId, std::optional<QString> postLabel)
{
    // The new replies go into the text but the total goes into the key: post p at 8 replies gives
    // community-reply:p:8, and another check that still finds 8 adds nothing.
    Notice n{NotificationLocalType::CommunityReply,
             NotificationCopy::communityReplyTitle(ownPost),
             NotificationCopy::communityReplyBody(newReplies, postLabel),
             NotificationPayload::post(postId),
             QStringLiteral("community-reply:") + postId + QLatin1Char(':') + QString::number(totalReplies),
             Switch::Community,
             true,
             NotificationChannel::Community,
             NotificationIds::communityReplyFor(postId)};
    auto task = record(std::move(n));
    co_await task;
}

QCoro::Task<> NotificationCenter::recordAnnouncement(QString postBody, QString channelName, QString postId,
                                                     std::optional<QString> postTitle)
{
    // The post id alone is the key, so while its row exists a changed title or body does not
    // announce the post again.
    Notice n{NotificationLocalType::Announcement,
             NotificationCopy::announcementTitle(channelName),
             NotificationCopy::announcementBody(postBody, postTitle),
             NotificationPayload::post(postId),
             QStringLiteral("announcement:") + postId,
             Switch::Announcements,
             true,
             NotificationChannel::Announcements,
             NotificationIds::announcementFor(postId)};
    auto task = record(std::move(n));
    co_await task;
}

QCoro::Task<> NotificationCenter::recordFeedbackReply(QString feedbackId, QString replyKey, QString preview,
                                                      QString typeLabel, bool surfaceOs)
{
    // An empty preview falls back to a default body built from the type label. The xor flips the
    // lowest bit of the desktop id, so a reply and a status change on the same feedback do not
    // replace each other: 40 becomes 41, and 41 becomes 40.
    Notice n{NotificationLocalType::FeedbackUpdated,
             L10n::notifFeedbackReplyTitle(),
             preview.isEmpty() ? L10n::notifFeedbackReplyBodyDefault(typeLabel) : preview,
             NotificationPayload::feedback(feedbackId),
             QStringLiteral("fb-reply:") + feedbackId + QLatin1Char(':') + replyKey,
             Switch::Feedback,
             surfaceOs,
             NotificationChannel::Downloads,
             NotificationIds::feedbackUpdatedFor(feedbackId) ^ 1};
    auto task = record(std::move(n));
    co_await task;
}

QCoro::Task<> NotificationCenter::recordFeedbackStatusChange(QString feedbackId, QString statusLabel,
                                                             QString typeLabel, QString statusWire, bool surfaceOs)
{
    // The key uses the status's wire value rather than its displayed label, so a change of wording
    // or language does not turn the same status into a new event.
    Notice n{NotificationLocalType::FeedbackUpdated,
             L10n::notifFeedbackStatusUpdatedTitle(typeLabel),
             L10n::notifFeedbackStatusChangedBody(statusLabel),
             NotificationPayload::feedback(feedbackId),
             QStringLiteral("fb-status:") + feedbackId + QLatin1Char(':') + statusWire,
             Switch::Feedback,
             surfaceOs,
             NotificationChannel::Downloads,
             NotificationIds::feedbackUpdatedFor(feedbackId)};
    auto task = record(std::move(n));
    co_await task;
}
