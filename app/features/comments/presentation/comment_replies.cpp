/*
 * Keeps one shared set of replies per comment id, loads it page by page and applies local changes
 * to it. watch() finds or creates the object in a registry, and the first load starts on creation.
 * When the last handle goes, ownership passes to the registry entry until the linger timer erases
 * it. Each change copies the current state, edits the copy and puts it back through setState,
 * which emits changed. A generation number tells the answers of superseded loads from the current
 * one.
 */
#include "features/comments/presentation/comment_replies.h"

#include "core/state/guarded_page.h"

#include <QHash>
#include <QPointer>
#include <QSet>

namespace {
// At a given time the replies are either watched, with ownership inside the handle's deleter, or
// lingering, with ownership in kept.
struct Entry {
    std::weak_ptr<CommentReplies> watched;
    // Held while nobody watches, until the linger ends.
    std::shared_ptr<CommentReplies> kept;
    std::shared_ptr<QTimer> release;
};

struct ReplyRegistry {
    QHash<QString, Entry> entries;
    CommentsRepository *repository = nullptr;
    std::chrono::milliseconds linger = CommentReplies::kLinger;
};

ReplyRegistry &replyRegistry()
{
    static ReplyRegistry r;
    return r;
}
} // namespace

void CommentReplies::useForTests(CommentsRepository *repository, std::chrono::milliseconds linger)
{
    // Clearing the entries drops lingering replies and their timers. Handles still held stay
    // usable, and their deleter finds no entry to return to.
    replyRegistry().entries.clear();
    replyRegistry().repository = repository;
    replyRegistry().linger = linger;
}

CommentReplies::CommentReplies(QString commentId, CommentsRepository &repository)
    : m_commentId(std::move(commentId)), m_repository(repository)
{
}

CommentReplies::Handle CommentReplies::watch(const QString &commentId)
{
    ReplyRegistry &r = replyRegistry();
    Entry &entry = r.entries[commentId];
    if (auto live = entry.watched.lock())
        return live;
    // Takes lingering replies back out of the entry and stops their timer, so they are reused with
    // what they had already loaded.
    std::shared_ptr<CommentReplies> replies = std::move(entry.kept);
    if (entry.release)
        entry.release->stop();
    if (!replies) {
        CommentsRepository &repository = r.repository ? *r.repository : CommentsRepository::instance();
        // deleteLater puts the destruction off to the event loop, so the object is not destroyed
        // in the middle of one of its own signals.
        replies.reset(new CommentReplies(commentId, repository), [](CommentReplies *p) { p->deleteLater(); });
        auto first = replies->loadFirst();
        Q_UNUSED(first);
    }
    // Every watcher shares this handle; when the last one lets go, the registry keeps the replies for the
    // linger and then drops them.
    Handle handle(replies.get(), [replies, commentId](CommentReplies *) mutable {
        ReplyRegistry &reg = replyRegistry();
        auto it = reg.entries.find(commentId);
        if (it == reg.entries.end())
            return;
        it->kept = std::move(replies);
        if (!it->release) {
            // Deleted later: the entry goes from inside the timer's own timeout.
            it->release.reset(new QTimer, [](QTimer *t) {
                t->stop();
                t->deleteLater();
            });
            it->release->setSingleShot(true);
            QObject::connect(it->release.get(), &QTimer::timeout, [commentId] {
                auto found = replyRegistry().entries.find(commentId);
                // Erases the entry only while no handle is alive. That releases kept, the last
                // owner, and the timer as well.
                if (found != replyRegistry().entries.end() && found->watched.expired())
                    replyRegistry().entries.erase(found);
            });
        }
        it->release->start(reg.linger);
    });
    // Stored as a weak pointer: a strong one here would keep the count above zero and the linger
    // would never begin.
    entry.watched = handle;
    return handle;
}

CommentReplies::Handle CommentReplies::existing(const QString &commentId)
{
    const auto it = replyRegistry().entries.constFind(commentId);
    if (it == replyRegistry().entries.cend() || (it->watched.expired() && !it->kept))
        return nullptr;
    // Goes through watch() so that lingering replies become watched again and their timer stops.
    // The check above makes sure there is something to return, so no request is started.
    return watch(commentId);
}

QCoro::Task<> CommentReplies::reload()
{
    // With both state and error cleared, isLoading() is true again, and watchers are told so
    // before the request starts.
    m_state.reset();
    m_error = nullptr;
    emit changed();
    co_await loadFirst();
}

