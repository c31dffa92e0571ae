/*
 * Answers a catalogue request by falling through a chain: a stored copy still fresh, a HEAD check
 * when the caller asks for one, a full GET, then a stored copy of any age. The body, fetch time
 * and validators lie under separate keys in the preference store. A GET rewrites all of them
 * together, while a HEAD that matches only renews the fetch time. The public coroutine watches for
 * its own object being destroyed while it is suspended, and then throws instead of touching the
 * store.
 */
#include "features/tts/data/tts_model_catalog_service.h"

#include "core/config/ordered_json.h"
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/network/http_client.h"
#include "core/platform/clock.h"
#include "core/state/owner_guard.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

const QString kCatalogTag = QStringLiteral("TtsModelCatalogService");

// Not a CatalogUnavailable, so getCatalog treats a malformed answer like any network failure and
// turns to the stored copy.
class CatalogMalformed : public std::runtime_error
{
public:
    explicit CatalogMalformed(const QString &message) : std::runtime_error(("CatalogMalformed: " + message).toStdString()) {}
};

std::optional<QString> headerValue(const HttpResponse &response, const QString &name)
{
    // A blank header counts as a missing one, so it is neither stored as a validator nor compared
    // with one.
    const std::optional<QString> value = response.headers.value(name);
    if (!value || value->trimmed().isEmpty())
        return std::nullopt;
    return value->trimmed();
}

RequestOptions catalogRequest(ResponseType type)
{
    RequestOptions options;
    options.setFlag(RequestFlag::noAuth); // the CDN is public: no account header goes with it
    options.responseType = type;
    return options;
}

QString jsonTypeName(const QJsonValue &value)
{
    // fetchRemote asks only after ruling out objects and strings, so what is left for the default
    // is an undefined value.
    switch (value.type()) {
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Bool:
        return QStringLiteral("bool");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::Null:
        return QStringLiteral("null");
    default:
        return QStringLiteral("undefined");
    }
}

} // namespace

TtsModelCatalogService::TtsModelCatalogService(HttpClient &client, PreferenceStore &store, Clock &clock, QString cdnBase,
                                               QObject *parent)
    : QObject(parent), m_client(client), m_store(store), m_clock(clock), m_cdnBase(std::move(cdnBase))
{
    while (m_cdnBase.endsWith(QLatin1Char('/')))
        m_cdnBase.chop(1);
}

