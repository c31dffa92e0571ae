#include "features/community/screens/social_screen_models.h"

#include "core/logging/log.h"
#include "core/network/http_types.h"
#include "core/state/app_scope.h"
#include "features/auth/domain/account_state.h"
#include "features/comments/presentation/comments_feed_model.h"
#include "features/community/moderation/blocked_users.h"
#include "features/glossary/domain/rule_pack_link.h"
#include "features/notifications/domain/social_watchers.h"
#include "features/notifications/presentation/notification_feed.h"
#include "features/settings/seams/community_profile.h"
#include "l10n/gen/keys/rule.h"
#include "l10n/gen/keys/social.h"
#include "shared/navigation/navigation_requests.h"
#include "shared/components/app_notices.h"

#include <QDesktopServices>
#include <QFile>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

namespace {

QDateTime nowOr(const QDateTime &now)
{
    return now.isValid() ? now : QDateTime::currentDateTimeUtc();
}

QVariantMap authorMap(const SocialAuthorLook &a)
{
    return authorLookMap(a.rank, a.level, a.title, a.effect, a.frame, a.avatar);
}

QString avatarOf(const QString &emoji)
{
    return emoji.isEmpty() ? QStringLiteral("\U0001F435") : emoji;
}

// Keeps a task's exceptions inside it: a failure of a fire-and-forget step is only logged.
void startLogged(QCoro::Task<> task)
{
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (const std::exception &e) {
            logRaw(QStringLiteral("[community] ") + QString::fromUtf8(e.what()));
        } catch (...) {
        }
    }(std::move(task));
}

// The notification watcher's own store, so its cached copy sees every watch (none before the feed exists).
CommunityWatchStore *watchStore()
{
    NotificationFeed *feed = AppScope::instance().find<NotificationFeed>();
    return feed ? &feed->socialWatcher().communityStore() : nullptr;
}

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

QString refusalOr(std::exception_ptr error, const std::function<QString(const QString &)> &other)
{
    try {
        std::rethrow_exception(error);
    } catch (const SocialForbiddenException &e) {
        return e.message();
    } catch (...) {
        return other(SocialViews::errorText(error));
    }
}

} // namespace

// ---- SocialViews

QStringList SocialViews::reactionEmojis()
{
    return ::reactionEmojis();
}

