/*
 * Keeps one shared, paged comment list per scope and keeps it current from page loads, realtime
 * rows and local edits. watch() hands out the held list or creates one and starts its first page;
 * changes to the state go through setState() or a reset followed by changed(), which is what the
 * models listen to. A process-wide registry finds lists by scope, patches one comment in the
 * loaded lists and pauses or resumes the live channels. Since a list may be deleted or reloaded
 * while a request waits, loads compare a generation number and check a QPointer before they store
 * a result.
 */
#include "features/comments/presentation/comments_list.h"

#include "core/logging/log.h"
#include "core/network/realtime_client.h"
#include "core/network/supabase_service.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/guarded_page.h"
#include "features/cosmetics/data/cosmetic_ids.h"
#include "features/cosmetics/data/cosmetics_repository.h"
#include "features/notifications/domain/comment_reply_watcher.h"
#include "features/settings/seams/community_profile.h"

#include <QSet>
#include <algorithm>

namespace {
// The weak pointers let a list go with its last handle. The raw pointers in built and live keep
// nothing alive; the destructor takes a list out of both, so they hold no dead entries.
struct ListRegistry {
    QList<std::weak_ptr<CommentsList>> lists; // one per scope while held
    // Lists whose first page has arrived at least once; patchEverywhere() visits these.
    QSet<CommentsList *> built;
    // Lists that want realtime updates, whether or not their channel is up at the moment.
    QList<CommentsList *> live;
    CommentsRepository *repository = nullptr;
    std::optional<CommentsBackend> backend;
};

ListRegistry &listRegistry()
{
    static ListRegistry r;
    return r;
}

// 1073741824, which fits a 32-bit int, so the feed model can cast a clamped count without
// overflow.
constexpr qint64 kMaxReplyCount = qint64(1) << 30;
} // namespace

CommentsBackend CommentsBackend::hosted()
{
    // Functions and not values, so availability and the session's user are asked for again
    // whenever a channel is set up.
    return CommentsBackend{[] { return SupabaseService::isAvailable(); },
                           []() -> RealtimeClient & { return HostedRealtime::client(); },
                           [] { return HostedRealtime::sessionUserId(); }};
}

void CommentsList::useForTests(CommentsRepository *repository, std::optional<CommentsBackend> backend)
{
    // Takes effect for lists created from now on, while repository() changes at once. A list
    // already held keeps the repository reference it was built with. Null and an empty backend
    // bring the defaults back; the repository is not owned.
    listRegistry().repository = repository;
    listRegistry().backend = std::move(backend);
}

CommentsList::CommentsList(CommentScope scope, CommentsRepository &repository, CommentsBackend backend)
    : m_scope(std::move(scope)), m_repository(repository), m_backend(std::move(backend))
{
}

CommentsList::~CommentsList()
{
    ListRegistry &r = listRegistry();
    r.built.remove(this);
    r.live.removeAll(this);
    // The channel's callbacks capture this list, so the channel must be removed before the list is
    // gone.
    tearDownChannel();
}

CommentsList::Handle CommentsList::watch(const std::optional<QString> &novelKey, const std::optional<qint64> &chapterIndex)
{
    ListRegistry &r = listRegistry();
    const CommentScope scope = CommentScope::of(novelKey, chapterIndex);
    r.lists.erase(std::remove_if(r.lists.begin(), r.lists.end(), [](const auto &w) { return w.expired(); }), r.lists.end());
    for (const auto &weak : std::as_const(r.lists)) {
        // lock() holds the list while its scope is compared and becomes the caller's handle when
        // it matches.
        if (auto list = weak.lock(); list && list->scope() == scope)
            return list;
    }
    CommentsRepository &repository = r.repository ? *r.repository : CommentsRepository::instance();
    // The last handle may be dropped inside one of the list's own signals, so the object is
    // deleted from the event loop and not on the spot. Until then its weak pointer has already
    // expired, and a new watch() creates a fresh list.
    Handle list(new CommentsList(scope, repository, r.backend.value_or(CommentsBackend::hosted())),
                [](CommentsList *l) { l->deleteLater(); });
    r.lists.append(list);
    // The load begins right here, before the caller can connect to changed(), so a caller has to
    // read the state once after watch().
    auto first = list->loadFirst();
    Q_UNUSED(first);
    return list;
}

