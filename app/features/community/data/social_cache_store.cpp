/*
 * Holds the community cache in two layers, hash maps in memory over JSON text in the preference
 * store, and keeps the channel visit times beside it. A read tries memory, then parses the stored
 * text and remembers it only if it parsed. A save fills memory first and then rewrites the text
 * under the same key, so the two layers must be changed together. Channel activity lives in one
 * manifest that is loaded on first use and updated when a channel list is saved. Visit times have
 * their own key and class, and channelHasNew compares them with a channel's activity.
 */
#include "features/community/data/social_cache_store.h"

#include "features/community/data/social_cache_reader.h"

#include "core/config/ordered_json.h"
#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "core/storage/storage_io.h"
#include "core/network/json_read.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

namespace {
// Both prefixes build keys and also let clear() find the entries again, so a key made without them
// would survive a clear.
const QString kListsPrefix = QStringLiteral("social.cache.channels.v1");
const QString kPostsPrefix = QStringLiteral("social.cache.posts.v1");

// Writes an absent time as an explicit null, so the member stays in the object. In the manifest
// this keeps a channel that has no activity listed.
QJsonValue timeOrNull(const std::optional<QDateTime> &t)
{
    return t ? QJsonValue(SocialRecords::timeText(*t)) : QJsonValue(QJsonValue::Null);
}

QDateTime nowUtc()
{
    return QDateTime::currentDateTimeUtc();
}
} // namespace

const QString SocialCacheStore::kActivityKey = QStringLiteral("social.cache.activity.v1");

std::unique_ptr<SocialCacheStore> SocialCacheStore::create(AppScope &scope)
{
    auto store = std::make_unique<SocialCacheStore>(scope.prefs());
    // Nothing in the old folder is worth moving: the next visit of each screen fetches it again.
    const QString legacy = legacyDirectory();
    // The lambda copies the path, so the removal does not depend on this function's local
    // variable.
    if (QFileInfo(legacy).isDir()) {
        auto dropping = StorageIo::run([legacy] { QDir(legacy).removeRecursively(); });
        Q_UNUSED(dropping);
    }
    return store;
}

QString SocialCacheStore::legacyDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/social");
}

// The archived choice is part of the key, so the two lists are cached apart: true gives
// "social.cache.channels.v1.true.position".
QString SocialCacheStore::channelListKey(bool includeArchived)
{
    return kListsPrefix + (includeArchived ? QStringLiteral(".true") : QStringLiteral(".false")) + QStringLiteral(".position");
}

QString SocialCacheStore::channelPostsKey(const QString &channelId)
{
    return kPostsPrefix + QLatin1Char('.') + channelId;
}

// Empty text counts as absent, just like a missing key, so the callers hand no empty text to a
// parser.
std::optional<QByteArray> SocialCacheStore::readBytes(const QString &key) const
{
    const std::optional<QString> text = m_prefs.getString(key);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text->toUtf8();
}

void SocialCacheStore::write(const QString &key, const QJsonObject &value)
{
    // The cached entries keep the members in their records' order (the toolkit's objects would sort them): a
    // channel's twelve and a post's twenty-three in the order of the wire records, the entry's own around them.
    static const QStringList order{
        QStringLiteral("id"), QStringLiteral("slug"), QStringLiteral("name"), QStringLiteral("description"),
        QStringLiteral("type"), QStringLiteral("novel_key"), QStringLiteral("position"), QStringLiteral("is_locked"),
        QStringLiteral("is_archived"), QStringLiteral("channel_id"), QStringLiteral("user_id"), QStringLiteral("nickname"),
        QStringLiteral("avatar_emoji"), QStringLiteral("is_admin_post"), QStringLiteral("title"), QStringLiteral("body"),
        QStringLiteral("is_pinned"), QStringLiteral("pinned_at"), QStringLiteral("reply_count"),
        QStringLiteral("last_reply_at"), QStringLiteral("items"), QStringLiteral("posts"),
        QStringLiteral("last_activity_at"), QStringLiteral("next_before"), QStringLiteral("created_at"),
        QStringLiteral("updated_at"), QStringLiteral("mine"), QStringLiteral("my_reactions"), QStringLiteral("reactions"),
        QStringLiteral("author_rank"), QStringLiteral("author_level"), QStringLiteral("author_title"),
        QStringLiteral("author_effect"), QStringLiteral("author_frame"), QStringLiteral("author_avatar"),
        QStringLiteral("fetched_at")};
    m_prefs.setString(key, QString::fromUtf8(OrderedJson::write(value, order)));
}