QVariantList SocialViews::reactionChips(const QHash<QString, qint64> &reactions, const QStringList &mine)
{
    // The map has no order: emoji outside the eight go by their text, so the order holds from one draw to the next.
    ReactionCounts counts;
    for (auto it = reactions.constBegin(); it != reactions.constEnd(); ++it)
        counts.append({it.key(), it.value()});
    std::sort(counts.begin(), counts.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return ::reactionChips(counts, mine);
}

QVariantMap SocialViews::channelMap(const SocialChannel &c, bool hasNew)
{
    return {{QStringLiteral("id"), c.id},
            {QStringLiteral("name"), c.name},
            {QStringLiteral("slug"), c.slug},
            {QStringLiteral("description"), c.description.value_or(QString())},
            {QStringLiteral("type"), c.type},
            {QStringLiteral("archived"), c.archived},
            {QStringLiteral("locked"), c.isLocked},
            {QStringLiteral("novelKey"), c.novelKey.value_or(QString())},
            {QStringLiteral("position"), c.position},
            {QStringLiteral("hasNew"), hasNew}};
}

QVariantMap SocialViews::postMap(const SocialPost &p, const QDateTime &now)
{
    return {{QStringLiteral("id"), p.id},
            {QStringLiteral("channelId"), p.channelId},
            {QStringLiteral("title"), p.title.value_or(QString())},
            {QStringLiteral("body"), p.body},
            {QStringLiteral("replyCount"), p.replyCount},
            {QStringLiteral("timeLabel"), communityTimeLabel(p.createdAt, nowOr(now))},
            {QStringLiteral("createdAt"), p.createdAt},
            {QStringLiteral("mine"), p.mine},
            {QStringLiteral("userId"), p.userId},
            {QStringLiteral("nickname"), p.nickname},
            {QStringLiteral("avatarEmoji"), avatarOf(p.avatarEmoji)},
            {QStringLiteral("isAdminPost"), p.isAdminPost},
            {QStringLiteral("isPinned"), p.isPinned},
            {QStringLiteral("reactions"), reactionChips(p.reactions, p.myReactions)},
            {QStringLiteral("author"), authorMap(p.author)}};
}

QVariantMap SocialViews::replyMap(const SocialReply &r, const QDateTime &now)
{
    return {{QStringLiteral("id"), r.id},
            {QStringLiteral("postId"), r.postId},
            {QStringLiteral("channelId"), r.channelId},
            {QStringLiteral("body"), r.body},
            {QStringLiteral("timeLabel"), communityTimeLabel(r.createdAt, nowOr(now))},
            {QStringLiteral("createdAt"), r.createdAt},
            {QStringLiteral("mine"), r.mine},
            {QStringLiteral("userId"), r.userId},
            {QStringLiteral("nickname"), r.nickname},
            {QStringLiteral("avatarEmoji"), avatarOf(r.avatarEmoji)},
            {QStringLiteral("isAdminPost"), r.isAdminPost},
            {QStringLiteral("parentReplyId"), r.parentReplyId.value_or(QString())},
            {QStringLiteral("reactions"), reactionChips(r.reactions, r.myReactions)},
            {QStringLiteral("author"), authorMap(r.author)}};
}

bool SocialViews::canPost(const SocialChannel &c, bool isAdmin)
{
    if (c.isLocked)
        return false;
    if (c.type == QLatin1String("announcement") || c.type == QLatin1String("read-only"))
        return isAdmin;
    return true;
}

bool SocialViews::canReply(const SocialChannel &c)
{
    return !c.isLocked && c.type != QLatin1String("read-only");
}

QString SocialViews::errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SocialException &e) {
        return e.message().isEmpty() ? QString::fromUtf8(e.what()) : e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

bool SocialViews::isAdmin()
{
    const AppAuthState state = AccountStateSource::instance().current();
    return state.loaded && state.isAdmin;
}

bool SocialViews::tooLong(const QString &trimmed, int limit)
{
    return trimmed.size() > limit; // QString counts UTF-16 units
}

// ---- SocialChannels

std::unique_ptr<SocialChannels> SocialChannels::create(AppScope &scope)
{
    auto channels = std::unique_ptr<SocialChannels>(new SocialChannels());
    for (bool archived : {false, true})
        channels->m_lists[archived ? 1 : 0] = std::make_unique<ChannelsList>(
            scope.get<ChannelsRepository>(), scope.get<PostsRepository>(), scope.get<SocialCacheStore>(), archived);
    return channels;
}

ChannelsList &SocialChannels::list(bool includeArchived)
{
    return *AppScope::instance().get<SocialChannels>().m_lists[includeArchived ? 1 : 0];
}

ChannelLastVisitedStore &SocialChannels::visits()
{
    return AppScope::instance().get<ChannelLastVisitedStore>();
}

// ---- ChannelsScreenModel

ChannelsScreenModel::ChannelsScreenModel(QObject *parent) : QObject(parent)
{
    for (bool archived : {false, true})
        connect(&SocialChannels::list(archived), &ChannelsList::changed, this, &ChannelsScreenModel::changed);
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, &ChannelsScreenModel::changed);
    ensureBuilt(false);
}

void ChannelsScreenModel::ensureBuilt(bool includeArchived)
{
    ChannelsList &list = SocialChannels::list(includeArchived);
    if (!list.channels() && !list.error())
        startLogged(list.build());
}

void ChannelsScreenModel::setShowArchived(bool on)
{
    if (on == m_showArchived)
        return;
    m_showArchived = on;
    ensureBuilt(on);
    emit changed();
}

bool ChannelsScreenModel::isAdmin() const
{
    return SocialViews::isAdmin();
}

QString ChannelsScreenModel::status() const
{
    const ChannelsList &list = SocialChannels::list(m_showArchived);
    if (list.channels())
        return QStringLiteral("ready");
    if (!list.error())
        return QStringLiteral("loading");
    try {
        std::rethrow_exception(list.error());
    } catch (const SocialNotFoundError &) {
        return QStringLiteral("notFound");
    } catch (...) {
        return QStringLiteral("error");
    }
}

QVariantList ChannelsScreenModel::channels() const
{
    QVariantList out;
    const auto &channels = SocialChannels::list(m_showArchived).channels();
    if (!channels)
        return out;
    const QHash<QString, QDateTime> visits = SocialChannels::visits().load();
    for (const SocialChannel &c : *channels)
        out.append(SocialViews::channelMap(c, channelHasNew(c, visits)));
    return out;
}