QCoro::Task<> CommentReplies::loadFirst()
{
    // If a reload raises the number from 1 to 2 while load 1 is still running, the answer to load
    // 1 finds 1 against 2 and is dropped, as is its error.
    const quint64 generation = ++m_generation;
    QPointer<CommentReplies> self(this);
    CommentRepliesPage page;
    try {
        page = co_await m_repository.listReplies(m_commentId);
    } catch (...) {
        if (self && generation == m_generation) {
            m_error = std::current_exception();
            emit changed();
        }
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    m_error = nullptr;
    setState(CommentRepliesState{page.items, page.nextAfter, pageHasMore(page.nextAfter, page.items.size()), false});
}

void CommentReplies::setState(CommentRepliesState state)
{
    m_state = std::move(state);
    emit changed();
}

QCoro::Task<> CommentReplies::loadMore()
{
    // The loadingMore test keeps a second call from requesting the same page while one is on its
    // way.
    if (!m_state || !m_state->hasMore || m_state->loadingMore || !m_state->nextAfter)
        co_return;
    const auto after = m_state->nextAfter;
    auto more = fetchGuardedPage<CommentRepliesPage>(
        this, m_generation, [this, after] { return m_repository.listReplies(m_commentId, after); },
        [this](bool loading) {
            // Copies the state as it is at that moment, so switching the flag does not undo
            // changes made during the request.
            CommentRepliesState next = *m_state;
            next.loadingMore = loading;
            setState(next);
        },
        [this] { return m_state.has_value(); });
    const std::optional<CommentRepliesPage> fetched = co_await more;
    if (!fetched)
        co_return;
    const CommentRepliesPage &page = *fetched;
    // Merged into the current state so an append, replacement or removal made meanwhile stays.
    CommentRepliesState next = *m_state;
    // With r1 and r2 held, a page of r2 and r3 gives r1, r2, r3; the held r2 wins over the page's
    // copy.
    next.items = mergedById(next.items, page.items);
    next.nextAfter = page.nextAfter;
    // Looks at the page's own items, not the merged list, so an empty page ends the paging even if
    // it brought a cursor.
    next.hasMore = pageHasMore(page.nextAfter, page.items.size());
    next.loadingMore = false;
    setState(next);
}

void CommentReplies::append(const CommentReply &reply)
{
    if (!m_state || m_state->hasMore)
        return; // it comes with the newer pages
    // The same reply may already have arrived with a page, and adding it again would show it
    // twice.
    for (const CommentReply &r : std::as_const(m_state->items)) {
        if (r.id == reply.id)
            return;
    }
    CommentRepliesState next = *m_state;
    next.items.append(reply);
    setState(next);
}

// Swaps the row with the same id in place. An unknown id changes nothing and emits nothing, so a
// late answer cannot bring back a removed reply.
void CommentReplies::replace(const CommentReply &reply)
{
    if (!m_state)
        return;
    CommentRepliesState next = *m_state;
    for (CommentReply &r : next.items) {
        if (r.id == reply.id) {
            r = reply;
            setState(next);
            return;
        }
    }
}

void CommentReplies::removeById(const QString &id)
{
    if (!m_state)
        return;
    CommentRepliesState next = *m_state;
    // removeIf returns how many rows went, so changed is emitted only when something was removed.
    if (next.items.removeIf([&](const CommentReply &r) { return r.id == id; }) > 0)
        setState(next);
}

// Shows the expected result at once, then settles on the service's answer. The reply is taken by
// value because it is needed after the await, as the row from before the tap.
QCoro::Task<> CommentReplies::toggleReaction(CommentReply reply, QString emoji)
{
    const auto optimistic = toggleReactionLocally(reply.reactions, reply.myReactions, emoji);
    CommentReply shown = reply;
    shown.reactions = optimistic.first;
    shown.myReactions = optimistic.second;
    replace(shown);
    QPointer<CommentReplies> self(this);
    ReactionToggleResult result;
    try {
        result = co_await m_repository.toggleReplyReaction(reply.id, emoji);
    } catch (...) {
        // Puts the row from before the tap back, then passes the error on to the caller even if
        // these replies have gone.
        if (self)
            replace(reply);
        throw;
    }
    if (!self)
        co_return;
    // Built from the original reply, not the optimistic one, because settleMyReactions expects the
    // list from before the tap. The service's counts replace the local guess.
    CommentReply settled = reply;
    settled.reactions = result.counts;
    settled.myReactions = settleMyReactions(reply.myReactions, emoji, result.added);
    replace(settled);
}