// An empty list is a real cached answer and differs from none, which means nothing usable is
// stored.
std::optional<QList<SocialChannel>> SocialCacheStore::getChannelList(bool includeArchived)
{
    const QString key = channelListKey(includeArchived);
    if (auto it = m_lists.constFind(key); it != m_lists.constEnd())
        return *it;
    const std::optional<QByteArray> bytes = readBytes(key);
    if (!bytes)
        return std::nullopt;
    // Text that is refused is not remembered, so the next call reads and parses the preference
    // again, until a save replaces it.
    std::optional<QList<SocialChannel>> items = SocialCacheReader::channelList(*bytes);
    if (items)
        m_lists.insert(key, *items);
    return items;
}

// Returns the live map, not a copy: saveChannelList edits it in place. The reference is good only
// until clear() resets m_manifest.
QHash<QString, std::optional<QDateTime>> &SocialCacheStore::manifest()
{
    if (m_manifest)
        return *m_manifest;
    QHash<QString, std::optional<QDateTime>> map;
    if (const std::optional<QByteArray> bytes = readBytes(kActivityKey)) {
        const QJsonObject o = QJsonDocument::fromJson(*bytes).object(); // text that is no object reads as empty
        try {
            for (auto it = o.begin(); it != o.end(); ++it) {
                // A null value is a known channel without activity. It is handled first because
                // requiredTime would throw on it and empty the map.
                if (it.value().isNull())
                    map.insert(it.key(), std::nullopt);
                else
                    map.insert(it.key(), SocialRecords::requiredTime(o, it.key()));
            }
        } catch (const std::exception &) {
            map.clear(); // one unreadable value spoils the whole manifest
        }
    }
    // Stored even when empty, so absent or unreadable text is looked at once and not on each
    // activity query.
    m_manifest = map;
    return *m_manifest;
}

// The arguments are taken by value because this is a coroutine. A QCoro::Task starts at once and
// the body awaits nothing, so memory and preferences are both updated when the call returns.
QCoro::Task<void> SocialCacheStore::saveChannelList(bool includeArchived, QList<SocialChannel> channels)
{
    const QString key = channelListKey(includeArchived);
    m_lists.insert(key, channels);
    QJsonArray items;
    for (const SocialChannel &c : channels)
        items.append(SocialRecords::channelToJson(c));
    write(key, QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("fetched_at"), SocialRecords::timeText(nowUtc())}});
    QHash<QString, std::optional<QDateTime>> &activity = manifest();
    // A merge, not a replacement: channels that are not in this list keep their activity, so
    // saving the list without archived channels leaves the archived ones' entries alone. A listed
    // channel without activity does overwrite its earlier time with none.
    for (const SocialChannel &c : channels)
        activity.insert(c.id, c.lastActivityAt ? std::optional<QDateTime>(c.lastActivityAt->toUTC()) : std::nullopt);
    // The manifest is one text under one key, so the whole map is written again even if a single
    // channel moved.
    QJsonObject stored;
    for (auto it = activity.cbegin(); it != activity.cend(); ++it)
        stored.insert(it.key(), timeOrNull(it.value()));
    write(kActivityKey, stored);
    co_return;
}

std::optional<CachedChannelPosts> SocialCacheStore::getChannelPosts(const QString &channelId)
{
    const QString key = channelPostsKey(channelId);
    if (auto it = m_posts.constFind(key); it != m_posts.constEnd())
        return *it;
    const std::optional<QByteArray> bytes = readBytes(key);
    if (!bytes)
        return std::nullopt;
    std::optional<CachedChannelPosts> entry = SocialCacheReader::channelPosts(*bytes);
    if (entry)
        m_posts.insert(key, *entry);
    return entry;
}

QCoro::Task<void> SocialCacheStore::saveChannelPosts(QString channelId, std::optional<QDateTime> lastActivityAt,
                                                     std::optional<QDateTime> nextBefore, QList<SocialPost> posts)
{
    // With 75 posts and a limit of 60, posts 0 to 59 stay and the cursor becomes the time of post
    // 59. The caller's cursor would point past post 74 and paging would skip the 15 dropped ones.
    // Exactly 60 posts keep the caller's cursor.
    if (posts.size() > kMaxPosts) {
        posts = posts.mid(0, kMaxPosts);
        nextBefore = posts.last().createdAt.toUTC(); // paging on from the cache continues after the last kept post
    }
    // Memory and the stored text are both filled from this one entry, so they agree on the trimmed
    // posts, the UTC times and the fetch time.
    CachedChannelPosts entry{posts, lastActivityAt ? std::optional<QDateTime>(lastActivityAt->toUTC()) : std::nullopt,
                             nextBefore ? std::optional<QDateTime>(nextBefore->toUTC()) : std::nullopt, nowUtc()};
    const QString key = channelPostsKey(channelId);
    m_posts.insert(key, entry);
    QJsonArray stored;
    for (const SocialPost &p : entry.posts)
        stored.append(SocialRecords::postToJson(p));
    write(key, QJsonObject{{QStringLiteral("posts"), stored},
                           {QStringLiteral("last_activity_at"), timeOrNull(entry.lastActivityAt)},
                           {QStringLiteral("next_before"), timeOrNull(entry.nextBefore)},
                           {QStringLiteral("fetched_at"), SocialRecords::timeText(entry.fetchedAt)}});
    co_return;
}