std::optional<SocialChannel> ChannelsScreenModel::find(const QString &channelId) const
{
    const auto &channels = SocialChannels::list(m_showArchived).channels();
    if (channels) {
        for (const SocialChannel &c : *channels) {
            if (c.id == channelId)
                return c;
        }
    }
    return std::nullopt;
}

QVariantMap ChannelsScreenModel::channel(const QString &channelId) const
{
    const auto c = find(channelId);
    return c ? SocialViews::channelMap(*c, false) : QVariantMap();
}

QString ChannelsScreenModel::resolveSelected(const QString &selected) const
{
    if (selected == QLatin1String("__feed__"))
        return selected;
    const auto &channels = SocialChannels::list(m_showArchived).channels();
    if (!channels || channels->isEmpty())
        return QStringLiteral("__feed__");
    if (!selected.isEmpty() && find(selected))
        return selected;
    return channels->first().id;
}

void ChannelsScreenModel::refresh()
{
    ChannelsList &list = SocialChannels::list(m_showArchived);
    if (list.channels())
        startLogged(list.revalidate());
    else
        startLogged(list.build());
}

void ChannelsScreenModel::revalidate()
{
    ChannelsList &list = SocialChannels::list(m_showArchived);
    if (list.channels())
        startLogged(list.revalidate());
}

void ChannelsScreenModel::toggleLock(const QString &channelId)
{
    const auto c = find(channelId);
    if (!c)
        return;
    ChannelsList *list = &SocialChannels::list(m_showArchived);
    [](QPointer<ChannelsScreenModel> self, ChannelsList *list, SocialChannel c) -> QCoro::Task<> {
        try {
            auto pending = AppScope::instance().get<ChannelsRepository>().setLock(c.id, !c.isLocked);
            const SocialChannel changed = co_await pending;
            list->upsert(changed);
        } catch (...) {
            if (self)
                emit self->toast(L10n::socialErrorToggleLock(SocialViews::errorText(std::current_exception())));
        }
    }(this, list, *c);
}

void ChannelsScreenModel::toggleArchive(const QString &channelId)
{
    const auto c = find(channelId);
    if (!c)
        return;
    const bool showsArchived = m_showArchived;
    ChannelsList *list = &SocialChannels::list(showsArchived);
    [](QPointer<ChannelsScreenModel> self, ChannelsList *list, SocialChannel c, bool showsArchived) -> QCoro::Task<> {
        try {
            ChannelsRepository::Changes changes;
            changes.archived = !c.archived;
            auto pending = AppScope::instance().get<ChannelsRepository>().update(c.id, changes);
            const SocialChannel changed = co_await pending;
            if (showsArchived || !changed.archived)
                list->upsert(changed);
            else
                list->removeById(changed.id);
        } catch (...) {
            if (self)
                emit self->toast(L10n::socialErrorToggleArchive(SocialViews::errorText(std::current_exception())));
        }
    }(this, list, *c, showsArchived);
}

void ChannelsScreenModel::deleteChannel(const QString &channelId)
{
    ChannelsList *list = &SocialChannels::list(m_showArchived);
    [](QPointer<ChannelsScreenModel> self, ChannelsList *list, QString id) -> QCoro::Task<> {
        try {
            auto pending = AppScope::instance().get<ChannelsRepository>().remove(id);
            co_await pending;
        } catch (...) {
            if (self)
                emit self->toast(refusalOr(std::current_exception(),
                                           [](const QString &t) { return L10n::socialErrorDeleteChannel(t); }));
            co_return;
        }
        list->removeById(id);
        SocialChannels::visits().forget(id);
        if (self)
            emit self->changed();
    }(this, list, channelId);
}

// ---- ChannelEditorModel

ChannelEditorModel::ChannelEditorModel(QObject *parent) : QObject(parent) {}

void ChannelEditorModel::setChannelId(const QString &id)
{
    m_channelId = id;
    m_existing.reset();
    for (bool archived : {false, true}) {
        const auto &channels = SocialChannels::list(archived).channels();
        if (!channels || m_existing)
            continue;
        for (const SocialChannel &c : *channels) {
            if (c.id == id)
                m_existing = c;
        }
    }
    emit changed();
}

QVariantMap ChannelEditorModel::existing() const
{
    return m_existing ? SocialViews::channelMap(*m_existing, false) : QVariantMap();
}

qint64 ChannelEditorModel::parsePosition(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value >= 0 ? value : 0;
}

