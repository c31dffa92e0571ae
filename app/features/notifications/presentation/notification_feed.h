#pragma once

#include "core/database/query_watcher.h"
#include "core/database/tables/generated/notifications_table.h"
#include "core/notifications/notification_center.h"
#include "features/notifications/domain/comment_reply_watcher.h"
#include "features/notifications/domain/feedback_update_watcher.h"
#include "features/notifications/domain/social_watchers.h"

#include <QObject>
#include <map>
#include <memory>
#include <optional>

class AppDatabase;
class AppScope;
struct NovelLocal;

// The inbox's live data for the whole process: the one notification centre, the newest 200 rows, the unread
// count (published to the shared views' UnreadNotifications) and, per novel key asked for, that novel's cover
// pair. Each follows the database's commits; nothing needs refreshing by hand.
class NotificationFeed : public QObject
{
    Q_OBJECT
public:
    struct CoverPair {
        std::optional<QString> cdnCoverUrl;
        QString coverUrl;
    };

    static std::unique_ptr<NotificationFeed> create(AppScope &);
    static NotificationFeed &instance();
    explicit NotificationFeed(AppDatabase &db);
    ~NotificationFeed() override;

    AppDatabase &database() const { return m_db; }
    NotificationCenter &center() { return m_center; }
    FeedbackUpdateWatcher &feedbackWatcher() { return *m_feedback; }
    CommentReplyWatcher &commentReplyWatcher() { return *m_commentReplies; }
    SocialNotificationsWatcher &socialWatcher() { return *m_social; }
    // The inbox watchers' polls (start-up calls it after the first frame and on every return to the
    // foreground). Each is throttled by its own window; failures stay in the log.
    void pollWatchers();

    bool listLoaded() const { return m_list->hasValue(); }
    QString listError() const { return m_list->error(); }
    const QList<NotificationLocal> &rows() const { return m_list->value(); }
    // None while the count cannot be read (the bell then shows no number).
    qint64 unreadCount() const { return m_unread->error().isEmpty() ? m_unread->value() : 0; }
    // The cover pair of a library novel; nothing while unknown or when the novel is not in the library. The
    // first call for a key starts watching it (coversChanged follows).
    std::optional<CoverPair> coverFor(const QString &novelKey);

signals:
    void listChanged();
    void unreadChanged();
    void coversChanged();

private:
    AppDatabase &m_db;
    NotificationCenter m_center;
    std::unique_ptr<FeedbackUpdateWatcher> m_feedback;
    std::unique_ptr<CommentReplyWatcher> m_commentReplies;
    std::unique_ptr<SocialNotificationsWatcher> m_social;
    std::unique_ptr<QueryWatcher<QList<NotificationLocal>>> m_list;
    std::unique_ptr<QueryWatcher<qint64>> m_unread;
    std::map<QString, std::unique_ptr<QueryWatcher<std::optional<NovelLocal>>>> m_covers;
};
