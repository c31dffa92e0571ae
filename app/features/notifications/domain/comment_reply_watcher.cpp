/*
 * Polls for replies to the user's comments and records them in the notification center, grouped by
 * comment. poll lets one sweep run at a time; sweep checks the stored participation flag and poll
 * time, fetches a page after the stored cursor, moves the cursor and then records the groups. The
 * poll time and cursor live in preferences, so both survive a restart. Failures in a sweep are
 * logged there and do not reach the caller of poll.
 */
#include "features/notifications/domain/comment_reply_watcher.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/network/dio_client.h"
#include "core/notifications/notification_center.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kParticipating = QStringLiteral("comment_reply_watch_participating_v1");
const QString kLastPoll = QStringLiteral("comment_reply_watch_last_poll_v1");
const QString kCursor = QStringLiteral("comment_reply_watch_cursor_v1");

// Returns nullopt both for a missing key and for text that does not parse, so a damaged value acts
// as if it had not been stored.
std::optional<QDateTime> readTime(const QString &key)
{
    const std::optional<QString> text = AppScope::instance().prefs().getString(key);
    if (!text)
        return std::nullopt;
    const QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
    return t.isValid() ? std::optional<QDateTime>(t.toUTC()) : std::nullopt;
}

void writeTime(const QString &key, const QDateTime &at)
{
    // Milliseconds are kept because the stored cursor is sent back as the "after" bound; whole
    // seconds would move it earlier than the newest reply seen.
    AppScope::instance().prefs().setString(key, at.toUTC().toString(Qt::ISODateWithMs));
}

QString idText(const QJsonValue &v)
{
    return v.isString() ? v.toString() : v.isDouble() ? QString::number(qint64(v.toDouble())) : QString();
}
} // namespace

bool CommentReplyWatchStore::isParticipating()
{
    return AppScope::instance().prefs().getBool(kParticipating).value_or(false);
}

void CommentReplyWatchStore::markParticipating()
{
    // The check avoids writing the preference again once it is set.
    if (!isParticipating())
        AppScope::instance().prefs().setBool(kParticipating, true);
}

std::optional<QDateTime> CommentReplyWatchStore::lastPollAt()
{
    return readTime(kLastPoll);
}

void CommentReplyWatchStore::setLastPollAt(const QDateTime &at)
{
    writeTime(kLastPoll, at);
}

std::optional<QDateTime> CommentReplyWatchStore::cursor()
{
    return readTime(kCursor);
}

void CommentReplyWatchStore::setCursor(const QDateTime &at)
{
    writeTime(kCursor, at);
}

QList<ReplyActivity> ApiCommentRepliesSource::parsePage(const QByteArray &body)
{
    QList<ReplyActivity> out;
    for (const QJsonValue &item : QJsonDocument::fromJson(body).object().value(QStringLiteral("items")).toArray()) {
        const QJsonObject o = item.toObject();
        ReplyActivity a;
        a.replyId = idText(o.value(QStringLiteral("id")));
        a.commentId = idText(o.value(QStringLiteral("comment_id")));
        a.createdAt = QDateTime::fromString(o.value(QStringLiteral("created_at")).toString(), Qt::ISODateWithMs).toUTC();
        a.mine = o.value(QStringLiteral("mine")).toBool();
        a.novelKey = o.value(QStringLiteral("novel_key")).toString();
        if (o.value(QStringLiteral("novel_title")).isString())
            a.novelTitle = o.value(QStringLiteral("novel_title")).toString();
        // Both ids and a valid time are required: commentId forms the groups, replyId is handed on
        // with the entry, and createdAt moves the cursor. An item lacking one of them is dropped,
        // and the rest of the page is kept.
        if (a.replyId.isEmpty() || a.commentId.isEmpty() || !a.createdAt.isValid())
            continue;
        out.append(a);
    }
    return out;
}