void ChannelEditorModel::setError(const QString &text)
{
    m_error = text;
    m_busy = false;
    emit changed();
}

void ChannelEditorModel::submit(const QString &nameIn, const QString &slugIn, const QString &descIn,
                                const QString &positionIn, const QString &novelKeyIn, const QString &type)
{
    if (m_busy)
        return;
    const QString name = nameIn.trimmed(), slug = slugIn.trimmed(), description = descIn.trimmed();
    const QString novelKey = novelKeyIn.trimmed();
    if (name.isEmpty())
        return setError(L10n::socialErrorNameRequired());
    if (!m_existing && slug.isEmpty())
        return setError(L10n::socialErrorSlugRequired());
    if (type == QLatin1String("novel-tagged") && novelKey.isEmpty())
        return setError(L10n::socialErrorNovelKeyRequiredForNovelTagged());
    const qint64 position = parsePosition(positionIn);
    m_busy = true;
    m_error.clear();
    emit changed();
    [](QPointer<ChannelEditorModel> self, std::optional<SocialChannel> existing, QString name, QString slug,
       QString description, qint64 position, QString novelKey, QString type) -> QCoro::Task<> {
        ChannelsRepository &repo = AppScope::instance().get<ChannelsRepository>();
        ChannelsList &list = SocialChannels::list(false);
        SocialChannel saved;
        try {
            if (existing) {
                ChannelsRepository::Changes changes;
                changes.name = name;
                changes.description = description; // empty clears it
                changes.position = position;
                auto pending = repo.update(existing->id, changes);
                saved = co_await pending;
            } else {
                ChannelsRepository::Draft draft;
                draft.slug = slug;
                draft.name = name;
                draft.description = description;
                draft.type = type;
                if (type == QLatin1String("novel-tagged"))
                    draft.novelKey = novelKey;
                draft.position = position;
                auto pending = repo.create(draft);
                saved = co_await pending;
            }
        } catch (const SocialUnauthorizedException &) {
            if (self)
                self->setError(L10n::socialErrorNotSignedIn());
            co_return;
        } catch (const SocialForbiddenException &e) {
            if (self)
                self->setError(e.message());
            co_return;
        } catch (const SocialSlugTakenException &) {
            if (self)
                self->setError(L10n::socialErrorSlugTaken());
            co_return;
        } catch (const SocialValidationException &e) {
            if (self)
                self->setError(e.message());
            co_return;
        } catch (...) {
            if (self)
                self->setError(L10n::socialErrorSaveGeneric());
            co_return;
        }
        list.upsert(saved);
        if (self)
            emit self->saved();
    }(this, m_existing, name, slug, description, position, novelKey, type);
}

// ---- ChannelPostsModel

ChannelPostsModel::ChannelPostsModel(QObject *parent) : QObject(parent)
{
    connect(&BlockedUsers::instance(), &BlockedUsers::changed, this, &ChannelPostsModel::changed);
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, &ChannelPostsModel::changed);
}

void ChannelPostsModel::setChannelId(const QString &id)
{
    if (id == m_channelId)
        return;
    m_channelId = id;
    m_visited = false;
    m_channel.reset();
    if (m_list)
        disconnect(m_list.get(), nullptr, this, nullptr);
    m_list = PostsList::watch(id);
    connect(m_list.get(), &PostsList::changed, this, &ChannelPostsModel::changed);
    // The channel as the lists know it at once; then the service's word.
    for (bool archived : {false, true}) {
        const auto &channels = SocialChannels::list(archived).channels();
        if (!channels || m_channel)
            continue;
        for (const SocialChannel &c : *channels) {
            if (c.id == id)
                m_channel = c;
        }
    }
    markVisited();
    startLogged(loadChannel());
    emit changed();
}

QCoro::Task<> ChannelPostsModel::loadChannel()
{
    QPointer<ChannelPostsModel> self(this);
    const int generation = ++m_generation;
    auto pending = AppScope::instance().get<ChannelsRepository>().byId(m_channelId);
    try {
        const SocialChannel c = co_await pending;
        if (!self || generation != m_generation)
            co_return;
        m_channel = c;
        markVisited();
        emit changed();
    } catch (...) {
        // no header and no button; the posts show their own state
    }
}

void ChannelPostsModel::markVisited()
{
    if (!m_channel || m_visited)
        return;
    m_visited = true;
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
    return m_channel && SocialViews::canPost(*m_channel, isAdmin());
}

