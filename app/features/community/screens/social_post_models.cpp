// A channel's posts and one post with its replies.
#include "features/community/screens/social_screen_models.h"

#include "core/state/app_scope.h"
#include "features/auth/domain/account_state.h"
#include "features/community/moderation/blocked_users.h"
#include "features/community/screens/social_screen_shared.h"
#include "features/notifications/domain/social_watchers.h"
#include "features/notifications/presentation/notification_feed.h"
#include "l10n/gen/keys/social.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

namespace {

// The notification watcher's own store, so its cached copy sees every watch (none before the feed exists).
CommunityWatchStore *watchStore()
{
    NotificationFeed *feed = AppScope::instance().find<NotificationFeed>();
    return feed ? &feed->socialWatcher().communityStore() : nullptr;
}

// Meant to be called from a catch block with std::current_exception(); a null pointer may not be
// rethrown. The three reaction methods share it so that the same refusal reads the same on both
// screens.
QString reactionFailureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SocialChannelLockedException &) {
        return L10n::socialToastChannelLocked();
    } catch (const SocialRateLimitedException &) {
        return L10n::socialToastReactionRateLimited();
    } catch (...) {
        return L10n::socialToastReactErrorGeneric();
    }
}

} // namespace

// ---- ChannelPostsModel

ChannelPostsModel::ChannelPostsModel(QObject *parent) : QObject(parent)
{
    // posts() filters by the block list and canPost() depends on the account, yet neither is
    // stored here. Both sources are therefore passed on as changed, so that views read the values
    // again.
    connect(&BlockedUsers::instance(), &BlockedUsers::changed, this, &ChannelPostsModel::changed);
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, &ChannelPostsModel::changed);
}

void ChannelPostsModel::setChannelId(const QString &id)
{
    // Setting the same id again keeps the list, the channel and the visit mark as they are; only
    // refresh() asks the service again.
    if (id == m_channelId)
        return;
    m_channelId = id;
    m_confirmed = false;
    m_channel.reset();
    // The old list may live on through other handles, such as a running coroutine's. Its signals
    // must not reach this model once it shows another channel.
    if (m_list)
        disconnect(m_list.get(), nullptr, this, nullptr);
    m_list = PostsList::watch(id);
    connect(m_list.get(), &PostsList::changed, this, &ChannelPostsModel::changed);
    // The channel as the lists know it at once; then the service's word.
    for (bool archived : {false, true}) {
        const auto &channels = SocialChannels::list(archived).channels();
        // The list without archived channels is searched first, and the one with them only if that
        // gave no match. A list that has not loaded yet is passed over.
        if (!channels || m_channel)
            continue;
        for (const SocialChannel &c : *channels) {
            if (c.id == id)
                m_channel = c;
        }
    }
    // This must come before loadChannel(), whose first part runs at once. Had the service's answer
    // already set m_confirmed, the mark from the lists' copy would be dropped here.
    markVisited(false);
    startLogged(loadChannel());
    emit changed();
}

QCoro::Task<> ChannelPostsModel::loadChannel()
{
    QPointer<ChannelPostsModel> self(this);
    // Numbers the requests so that only the newest may change the model. If channel A is asked for
    // as 1 and the user moves to B, which becomes 2, A's late answer finds 1 != 2 and is dropped.
    // A refresh overtakes an older request for the same channel in the same way.
    const int generation = ++m_generation;
    auto pending = AppScope::instance().get<ChannelsRepository>().byId(m_channelId);
    try {
        const SocialChannel c = co_await pending;
        // self has to be tested first: m_generation is read through this, which is gone if the
        // model was destroyed during the wait.
        if (!self || generation != m_generation)
            co_return;
        m_channel = c;
        markVisited(true);
        emit changed();
    } catch (...) {
        // A channel the service never gave this screen (gone, or no connection) shows no header and takes no
        // posts; the posts show their own state.
        if (self && generation == m_generation && !m_confirmed) {
            m_channel.reset();
            emit changed();
        }
    }
}

// The lists' copy of the channel marks the visit at once; the service's answer marks it again up to the
// activity it knows, which may be newer. Later answers (a refresh) mark nothing more.
void ChannelPostsModel::markVisited(bool fromService)
{
    if (!m_channel || m_confirmed)
        return;
    // A mark from the lists leaves m_confirmed false, so the service's answer can still mark once
    // more. After that answer the check above stops further marks until setChannelId() resets the
    // flag.
    m_confirmed = fromService;
    // A channel without any recorded activity is marked with the present time.
    SocialChannels::visits().setVisited(m_channel->id, m_channel->lastActivityAt.value_or(QDateTime::currentDateTimeUtc()));
}