// Like watch(), but it creates and loads nothing: null when no list of this scope is held. A list
// found here may still be waiting for its first page.
CommentsList::Handle CommentsList::existing(const std::optional<QString> &novelKey,
                                            const std::optional<qint64> &chapterIndex)
{
    const CommentScope scope = CommentScope::of(novelKey, chapterIndex);
    for (const auto &weak : std::as_const(listRegistry().lists)) {
        if (auto list = weak.lock(); list && list->scope() == scope)
            return list;
    }
    return nullptr;
}

CommentsRepository &CommentsList::repository()
{
    ListRegistry &r = listRegistry();
    return r.repository ? *r.repository : CommentsRepository::instance();
}

CommentsList::LiveHandle CommentsList::watchLive(const std::optional<QString> &novelKey, const std::optional<qint64> &chapterIndex)
{
    Handle list = watch(novelKey, chapterIndex);
    list->startRealtime();
    // The handle holds the list; its end stops the live updates (the list itself goes with its last handle).
    return std::shared_ptr<void>(nullptr, [list](void *) mutable {
        list->stopRealtime();
        list.reset();
    });
}

QString CommentsList::channelName(const CommentScope &scope)
{
    switch (scope.kind) {
    case CommentScope::Kind::Global:
        return QStringLiteral("comments:all");
    case CommentScope::Kind::Novel:
        return QStringLiteral("comments:novel:") + scope.novelKey;
    case CommentScope::Kind::Chapter:
        return QStringLiteral("comments:") + scope.novelKey + QLatin1Char(':') + QString::number(scope.chapterIndex);
    }
    return {};
}

QCoro::Task<> CommentsList::reload()
{
    // State and error are cleared before the load, so the views see "loading" at once.
    // refreshInPlace() keeps the old comments up instead.
    m_state.reset();
    m_error = nullptr;
    emit changed();
    co_await loadFirst();
}

QCoro::Task<> CommentsList::refreshInPlace()
{
    QPointer<CommentsList> self(this);
    m_error = nullptr;
    auto loading = loadFirst();
    co_await loading;
    // loadFirst() has stored the error, but with the old state still there the models would report
    // "ready". Dropping the state brings the error out. A load overtaken by a newer one stores no
    // error and so does not clear anything here.
    if (self && m_error && m_state) {
        m_state.reset();
        emit changed();
    }
}

