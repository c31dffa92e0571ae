#pragma once

#include "features/community/domain/social_lists.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <exception>
#include <memory>
#include <optional>

class PostsRepository;
class RepliesRepository;
class SocialCacheStore;

// A paged list as the screens show it: posts newest first with the cursor of the next older page, replies
// oldest first with the cursor of the next newer one; none when there is no further page.
template <class Item>
struct PagedList {
    QList<Item> items;
    std::optional<QDateTime> cursor;
    bool hasMore = true;
    bool loadingMore = false;

    // The state of a first page: more exactly when the page brought a cursor and at least one item.
    static PagedList firstPage(const QList<Item> &page, const std::optional<QDateTime> &cursor)
    {
        return {page, cursor, cursor.has_value() && !page.isEmpty(), false};
    }
    // The next page appended: its items not shown yet in its order, its cursor, more by the first-page rule on
    // the page's own items (repeats count).
    PagedList withPage(const QList<Item> &page, const std::optional<QDateTime> &nextCursor) const
    {
        PagedList next = *this;
        QSet<QString> shown;
        for (const Item &i : next.items)
            shown.insert(i.id);
        for (const Item &i : page) {
            if (!shown.contains(i.id)) {
                next.items.append(i);
                shown.insert(i.id);
            }
        }
        next.cursor = nextCursor;
        next.hasMore = nextCursor.has_value() && !page.isEmpty();
        next.loadingMore = false;
        return next;
    }
    Item *find(const QString &id)
    {
        for (Item &i : items) {
            if (i.id == id)
                return &i;
        }
        return nullptr;
    }
};
using PostsListState = PagedList<SocialPost>;
using RepliesListState = PagedList<SocialReply>;

// The posts of one channel on its screen: opened from the post cache (fetched again when the channel's activity
// moved on, or when the cache is a minute old and no activity is known), older pages on request, and every
// change written back to the cache. One list per channel while somebody holds it.
class PostsList : public QObject
{
    Q_OBJECT
public:
    using Handle = std::shared_ptr<PostsList>;
    static Handle watch(const QString &channelId);
    // The list of that channel when somebody holds it.
    static Handle find(const QString &channelId);
    ~PostsList() override;

    const QString &channelId() const { return m_channelId; }
    const std::optional<PostsListState> &state() const { return m_state; }
    std::exception_ptr error() const { return m_error; }

    // Builds the list anew (the screen's retry).
    void rebuild();
    QCoro::Task<> refresh();
    QCoro::Task<> hardRefresh();
    QCoro::Task<> loadMore();
    void prepend(const SocialPost &post);
    void removeById(const QString &postId);
    void bumpReplyCount(const QString &postId, const QDateTime &at);
    ReactionSnapshot optimisticToggle(const QString &postId, const QString &emoji);
    void applyReactionToggle(const QString &postId, bool added, const QHash<QString, qint64> &counts, const QString &emoji);
    void revertReaction(const QString &postId, const ReactionSnapshot &snapshot);

signals:
    void changed();

private:
    explicit PostsList(QString channelId);
    QCoro::Task<> build();
    QCoro::Task<> revalidate(std::optional<QDateTime> manifestTime);
    void publish(PostsListState state);
    void persist();
    SocialPost *postOf(const QString &postId);

    QString m_channelId;
    PostsRepository &m_repo;
    SocialCacheStore &m_cache;
    std::optional<PostsListState> m_state;
    std::exception_ptr m_error;
    std::optional<QDateTime> m_activityStamp;
    int m_generation = 0; // a rebuild drops the answers of the earlier one
};

// The one post of the post screen: at once from the post the channel screen handed over (then confirmed with
// the service), else fetched.
class PostDetail : public QObject
{
    Q_OBJECT
public:
    using Handle = std::shared_ptr<PostDetail>;
    static Handle watch(const QString &postId);
    static Handle find(const QString &postId);
    // Hands `post` to the next post screen of its id.
    static SocialPost seed(const SocialPost &post);
    ~PostDetail() override;

    const std::optional<SocialPost> &post() const { return m_post; }
    std::exception_ptr error() const { return m_error; }
    bool isLoading() const { return !m_post && !m_error; }

    // Fetches again; the shown post stays until the answer, a failure replaces it by the error.
    QCoro::Task<> reload();
    ReactionSnapshot optimisticToggle(const QString &emoji);
    void applyReactionToggle(bool added, const QHash<QString, qint64> &counts, const QString &emoji);
    void revertReaction(const ReactionSnapshot &snapshot);
    void bumpReplyCount(const QDateTime &at);
    // The shown post with `delta` more replies (never below 0).
    void adjustReplyCount(qint64 delta);

signals:
    void changed();

private:
    explicit PostDetail(QString postId);
    QCoro::Task<> revalidate();
    void publish(const SocialPost &post);

    QString m_postId;
    PostsRepository &m_repo;
    std::optional<SocialPost> m_post;
    std::exception_ptr m_error;
    int m_generation = 0;
};

// The replies under one post: the first page from the service (never cached), newer pages on request, own new
// replies appended.
class RepliesList : public QObject
{
    Q_OBJECT
public:
    using Handle = std::shared_ptr<RepliesList>;
    static Handle watch(const QString &postId);
    static Handle find(const QString &postId);
    ~RepliesList() override;

    const std::optional<RepliesListState> &state() const { return m_state; }
    std::exception_ptr error() const { return m_error; }

    QCoro::Task<> reload();
    QCoro::Task<> loadMore();
    void append(const SocialReply &reply);
    void removeById(const QString &replyId);
    ReactionSnapshot optimisticToggle(const QString &replyId, const QString &emoji);
    void applyReactionToggle(const QString &replyId, bool added, const QHash<QString, qint64> &counts, const QString &emoji);
    void revertReaction(const QString &replyId, const ReactionSnapshot &snapshot);

signals:
    void changed();

private:
    explicit RepliesList(QString postId);
    void publish(RepliesListState state);
    SocialReply *replyOf(const QString &replyId);

    QString m_postId;
    RepliesRepository &m_repo;
    std::optional<RepliesListState> m_state;
    std::exception_ptr m_error;
    int m_generation = 0;
};