QVariantMap ChannelPostsModel::channel() const
{
    return m_channel ? SocialViews::channelMap(*m_channel, false) : QVariantMap();
}

bool ChannelPostsModel::isAdmin() const
{
    return SocialViews::isAdmin();
}

bool ChannelPostsModel::canPost() const
{
    // False as long as no channel is known, so the screen offers no composer before the lists or
    // the service have supplied one.
    return m_channel && SocialViews::canPost(*m_channel, isAdmin());
}

QString ChannelPostsModel::status() const
{
    // Loaded posts win over an error: a list holding both a state and an error is still "ready".
    // "error" is left for a list that failed with nothing to show, and "loading" for one with
    // neither.
    if (!m_list || (!m_list->state() && !m_list->error()))
        return QStringLiteral("loading");
    return m_list->state() ? QStringLiteral("ready") : QStringLiteral("error");
}

QVariantList ChannelPostsModel::posts() const
{
    QVariantList out;
    if (!m_list || !m_list->state())
        return out;
    // Blocked authors are left out on reading and stay in the list itself, so unblocking someone
    // brings their posts back without a new request.
    const BlockedUsers &blocked = BlockedUsers::instance();
    for (const SocialPost &p : m_list->state()->items) {
        if (!blocked.isBlocked(p.userId))
            out.append(SocialViews::postMap(p, m_now));
    }
    return out;
}

bool ChannelPostsModel::hasMore() const
{
    return m_list && m_list->state() && m_list->state()->hasMore;
}

bool ChannelPostsModel::loadingMore() const
{
    return m_list && m_list->state() && m_list->state()->loadingMore;
}

void ChannelPostsModel::retry()
{
    if (m_list)
        m_list->rebuild();
}

void ChannelPostsModel::loadMore()
{
    if (m_list)
        startLogged(m_list->loadMore());
}

void ChannelPostsModel::refresh()
{
    startLogged(loadChannel());
    // With no list there is no request to wait for, so the pull is ended here; otherwise its
    // indicator would wait for a signal that never comes.
    if (!m_list) {
        emit refreshed();
        return;
    }
    // The coroutine holds the handle of the list it started with. If m_list is replaced meanwhile,
    // the wait still ends on the old one.
    [](QPointer<ChannelPostsModel> self, PostsList::Handle list) -> QCoro::Task<> {
        auto refreshing = list->refresh();
        co_await refreshing;
        if (self)
            emit self->refreshed();
    }(this, m_list);
}

// Returns a copy, not a reference into the list. togglePin() and deletePost() need the post after
// the list has changed or been refreshed. Blocked authors' posts are found too, since the search
// goes through the unfiltered items.
std::optional<SocialPost> ChannelPostsModel::post(const QString &postId) const
{
    if (m_list && m_list->state()) {
        for (const SocialPost &p : m_list->state()->items) {
            if (p.id == postId)
                return p;
        }
    }
    return std::nullopt;
}

void ChannelPostsModel::react(const QString &postId, const QString &emoji)
{
    if (!m_list)
        return;
    [](QPointer<ChannelPostsModel> self, PostsList::Handle list, QString postId, QString emoji) -> QCoro::Task<> {
        // The toggle shows before the request is sent, and the snapshot it returns is what a
        // refusal puts back. On success the service's own counts are applied over the guess, which
        // takes in reactions by others.
        const ReactionSnapshot snapshot = list->optimisticToggle(postId, emoji);
        try {
            auto pending = AppScope::instance().get<PostsRepository>().toggleReaction(postId, emoji);
            const SocialReactionResult result = co_await pending;
            list->applyReactionToggle(postId, result.added, result.counts, emoji);
        } catch (...) {
            list->revertReaction(postId, snapshot);
            if (self)
                emit self->toast(reactionFailureText(std::current_exception()));
        }
    }(this, m_list, postId, emoji);
}

void ChannelPostsModel::togglePin(const QString &postId)
{
    // The post is copied at the tap, and the request asks for the opposite of what that copy
    // shows: an unpinned post sends true. Callers without admin rights stop here before any
    // request.
    const auto p = post(postId);
    if (!p || !m_list || !isAdmin())
        return;
    [](QPointer<ChannelPostsModel> self, PostsList::Handle list, SocialPost p) -> QCoro::Task<> {
        SocialPost changed;
        try {
            auto pending = AppScope::instance().get<PostsRepository>().setPinned(p.id, !p.isPinned);
            changed = co_await pending;
        } catch (...) {
            if (self)
                emit self->toast(refusalOr(std::current_exception(),
                                           [](const QString &t) { return L10n::socialErrorTogglePin(t); }));
            co_return;
        }
        // The toast waits until the list has been fetched again. Its wording follows the service's
        // answer in changed, not the value that was asked for.
        auto refreshing = list->hardRefresh();
        co_await refreshing;
        if (self)
            emit self->toast(changed.isPinned ? L10n::socialToastPostPinned() : L10n::socialToastPostUnpinned());
    }(this, m_list, *p);
}

