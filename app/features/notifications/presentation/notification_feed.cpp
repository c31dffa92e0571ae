/*
 * Joins the notification watchers to the interface: polls write through one shared notification
 * center, and database watchers report the resulting rows and unread count back as signals. Covers
 * are looked up on demand through one watcher per novel. Nothing is returned from a poll directly;
 * its effects are seen through the database.
 */
#include "features/notifications/presentation/notification_feed.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/state/app_scope.h"

#include "shared/components/notification_count.h"

std::unique_ptr<NotificationFeed> NotificationFeed::create(AppScope &)
{
    return std::make_unique<NotificationFeed>(DatabaseService::instance().db());
}

NotificationFeed &NotificationFeed::instance()
{
    return AppScope::instance().get<NotificationFeed>();
}

// The center is set up before the three watchers, which all keep a reference to it.
NotificationFeed::NotificationFeed(AppDatabase &db) : m_db(db), m_center(db)
{
    m_feedback = std::make_unique<FeedbackUpdateWatcher>(std::make_unique<ApiFeedbackSource>(), m_center);
    m_commentReplies = std::make_unique<CommentReplyWatcher>(std::make_unique<ApiCommentRepliesSource>(), m_center);
    m_social = std::make_unique<SocialNotificationsWatcher>(std::make_unique<ApiSocialSource>(), m_center);
    m_list = db.watchNotifications(this);
    m_unread = db.watchUnreadNotificationCount(this);
    connect(m_list.get(), &QueryWatcherBase::updated, this, &NotificationFeed::listChanged);
    // A failed query is reported as a change as well, so listeners look again instead of waiting.
    connect(m_list.get(), &QueryWatcherBase::failed, this, &NotificationFeed::listChanged);
    connect(m_unread.get(), &QueryWatcherBase::updated, this, [this] {
        // The shared count is set before the signal, so slots reading it see the new number.
        UnreadNotifications::instance().setCount(int(m_unread->value()));
        emit unreadChanged();
    });
    // A count that cannot be read is no count: the bell shows none rather than a number that may be stale.
    connect(m_unread.get(), &QueryWatcherBase::failed, this, [this] {
        UnreadNotifications::instance().setCount(0);
        emit unreadChanged();
    });
}

NotificationFeed::~NotificationFeed() = default;

void NotificationFeed::pollWatchers()
{
    // Started and not awaited, feedback first, then the social sweep, then the comment replies; each watcher
    // joins or skips polls by itself.
    auto feedback = m_feedback->poll();
    auto social = m_social->poll();
    auto replies = m_commentReplies->poll();
    // Letting go of a QCoro task does not cancel it; the polls run on after this method returns.
    Q_UNUSED(feedback);
    Q_UNUSED(social);
    Q_UNUSED(replies);
}

std::optional<NotificationFeed::CoverPair> NotificationFeed::coverFor(const QString &novelKey)
{
    auto it = m_covers.find(novelKey);
    // The first request for a key creates its watcher, and later ones reuse it, so repeated calls
    // while drawing add no queries or connections.
    if (it == m_covers.end()) {
        auto watcher = m_db.watchNovelByKey(novelKey, this);
        connect(watcher.get(), &QueryWatcherBase::updated, this, &NotificationFeed::coversChanged);
        it = m_covers.emplace(novelKey, std::move(watcher)).first;
    }
    const std::optional<NovelLocal> &novel = it->second->value();
    // No novel is held for this key at the moment; coversChanged tells callers when to ask again.
    if (!novel)
        return std::nullopt;
    return CoverPair{novel->cdnCoverUrl, novel->coverUrl};
}