QCoro::Task<> CommentsList::loadFirst()
{
    // Numbers this load. If load 1 still waits when a reload starts load 2, the answer to 1 finds
    // the generation at 2 and is dropped, whichever arrives first.
    const quint64 generation = ++m_generation;
    QPointer<CommentsList> self(this);
    CommentPage page;
    try {
        page = co_await m_repository.list(m_scope);
    } catch (...) {
        // The QPointer is tested first because m_generation belongs to an object that may be gone
        // by now.
        if (self && generation == m_generation) {
            m_error = std::current_exception();
            emit changed();
        }
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    listRegistry().built.insert(this);
    m_built = true;
    // A live list sets its channel up again with each first page, which also takes the session's
    // user id afresh.
    if (m_live) {
        if (!listRegistry().live.contains(this))
            listRegistry().live.append(this);
        setUpChannel();
    }
    if (std::any_of(page.items.cbegin(), page.items.cend(), [](const Comment &c) { return c.mine; }))
        CommentReplyWatchStore::markParticipating();
    remember(page.items);
    m_error = nullptr;
    // The first page replaces whatever arrived before it (a comment prepended while it loaded).
    setState(CommentsListState{page.items, page.nextBefore, pageHasMore(page.nextBefore, page.items.size()), false});
}

void CommentsList::setState(CommentsListState state)
{
    m_state = std::move(state);
    emit changed();
}

QCoro::Task<> CommentsList::loadMore()
{
    // Nothing to do before the first page, at the end or while another older page is on its way. A
    // scroll may therefore call this repeatedly.
    if (!m_state || !m_state->hasMore || m_state->loadingMore || !m_state->nextBefore)
        co_return;
    const auto before = m_state->nextBefore;
    auto more = fetchGuardedPage<CommentPage>(
        this, m_generation, [this, before] { return m_repository.list(m_scope, before); },
        [this](bool loading) {
            // Copied from the current state on each call, so changes made while the page loads are
            // not overwritten by an older copy.
            CommentsListState next = *m_state;
            next.loadingMore = loading;
            setState(next);
        },
        [this] { return m_state.has_value(); });
    const std::optional<CommentPage> fetched = co_await more;
    if (!fetched)
        co_return;
    const CommentPage &page = *fetched;
    remember(page.items);
    // Merged into the state as it is now, so live inserts, deletes and patches made meanwhile stay.
    CommentsListState next = *m_state;
    next.items = mergedById(next.items, page.items);
    next.nextBefore = page.nextBefore;
    // Judged by the size of the fetched page, not of the merged list, which live inserts and
    // earlier pages make longer.
    next.hasMore = pageHasMore(page.nextBefore, page.items.size());
    next.loadingMore = false;
    setState(next);
}

void CommentsList::prepend(const Comment &comment)
{
    // A comment that comes before the first page gets a state of its own and shows at once, until
    // that page replaces it.
    CommentsListState state = m_state.value_or(CommentsListState{});
    for (const Comment &c : std::as_const(state.items)) {
        if (c.id == comment.id)
            return; // the realtime echo of a comment already shown
    }
    if (!m_scope.holds(comment))
        return;
    state.items.prepend(decorated(comment));
    setState(state);
}

void CommentsList::removeById(const QString &id)
{
    if (!m_state)
        return;
    CommentsListState state = *m_state;
    const auto removed = state.items.removeIf([&](const Comment &c) { return c.id == id; });
    // No signal when nothing was removed: the realtime echo of a comment already deleted here
    // draws nothing again.
    if (removed > 0)
        setState(state);
}

void CommentsList::patchEverywhere(const QString &id, const std::function<Comment(const Comment &)> &change)
{
    // setState() below emits changed(), and a handler may create or end lists. The loop therefore
    // runs over a copy, and a list is looked up in the registry again before its pointer is used.
    const QList<CommentsList *> lists = listRegistry().built.values();
    for (CommentsList *list : lists) {
        if (!listRegistry().built.contains(list) || !list->m_state)
            continue;
        CommentsListState state = *list->m_state;
        for (Comment &c : state.items) {
            if (c.id == id) {
                c = change(c);
                list->setState(state);
                break;
            }
        }
    }
}

void CommentsList::startRealtime()
{
    if (m_live)
        return;
    m_live = true;
    // Entered before the first page too, so suspending and resuming reach a list that is still
    // loading.
    if (!listRegistry().live.contains(this))
        listRegistry().live.append(this);
    setUpChannel();
}

void CommentsList::stopRealtime()
{
    m_live = false;
    listRegistry().live.removeAll(this);
    tearDownChannel();
}

void CommentsList::setUpChannel()
{
    // Called on start, after a first page and on resume; removing the old channel first keeps a
    // list from having two.
    tearDownChannel();
    if (!m_backend.available || !m_backend.available())
        return;
    m_userId = m_backend.sessionUserId ? m_backend.sessionUserId() : QString();
    RealtimeClient &client = m_backend.realtime();
    RealtimeChannel *channel = client.channel(channelName(m_scope));
    // A chapter list subscribes to its whole novel as well, and onInsert() sorts out the other
    // chapters.
    const std::optional<QString> filterColumn =
        m_scope.kind == CommentScope::Kind::Global ? std::nullopt : std::optional<QString>(QStringLiteral("novel_key"));
    channel->onInsert(QStringLiteral("comments"), filterColumn, m_scope.novelKey,
                      [this](const RealtimeChange &change) { onInsert(change.record); });
    // Deletions come without a filter, so ids from other scopes arrive too; removeById() ignores
    // those it does not hold.
    channel->onDelete(QStringLiteral("comments"), [this](const RealtimeChange &change) {
        const QJsonValue id = change.oldRecord.value(QStringLiteral("id"));
        if (id.isString())
            removeById(id.toString());
    });
    m_channel = channel;
    m_channelClient = &client;
    // Subscribed last, when the handlers are in place and the channel is stored for the teardown.
    channel->subscribe();
}

void CommentsList::tearDownChannel()
{
    if (!m_channel)
        return;
    QPointer<RealtimeChannel> channel = m_channel;
    // Cleared before the client is called, so a teardown that comes in again meanwhile ends at the
    // check above.
    m_channel = nullptr;
    if (m_channelClient)
        m_channelClient->removeChannel(channel);
}

void CommentsList::onInsert(const QJsonObject &row)
{
    if (m_scope.kind == CommentScope::Kind::Chapter) {
        // The service filters by novel only.
        const QJsonValue index = row.value(QStringLiteral("chapter_index"));
        // Rows number chapters one higher than the scope does: a list for index 4 takes the rows
        // with chapter_index 5. A row without a numeric index is left out.
        if (!index.isDouble() || qint64(index.toDouble()) != m_scope.chapterIndex + 1)
            return;
    }
    const QJsonValue userId = row.value(QStringLiteral("user_id"));
    // The id may come as text or as a number; both become text, so 42 compares equal to "42".
    // Anything else leaves it empty.
    const QString rowUser = userId.isString() ? userId.toString()
                            : userId.isDouble() ? QString::number(qint64(userId.toDouble()))
                                                : QString();
    // Without a session user nothing is the reader's own, even a row whose id is empty as well.
    const bool mine = !m_userId.isEmpty() && rowUser == m_userId;
    try {
        prepend(Comment::fromJson(row, mine));
    } catch (const std::exception &error) {
        // A row that cannot be read is logged and skipped, so the exception does not leave the
        // realtime callback.
        logLine(QStringLiteral("comments realtime"), QStringLiteral("failed to parse row: ") + QString::fromUtf8(error.what()));
    }
}

void CommentsList::remember(const QList<Comment> &page)
{
    // The process-wide caches hold the newest page's look of each author; live rows and the author views read
    // them, so a reader looks the same in every list.
    QList<AuthorEffectEntry> effects;
    QList<AuthorCosmeticsEntry> cosmetics;
    effects.reserve(page.size());
    cosmetics.reserve(page.size());
    for (const Comment &c : page) {
        effects.append({c.userId, c.authorEffect});
        cosmetics.append({c.userId, c.authorFrame, c.authorAvatar});
    }
    rememberAuthorEffects(AuthorEffectCache::instance(), effects);
    rememberAuthorCosmetics(AuthorCosmeticsCache::instance(), cosmetics);
}

Comment CommentsList::decorated(const Comment &comment) const
{
    // One look field is enough to count as dressed: such a comment is taken as it came and not
    // mixed with cached values.
    if (comment.authorEffect || comment.authorFrame || comment.authorAvatar)
        return comment;
    if (comment.mine)
        return decoratedAsOwn(comment);
    if (comment.userId.isEmpty())
        return comment;
    const std::optional<QString> effect = AuthorEffectCache::instance().of(comment.userId);
    const WornPair worn = AuthorCosmeticsCache::instance().of(comment.userId).value_or(WornPair{});
    if (!effect && !worn.avatar && !worn.frame)
        return comment;
    return comment.withAuthorEffect(effect, worn.avatar, worn.frame);
}

Comment CommentsList::decoratedAsOwn(const Comment &comment)
{
    // The user's own row wears what the loaded profile shows, as far as the switches and the catalogue allow.
    const CommunityProfileSource &source = CommunityProfileSource::instance();
    // Until the profile is loaded there is nothing reliable to wear, so the comment stays plain.
    if (source.status() != CommunityProfileSource::Status::loaded)
        return comment;
    const CommunityProfile profile = source.profile();
    std::optional<QString> effect;
    if (RemoteConfigManager::instance().getBool(QStringLiteral("community_name_effects_enabled"))
        && !profile.nameEffect.isEmpty())
        effect = profile.nameEffect;
    // The profile marks "none" with an empty string, while the worn pair expects an empty
    // optional.
    const auto given = [](const QString &id) { return id.isEmpty() ? std::nullopt : std::optional<QString>(id); };
    const WornPair worn = myWorn(cosmeticsEnabled(), WornPair{given(profile.shownAvatar), given(profile.shownFrame)},
                                 cosmeticIds());
    if (!effect && !worn.avatar && !worn.frame)
        return comment;
    return comment.withAuthorEffect(effect, worn.avatar, worn.frame);
}

void CommentsList::suspendAll()
{
    // The lists stay registered as live and only lose their channels, which is how resumeAll()
    // knows what to bring back. Rows inserted in between are not fetched by either call.
    const QList<CommentsList *> live = listRegistry().live;
    for (CommentsList *list : live)
        list->tearDownChannel();
}

void CommentsList::resumeAll()
{
    const QList<CommentsList *> live = listRegistry().live;
    for (CommentsList *list : live)
        list->setUpChannel();
}

QCoro::Task<> CommentsList::toggleCommentReaction(CommentsRepository &repository, Comment comment, QString emoji)
{
    // Shown before the service answers. The comment passed in keeps its reactions from before the
    // toggle, which both outcomes below need.
    const auto optimistic = toggleReactionLocally(comment.reactions, comment.myReactions, emoji);
    const QString id = comment.id;
    // Capturing by reference is fine here because patchEverywhere() runs the change before it
    // returns and does not keep it.
    patchEverywhere(id, [&](const Comment &c) {
        Comment n = c;
        n.reactions = optimistic.first;
        n.myReactions = optimistic.second;
        return n;
    });
    ReactionToggleResult result;
    try {
        result = co_await repository.toggleReaction(id, emoji);
    } catch (...) {
        // Writes back the reactions the caller's copy had, and throws on afterwards so the caller
        // can tell the user why.
        patchEverywhere(id, [&](const Comment &c) {
            Comment n = c;
            n.reactions = comment.reactions;
            n.myReactions = comment.myReactions;
            return n;
        });
        throw;
    }
    // Worked out from the reactions before the toggle and the service's answer, so a wrong local
    // guess does not carry over. The counts are the service's own.
    const QStringList settled = settleMyReactions(comment.myReactions, emoji, result.added);
    patchEverywhere(id, [&](const Comment &c) {
        Comment n = c;
        n.reactions = result.counts;
        n.myReactions = settled;
        return n;
    });
}

void CommentsList::bumpCommentReplyCount(const QString &commentId, qint64 delta)
{
    patchEverywhere(commentId, [delta](const Comment &c) {
        Comment n = c;
        // A missing count is taken as 0, and the result stays between 0 and the maximum: 3 with -1
        // gives 2, while 0 with -1 stays 0.
        n.replyCount = std::clamp<qint64>(c.replyCount.value_or(0) + delta, 0, kMaxReplyCount);
        return n;
    });
}
