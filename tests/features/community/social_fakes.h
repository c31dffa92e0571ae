#pragma once

// Channels, posts and replies served from memory, each call counted, with a failure to throw per call.
#include "core/state/app_scope.h"
#include "features/community/data/social_cache_store.h"
#include "features/community/data/social_repositories.h"

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>
#include <exception>
#include <functional>

namespace socialfakes {

inline const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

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
    auto wait = QCoro::sleepFor(std::chrono::milliseconds(1));
    co_await wait;
}

// Throws the failure set for a call once, then clears it.
inline void failIfSet(std::exception_ptr &failure)
{
    if (failure) {
        std::exception_ptr f = failure;
        failure = nullptr;
        std::rethrow_exception(f);
    }
}

class Channels : public ChannelsRepository
{
public:
    QList<SocialChannel> channels;
    std::exception_ptr failNext;
    QStringList calls;
    QCoro::Task<QList<SocialChannel>> list(bool includeArchived) override
    {
        calls << QStringLiteral("list");
        co_await pause();
        failIfSet(failNext);
        QList<SocialChannel> out;
        for (const SocialChannel &c : channels)
            if (includeArchived || !c.archived)
                out << c;
        co_return out;
    }
    QCoro::Task<SocialChannel> byId(QString id) override
    {
        calls << QStringLiteral("byId ") + id;
        co_await pause();
        for (const SocialChannel &c : channels)
            if (c.id == id)
                co_return c;
        throw SocialNotFoundException();
    }
    QCoro::Task<SocialChannel> bySlug(QString slug) override
    {
        calls << QStringLiteral("bySlug ") + slug;
        co_await pause();
        failIfSet(failNext);
        for (const SocialChannel &c : channels)
            if (c.slug == slug)
                co_return c;
        throw SocialNotFoundException();
    }
    QCoro::Task<SocialChannel> update(QString id, Changes changes) override
    {
        calls << QStringLiteral("update ") + id;
        co_await pause();
        failIfSet(failNext);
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
        calls << QStringLiteral("setLock ") + id;
        co_await pause();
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
        calls << QStringLiteral("create ") + draft.slug;
        co_await pause();
        failIfSet(failNext);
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
        calls << QStringLiteral("remove ") + id;
        co_await pause();
        failIfSet(failNext);
        channels.removeIf([&](const SocialChannel &c) { return c.id == id; });
        co_return;
    }
};

class Posts : public PostsRepository
{
public:
    QHash<QString, QList<SocialPost>> byChannel;
    std::optional<QDateTime> firstCursor;
    std::exception_ptr failNext;
    QStringList calls;
    QCoro::Task<SocialPostsPage> list(QString channelId, std::optional<QDateTime> before) override
    {
        calls << QStringLiteral("list ") + channelId + (before ? QStringLiteral(" before") : QString());
        co_await pause();
        failIfSet(failNext);
        co_return SocialPostsPage{before ? QList<SocialPost>() : byChannel.value(channelId), before ? std::nullopt : firstCursor};
    }
    QCoro::Task<SocialPost> byId(QString id) override
    {
        calls << QStringLiteral("byId ") + id;
        co_await pause();
        for (const auto &posts : std::as_const(byChannel))
            for (const SocialPost &p : posts)
                if (p.id == id)
                    co_return p;
        throw SocialNotFoundException();
    }
    QCoro::Task<SocialPost> create(QString channelId, QString body, std::optional<QString> title) override
    {
        calls << QStringLiteral("create ") + channelId;
        co_await pause();
        lastBody = body;
        lastTitle = title;
        failIfSet(failNext);
        SocialPost p = post(QStringLiteral("created"), channelId, 0);
        p.body = body;
        p.title = title;
        p.mine = true;
        co_return p;
    }
    QCoro::Task<void> remove(QString id) override
    {
        calls << QStringLiteral("remove ") + id;
        co_await pause();
        failIfSet(failNext);
        co_return;
    }
    QCoro::Task<SocialReactionResult> toggleReaction(QString id, QString emoji) override
    {
        calls << QStringLiteral("react ") + id + QStringLiteral(" ") + emoji;
        co_await pause();
        failIfSet(failNext);
        co_return SocialReactionResult{true, {{emoji, 7}}};
    }
    QString lastBody;
    std::optional<QString> lastTitle;
};

class Replies : public RepliesRepository
{
public:
    QList<SocialReply> replies;
    std::exception_ptr failNext;
    QStringList calls;
    QCoro::Task<SocialRepliesPage> list(QString postId, std::optional<QDateTime>) override
    {
        calls << QStringLiteral("list ") + postId;
        co_await pause();
        failIfSet(failNext);
        co_return SocialRepliesPage{replies, std::nullopt};
    }
    QCoro::Task<SocialReply> create(QString postId, QString body, std::optional<QString> parent) override
    {
        calls << QStringLiteral("create ") + postId;
        co_await pause();
        failIfSet(failNext);
        SocialReply r = reply(QStringLiteral("mine"), postId, parent);
        r.body = body;
        r.mine = true;
        co_return r;
    }
    QCoro::Task<void> remove(QString id) override
    {
        calls << QStringLiteral("remove ") + id;
        co_await pause();
        failIfSet(failNext);
        co_return;
    }
    QCoro::Task<SocialReactionResult> toggleReaction(QString id, QString emoji) override
    {
        calls << QStringLiteral("react ") + id;
        co_await pause();
        failIfSet(failNext);
        co_return SocialReactionResult{true, {{emoji, 1}}};
    }
};

// The three fakes and a cache folder of its own, installed in the current scope.
struct Installed {
    Channels *channels = nullptr;
    Posts *posts = nullptr;
    Replies *replies = nullptr;
    Installed()
    {
        AppScope &scope = AppScope::instance();
        channels = new Channels();
        posts = new Posts();
        replies = new Replies();
        scope.set<ChannelsRepository>(std::unique_ptr<ChannelsRepository>(channels));
        scope.set<PostsRepository>(std::unique_ptr<PostsRepository>(posts));
        scope.set<RepliesRepository>(std::unique_ptr<RepliesRepository>(replies));
        scope.set<SocialCacheStore>(std::make_unique<SocialCacheStore>(scope.prefs()));
    }
};

} // namespace socialfakes