void ChannelPostsModel::deletePost(const QString &postId)
{
    const auto p = post(postId);
    if (!p || !m_list)
        return;
    // The post leaves the list before the service has agreed. The copy in p was taken beforehand
    // because it is all that is left to restore the post from.
    m_list->removeById(postId);
    [](QPointer<ChannelPostsModel> self, PostsList::Handle list, SocialPost p) -> QCoro::Task<> {
        try {
            auto pending = AppScope::instance().get<PostsRepository>().remove(p.id);
            co_await pending;
        } catch (...) {
            const QString text =
                refusalOr(std::current_exception(), [](const QString &t) { return L10n::socialErrorDelete(t); });
            if (self)
                emit self->toast(text);
            // Restoring goes through the list handle and does not need self, so a refused deletion
            // is undone even if the screen has been closed.
            list->prepend(p);
        }
    }(this, m_list, *p);
}

void ChannelPostsModel::seed(const QString &postId)
{
    // Hands over the copy this list already holds, so a detail view need not start from nothing.
    // An id that is not in the list does nothing.
    if (const auto p = post(postId))
        PostDetail::seed(*p);
}

void ChannelPostsModel::afterCreated(const QVariantMap &post)
{
    // The keys must match those written by SocialViews::postMap(), from which the composer's
    // posted signal gets its map. A missing key would read as an empty value, not as an error.
    const QString id = post.value(QStringLiteral("id")).toString();
    const QDateTime at = post.value(QStringLiteral("createdAt")).toDateTime();
    if (id.isEmpty())
        return;
    // The visit is moved up to the post's own creation time, so that the user's own post does not
    // count as new activity in the channel.
    SocialChannels::visits().setVisited(m_channelId, at.toUTC());
    // The reply count at creation is the starting point for the watch. Without a notification feed
    // there is no store and nothing is watched.
    if (CommunityWatchStore *store = watchStore())
        store->watch(id, m_channelId, post.value(QStringLiteral("replyCount")).toLongLong());
}

// ---- PostDetailModel

PostDetailModel::PostDetailModel(QObject *parent) : QObject(parent)
{
    connect(&BlockedUsers::instance(), &BlockedUsers::changed, this, &PostDetailModel::changed);
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, &PostDetailModel::changed);
}

void PostDetailModel::setPostId(const QString &id)
{
    if (id == m_postId)
        return;
    m_postId = id;
    // The mark as seen is due once per opened post, so the flag starts over with a new id.
    // m_channelFor is kept: another post of the same channel can use the channel already loaded.
    m_seen = false;
    if (m_post)
        disconnect(m_post.get(), nullptr, this, nullptr);
    if (m_replies)
        disconnect(m_replies.get(), nullptr, this, nullptr);
    m_post = PostDetail::watch(id);
    m_replies = RepliesList::watch(id);
    connect(m_post.get(), &PostDetail::changed, this, &PostDetailModel::onPostChanged);
    connect(m_replies.get(), &RepliesList::changed, this, &PostDetailModel::changed);
    // Called by hand because a post that some other view has already loaded may have no change
    // left to signal. Without it, such a post would be neither marked as seen nor given its
    // channel.
    onPostChanged();
}

void PostDetailModel::onPostChanged()
{
    if (m_post && m_post->post()) {
        const SocialPost &p = *m_post->post();
        // The first time the post is available, its last reply and reply count are stored as seen.
        // Later changes, such as a reaction or a bumped count, do not mark it again.
        if (!m_seen) {
            m_seen = true;
            if (CommunityWatchStore *store = watchStore())
                store->markSeen(p.id, p.channelId, p.lastReplyAt, p.replyCount);
        }
        if (m_channelFor != p.channelId) {
            // Set before the request starts, so that changes arriving while it runs do not start
            // another. After a failure the id stays set, and only refresh() asks for the same
            // channel again.
            m_channelFor = p.channelId;
            startLogged(loadChannel(p.channelId));
        }
    }
    emit changed();
}