QString ChannelPostsModel::status() const
{
    if (!m_list || (!m_list->state() && !m_list->error()))
        return QStringLiteral("loading");
    return m_list->state() ? QStringLiteral("ready") : QStringLiteral("error");
}

QVariantList ChannelPostsModel::posts() const
{
    QVariantList out;
    if (!m_list || !m_list->state())
        return out;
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
    if (m_list)
        startLogged(m_list->refresh());
}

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
            list->prepend(p);
        }
    }(this, m_list, *p);
}

void ChannelPostsModel::seed(const QString &postId)
{
    if (const auto p = post(postId))
        PostDetail::seed(*p);
}

void ChannelPostsModel::afterCreated(const QVariantMap &post)
{
    const QString id = post.value(QStringLiteral("id")).toString();
    const QDateTime at = post.value(QStringLiteral("createdAt")).toDateTime();
    if (id.isEmpty())
        return;
    SocialChannels::visits().setVisited(m_channelId, at.toUTC());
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
    m_seen = false;
    if (m_post)
        disconnect(m_post.get(), nullptr, this, nullptr);
    if (m_replies)
        disconnect(m_replies.get(), nullptr, this, nullptr);
    m_post = PostDetail::watch(id);
    m_replies = RepliesList::watch(id);
    connect(m_post.get(), &PostDetail::changed, this, &PostDetailModel::onPostChanged);
    connect(m_replies.get(), &RepliesList::changed, this, &PostDetailModel::changed);
    onPostChanged();
}

void PostDetailModel::onPostChanged()
{
    if (m_post && m_post->post()) {
        const SocialPost &p = *m_post->post();
        if (!m_seen) {
            m_seen = true;
            if (CommunityWatchStore *store = watchStore())
                store->markSeen(p.id, p.channelId, p.lastReplyAt, p.replyCount);
        }
        if (m_channelFor != p.channelId) {
            m_channelFor = p.channelId;
            startLogged(loadChannel(p.channelId));
        }
    }
    emit changed();
}

QCoro::Task<> PostDetailModel::loadChannel(QString channelId)
{
    QPointer<PostDetailModel> self(this);
    try {
        auto pending = AppScope::instance().get<ChannelsRepository>().byId(channelId);
        const SocialChannel c = co_await pending;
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
    QSet<QString> blocked;
    const BlockedUsers &users = BlockedUsers::instance();
    for (const SocialReply &r : m_replies->state()->items) {
        if (users.isBlocked(r.userId))
            blocked.insert(r.userId);
    }
    bool first = true;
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

void PostDetailModel::refresh()
{
    // The channel too: a channel locked meanwhile takes the reply actions away.
    if (m_post && m_post->post())
        startLogged(loadChannel(m_post->post()->channelId));
    if (m_post)
        startLogged(m_post->reload());
    if (m_replies)
        startLogged(m_replies->reload());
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
    QStringList removing{replyId};
    if (!it->parentReplyId) {
        for (const SocialReply &r : items) {
            if (r.parentReplyId == replyId)
                removing.append(r.id);
        }
    }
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
    const qint64 count = m_post && m_post->post() ? m_post->post()->replyCount : 0;
    if (CommunityWatchStore *store = watchStore())
        store->watch(m_postId, channelId, count, at);
}

// ---- SocialComposerModel

SocialComposerModel::SocialComposerModel(QObject *parent) : QObject(parent)
{
    m_cooldown.setSingleShot(true);
    m_cooldown.setInterval(kCooldownMs);
    connect(&m_cooldown, &QTimer::timeout, this, &SocialComposerModel::changed);
    connect(&CommunityProfileSource::instance(), &CommunityProfileSource::changed, this, &SocialComposerModel::changed);
}

QString SocialComposerModel::ownAvatar() const
{
    const CommunityProfileSource &profile = CommunityProfileSource::instance();
    return avatarOf(profile.status() == CommunityProfileSource::Status::loaded ? profile.profile().avatarEmoji : QString());
}

bool SocialComposerModel::canSubmit(const QString &body) const
{
    return !m_busy && !m_cooldown.isActive() && !body.trimmed().isEmpty();
}

void SocialComposerModel::fail(std::exception_ptr error, bool reply)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const SocialRateLimitedException &) {
        text = reply ? L10n::socialErrorTooManyReplies() : L10n::socialErrorTooManyPosts();
        m_cooldown.start();
    } catch (const SocialChannelLockedException &) {
        text = L10n::socialErrorChannelLocked();
    } catch (const SocialValidationException &e) {
        text = e.message();
    } catch (const SocialForbiddenException &e) {
        text = e.message();
    } catch (const SocialUnauthorizedException &) {
        text = reply ? L10n::socialErrorSignInToReply() : L10n::socialErrorSignInToPost();
    } catch (...) {
        text = L10n::socialErrorPostGeneric();
    }
    m_error = text;
    m_busy = false;
    emit changed();
}