QCoro::Task<void> SocialCacheStore::forgetChannelPosts(QString channelId)
{
    // Both layers have to go: with only the memory entry removed, the next getChannelPosts would
    // bring the posts back from the preferences. The channel's activity stays in the manifest.
    const QString key = channelPostsKey(channelId);
    m_posts.remove(key);
    m_prefs.remove(key);
    co_return;
}

// None stands for two cases that the caller cannot tell apart: a channel missing from the manifest
// and one recorded without activity.
std::optional<QDateTime> SocialCacheStore::getChannelActivity(const QString &channelId)
{
    return manifest().value(channelId, std::nullopt);
}

QCoro::Task<void> SocialCacheStore::clear()
{
    m_lists.clear();
    m_posts.clear();
    // Reset rather than emptied, so the next use loads again from the preferences, where the loop
    // below removes the text.
    m_manifest.reset();
    // The visits ("social.channels.last_visited.v1") are not the cache's: they survive a sign-out.
    for (const QString &key : m_prefs.keys()) {
        if (key.startsWith(kListsPrefix) || key.startsWith(kPostsPrefix) || key == kActivityKey)
            m_prefs.remove(key);
    }
    co_return;
}

std::unique_ptr<ChannelLastVisitedStore> ChannelLastVisitedStore::create(AppScope &scope)
{
    return std::make_unique<ChannelLastVisitedStore>(scope.prefs());
}

// Returns a copy, so a caller's changes to it do not reach the store. The text is parsed on the
// first call only.
QHash<QString, QDateTime> ChannelLastVisitedStore::load()
{
    if (m_map)
        return *m_map;
    QHash<QString, QDateTime> map;
    const QJsonObject o = QJsonDocument::fromJson(m_prefs.getString(QLatin1String(kKey)).value_or(QString()).toUtf8()).object();
    try {
        for (auto it = o.begin(); it != o.end(); ++it) {
            // Stricter than the activity manifest: a null is refused here too, because a visit
            // entry without a time has no meaning.
            if (!it.value().isString())
                throw JsonTypeError("visit time");
            map.insert(it.key(), SocialRecords::requiredTime(o, it.key()));
        }
    } catch (const std::exception &) {
        map.clear();
    }
    m_map = map;
    return map;
}

void ChannelLastVisitedStore::setVisited(const QString &channelId, const QDateTime &at)
{
    // Called for its effect of filling m_map, which the lines below dereference.
    load();
    const QDateTime utc = at.toUTC();
    const auto it = m_map->constFind(channelId);
    if (it != m_map->constEnd() && *it > utc)
        return;
    // Worked out before the insert, which overwrites the old time and may invalidate the iterator.
    // With 10:00 stored, a visit at 09:00 has already returned, 10:00 again is saved without a
    // signal, and 10:05 is saved and signalled.
    const bool moved = it == m_map->constEnd() || *it != utc;
    m_map->insert(channelId, utc);
    persist();
    if (moved)
        emit changed();
}

void ChannelLastVisitedStore::forget(const QString &channelId)
{
    load();
    // An unknown channel causes neither a write nor a signal.
    if (m_map->remove(channelId) > 0) {
        persist();
        emit changed();
    }
}

// Needs m_map to be loaded; both callers run load() first.
void ChannelLastVisitedStore::persist()
{
    QJsonObject o;
    for (auto it = m_map->cbegin(); it != m_map->cend(); ++it)
        o.insert(it.key(), SocialRecords::timeText(it.value()));
    m_prefs.setString(QLatin1String(kKey), QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

bool channelHasNew(const SocialChannel &channel, const QHash<QString, QDateTime> &visits)
{
    if (!channel.lastActivityAt)
        return false;
    const auto it = visits.constFind(channel.id);
    // A channel with activity that was never visited counts as new. The comparison is strict:
    // activity at 10:00 and a visit at 10:00 show no marker, activity one millisecond later does.
    return it == visits.constEnd() || *channel.lastActivityAt > *it;
}