// The id is taken by value: callers pass a field of the current post, which may be replaced while
// the coroutine waits.
QCoro::Task<> PostDetailModel::loadChannel(QString channelId)
{
    QPointer<PostDetailModel> self(this);
    try {
        auto pending = AppScope::instance().get<ChannelsRepository>().byId(channelId);
        const SocialChannel c = co_await pending;
        // An answer for a channel the screen has left is dropped: if m_channelFor went from A to B
        // during the wait, A's channel must not decide the title or who may reply.
        if (self && self->m_channelFor == channelId) {
            self->m_channel = c;
            emit self->changed();
        }
    } catch (...) {
        // the title stays "Post" and nobody replies
    }
}

QString PostDetailModel::status() const
{
    if (!m_post || m_post->isLoading())
        return QStringLiteral("loading");
    return m_post->post() ? QStringLiteral("ready") : QStringLiteral("error");
}

QVariantMap PostDetailModel::post() const
{
    return m_post && m_post->post() ? SocialViews::postMap(*m_post->post(), m_now) : QVariantMap();
}

bool PostDetailModel::isAdmin() const
{
    return SocialViews::isAdmin();
}

bool PostDetailModel::canDelete() const
{
    return m_post && m_post->post() && (m_post->post()->mine || isAdmin());
}

QString PostDetailModel::repliesStatus() const
{
    if (!m_replies || (!m_replies->state() && !m_replies->error()))
        return QStringLiteral("loading");
    return m_replies->state() ? QStringLiteral("ready") : QStringLiteral("error");
}

QVariantList PostDetailModel::rows() const
{
    QVariantList out;
    if (!m_replies || !m_replies->state())
        return out;
    // Only blocked users who wrote in this thread are collected. threadReplies() gets the whole
    // list along with them, so it can still see how the replies hang together.
    QSet<QString> blocked;
    const BlockedUsers &users = BlockedUsers::instance();
    for (const SocialReply &r : m_replies->state()->items) {
        if (users.isBlocked(r.userId))
            blocked.insert(r.userId);
    }
    bool first = true;
    // A separator goes above a top-level reply except in the first row. For the rows top, nested,
    // top the values are false, false, true, which keeps a nested reply joined to the one above
    // it.
    for (const ThreadedReply &row : threadReplies(m_replies->state()->items, blocked)) {
        out.append(QVariantMap{{QStringLiteral("reply"), SocialViews::replyMap(row.reply, m_now)},
                               {QStringLiteral("nested"), row.nested},
                               {QStringLiteral("mention"), row.mention.value_or(QString())},
                               {QStringLiteral("separated"), !first && !row.nested}});
        first = false;
    }
    return out;
}

bool PostDetailModel::hasMore() const
{
    return m_replies && m_replies->state() && m_replies->state()->hasMore;
}

bool PostDetailModel::loadingMore() const
{
    return m_replies && m_replies->state() && m_replies->state()->loadingMore;
}

// Asks loadChannel() directly, because onPostChanged() skips a channel whose id already equals
// m_channelFor.
void PostDetailModel::refresh()
{
    // The channel too: a channel locked meanwhile takes the reply actions away.
    if (m_post && m_post->post())
        startLogged(loadChannel(m_post->post()->channelId));
    if (m_replies)
        startLogged(m_replies->reload());
    if (!m_post) {
        emit refreshed();
        return;
    }
    // The pull ends with the post's answer; the replies come in their own time.
    [](QPointer<PostDetailModel> self, PostDetail::Handle post) -> QCoro::Task<> {
        auto reloading = post->reload();
        co_await reloading;
        if (self)
            emit self->refreshed();
    }(this, m_post);
}

void PostDetailModel::loadMore()
{
    if (m_replies)
        startLogged(m_replies->loadMore());
}

void PostDetailModel::reactPost(const QString &emoji)
{
    if (!m_post)
        return;
    [](QPointer<PostDetailModel> self, PostDetail::Handle detail, QString postId, QString emoji) -> QCoro::Task<> {
        // The channel is known only through the loaded post. Without a post there is no channel id
        // to find a list by, so just the detail is toggled.
        const bool hadPost = detail->post().has_value();
        const QString channelId = hadPost ? detail->post()->channelId : QString();
        const ReactionSnapshot snapshot = detail->optimisticToggle(emoji);
        // The channel's list mirrors the change and is put back with this screen's snapshot.
        PostsList::Handle list = hadPost ? PostsList::find(channelId) : nullptr;
        if (list)
            list->optimisticToggle(postId, emoji);
        try {
            auto pending = AppScope::instance().get<PostsRepository>().toggleReaction(postId, emoji);
            const SocialReactionResult result = co_await pending;
            detail->applyReactionToggle(result.added, result.counts, emoji);
            if (list)
                list->applyReactionToggle(postId, result.added, result.counts, emoji);
        } catch (...) {
            detail->revertReaction(snapshot);
            if (list)
                list->revertReaction(postId, snapshot);
            if (self)
                emit self->toast(reactionFailureText(std::current_exception()));
        }
    }(this, m_post, m_postId, emoji);
}