void SocialComposerModel::submitPost(const QString &titleIn, const QString &bodyIn)
{
    const QString body = bodyIn.trimmed(), title = titleIn.trimmed();
    if (body.isEmpty() || !canSubmit(body))
        return;
    if (SocialViews::tooLong(body, kPostLimit)) {
        m_error = L10n::socialErrorBodyTooLong();
        emit changed();
        return;
    }
    if (SocialViews::tooLong(title, kTitleLimit)) {
        m_error = L10n::socialErrorTitleTooLong();
        emit changed();
        return;
    }
    m_busy = true;
    m_error.clear();
    emit changed();
    [](QPointer<SocialComposerModel> self, QString channelId, QString title, QString body) -> QCoro::Task<> {
        SocialPost post;
        try {
            auto pending = AppScope::instance().get<PostsRepository>().create(
                channelId, body, title.isEmpty() ? std::nullopt : std::optional<QString>(title));
            post = co_await pending;
        } catch (...) {
            if (self)
                self->fail(std::current_exception(), false);
            co_return;
        }
        if (PostsList::Handle list = PostsList::find(channelId))
            list->prepend(post);
        if (self)
            emit self->posted(SocialViews::postMap(post, QDateTime()));
    }(this, m_channelId, title, body);
}

void SocialComposerModel::submitReply(const QString &bodyIn)
{
    const QString body = bodyIn.trimmed();
    if (body.isEmpty() || !canSubmit(body))
        return;
    if (SocialViews::tooLong(body, kReplyLimit)) {
        m_error = L10n::socialErrorReplyTooLong();
        emit changed();
        return;
    }
    m_busy = true;
    m_error.clear();
    emit changed();
    // The states are taken before sending, so a reply still lands in them when the sheet has gone.
    [](QPointer<SocialComposerModel> self, QString postId, QString parentId, QString body, RepliesList::Handle replies,
       PostDetail::Handle detail) -> QCoro::Task<> {
        SocialReply reply;
        try {
            auto pending = AppScope::instance().get<RepliesRepository>().create(
                postId, body, parentId.isEmpty() ? std::nullopt : std::optional<QString>(parentId));
            reply = co_await pending;
        } catch (...) {
            if (self)
                self->fail(std::current_exception(), true);
            co_return;
        }
        if (replies)
            replies->append(reply);
        if (detail)
            detail->bumpReplyCount(reply.createdAt);
        if (PostsList::Handle list = PostsList::find(reply.channelId))
            list->bumpReplyCount(reply.postId, reply.createdAt);
        if (self)
            emit self->replied(SocialViews::replyMap(reply, QDateTime()));
    }(this, m_postId, m_parentReplyId, body, RepliesList::find(m_postId), PostDetail::find(m_postId));
}

// ---- SocialText

QVariantMap SocialText::rulePackBody(const QString &text) const
{
    const std::optional<QString> link = RulePackLink::firstIn(text);
    if (!link)
        return {{QStringLiteral("text"), text}, {QStringLiteral("link"), QString()}};
    return {{QStringLiteral("text"), RulePackLink::stripFrom(text)}, {QStringLiteral("link"), *link}};
}

QString SocialText::rulePackImportPath(const QString &link) const
{
    const std::optional<QString> payload = RulePackLink::payloadOf(QUrl(link));
    if (!payload)
        return {};
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("d"), *payload);
    return QStringLiteral("/rules/import?") + query.toString(QUrl::FullyEncoded);
}

QVariantList SocialText::webLinks(const QString &text) const
{
    static const QRegularExpression pattern(QStringLiteral("https?://[^\\s<>\"]+"), QRegularExpression::CaseInsensitiveOption);
    QVariantList out;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString link = m.captured();
        // Closing punctuation after an address belongs to the sentence.
        while (!link.isEmpty() && QStringLiteral(".,;:!?)]}'").contains(link.back()))
            link.chop(1);
        if (link.size() <= 8)
            continue;
        out.append(QVariantMap{{QStringLiteral("start"), int(m.capturedStart())},
                               {QStringLiteral("end"), int(m.capturedStart() + link.size())},
                               {QStringLiteral("url"), link}});
    }
    return out;
}

