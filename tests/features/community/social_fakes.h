/*
 * Lets screens and controllers run against repositories a test fills by hand. Each call takes the
 * same steps: it records its text, waits for a turn of the event loop, throws a failure aimed at
 * it if there is one, and then answers from the public lists. A test fills the lists, sets
 * failures with failNext, runs its code, and uses settled() and calls to see what was asked and
 * whether it is over. Installed puts the three fakes and a cache store into the application scope
 * and keeps pointers to them.
 */
#pragma once

// Channels, posts and replies served from memory, each call recorded, with failures aimed at single calls.
#include "core/state/app_scope.h"
#include "features/community/data/social_cache_store.h"
#include "features/community/data/social_repositories.h"

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace socialfakes {

// Records are dated from this moment and not from the clock, so ages and order are the same on
// each run.
inline const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// The slug equals the id, so byId and bySlug find such a channel by the same text. Last activity
// stays unset unless the test fills it in.
inline SocialChannel channel(const QString &id, const QString &type = QStringLiteral("text"))
{
    SocialChannel c;
    c.id = id;
    c.slug = id;
    c.name = QStringLiteral("Channel ") + id;
    c.type = type;
    c.description = QStringLiteral("About ") + id;
    c.createdAt = c.updatedAt = kNow;
    return c;
}

// The author follows from the id, so two posts with different ids have different authors. With the
// default age the post dates from 11:55.
inline SocialPost post(const QString &id, const QString &channelId, int minutesAgo = 5)
{
    SocialPost p;
    p.id = id;
    p.channelId = channelId;
    p.body = QStringLiteral("Body of ") + id;
    p.userId = QStringLiteral("u-") + id;
    p.nickname = QStringLiteral("Reader ") + id;
    p.createdAt = p.updatedAt = kNow.addSecs(-60 * minutesAgo);
    return p;
}

// The channel is "c1" whatever the post, and all replies carry the same time, so sorting by time
// cannot tell them apart. Without a parent it answers the post itself.
inline SocialReply reply(const QString &id, const QString &postId, std::optional<QString> parent = std::nullopt)
{
    SocialReply r;
    r.id = id;
    r.postId = postId;
    r.channelId = QStringLiteral("c1");
    r.userId = QStringLiteral("u-") + id;
    r.nickname = QStringLiteral("Reader ") + id;
    r.body = QStringLiteral("Reply ") + id;
    r.parentReplyId = parent;
    r.createdAt = r.updatedAt = kNow;
    return r;
}

// Every answer comes on a later turn of the event loop, as the network's do.
inline QCoro::Task<> pause()
{
    // The timer needs a running event loop: until the loop turns, no call answers and settled()
    // stays false.
    auto wait = QCoro::sleepFor(std::chrono::milliseconds(1));
    co_await wait;
}

// What a fake shares: the calls it was asked, in order, as "list news" or "create c1"; how many have not answered
// yet; and failures aimed at one call each. A failure is thrown once, by the next call recorded exactly as its
// aim, and by no other: a screen of an earlier step still answering its own calls (the list of the channel a
// pane showed) would otherwise take a failure meant for the screen under test.
class FakeCalls
{
public:
    QStringList calls;

    // The text has to match in full: "list c1" does not hit "list c1 before". Several failures
    // with the same aim are used up oldest first, one for each call. The pointer must not be null,
    // since it is rethrown.
    void failNext(const QString &call, std::exception_ptr failure) { m_aimed.append({call, std::move(failure)}); }
    // No call has yet to answer.
    bool settled() const { return *m_unanswered == 0; }

protected:
    // Counts a call from when it is recorded until its coroutine ends, answered or failed.
    class Answering
    {
    public:
        Answering(FakeCalls &fake, const QString &call) : m_unanswered(fake.m_unanswered)
        {
            fake.calls << call;
            ++*m_unanswered;
        }
        // Runs when the coroutine's locals are destroyed, so a call that throws is counted off
        // just like one that answers.
        ~Answering() { --*m_unanswered; }
        // A copy would count down a second time for a call counted up once.
        Answering(const Answering &) = delete;
        Answering &operator=(const Answering &) = delete;

    private:
        std::shared_ptr<int> m_unanswered; // outlives the fake if a call does
    };

    // Looked up after the pause, so a failure set while a matching call is still waiting is taken
    // by that call.
    void failIfAimedAt(const QString &call)
    {
        for (qsizetype i = 0; i < m_aimed.size(); ++i) {
            if (m_aimed.at(i).first == call) {
                // Removed before it is thrown, so a retry of the same call succeeds. The throw
                // also leaves the loop, so the shifted indexes do not matter.
                const std::exception_ptr failure = m_aimed.takeAt(i).second;
                std::rethrow_exception(failure);
            }
        }
    }

private:
    QList<std::pair<QString, std::exception_ptr>> m_aimed;
    std::shared_ptr<int> m_unanswered = std::make_shared<int>(0);
};

class Channels : public ChannelsRepository, public FakeCalls
{
public:
    // Read and changed after the pause, so an answer reflects the list as it is then, not as it
    // was when the call was made.
    QList<SocialChannel> channels;
    QCoro::Task<QList<SocialChannel>> list(bool includeArchived) override
    {
        // The text does not mention includeArchived, so a failure aimed at "list" hits either kind
        // of call.
        const QString call = QStringLiteral("list");
        // Has to be a named local: a temporary would be gone at the end of the statement, and
        // settled() would be true while the call still waits. The other calls follow the same
        // pattern.
        const Answering answering(*this, call);
        co_await pause();
        failIfAimedAt(call);
        QList<SocialChannel> out;
        for (const SocialChannel &c : channels)
            if (includeArchived || !c.archived)
                out << c;
        co_return out;
    }
    QCoro::Task<SocialChannel> byId(QString id) override
    {
        const QString call = QStringLiteral("byId ") + id;
        const Answering answering(*this, call);
        co_await pause();
        failIfAimedAt(call);
        for (const SocialChannel &c : channels)
            if (c.id == id)
                co_return c;
        throw SocialNotFoundException();
    }
    QCoro::Task<SocialChannel> bySlug(QString slug) override
    {
        const QString call = QStringLiteral("bySlug ") + slug;
        const Answering answering(*this, call);
        co_await pause();
        failIfAimedAt(call);
        for (const SocialChannel &c : channels)
            if (c.slug == slug)
                co_return c;
        throw SocialNotFoundException();
    }
    QCoro::Task<SocialChannel> update(QString id, Changes changes) override
    {
        const QString call = QStringLiteral("update ") + id;
        const Answering answering(*this, call);
        co_await pause();
        failIfAimedAt(call);
        // Changes the stored channel in place, so a later list shows it. Members not set in
        // changes keep their value, and an unknown id throws.
        for (SocialChannel &c : channels) {
            if (c.id != id)
                continue;
            if (changes.archived)
                c.archived = *changes.archived;
            if (changes.name)
                c.name = *changes.name;
            if (changes.description)
                c.description = *changes.description;
            if (changes.position)
                c.position = *changes.position;
            co_return c;
        }
        throw SocialNotFoundException();
    }
    QCoro::Task<SocialChannel> setLock(QString id, bool locked) override
    {
        const QString call = QStringLiteral("setLock ") + id;
        const Answering answering(*this, call);
        co_await pause();
        failIfAimedAt(call);
        for (SocialChannel &c : channels) {
            if (c.id == id) {
                c.isLocked = locked;
                co_return c;
            }
        }
        throw SocialNotFoundException();
    }
    QCoro::Task<SocialChannel> create(Draft draft) override
    {
        const QString call = QStringLiteral("create ") + draft.slug;
        const Answering answering(*this, call);
        co_await pause();
        failIfAimedAt(call);
        // The id comes from the slug: a draft with slug "news" becomes "new-news". Duplicates are
        // not refused, and a second one would be hidden behind the first in byId and bySlug.
        SocialChannel c = channel(QStringLiteral("new-") + draft.slug, draft.type);
        c.slug = draft.slug;
        c.name = draft.name;
        c.novelKey = draft.novelKey;
        c.position = draft.position;
        channels << c;
        co_return c;
    }
    QCoro::Task<void> remove(QString id) override
    {
        const QString call = QStringLiteral("remove ") + id;
        const Answering answering(*this, call);
        co_await pause();
        failIfAimedAt(call);
        // An unknown id removes nothing and still succeeds, unlike update and setLock, which
        // throw.
        channels.removeIf([&](const SocialChannel &c) { return c.id == id; });
        co_return;
    }
};

class Posts : public PostsRepository, public FakeCalls
{
public:
    // Neither create nor remove touches this, so list goes on answering what the test put in.
    QHash<QString, QList<SocialPost>> byChannel;
    // Handed out with the first page only. The page asked for with a cursor is empty and has no
    // cursor, so paging ends there.
    std::optional<QDateTime> firstCursor;
    QCoro::Task<SocialPostsPage> list(QString channelId, std::optional<QDateTime> before) override
    {
        // A request for an older page is recorded apart, as "list c1 before", without the cursor's
        // time.
        const QString call = QStringLiteral("list ") + channelId + (before ? QStringLiteral(" before") : QString());
        const Answering answering(*this, call);
        co_await pause();
        failIfAimedAt(call);
        co_return SocialPostsPage{before ? QList<SocialPost>() : byChannel.value(channelId), before ? std::nullopt : firstCursor};
    }
    QCoro::Task<SocialPost> byId(QString id) override
    {
        const QString call = QStringLiteral("byId ") + id;
        const Answering answering(*this, call);
        co_await pause();
        failIfAimedAt(call);
        for (const auto &posts : std::as_const(byChannel))
            for (const SocialPost &p : posts)
                if (p.id == id)
                    co_return p;
        throw SocialNotFoundException();
    }
    QCoro::Task<SocialPost> create(QString channelId, QString body, std::optional<QString> title) override
    {
        const QString call = QStringLiteral("create ") + channelId;
        const Answering answering(*this, call);
        co_await pause();
        // Stored before the failure check, so a test can see what was sent even when the create
        // fails.
        lastBody = body;
        lastTitle = title;
        failIfAimedAt(call);
        // Each created post has the id "created" and the time kNow, so two creations in one test
        // share an id.
        SocialPost p = post(QStringLiteral("created"), channelId, 0);
        p.body = body;
        p.title = title;
        p.mine = true;
        co_return p;
    }
    QCoro::Task<void> remove(QString id) override
    {
        const QString call = QStringLiteral("remove ") + id;
        const Answering answering(*this, call);
        co_await pause();
        failIfAimedAt(call);
        co_return;
    }
    QCoro::Task<SocialReactionResult> toggleReaction(QString id, QString emoji) override
    {
        // The emoji is part of the text here, so a failure can be aimed at one reaction; for
        // replies the text holds the id alone.
        const QString call = QStringLiteral("react ") + id + QStringLiteral(" ") + emoji;
        const Answering answering(*this, call);
        co_await pause();
        failIfAimedAt(call);
        // The count is 7 whatever was stored, and byChannel is left as it is.
        co_return SocialReactionResult{true, {{emoji, 7}}};
    }
    QString lastBody;
    std::optional<QString> lastTitle;
};

class Replies : public RepliesRepository, public FakeCalls
{
public:
    // Returned for any post id, unfiltered, and in a single page: the cursor is ignored and none
    // is given back.
    QList<SocialReply> replies;
    QCoro::Task<SocialRepliesPage> list(QString postId, std::optional<QDateTime>) override
    {
        const QString call = QStringLiteral("list ") + postId;
        const Answering answering(*this, call);
        co_await pause();
        failIfAimedAt(call);
        co_return SocialRepliesPage{replies, std::nullopt};
    }
    QCoro::Task<SocialReply> create(QString postId, QString body, std::optional<QString> parent) override
    {
        const QString call = QStringLiteral("create ") + postId;
        const Answering answering(*this, call);
        co_await pause();
        failIfAimedAt(call);
        // Not added to replies, so a list after it does not contain the new reply. Its id is the
        // same each time.
        SocialReply r = reply(QStringLiteral("mine"), postId, parent);
        r.body = body;
        r.mine = true;
        co_return r;
    }
    QCoro::Task<void> remove(QString id) override
    {
        const QString call = QStringLiteral("remove ") + id;
        const Answering answering(*this, call);
        co_await pause();
        failIfAimedAt(call);
        co_return;
    }
    QCoro::Task<SocialReactionResult> toggleReaction(QString id, QString emoji) override
    {
        const QString call = QStringLiteral("react ") + id;
        const Answering answering(*this, call);
        co_await pause();
        failIfAimedAt(call);
        co_return SocialReactionResult{true, {{emoji, 1}}};
    }
};

// The three fakes and a cache folder of its own, installed in the current scope.
struct Installed {
    // The scope owns the fakes; these pointers are for the test to fill and inspect, and hold only
    // while the scope keeps them.
    Channels *channels = nullptr;
    Posts *posts = nullptr;
    Replies *replies = nullptr;
    Installed()
    {
        // Works on the scope current at this moment, so the test's own scope must be in place
        // first; the cache store is built on that scope's preferences.
        AppScope &scope = AppScope::instance();
        channels = new Channels();
        posts = new Posts();
        replies = new Replies();
        // Registered under the interface type, so code asking the scope for the repository gets
        // the fake.
        scope.set<ChannelsRepository>(std::unique_ptr<ChannelsRepository>(channels));
        scope.set<PostsRepository>(std::unique_ptr<PostsRepository>(posts));
        scope.set<RepliesRepository>(std::unique_ptr<RepliesRepository>(replies));
        scope.set<SocialCacheStore>(std::make_unique<SocialCacheStore>(scope.prefs()));
    }
    // Every call made so far has answered.
    bool settled() const { return channels->settled() && posts->settled() && replies->settled(); }
};

} // namespace socialfakes