QCoro::Task<QList<ReplyActivity>> ApiCommentRepliesSource::repliesToMe(std::optional<QDateTime> after)
{
    RequestOptions options;
    options.query.insert(QStringLiteral("limit"), 20);
    if (after)
        options.query.insert(QStringLiteral("after"), after->toUTC().toString(Qt::ISODateWithMs));
    auto request = DioClient::instance().dio().get(QStringLiteral("/comments/replies-to-me"), options);
    const HttpResponse response = co_await request;
    co_return parsePage(response.body);
}

CommentReplyWatcher::CommentReplyWatcher(std::unique_ptr<CommentRepliesSource> source, NotificationCenter &center)
    : m_source(std::move(source)), m_center(center)
{
}

QCoro::Task<> CommentReplyWatcher::poll()
{
    // A call made during a sweep starts no second one; it waits for the running sweep to finish
    // and returns.
    if (m_running) {
        auto finished = nextSignalOrGone(this, &CommentReplyWatcher::sweepFinished);
        co_await finished;
        co_return;
    }
    m_running = true;
    // The guard is taken before the await and tested after it, because the watcher may be
    // destroyed while the sweep is suspended. Past that test, members may be touched again.
    const OwnerGuard owner(this);
    auto run = sweep();
    co_await run;
    if (!owner)
        co_return;
    // Cleared before the signal, so a slot or resumed waiter that calls poll again is not taken
    // for an overlapping call.
    m_running = false;
    emit sweepFinished();
}

QCoro::Task<> CommentReplyWatcher::sweep()
{
    try {
        if (!CommentReplyWatchStore::isParticipating())
            co_return;
        const QDateTime now = AppScope::instance().clock().nowUtc();
        const std::optional<QDateTime> last = CommentReplyWatchStore::lastPollAt();
        // With a last poll at 12:00:00, a call at 12:29:59 stops here and one at 12:30:00 goes on.
        if (last && last->msecsTo(now) < 30LL * 60 * 1000)
            co_return;
        // Stored before the request, so a failed fetch also uses up the interval. The cursor is
        // still unchanged then, and the next sweep asks from the same point.
        CommentReplyWatchStore::setLastPollAt(now);
        const std::optional<QDateTime> cursor = CommentReplyWatchStore::cursor();
        auto fetching = m_source->repliesToMe(cursor);
        const QList<ReplyActivity> page = co_await fetching;
        if (page.isEmpty()) {
            // With nothing to take a time from, the first sweep starts the cursor at the present.
            // A later empty page leaves the cursor where it is.
            if (!cursor)
                CommentReplyWatchStore::setCursor(now);
            co_return;
        }
        // The maximum is searched for, so the result does not depend on the order of the page. The
        // user's own replies count here too, though they are not recorded below.
        QDateTime newest = page.first().createdAt;
        for (const ReplyActivity &a : page)
            newest = std::max(newest, a.createdAt);
        CommentReplyWatchStore::setCursor(newest);
        // Without an earlier cursor these replies predate the watch, so they set the starting
        // point and produce no entries.
        if (!cursor)
            co_return;
        // QHash has no defined iteration order, so the order in which comments first appear is
        // kept separately. Replies to comments A, B, A give the order A, B, with two replies under
        // A and one under B.
        QList<QString> order;
        QHash<QString, QList<ReplyActivity>> groups;
        for (const ReplyActivity &a : page) {
            if (a.mine)
                continue;
            if (!groups.contains(a.commentId))
                order.append(a.commentId);
            groups[a.commentId].append(a);
        }
        for (const QString &commentId : order) {
            const QList<ReplyActivity> &replies = groups[commentId];
            // A group exists only once a reply is appended, so last() is valid. It is the last
            // reply in page order, and its id and novel represent the whole group.
            const ReplyActivity &lastReply = replies.last();
            auto recording = m_center.recordCommentReply(commentId, replies.size(), lastReply.replyId,
                                                         lastReply.novelKey, lastReply.novelTitle);
            co_await recording;
        }
    } catch (const std::exception &e) {
        logLine(QStringLiteral("CommentReplyWatcher"), QStringLiteral("sweep failed: %1").arg(QString::fromUtf8(e.what())) + QLatin1Char('\n') + thrownStackTrace(std::current_exception()));
    }
}
