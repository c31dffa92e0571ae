/*
 * Answers word look-ups over HTTP and keeps recent answers in a least-recently-used cache.
 * lookup() turns word and language into one key and serves a held answer; otherwise it awaits
 * fetch(), stores what came back and returns it. The cache is a list in order of use plus an index
 * of iterators into that list, so both must change together, which remember() does. Transport
 * errors and statuses from 500 up leave fetch() as DictionaryException, while lower statuses are
 * read as answers.
 */
#include "features/dictionary/data/dictionary_service.h"

#include "core/network/http_client.h"
#include "core/state/app_scope.h"

#include <QUrl>

#ifndef VELMORA_DICTIONARY_ORIGIN
#define VELMORA_DICTIONARY_ORIGIN "https://dictionary.velmora.app"
#endif

namespace {

constexpr qint64 kMaxAnswerBytes = 2 * 1024 * 1024;

const QString kNoConnection = QStringLiteral("No connection. Check your network and try again.");
const QString kFailed = QStringLiteral("Lookup failed. Please try again.");

// The language goes into the request path without escaping, so this test is what keeps slashes,
// dots and digits out of it. The empty check is needed because all_of accepts an empty range.
bool lettersOnly(const QString &lang)
{
    return !lang.isEmpty() && std::all_of(lang.begin(), lang.end(), [](QChar c) { return c.isLetter(); });
}

// An answer below 500: none for 404 or a body that is not an object, else the entries (none when empty).
std::optional<DictionaryResult> readAnswer(int status, const QJsonValue &body)
{
    if (status == 404 || !body.isObject())
        return std::nullopt;
    DictionaryResult result = DictionaryResult::fromJson(body.toObject());
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

} // namespace

QString DictionaryService::defaultOrigin()
{
    return QStringLiteral(VELMORA_DICTIONARY_ORIGIN);
}

DictionaryService::DictionaryService(QString origin, std::chrono::milliseconds timeout)
{
    // The path added below starts with its own slash; an origin ending in "//" would otherwise
    // lead to "///api/v1".
    while (origin.endsWith(u'/'))
        origin.chop(1);
    BaseOptions options;
    options.baseUrl = origin + QStringLiteral("/api/v1");
    options.connectTimeout = timeout;
    options.receiveTimeout = timeout;
    // A service that answers and then trickles is given up at the floor's pace, as any small answer is, and the
    // whole look-up within twice the time-out.
    options.limits = TransferLimits::smallRequest(2 * timeout);
    m_host = QUrl(origin).host();
    options.maxBodyBytes = kMaxAnswerBytes;
    m_http = std::make_unique<HttpClient>(options);
}

// Defined here, where HttpClient is a complete type: the header only forward-declares it, and the
// unique_ptr member needs the full type to delete it.
DictionaryService::~DictionaryService() = default;

DictionaryService &DictionaryService::instance()
{
    return AppScope::instance().get<DictionaryService>();
}

std::unique_ptr<DictionaryService> DictionaryService::create(AppScope &)
{
    return std::make_unique<DictionaryService>();
}

// Both parts are normalised first, so " Running!" with "en-US" and "running" with "en" share the
// key "en/running". A word without a letter, such as "42", normalises to nothing and gives the
// empty key.
QString DictionaryService::cacheKey(const QString &word, const QString &lang)
{
    const QString w = normalizeHeadword(word);
    const QString l = dictionaryLangOf(lang);
    if (w.isEmpty() || !lettersOnly(l))
        return QString();
    return l + u'/' + w;
}

// Puts the key at the recent end, replacing an older value. List iterators stay valid while other
// nodes come and go, which is why the index can hold them. `key` must not refer to the string
// inside the list or the index, since the erase would destroy it before it is copied.
void DictionaryService::remember(const QString &key, std::optional<DictionaryResult> value)
{
    if (const auto it = m_index.find(key); it != m_index.end()) {
        m_order.erase(it->second);
        m_index.erase(it);
    }
    m_order.emplace_back(key, std::move(value));
    m_index[key] = std::prev(m_order.end());
    // One insertion adds at most one entry, so dropping one is enough: the 51st answer pushes out
    // the first. The index entry goes first because its key is read from the front node.
    if (m_order.size() > size_t(kCacheSize)) {
        m_index.erase(m_order.front().first);
        m_order.pop_front();
    }
}

QCoro::Task<std::optional<DictionaryResult>> DictionaryService::lookup(QString word, QString lang)
{
    const QString key = cacheKey(word, lang);
    if (key.isEmpty())
        co_return std::nullopt;
    if (const auto it = m_index.find(key); it != m_index.end()) {
        // Copied before remember(), which erases the node that `it` leads to.
        std::optional<DictionaryResult> cached = it->second->second;
        remember(key, cached); // now the most recently used
        co_return cached;
    }
    auto fetching = fetch(normalizeHeadword(word), dictionaryLangOf(lang));
    // An exception from the fetch leaves here, before remember(), so a failure is asked again next
    // time. Other look-ups may change the cache during the wait, so no iterator is held across it;
    // a second answer for the same key simply replaces the first.
    std::optional<DictionaryResult> found = co_await fetching;
    remember(key, found);
    co_return found;
}

QCoro::Task<std::optional<DictionaryResult>> DictionaryService::fetch(QString word, QString lang)
{
    // Normalising keeps characters inside the word, so they are escaped here: "and/or" becomes
    // "and%2For" and stays one path segment.
    const QString path = QStringLiteral("/entries/") + lang + u'/'
        + QString::fromLatin1(QUrl::toPercentEncoding(word));
    try {
        auto request = m_http->get(path);
        const HttpResponse response = co_await request;
        co_return readAnswer(response.statusCode, response.data);
    } catch (const HttpRequestError &e) {
        // Reached, then too slow: "no connection" would not be true.
        if (e.isTooSlow())
            throw DictionaryException(QStringLiteral("%1 started to answer but sends too slowly, so the look-up was "
                                                     "given up.").arg(m_host));
        // A 404 reported as an error still ends as "no entry", while a 503 becomes a failure. C++
        // forbids co_await inside a handler, so the answer has to come from the body the exception
        // already carries.
        switch (e.kind()) {
        case HttpErrorKind::ConnectionError:
        case HttpErrorKind::ConnectionTimeout:
        case HttpErrorKind::ReceiveTimeout:
            throw DictionaryException(kNoConnection);
        case HttpErrorKind::BadResponse:
            // Every status below 500 is an answer.
            if (e.response() && e.statusCode() > 0 && e.statusCode() < 500)
                co_return readAnswer(e.statusCode(), e.response()->data);
            throw DictionaryException(kFailed);
        default:
            throw DictionaryException(kFailed);
        }
    }
}
