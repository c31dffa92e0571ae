#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <memory>
#include <optional>

class NotificationCenter;

// One reply to one of the user's comments, as GET /comments/replies-to-me gives it.
struct ReplyActivity {
    QString replyId;
    QString commentId;
    QDateTime createdAt;
    bool mine = false;
    QString novelKey;
    std::optional<QString> novelTitle;
};

class CommentRepliesSource
{
public:
    virtual ~CommentRepliesSource() = default;
    // One page (at most 20) of replies created after `after` (all when absent).
    virtual QCoro::Task<QList<ReplyActivity>> repliesToMe(std::optional<QDateTime> after) = 0;
};

class ApiCommentRepliesSource : public CommentRepliesSource
{
public:
    QCoro::Task<QList<ReplyActivity>> repliesToMe(std::optional<QDateTime> after) override;
    static QList<ReplyActivity> parsePage(const QByteArray &body);
};

// The three preference keys of the comment-reply watch: taking part, the last poll and the cursor.
namespace CommentReplyWatchStore {
bool isParticipating();
void markParticipating();
std::optional<QDateTime> lastPollAt();
void setLastPollAt(const QDateTime &at);
std::optional<QDateTime> cursor();
void setCursor(const QDateTime &at);
} // namespace CommentReplyWatchStore

// Once the user takes part in comment threads, asks at most every 30 minutes (also across restarts) for
// replies since the cursor and records one inbox entry per comment that got replies from others. The first
// sweep only sets the starting point.
class CommentReplyWatcher : public QObject
{
    Q_OBJECT
public:
    CommentReplyWatcher(std::unique_ptr<CommentRepliesSource> source, NotificationCenter &center);
    QCoro::Task<> poll();

signals:
    void sweepFinished();

private:
    QCoro::Task<> sweep();

    std::unique_ptr<CommentRepliesSource> m_source;
    NotificationCenter &m_center;
    bool m_running = false;
};