void PostDetailModel::reactReply(const QString &replyId, const QString &emoji)
{
    if (!m_replies)
        return;
    [](QPointer<PostDetailModel> self, RepliesList::Handle list, QString replyId, QString emoji) -> QCoro::Task<> {
        // Works like ChannelPostsModel::react(), on the list of replies. The handle and the id are
        // copies, so the outcome reaches the right thread even after setPostId() has moved on.
        const ReactionSnapshot snapshot = list->optimisticToggle(replyId, emoji);
        try {
            auto pending = AppScope::instance().get<RepliesRepository>().toggleReaction(replyId, emoji);
            const SocialReactionResult result = co_await pending;
            list->applyReactionToggle(replyId, result.added, result.counts, emoji);
        } catch (...) {
            list->revertReaction(replyId, snapshot);
            if (self)
                emit self->toast(reactionFailureText(std::current_exception()));
        }
    }(this, m_replies, replyId, emoji);
}

void PostDetailModel::deletePost()
{
    if (!m_post || !m_post->post())
        return;
    // Unlike the deletion in ChannelPostsModel, nothing is removed until the service agrees. A
    // refusal therefore needs no undo, and the screen stays open with a toast.
    [](QPointer<PostDetailModel> self, SocialPost p) -> QCoro::Task<> {
        try {
            auto pending = AppScope::instance().get<PostsRepository>().remove(p.id);
            co_await pending;
        } catch (...) {
            if (self)
                emit self->toast(refusalOr(std::current_exception(),
                                           [](const QString &t) { return L10n::socialErrorDelete(t); }));
            co_return;
        }
        if (PostsList::Handle list = PostsList::find(p.channelId))
            list->removeById(p.id);
        if (self)
            emit self->deleted();
    }(this, *m_post->post());
}

void PostDetailModel::deleteReply(const QString &replyId)
{
    if (!m_replies || !m_replies->state())
        return;
    const QList<SocialReply> &items = m_replies->state()->items;
    const auto it = std::find_if(items.begin(), items.end(), [&](const SocialReply &r) { return r.id == replyId; });
    if (it == items.end())
        return;
    // A top-level reply takes its direct answers with it, while a nested one goes alone. Deleting
    // R1 with the answers R2 and R3 gives R1, R2, R3, and the post's count falls by 3.
    QStringList removing{replyId};
    if (!it->parentReplyId) {
        for (const SocialReply &r : items) {
            if (r.parentReplyId == replyId)
                removing.append(r.id);
        }
    }
    // The ids were gathered first because removeById() changes the list that items and it refer
    // to; neither may be used from here on.
    for (const QString &id : removing) {
        m_replies->removeById(id);
        m_post->adjustReplyCount(-1);
    }
    [](QPointer<PostDetailModel> self, PostDetail::Handle detail, RepliesList::Handle list, QString replyId) -> QCoro::Task<> {
        try {
            auto pending = AppScope::instance().get<RepliesRepository>().remove(replyId);
            co_await pending;
        } catch (...) {
            if (self)
                emit self->toast(refusalOr(std::current_exception(),
                                           [](const QString &t) { return L10n::socialErrorDelete(t); }));
            // Several replies may have gone at once and no copies were kept, so a refusal fetches
            // the thread and the post with its count again instead of putting them back one by
            // one.
            startLogged(list->reload());
            startLogged(detail->reload());
        }
    }(this, m_post, m_replies, replyId);
}

void PostDetailModel::afterReplied(const QVariantMap &reply)
{
    const QString channelId = reply.value(QStringLiteral("channelId")).toString();
    const QDateTime at = reply.value(QStringLiteral("createdAt")).toDateTime().toUTC();
    if (channelId.isEmpty())
        return;
    SocialChannels::visits().setVisited(channelId, at);
    // SocialComposerModel::submitReply() bumps the count before it emits replied, so the user's
    // own reply is already in it and is not later taken for a new one. With no post loaded the
    // watch starts from 0.
    const qint64 count = m_post && m_post->post() ? m_post->post()->replyCount : 0;
    if (CommunityWatchStore *store = watchStore())
        store->watch(m_postId, channelId, count, at);
}
