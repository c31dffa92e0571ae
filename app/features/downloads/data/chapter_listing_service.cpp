/*
 * Fetches a novel's chapter listing over HTTP, turns the JSON answer into entries and keeps them
 * in a map for an hour per novel and variant. A fetch looks in that map first and writes to it
 * only after the answer is parsed, so a request that throws leaves the cache as it was. Seeds go
 * into the same map with a fresh time, and later fetches return them in place of a request. The
 * rest is the base download manager: a factory installed beforehand decides what the scope builds,
 * and the base's own methods take nothing over.
 */
#include "features/downloads/data/chapter_listing_service.h"

#include "core/logging/log.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/novel_key.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <map>

namespace {

// The service answers in snake case; camel case is read too.
QJsonValue field(const QJsonObject &object, const char *snake, const char *camel)
{
    // A null member counts as missing, so the camel case name gets its chance. With both absent
    // the result is undefined, and the default given to the caller's toString or toInt applies.
    const QJsonValue value = object.value(QLatin1String(snake));
    return value.isUndefined() || value.isNull() ? object.value(QLatin1String(camel)) : value;
}

// Monotonic, so a change of the device's wall clock can neither expire an entry early nor keep it
// longer.
qint64 nowMs()
{
    return AppScope::instance().clock().monotonicMs();
}

// Escapes only the characters that would end or split the path segment, byte by byte in UTF-8:
// "a/b c" becomes "a%2Fb%20c". Other characters pass through unchanged.
QString pathSegment(const QString &novelKey)
{
    QString out;
    for (QChar c : novelKey) {
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#') || c == QLatin1Char('%') || c.isSpace()) {
            for (unsigned char byte : QString(c).toUtf8())
                out += QLatin1Char('%') + QString::number(byte, 16).rightJustified(2, QLatin1Char('0')).toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

ChapterListingService &ChapterListingService::instance()
{
    return AppScope::instance().get<ChapterListingService>();
}

std::unique_ptr<ChapterListingService> ChapterListingService::create(AppScope &)
{
    return std::make_unique<ChapterListingService>();
}

ChapterListingService::ChapterListingService(HttpClient *api) : m_api(api) {}

HttpClient &ChapterListingService::api()
{
    if (m_api)
        return *m_api;
    DioClient &dio = DioClient::instance();
    if (!dio.isInitialised())
        dio.init();
    return dio.dio();
}

// The web listing sits under the bare novel key and other variants under "key|token"; invalidate()
// depends on this shape.
QString ChapterListingService::cacheKey(const QString &novelKey, ContentVariant variant)
{
    return variant == ContentVariant::web ? novelKey : novelKey + QLatin1Char('|') + contentVariantToken(variant);
}

QCoro::Task<ChapterListingResponse> ChapterListingService::fetch(QString novelKey, ContentVariant variant)
{
    // A device-local novel exists only here: its key is never sent to the service.
    if (isLocalNovel(novelKey))
        throw std::runtime_error("the local novel " + novelKey.toStdString() + " has no chapter listing on the service");
    const QString key = cacheKey(novelKey, variant);
    // An expired entry is passed over, not removed: it stays until the insert below replaces it.
    if (const auto it = m_cache.constFind(key); it != m_cache.constEnd() && nowMs() - it->at < kTtlMs)
        co_return it->response;
    RequestOptions options;
    const QMap<QString, QString> query = variantQuery(variant);
    for (auto it = query.cbegin(); it != query.cend(); ++it)
        options.query.insert(it.key(), it.value());
    auto request = api().get(QStringLiteral("/novels/") + pathSegment(novelKey) + QStringLiteral("/chapter-listing"), options);
    const HttpResponse response = co_await request;
    const QJsonObject answer = response.data.toObject();
    ChapterListingResponse listing;
    listing.novelKey = field(answer, "novel_key", "novelKey").toString(novelKey);
    for (const QJsonValue &value : answer.value(QStringLiteral("chapters")).toArray()) {
        const QJsonObject entry = value.toObject();
        listing.chapters << ChapterListingEntry{entry.value(QStringLiteral("idx")).toInt(),
                                                entry.value(QStringLiteral("title")).toString(),
                                                entry.value(QStringLiteral("url")).toString(),
                                                field(entry, "cdn_url", "cdnUrl").toString()};
    }
    // Without a count in the answer the number of parsed entries stands in; a count that was sent
    // is taken even when the list is shorter or longer.
    listing.chapterCount = field(answer, "chapter_count", "chapterCount").toInt(int(listing.chapters.size()));
    m_cache.insert(key, Cached{listing, nowMs()});
    co_return listing;
}

// Drops the listing of every variant of the novel. The bar in the prefix keeps a call for "ab"
// from clearing the entry of "abc".
void ChapterListingService::invalidate(const QString &novelKey)
{
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (it.key() == novelKey || it.key().startsWith(novelKey + QLatin1Char('|')))
            it = m_cache.erase(it);
        else
            ++it;
    }
}

void ChapterListingService::seed(const QString &novelKey, const ChapterListingResponse &response, ContentVariant variant)
{
    m_cache.insert(cacheKey(novelKey, variant), Cached{response, nowMs()});
    logLine(QStringLiteral("ChapterListingService"),
            QStringLiteral("seeded novelKey=%1 chapters=%2").arg(novelKey, QString::number(response.chapterCount)));
}

void ChapterListingService::mergeSeed(const QString &novelKey, const QList<ChapterListingEntry> &entries,
                                      ContentVariant variant)
{
    if (entries.isEmpty())
        return;
    std::map<int, ChapterListingEntry> byIdx;
    // Cached entries are used whatever their age, and seed() at the end starts a new hour for the
    // merged whole.
    if (const auto it = m_cache.constFind(cacheKey(novelKey, variant)); it != m_cache.constEnd()) {
        for (const ChapterListingEntry &entry : it->response.chapters)
            byIdx[entry.idx] = entry;
    }
    // Runs after the cached entries so that the new ones overwrite them: cached 1, 2, 3 and new 3,
    // 4 give 1, 2, 3, 4 with the new 3 and a count of 4.
    for (const ChapterListingEntry &entry : entries)
        byIdx[entry.idx] = entry;
    ChapterListingResponse merged;
    merged.novelKey = novelKey;
    for (const auto &[idx, entry] : byIdx)
        merged.chapters << entry;
    merged.chapterCount = int(merged.chapters.size());
    seed(novelKey, merged, variant);
}

AutoDownloadManager &AutoDownloadManager::instance()
{
    return AppScope::instance().get<AutoDownloadManager>();
}

AutoDownloadManager::Factory &AutoDownloadManager::factory()
{
    static Factory current;
    return current;
}

void AutoDownloadManager::installFactory(Factory make)
{
    factory() = std::move(make);
}

std::unique_ptr<AutoDownloadManager> AutoDownloadManager::create(AppScope &scope)
{
    // Looked at only when the scope builds the manager, so a factory has to be installed before
    // that; an empty one tests false and gives the base class.
    if (factory())
        return factory()(scope);
    return std::make_unique<AutoDownloadManager>();
}

QCoro::Task<> AutoDownloadManager::onNewChapters(QList<AutoDownloadGrowth>)
{
    co_return;
}

QCoro::Task<> AutoDownloadManager::onAppResume()
{
    co_return;
}

QCoro::Task<bool> AutoDownloadManager::onReaderChapter(QString, int)
{
    co_return false;
}