QString SocialText::webLinkAt(const QString &text, int position) const
{
    for (const QVariant &v : webLinks(text)) {
        const QVariantMap m = v.toMap();
        if (position >= m.value(QStringLiteral("start")).toInt() && position < m.value(QStringLiteral("end")).toInt())
            return m.value(QStringLiteral("url")).toString();
    }
    return {};
}

QString SocialText::hostOf(const QString &url) const
{
    return QUrl(url, QUrl::StrictMode).host();
}

bool SocialText::openWebLink(const QString &url) const
{
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || u.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(u);
}

// ---- SocialLinkMarks

namespace {
class LinkHighlighter : public QSyntaxHighlighter
{
public:
    LinkHighlighter(QTextDocument *document, QColor color) : QSyntaxHighlighter(document), m_color(std::move(color)) {}
    void setColor(const QColor &color)
    {
        m_color = color;
        rehighlight();
    }

protected:
    void highlightBlock(const QString &text) override
    {
        QTextCharFormat format;
        format.setForeground(m_color);
        format.setFontUnderline(true);
        SocialText links;
        for (const QVariant &v : links.webLinks(text)) {
            const QVariantMap m = v.toMap();
            const int start = m.value(QStringLiteral("start")).toInt();
            setFormat(start, m.value(QStringLiteral("end")).toInt() - start, format);
        }
    }

private:
    QColor m_color;
};
} // namespace

SocialLinkMarks::SocialLinkMarks(QObject *parent) : QObject(parent) {}

void SocialLinkMarks::setDocument(QQuickTextDocument *document)
{
    if (document == m_document)
        return;
    delete m_highlighter;
    m_highlighter = nullptr;
    m_document = document;
    if (document && document->textDocument())
        m_highlighter = new LinkHighlighter(document->textDocument(), m_color);
    emit changed();
}

void SocialLinkMarks::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    if (m_highlighter)
        static_cast<LinkHighlighter *>(m_highlighter)->setColor(color);
    emit changed();
}

// ---- wiring

QList<QPair<QString, QUrl>> socialScreens()
{
    const QString base = QStringLiteral("qrc:/qt/qml/Velmora/Community/Screens/");
    return {{QStringLiteral("ChannelsScreen"), QUrl(base + QStringLiteral("ChannelsScreen.qml"))},
            {QStringLiteral("ChannelDetailScreen"), QUrl(base + QStringLiteral("ChannelDetailScreen.qml"))},
            {QStringLiteral("PostDetailScreen"), QUrl(base + QStringLiteral("PostDetailScreen.qml"))}};
}

QCoro::Task<std::optional<QString>> rulePackChannelId()
{
    try {
        auto pending = AppScope::instance().get<ChannelsRepository>().bySlug(QStringLiteral("tts-rules"));
        const SocialChannel c = co_await pending;
        if (c.type == QLatin1String("text") || c.type == QLatin1String("novel-tagged"))
            co_return c.id;
    } catch (...) {
        // unavailable
    }
    co_return std::nullopt;
}

// ---- SocialComposeRequests

SocialComposeRequests &SocialComposeRequests::instance()
{
    static SocialComposeRequests requests;
    return requests;
}

SocialComposeRequests *SocialComposeRequests::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void SocialComposeRequests::request(const QString &channelId, const QString &body)
{
    m_channelId = channelId;
    m_body = body;
    emit requested(channelId);
}

QString SocialComposeRequests::take(const QString &channelId)
{
    if (channelId.isEmpty() || channelId != m_channelId)
        return {};
    m_channelId.clear();
    return std::exchange(m_body, QString());
}

void shareRulePackToCommunity(const QString &link)
{
    [](QString link) -> QCoro::Task<> {
        auto looking = rulePackChannelId();
        const std::optional<QString> channelId = co_await looking;
        if (!channelId) {
            AppNotices::instance().showText(L10n::rulePackCommunityUnavailable());
            co_return;
        }
        SocialComposeRequests::instance().request(*channelId, link);
        NavigationRequests::instance().push(QStringLiteral("/channels/") + QString::fromLatin1(QUrl::toPercentEncoding(*channelId)));
    }(link);
}
