#include "features/community/data/social_cache_store.h"

#include "features/community/data/social_cache_reader.h"

#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/storage_io.h"
#include "core/network/json_read.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QUrl>

namespace {
const QString kListsPrefix = QStringLiteral("social.cache.channels.v1");
const QString kPostsPrefix = QStringLiteral("social.cache.posts.v1");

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

SocialCacheStore::SocialCacheStore(QString directory) : m_directory(std::move(directory))
{
    if (m_directory.isEmpty())
        m_directory = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/social");
}

QString SocialCacheStore::channelListKey(bool includeArchived)
{
    return kListsPrefix + (includeArchived ? QStringLiteral(".true") : QStringLiteral(".false")) + QStringLiteral(".position");
}

QString SocialCacheStore::channelPostsKey(const QString &channelId)
{
    return kPostsPrefix + QLatin1Char('.') + channelId;
}

QString SocialCacheStore::filePathOf(const QString &key) const
{
    // Dots stay (the keys are dotted); "/" and everything else that could reach the path is encoded.
    return m_directory + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(key)) + QStringLiteral(".json");
}

std::optional<QByteArray> SocialCacheStore::readBytes(const QString &key) const
{
    if (m_clearing > 0)
        return std::nullopt;
    QFile file(filePathOf(key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QJsonObject> SocialCacheStore::readObject(const QString &key) const
{
    const std::optional<QByteArray> bytes = readBytes(key);
    if (!bytes)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

QCoro::Task<void> SocialCacheStore::write(QString key, QJsonObject value)
{
    const QString path = filePathOf(key);
    const QByteArray bytes = QJsonDocument(value).toJson(QJsonDocument::Compact);
    auto job = StorageIo::run([path, bytes] { AppPaths::writeFileAtomically(path, bytes, AppPaths::WriteSync::Later); });
    co_await job;
}

std::optional<QList<SocialChannel>> SocialCacheStore::getChannelList(bool includeArchived)
{
    const QString key = channelListKey(includeArchived);
    if (auto it = m_lists.constFind(key); it != m_lists.constEnd())
        return *it;
    const std::optional<QByteArray> bytes = readBytes(key);
    if (!bytes)
        return std::nullopt;
    std::optional<QList<SocialChannel>> items = SocialCacheReader::channelList(*bytes);
    if (items)
        m_lists.insert(key, *items);
    return items;
}

QHash<QString, std::optional<QDateTime>> &SocialCacheStore::manifest()
{
    if (m_manifest)
        return *m_manifest;
    QHash<QString, std::optional<QDateTime>> map;
    if (const std::optional<QJsonObject> o = readObject(kActivityKey)) {
        try {
            for (auto it = o->begin(); it != o->end(); ++it) {
                if (it.value().isNull())
                    map.insert(it.key(), std::nullopt);
                else
                    map.insert(it.key(), SocialRecords::requiredTime(*o, it.key()));
            }
        } catch (const std::exception &) {
            map.clear(); // one unreadable value spoils the whole manifest
        }
    }
    m_manifest = map;
    return *m_manifest;
}

QCoro::Task<void> SocialCacheStore::saveChannelList(bool includeArchived, QList<SocialChannel> channels)
{
    const QString key = channelListKey(includeArchived);
    m_lists.insert(key, channels);
    QJsonArray items;
    for (const SocialChannel &c : channels)
        items.append(SocialRecords::channelToJson(c));
    auto listWrite = write(key, QJsonObject{{QStringLiteral("items"), items},
                                            {QStringLiteral("fetched_at"), SocialRecords::timeText(nowUtc())}});
    QHash<QString, std::optional<QDateTime>> &activity = manifest();
    for (const SocialChannel &c : channels)
        activity.insert(c.id, c.lastActivityAt ? std::optional<QDateTime>(c.lastActivityAt->toUTC()) : std::nullopt);
    QJsonObject stored;
    for (auto it = activity.cbegin(); it != activity.cend(); ++it)
        stored.insert(it.key(), timeOrNull(it.value()));
    auto manifestWrite = write(kActivityKey, stored);
    co_await listWrite;
    co_await manifestWrite;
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
    if (posts.size() > kMaxPosts) {
        posts = posts.mid(0, kMaxPosts);
        nextBefore = posts.last().createdAt.toUTC(); // paging on from the cache continues after the last kept post
    }
    CachedChannelPosts entry{posts, lastActivityAt ? std::optional<QDateTime>(lastActivityAt->toUTC()) : std::nullopt,
                             nextBefore ? std::optional<QDateTime>(nextBefore->toUTC()) : std::nullopt, nowUtc()};
    const QString key = channelPostsKey(channelId);
    m_posts.insert(key, entry);
    QJsonArray stored;
    for (const SocialPost &p : entry.posts)
        stored.append(SocialRecords::postToJson(p));
    auto pending = write(key, QJsonObject{{QStringLiteral("posts"), stored},
                                          {QStringLiteral("last_activity_at"), timeOrNull(entry.lastActivityAt)},
                                          {QStringLiteral("next_before"), timeOrNull(entry.nextBefore)},
                                          {QStringLiteral("fetched_at"), SocialRecords::timeText(entry.fetchedAt)}});
    co_await pending;
}

QCoro::Task<void> SocialCacheStore::forgetChannelPosts(QString channelId)
{
    const QString key = channelPostsKey(channelId);
    m_posts.insert(key, std::nullopt);
    const QString path = filePathOf(key);
    auto job = StorageIo::run([path] { QFile::remove(path); });
    co_await job;
}

std::optional<QDateTime> SocialCacheStore::getChannelActivity(const QString &channelId)
{
    return manifest().value(channelId, std::nullopt);
}

QCoro::Task<void> SocialCacheStore::clear()
{
    m_lists.clear();
    m_posts.clear();
    m_manifest.reset();
    ++m_clearing;
    const QString dir = m_directory;
    const QStringList names{QString::fromLatin1(QUrl::toPercentEncoding(kListsPrefix)) + QLatin1Char('*'),
                            QString::fromLatin1(QUrl::toPercentEncoding(kPostsPrefix)) + QLatin1Char('*'),
                            QString::fromLatin1(QUrl::toPercentEncoding(kActivityKey)) + QStringLiteral(".json")};
    auto job = StorageIo::run([dir, names] {
        QDir folder(dir);
        for (const QString &name : folder.entryList(names, QDir::Files))
            folder.remove(name);
    });
    try {
        co_await job;
    } catch (...) {
        --m_clearing;
        throw;
    }
    --m_clearing;
}

std::unique_ptr<ChannelLastVisitedStore> ChannelLastVisitedStore::create(AppScope &scope)
{
    return std::make_unique<ChannelLastVisitedStore>(scope.prefs());
}

QHash<QString, QDateTime> ChannelLastVisitedStore::load()
{
    if (m_map)
        return *m_map;
    QHash<QString, QDateTime> map;
    const QJsonObject o = QJsonDocument::fromJson(m_prefs.getString(QLatin1String(kKey)).value_or(QString()).toUtf8()).object();
    try {
        for (auto it = o.begin(); it != o.end(); ++it) {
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
    load();
    const QDateTime utc = at.toUTC();
    const auto it = m_map->constFind(channelId);
    if (it != m_map->constEnd() && *it > utc)
        return;
    const bool moved = it == m_map->constEnd() || *it != utc;
    m_map->insert(channelId, utc);
    persist();
    if (moved)
        emit changed();
}

void ChannelLastVisitedStore::forget(const QString &channelId)
{
    load();
    if (m_map->remove(channelId) > 0) {
        persist();
        emit changed();
    }
}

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
    return it == visits.constEnd() || *channel.lastActivityAt > *it;
}
