/*
 * Keeps the live posts lists, single posts and reply lists of the community screens, shared by id
 * through weak entries so that holders of one id see the same object. watch returns the living
 * member or makes and starts one, while find only looks. Loads are coroutines that note the
 * generation before they wait and drop their answer when the object has gone or the generation has
 * moved. Answers and local changes end in the changed signal. PostsList also writes to the post
 * cache, whereas PostDetail and RepliesList hold their state in memory only.
 */
#include "features/community/domain/post_states.h"

#include "core/state/app_scope.h"
#include "core/state/guarded_page.h"
#include "features/community/data/social_cache_store.h"
#include "features/community/data/social_repositories.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <algorithm>

namespace {

// A family of states keyed by id: a member lives while somebody holds its handle.
template <class T>
QHash<QString, std::weak_ptr<T>> &family()
{
    // Each T gets its own map. The entries are weak, so the map keeps no member alive, and nothing
    // locks it, so all calls must come from one thread.
    static QHash<QString, std::weak_ptr<T>> members;
    return members;
}

template <class T>
std::shared_ptr<T> findMember(const QString &id)
{
    // An unknown id gives an empty weak pointer, whose lock is null just like that of an expired
    // one, so callers see one kind of "not there".
    return family<T>().value(id).lock();
}

// The member for id, or a new one made by `make` and started by `start` once it is in the family (so a start that
// asks for the same id finds it).
template <class T, class Make, class Start>
std::shared_ptr<T> watchMember(const QString &id, Make make, Start start)
{
    if (std::shared_ptr<T> existing = findMember<T>(id))
        return existing;
    // Plain new inside `make`, because the constructors are private and out of reach for
    // make_shared.
    std::shared_ptr<T> member(make());
    family<T>().insert(id, member);
    // The coroutines started here run at once up to their first wait, so a list with cached posts
    // has already emitted changed before the caller gets the handle. A caller must read the state
    // after watch and not wait for the signal.
    start(member);
    return member;
}

// A member's destructor drops its entry unless a newer member already holds the id.
template <class T>
void forgetMember(const QString &id)
{
    auto &members = family<T>();
    // In the destructor the last shared pointer is already gone, so the member's own entry reads
    // as expired. An entry that still locks belongs to a successor and must stay.
    if (members.value(id).expired())
        members.remove(id);
}

// Posts handed over by PostDetail::seed and waiting for a new PostDetail of their id, which takes
// its entry out.
QHash<QString, SocialPost> &seeds()
{
    static QHash<QString, SocialPost> map;
    return map;
}

} // namespace

// ---- PostsList

PostsList::PostsList(QString channelId)
    : m_channelId(std::move(channelId)), m_repo(AppScope::instance().get<PostsRepository>()),
      m_cache(AppScope::instance().get<SocialCacheStore>())
{
}

PostsList::~PostsList()
{
    forgetMember<PostsList>(m_channelId);
}

PostsList::Handle PostsList::watch(const QString &channelId)
{
    return watchMember<PostsList>(channelId, [&] { return new PostsList(channelId); },
                                  [](const Handle &list) { list->build(); });
}

PostsList::Handle PostsList::find(const QString &channelId)
{
    return findMember<PostsList>(channelId);
}

// Takes the state by value, so a caller may pass one derived from m_state itself. A new state also
// ends an earlier error.
void PostsList::publish(PostsListState state)
{
    m_state = std::move(state);
    m_error = nullptr;
    emit changed();
}

void PostsList::persist()
{
    // With no list loaded the cache is left as it is and not overwritten with an empty one.
    if (!m_state)
        return;
    m_cache.saveChannelPosts(m_channelId, m_activityStamp, m_state->cursor, m_state->items);
}

// The pointer leads into m_state and permits edits in place. It is good only until the list
// changes or the state is replaced, so it must not be kept across a wait or a publish.
SocialPost *PostsList::postOf(const QString &postId)
{
    return m_state ? m_state->find(postId) : nullptr;
}

void PostsList::rebuild()
{
    // Raised before build reads it: requests under way still carry the old number and drop their
    // answers, while the new build carries the current one.
    ++m_generation;
    m_state.reset();
    m_error = nullptr;
    emit changed();
    build();
}