QString TtsModelCatalogService::normaliseEtag(const QString &etag)
{
    QString t = etag.trimmed();
    if (t.startsWith(QLatin1String("W/")))
        t = t.mid(2);
    // Runs after the weak mark is gone, because the mark stands before the opening quote: W/"abc"
    // becomes "abc" in quotes, then abc. The size test keeps a lone quote from counting as both
    // the opening and the closing one.
    if (t.size() > 1 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
        t = t.mid(1, t.size() - 2);
    return t;
}

std::optional<TtsCatalog> TtsModelCatalogService::readCacheAny()
{
    const QString body = m_store.getString(kBodyKey).value_or(QString());
    if (body.isEmpty())
        return std::nullopt;
    try {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &error);
        // A parse error leaves a null document, so this one test turns away both broken text and
        // valid JSON of another shape, such as an array.
        if (!doc.isObject())
            throw std::runtime_error(error.errorString().toStdString());
        return TtsCatalog::fromJson(doc.object());
    } catch (const std::exception &e) {
        logLine(kCatalogTag, QStringLiteral("cache parse failed: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

std::optional<TtsCatalog> TtsModelCatalogService::readCacheIfFresh()
{
    const std::optional<qint64> fetchedAt = m_store.getInt(kFetchedAtKey);
    // Without a fetch time the copy counts as stale; an age of exactly kFreshMs is still fresh.
    if (!fetchedAt || m_clock.nowUtc().toMSecsSinceEpoch() - *fetchedAt > kFreshMs)
        return std::nullopt;
    return readCacheAny();
}

QCoro::Task<TtsCatalog> TtsModelCatalogService::getCatalog(bool forceRefresh, bool checkHead)
{
    const OwnerGuard self(this);
    if (!forceRefresh) {
        if (std::optional<TtsCatalog> fresh = readCacheIfFresh())
            co_return *fresh;
        if (checkHead) {
            auto head = tryHeadThenServeCache();
            std::optional<TtsCatalog> revalidated = co_await head;
            // The stored copy is out of reach once the object is gone, so the caller gets an
            // exception and not a fallback.
            if (!self)
                throw CatalogUnavailable(QStringLiteral("the catalogue service is gone"));
            if (revalidated)
                co_return *revalidated;
        }
    }
    QString failure;
    QString trace;
    try {
        auto fetch = fetchRemote();
        FetchResult result = co_await fetch;
        if (!self)
            throw CatalogUnavailable(QStringLiteral("the catalogue service is gone"));
        // Stored before the signal, so a listener that asks for the catalogue again finds the new
        // copy. After dispose() only the signal is dropped; the copy is still stored and returned.
        writeCache(result);
        if (!m_disposed)
            emit catalogFetched(result.catalog);
        co_return result.catalog;
    } catch (const CatalogUnavailable &) {
        // Must stand before the std::exception handler, which would also match: here it means the
        // service is gone, and the code after the handlers reads its store.
        throw;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        // Taken inside the handler, since std::current_exception() is null once it has ended.
        trace = thrownStackTrace(std::current_exception());
    }
    logLine(kCatalogTag, QStringLiteral("fetch failed: ") + failure + QLatin1Char('\n') + trace);
    if (std::optional<TtsCatalog> cached = readCacheAny())
        co_return *cached;
    throw CatalogUnavailable(failure);
}

QCoro::Task<std::optional<TtsCatalog>> TtsModelCatalogService::tryHeadThenServeCache()
{
    const std::optional<QString> etag = m_store.getString(kEtagKey);
    const std::optional<QString> lastModified = m_store.getString(kLastModifiedKey);
    if (!etag && !lastModified)
        co_return std::nullopt;
    std::optional<TtsCatalog> cached = readCacheAny();
    // A matching HEAD brings no body, so without a readable stored copy there would be nothing to
    // return and the GET is needed anyway.
    if (!cached)
        co_return std::nullopt;
    try {
        RequestOptions options = catalogRequest(ResponseType::Bytes);
        options.sendTimeout = std::chrono::milliseconds(5000);
        options.receiveTimeout = std::chrono::milliseconds(5000);
        auto request = m_client.head(catalogUrl(), options);
        const HttpResponse response = co_await request;
        const std::optional<QString> gotEtag = headerValue(response, QStringLiteral("etag"));
        const std::optional<QString> gotModified = headerValue(response, QStringLiteral("last-modified"));
        const bool etagMatches = etag && gotEtag && normaliseEtag(*etag) == normaliseEtag(*gotEtag);
        const bool modifiedMatches = lastModified && gotModified && *lastModified == *gotModified;
        // One matching validator is enough. ETags are compared without weak mark and quotes, so
        // W/"abc" matches "abc"; the modification date is compared as plain text, never parsed.
        if (etagMatches || modifiedMatches) {
            // Starts a new freshness period for the same body, so the next requests are served
            // without the network.
            m_store.setInt(kFetchedAtKey, m_clock.nowUtc().toMSecsSinceEpoch());
            co_return cached;
        }
    } catch (const std::exception &e) {
        // A failed check is not an error for the caller: the empty result sends getCatalog on to
        // the GET.
        logLine(kCatalogTag, QStringLiteral("HEAD failed, will GET: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<TtsModelCatalogService::FetchResult> TtsModelCatalogService::fetchRemote()
{
    auto request = m_client.get(catalogUrl(), catalogRequest(ResponseType::Json));
    const HttpResponse response = co_await request;
    QJsonObject object;
    if (response.data.isObject()) {
        object = response.data.toObject();
    } else if (response.data.isString()) {
        // The JSON may also arrive as a string, which is then parsed here.
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(response.data.toString().toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            throw CatalogMalformed(QStringLiteral("not JSON: ") + error.errorString());
        if (!doc.isObject())
            throw CatalogMalformed(QStringLiteral("not JSON: not an object"));
        object = doc.object();
    } else {
        throw CatalogMalformed(QStringLiteral("unexpected type: ") + jsonTypeName(response.data));
    }
    try {
        FetchResult result{TtsCatalog::fromJson(object), headerValue(response, QStringLiteral("etag")),
                           headerValue(response, QStringLiteral("last-modified"))};
        co_return result;
    } catch (const std::exception &e) {
        throw CatalogMalformed(QStringLiteral("parse error: ") + QString::fromUtf8(e.what()));
    }
}

void TtsModelCatalogService::writeCache(const FetchResult &result)
{
    // What is stored is the parsed catalogue written out again, not the received text, so only a
    // body that fromJson accepted can replace the last good copy.
    m_store.setString(kBodyKey, QString::fromUtf8(OrderedJson::write(result.catalog.toJson(), TtsCatalog::jsonKeyOrder())));
    m_store.setInt(kFetchedAtKey, m_clock.nowUtc().toMSecsSinceEpoch());
    // A validator the new answer lacks is removed. Left in place, the old one would describe an
    // earlier body, and a later HEAD could match it and confirm the wrong copy.
    if (result.etag && !result.etag->isEmpty())
        m_store.setString(kEtagKey, *result.etag);
    else
        m_store.remove(kEtagKey);
    if (result.lastModified && !result.lastModified->isEmpty())
        m_store.setString(kLastModifiedKey, *result.lastModified);
    else
        m_store.remove(kLastModifiedKey);
}