// Shows cached posts at once and decides whether to fetch behind them. Without a cache entry it
// waits for the first page, and only then can a failure become the error.
QCoro::Task<> PostsList::build()
{
    QPointer<PostsList> self(this);
    const int generation = m_generation;
    const QString channelId = m_channelId;
    // Read before the request, so activity noted while the page is on its way leaves the saved
    // stamp behind and the next opening fetches again.
    const std::optional<QDateTime> manifestTime = m_cache.getChannelActivity(channelId);
    const std::optional<CachedChannelPosts> cached = m_cache.getChannelPosts(channelId);
    if (cached) {
        m_activityStamp = cached->lastActivityAt;
        publish(PostsListState::firstPage(cached->posts, cached->nextBefore));
        // Any difference counts as moved on, not just a later time, and an unknown activity time
        // is never up to date.
        const bool upToDate = manifestTime && manifestTime == cached->lastActivityAt;
        const bool old = cached->fetchedAt.secsTo(QDateTime::currentDateTimeUtc()) >= 60;
        // A known but different activity time fetches whatever the age. With no known time the age
        // decides: 59 seconds old is left alone, 60 is fetched. The zero timer lets the caller
        // have the cached list first, and `this` as its context cancels the call if the list is
        // destroyed before it fires.
        if (!upToDate && (manifestTime || old))
            QTimer::singleShot(0, this, [this, manifestTime] { revalidate(manifestTime); });
        co_return;
    }
    SocialPostsPage page;
    try {
        auto pending = m_repo.list(channelId);
        page = co_await pending;
    } catch (...) {
        // self is tested first because m_generation cannot be read once the list is destroyed.
        if (self && generation == m_generation) {
            m_error = std::current_exception();
            emit changed();
        }
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    m_activityStamp = manifestTime;
    m_cache.saveChannelPosts(channelId, manifestTime, page.nextBefore, page.items);
    publish(PostsListState::firstPage(page.items, page.nextBefore));
}

// Fetches the first page behind a list already shown and merges it in. The time comes by value
// because it is used after the wait.
QCoro::Task<> PostsList::revalidate(std::optional<QDateTime> manifestTime)
{
    QPointer<PostsList> self(this);
    const int generation = m_generation;
    if (!m_state)
        co_return;
    // Kept for the cache in case the screen has gone by the time the page comes.
    const QList<SocialPost> shownItems = m_state->items;
    const std::optional<QDateTime> shownCursor = m_state->cursor;
    // The cache and the id are taken out of the object now, since members are out of reach if the
    // list is destroyed during the wait.
    SocialCacheStore &cache = m_cache;
    const QString channelId = m_channelId;
    try {
        auto pending = m_repo.list(m_channelId);
        const SocialPostsPage page = co_await pending;
        if (!self) {
            // Nobody shows the channel now; its next opening still starts from the fresh page.
            cache.saveChannelPosts(channelId, manifestTime, shownItems.isEmpty() ? page.nextBefore : shownCursor,
                                   mergePostsNewestFirst(shownItems, page.items));
            co_return;
        }
        if (generation != m_generation || !m_state)
            co_return;
        // Merged with what is shown now, so changes made while the page was on its way stay.
        const bool wasEmpty = m_state->items.isEmpty();
        // The copy keeps the shown cursor, which may lie further down than the fresh page. With 50
        // posts shown and a page of the newest 20, taking the page's cursor would make loadMore
        // fetch posts 21 to 50 again.
        PostsListState next = *m_state;
        next.items = mergePostsNewestFirst(m_state->items, page.items);
        // An empty list has no depth to preserve, so the page's cursor and the first-page rule for
        // more apply.
        if (wasEmpty) {
            next = PostsListState::firstPage(next.items, page.nextBefore);
        }
        m_activityStamp = manifestTime;
        publish(next);
        persist();
    } catch (...) {
        // the shown list stays
    }
}

// Merges a new first page into whatever is shown when the answer comes, so posts prepended during
// the wait stay, and so do posts the service no longer lists. hardRefresh is the one that drops
// those.
QCoro::Task<> PostsList::refresh()
{
    QPointer<PostsList> self(this);
    const int generation = m_generation;
    SocialPostsPage page;
    try {
        auto pending = m_repo.list(m_channelId);
        page = co_await pending;
    } catch (...) {
        // A failure is reported only when there is nothing to show; otherwise the list stays and
        // no signal goes out.
        if (self && generation == m_generation && !m_state) {
            m_error = std::current_exception();
            emit changed();
        }
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    PostsListState next;
    if (m_state) {
        next = *m_state;
        next.items = mergePostsNewestFirst(m_state->items, page.items);
        if (m_state->items.isEmpty()) {
            next = PostsListState::firstPage(next.items, page.nextBefore);
        }
    } else {
        next = PostsListState::firstPage(page.items, page.nextBefore);
    }
    next.loadingMore = false;
    // The next build compares this stamp with the channel's activity, and when they are equal it
    // shows the cache without a fetch.
    m_activityStamp = m_cache.getChannelActivity(m_channelId);
    publish(next);
    persist();
}

// Replaces the whole list by the first page: posts deleted at the service vanish, older loaded
// pages are dropped and paging starts again from the page's cursor. On failure the list, the cache
// and the error stay as they were.
QCoro::Task<> PostsList::hardRefresh()
{
    QPointer<PostsList> self(this);
    const int generation = m_generation;
    const std::optional<QDateTime> manifestTime = m_cache.getChannelActivity(m_channelId);
    try {
        auto pending = m_repo.list(m_channelId);
        const SocialPostsPage page = co_await pending;
        if (!self || generation != m_generation)
            co_return;
        m_activityStamp = manifestTime;
        publish(PostsListState::firstPage(page.items, page.nextBefore));
        persist();
    } catch (...) {
    }
}

QCoro::Task<> PostsList::loadMore()
{
    // The cursor is tested besides hasMore because a list begun by prepend has hasMore true by
    // default but no cursor to page from.
    if (!m_state || !m_state->hasMore || m_state->loadingMore || !m_state->cursor)
        co_return;
    const QDateTime before = *m_state->cursor;
    auto more = fetchGuardedPage<SocialPostsPage>(
        this, m_generation, [this, before] { return m_repo.list(m_channelId, before); },
        [this](bool loading) {
            m_state->loadingMore = loading;
            emit changed();
        },
        [this] { return m_state.has_value(); });
    const std::optional<SocialPostsPage> page = co_await more;
    if (!page)
        co_return;
    // Applied to the list as it is after the wait, so posts added or removed meanwhile are
    // respected, and withPage skips ids already shown.
    publish(m_state->withPage(page->items, page->nextBefore));
    persist();
}

// Works before the first page too, by starting a list with just this post. If the id is already
// shown, the shown copy stays and nothing is emitted or saved.
void PostsList::prepend(const SocialPost &post)
{
    PostsListState next = m_state.value_or(PostsListState{});
    if (next.find(post.id))
        return;
    next.items.prepend(post);
    publish(next);
    persist();
}

void PostsList::removeById(const QString &postId)
{
    if (!m_state)
        return;
    PostsListState next = *m_state;
    // removeIf gives the number removed; at 0 there is neither a signal nor a cache write.
    if (next.items.removeIf([&](const SocialPost &p) { return p.id == postId; }) == 0)
        return;
    publish(next);
    persist();
}

void PostsList::bumpReplyCount(const QString &postId, const QDateTime &at)
{
    SocialPost *p = postOf(postId);
    if (!p)
        return;
    p->replyCount += 1;
    p->lastReplyAt = at;
    emit changed();
    persist();
}

// Flips the reaction in place and returns what revertReaction needs. It does not write to the
// cache itself, as the service has not answered yet. With a count of 3 without the user's own, 4
// is shown and the snapshot holds 3; a refusal puts 3 back, while an answer of 5 shows and saves
// 5.
ReactionSnapshot PostsList::optimisticToggle(const QString &postId, const QString &emoji)
{
    SocialPost *p = postOf(postId);
    if (!p)
        return {};
    const ReactionSnapshot snapshot = toggleReactionLocally(*p, emoji);
    emit changed();
    return snapshot;
}

void PostsList::applyReactionToggle(const QString &postId, bool added, const QHash<QString, qint64> &counts,
                                    const QString &emoji)
{
    // The free function of the same name is called with :: below, because inside the class the
    // member hides it.
    SocialPost *p = postOf(postId);
    if (!p)
        return;
    ::applyReactionToggle(*p, added, counts, emoji);
    emit changed();
    persist();
}

// Puts back the counts of all emojis and the user's whole list, not just one emoji. Like
// optimisticToggle it leaves the cache alone.
void PostsList::revertReaction(const QString &postId, const ReactionSnapshot &snapshot)
{
    SocialPost *p = postOf(postId);
    if (!p)
        return;
    ::revertReaction(*p, snapshot);
    emit changed();
}

// ---- PostDetail

PostDetail::PostDetail(QString postId) : m_postId(std::move(postId)), m_repo(AppScope::instance().get<PostsRepository>())
{
}

PostDetail::~PostDetail()
{
    forgetMember<PostDetail>(m_postId);
}

// Keeps a copy and returns one, so the call can stand inside an expression. A later seed of the
// same id replaces the earlier.
SocialPost PostDetail::seed(const SocialPost &post)
{
    seeds().insert(post.id, post);
    return post;
}

PostDetail::Handle PostDetail::watch(const QString &postId)
{
    return watchMember<PostDetail>(postId, [&] { return new PostDetail(postId); }, [&](const Handle &detail) {
        // Copied before the erase, which ends the iterator. The entry serves one new member only,
        // so a later one fetches instead of starting from an old post.
        if (const auto it = seeds().constFind(postId); it != seeds().constEnd()) {
            detail->m_post = *it;
            seeds().erase(it);
            // Holds a plain pointer, not the handle, so the timer does not keep the detail alive;
            // as the timer's context, the detail cancels the call when it is destroyed.
            QTimer::singleShot(0, detail.get(), [d = detail.get()] { d->revalidate(); });
        } else {
            detail->reload();
        }
    });
}

PostDetail::Handle PostDetail::find(const QString &postId)
{
    return findMember<PostDetail>(postId);
}

void PostDetail::publish(const SocialPost &post)
{
    m_post = post;
    m_error = nullptr;
    emit changed();
}

QCoro::Task<> PostDetail::reload()
{
    QPointer<PostDetail> self(this);
    // Raising the number makes this the newest request: after two quick calls with generations 1
    // and 2, the answer to 1 is ignored even if it comes last.
    const int generation = ++m_generation;
    try {
        auto pending = m_repo.byId(m_postId);
        const SocialPost post = co_await pending;
        if (self && generation == m_generation)
            publish(post);
    } catch (...) {
        if (self && generation == m_generation) {
            m_post.reset();
            m_error = std::current_exception();
            emit changed();
        }
    }
}

QCoro::Task<> PostDetail::revalidate()
{
    QPointer<PostDetail> self(this);
    // Read without raising it, so a reload begun meanwhile takes precedence over this quiet check.
    const int generation = m_generation;
    try {
        auto pending = m_repo.byId(m_postId);
        const SocialPost post = co_await pending;
        if (self && generation == m_generation)
            publish(post);
    } catch (const SocialNotFoundException &) {
        // deleted meanwhile
        if (self && generation == m_generation) {
            // Only a not-found answer takes the post away. Its handler must stand before the
            // catch-all, which would otherwise swallow it.
            m_post.reset();
            m_error = std::current_exception();
            emit changed();
        }
    } catch (...) {
        // the handed-over post stays
    }
}

// This post is a copy separate from the one in PostsList, so a flip here does not reach the
// channel's list.
ReactionSnapshot PostDetail::optimisticToggle(const QString &emoji)
{
    if (!m_post)
        return {};
    const ReactionSnapshot snapshot = toggleReactionLocally(*m_post, emoji);
    emit changed();
    return snapshot;
}

void PostDetail::applyReactionToggle(bool added, const QHash<QString, qint64> &counts, const QString &emoji)
{
    if (!m_post)
        return;
    ::applyReactionToggle(*m_post, added, counts, emoji);
    emit changed();
}

void PostDetail::revertReaction(const ReactionSnapshot &snapshot)
{
    if (!m_post)
        return;
    ::revertReaction(*m_post, snapshot);
    emit changed();
}

// Counts one new reply and moves the last reply time, which adjustReplyCount leaves alone.
void PostDetail::bumpReplyCount(const QDateTime &at)
{
    if (!m_post)
        return;
    m_post->replyCount += 1;
    m_post->lastReplyAt = at;
    emit changed();
}

void PostDetail::adjustReplyCount(qint64 delta)
{
    if (!m_post)
        return;
    // A count of 0 with delta -1 stays 0, and 2 with -1 gives 1. The explicit qint64 lets std::max
    // take the plain 0 beside the count.
    m_post->replyCount = std::max<qint64>(0, m_post->replyCount + delta);
    emit changed();
}

// ---- RepliesList

RepliesList::RepliesList(QString postId) : m_postId(std::move(postId)), m_repo(AppScope::instance().get<RepliesRepository>())
{
}

RepliesList::~RepliesList()
{
    forgetMember<RepliesList>(m_postId);
}

RepliesList::Handle RepliesList::watch(const QString &postId)
{
    return watchMember<RepliesList>(postId, [&] { return new RepliesList(postId); },
                                    [](const Handle &list) { list->reload(); });
}

RepliesList::Handle RepliesList::find(const QString &postId)
{
    return findMember<RepliesList>(postId);
}

void RepliesList::publish(RepliesListState state)
{
    m_state = std::move(state);
    m_error = nullptr;
    emit changed();
}

SocialReply *RepliesList::replyOf(const QString &replyId)
{
    return m_state ? m_state->find(replyId) : nullptr;
}

// Replaces the list by the first page, so later pages and appended replies outside that page go. A
// failure drops the list for the error.
QCoro::Task<> RepliesList::reload()
{
    QPointer<RepliesList> self(this);
    const int generation = ++m_generation;
    try {
        auto pending = m_repo.list(m_postId);
        const SocialRepliesPage page = co_await pending;
        if (self && generation == m_generation)
            publish(RepliesListState::firstPage(page.items, page.nextAfter));
    } catch (...) {
        if (self && generation == m_generation) {
            m_state.reset();
            m_error = std::current_exception();
            emit changed();
        }
    }
}

QCoro::Task<> RepliesList::loadMore()
{
    if (!m_state || !m_state->hasMore || m_state->loadingMore || !m_state->cursor)
        co_return;
    const QDateTime after = *m_state->cursor;
    auto more = fetchGuardedPage<SocialRepliesPage>(
        this, m_generation, [this, after] { return m_repo.list(m_postId, after); },
        [this](bool loading) {
            m_state->loadingMore = loading;
            emit changed();
        },
        [this] { return m_state.has_value(); });
    const std::optional<SocialRepliesPage> page = co_await more;
    if (!page)
        co_return;
    // With replies 1, 2 and an own reply 9 shown, a page of 3 to 9 gives 1, 2, 9, 3 to 8: the own
    // reply keeps its place and is not repeated.
    publish(m_state->withPage(page->items, page->nextAfter));
}

// Leaves the cursor alone, so the next page still starts where the last loaded one ended. With no
// list yet it starts one that has no cursor, which loadMore does not page.
void RepliesList::append(const SocialReply &reply)
{
    RepliesListState next = m_state.value_or(RepliesListState{});
    if (next.find(reply.id))
        return;
    next.items.append(reply);
    publish(next);
}

void RepliesList::removeById(const QString &replyId)
{
    if (!m_state)
        return;
    RepliesListState next = *m_state;
    if (next.items.removeIf([&](const SocialReply &r) { return r.id == replyId; }) == 0)
        return;
    publish(next);
}

// Same course as for posts: flip here, then applyReactionToggle with the service's counts or
// revertReaction with the snapshot.
ReactionSnapshot RepliesList::optimisticToggle(const QString &replyId, const QString &emoji)
{
    SocialReply *r = replyOf(replyId);
    if (!r)
        return {};
    const ReactionSnapshot snapshot = toggleReactionLocally(*r, emoji);
    emit changed();
    return snapshot;
}

void RepliesList::applyReactionToggle(const QString &replyId, bool added, const QHash<QString, qint64> &counts,
                                      const QString &emoji)
{
    SocialReply *r = replyOf(replyId);
    if (!r)
        return;
    ::applyReactionToggle(*r, added, counts, emoji);
    emit changed();
}

void RepliesList::revertReaction(const QString &replyId, const ReactionSnapshot &snapshot)
{
    SocialReply *r = replyOf(replyId);
    if (!r)
        return;
    ::revertReaction(*r, snapshot);
    emit changed();
}
