/*
 * Sends prompts to AI providers with the user's own key and lists their text models, for Gemini
 * and for servers with the OpenAI chat API. The two services build the address, body and key
 * headers and pass them to the shared send, which decides whether the key goes along and hands
 * back answers below 500 as plain responses. The services then turn a status other than 200 into
 * an AiException and pull the text out of the JSON.
 */
#include "features/ai/data/keyed_ai_clients.h"

#include "core/logging/log.h"
#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"
#include "features/ai/domain/ai_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <stdexcept>

#ifndef VELMORA_PRODUCT_WEB_ADDRESS
#define VELMORA_PRODUCT_WEB_ADDRESS "https://velmora.app"
#endif

using namespace std::chrono_literals;

namespace {

// Matched as plain substrings of the lower-cased id, so the entries must stay lower case, and a
// short one also hits inside longer words: "text-embedding-3-small" is dropped by "embed".
const QStringList kExcludedWords{
    "embed", "embedding", "rerank", "moderation", "guard", "whisper", "transcribe", "speech", "audio", "tts",
    "voice", "dall-e", "image-generation", "imagen", "veo", "sora", "video", "clip", "aqa"};

QStringList sortedModels(QStringList ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

KeyedAiClient::KeyedAiClient()
{
    BaseOptions options;
    options.connectTimeout = 15s;
    options.receiveTimeout = 120s;
    // A model may think for two minutes before it answers (some servers send the head first), and the whole answer
    // gets a minute more; once its body comes, a provider that trickles is given up as any server's answer is.
    options.limits = TransferLimits::modelAnswer(180s);
    options.maxBodyBytes = kMaxAnswerBytes;
    options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    m_http = std::make_unique<HttpClient>(options);
}

KeyedAiClient::~KeyedAiClient() = default;

void KeyedAiClient::setLimits(const TransferLimits &limits)
{
    m_http->options().limits = limits;
}

bool KeyedAiClient::keyMayTravel(const QUrl &url)
{
    // Keys follow the same rule as the app's own tokens; a change to that rule also changes where
    // provider keys are sent.
    return AuthInterceptor::carriesTokenSafely(url);
}

bool KeyedAiClient::sameOrigin(const QUrl &from, const QUrl &to)
{
    // port(-1) gives -1 when the address names no port, so an address with 443 written out and the
    // same one without it (443 against -1) count as two origins.
    return from.scheme().compare(to.scheme(), Qt::CaseInsensitive) == 0
           && from.host().compare(to.host(), Qt::CaseInsensitive) == 0 && from.port(-1) == to.port(-1);
}

bool KeyedAiClient::excludedModel(const QString &id)
{
    const QString lower = id.toLower();
    return std::any_of(kExcludedWords.cbegin(), kExcludedWords.cend(),
                       [&lower](const QString &w) { return lower.contains(w); });
}

// Carries the requests of both services. The result may be an error status: whatever is below 500
// is returned, so callers must check statusCode before they read the data. Other HTTP failures
// leave as the exception mapAiDioError makes.
QCoro::Task<HttpResponse> KeyedAiClient::send(QString method, QString url, QJsonValue body, HttpHeaders keyHeaders,
                                              QVariantMap query)
{
    RequestOptions request;
    request.method = method;
    request.path = url;
    request.data = body;
    request.query = query;
    const QUrl target = request.uri();
    if (keyMayTravel(target)) {
        request.headers.merge(keyHeaders);
    } else if (!m_withheldHosts.contains(target.host())) {
        // The request still goes (the provider then answers as for a missing key), only without the key.
        m_withheldHosts.insert(target.host());
        logLine(QStringLiteral("AiService"),
                target.host() + QStringLiteral(" is plain http: requests to it go without the API key"));
    }
    // The request may carry the key, so a redirect to another scheme, host or port is refused.
    // target is captured by value because the rule stays in the request and outlives this
    // statement.
    request.allowRedirect = [target](const QUrl &next) { return sameOrigin(target, next); };
    try {
        auto sending = m_http->fetch(request);
        co_return co_await sending;
    } catch (const HttpRequestError &e) {
        // Providers explain a refusal in the body of a 4xx answer. Returning it lets callers map
        // the detail, and lets Gemini's generate see the 400 that makes it ask again.
        if (e.kind() == HttpErrorKind::BadResponse && e.response() && e.response()->statusCode < 500)
            co_return *e.response();
        throw mapAiDioError(e, target.host());
    }
}

QCoro::Task<QJsonArray> KeyedAiClient::modelEntries(AiConfig config, QString member, HttpHeaders keyHeaders,
                                                     QVariantMap query)
{
    if (config.apiKey.isEmpty())
        throw AiException(AiErrorKind::noKey); // the model is not needed for the list
    auto listing = send(QStringLiteral("GET"), config.baseUrl + QStringLiteral("/models"), QJsonValue::Undefined,
                        keyHeaders, query);
    const HttpResponse answer = co_await listing;
    if (answer.statusCode != 200)
        throw mapAiStatus(answer.statusCode, answer.data);
    co_return answer.data.toObject().value(member).toArray(); // another shape lists nothing
}

// ---- Gemini

QJsonObject GeminiService::lowThinkingConfig(const QString &model)
{
    // Matching by substring also covers ids with a prefix or suffix: "gemini-2.5-flash-lite" takes
    // the 2.5 flash branch, while "gemini-2.5-pro" matches neither.
    const QString lower = model.toLower();
    if (lower.contains(QLatin1String("gemini-3")))
        return QJsonObject{{QStringLiteral("thinkingLevel"), QStringLiteral("low")}};
    if (lower.contains(QLatin1String("gemini-2.5-flash")))
        return QJsonObject{{QStringLiteral("thinkingBudget"), 0}};
    // An empty object tells generate to leave thinkingConfig out and not to repeat a 400.
    return {};
}

QString GeminiService::modelPathSegment(const QString &model)
{
    QString out;
    // Works on single characters, so an id that already holds an escape keeps its literal meaning:
    // "a%20b" becomes "a%2520b", and "my model" becomes "my%20model". A slash passes unchanged.
    for (const QChar c : model) {
        if (c == u'%' || c == u'?' || c == u'#' || c.isSpace())
            out += QString::fromLatin1(QUrl::toPercentEncoding(QString(c)));
        else
            out += c;
    }
    return out;
}

// Checks run from the outside in: blocked prompt, candidate list, finish reason, then text. A body
// of the wrong shape raises runtime_error; a refusal, a cut-off or an empty answer raises an
// AiException with its own kind.
QString GeminiService::extractText(const QJsonValue &body)
{
    if (!body.isObject())
        throw std::runtime_error("Gemini answer is not a JSON object");
    const QJsonObject o = body.toObject();
    const QJsonValue block = o.value(QStringLiteral("promptFeedback")).toObject().value(QStringLiteral("blockReason"));
    if (!block.isNull() && !block.isUndefined())
        throw AiException(AiErrorKind::safetyBlocked, block.toVariant().toString());
    const QJsonValue candidates = o.value(QStringLiteral("candidates"));
    if (!candidates.isArray())
        throw std::runtime_error("Gemini answer has no candidate list");
    if (candidates.toArray().isEmpty())
        throw AiException(AiErrorKind::emptyResponse);
    const QJsonValue first = candidates.toArray().first();
    if (!first.isObject())
        throw std::runtime_error("Gemini candidate is not a JSON object");
    const QJsonObject candidate = first.toObject();
    // Looked at before the text, so a cut-off answer is rejected even when it already holds part
    // of the text.
    const QString finish = candidate.value(QStringLiteral("finishReason")).toString();
    if (finish == QLatin1String("SAFETY") || finish == QLatin1String("PROHIBITED_CONTENT"))
        throw AiException(AiErrorKind::safetyBlocked, finish);
    if (finish == QLatin1String("MAX_TOKENS"))
        throw AiException(AiErrorKind::truncated, finish);
    QString text;
    const QJsonArray parts =
        candidate.value(QStringLiteral("content")).toObject().value(QStringLiteral("parts")).toArray();
    // An answer may be split over several parts; they are joined without a separator, so "Hel" and
    // "lo" give "Hello". Parts without a text string are skipped.
    for (const QJsonValue &part : parts) {
        const QJsonValue t = part.toObject().value(QStringLiteral("text"));
        if (t.isString())
            text += t.toString();
    }
    text = text.trimmed();
    if (text.isEmpty())
        throw AiException(AiErrorKind::emptyResponse);
    return text;
}

QCoro::Task<QString> GeminiService::generate(AiConfig config, QString prompt, double temperature)
{
    if (config.apiKey.isEmpty())
        throw AiException(AiErrorKind::noKey);
    if (config.model.isEmpty())
        throw AiException(AiErrorKind::noModel);
    const QJsonObject thinking = lowThinkingConfig(config.model);
    QJsonArray safety;
    // BLOCK_NONE asks Gemini not to hold back text for these four categories; an answer can still
    // come back blocked, which extractText reports as safetyBlocked.
    for (const char *category : {"HARM_CATEGORY_HARASSMENT", "HARM_CATEGORY_HATE_SPEECH",
                                 "HARM_CATEGORY_SEXUALLY_EXPLICIT", "HARM_CATEGORY_DANGEROUS_CONTENT"})
        safety.append(QJsonObject{{QStringLiteral("category"), QLatin1String(category)},
                                  {QStringLiteral("threshold"), QStringLiteral("BLOCK_NONE")}});
    // Builds the body for the first try and for the repeat, which differ only in thinkingConfig.
    // It captures locals by reference, so it must not outlive this coroutine.
    const auto bodyWith = [&](bool withThinking) {
        QJsonObject generation{{QStringLiteral("temperature"), temperature}};
        if (withThinking)
            generation.insert(QStringLiteral("thinkingConfig"), thinking);
        const QJsonObject part{{QStringLiteral("text"), prompt}};
        return QJsonObject{
            {QStringLiteral("contents"), QJsonArray{QJsonObject{{QStringLiteral("parts"), QJsonArray{part}}}}},
            {QStringLiteral("generationConfig"), generation},
            {QStringLiteral("safetySettings"), safety}};
    };
    const QString url =
        config.baseUrl + QStringLiteral("/models/") + modelPathSegment(config.model) + QStringLiteral(":generateContent");
    const HttpHeaders key{{QStringLiteral("x-goog-api-key"), config.apiKey}};
    auto first = send(QStringLiteral("POST"), url, bodyWith(!thinking.isEmpty()), key);
    HttpResponse answer = co_await first;
    if (answer.statusCode == 400 && !thinking.isEmpty()) {
        // Some models refuse a thinking configuration they do not know: ask once more without it.
        const QString detail = aiErrorDetail(answer.data).toLower();
        // The refusal is recognised by its wording, lower-cased first. A 400 that mentions neither
        // phrase is not repeated and goes on to mapAiStatus.
        if (detail.contains(QLatin1String("thinking")) || detail.contains(QLatin1String("unknown name"))) {
            auto again = send(QStringLiteral("POST"), url, bodyWith(false), key);
            answer = co_await again;
        }
    }
    if (answer.statusCode != 200)
        throw mapAiStatus(answer.statusCode, answer.data);
    co_return extractText(answer.data);
}

QCoro::Task<QStringList> GeminiService::listModels(AiConfig config)
{
    auto listing = modelEntries(config, QStringLiteral("models"),
                                HttpHeaders{{QStringLiteral("x-goog-api-key"), config.apiKey}},
                                QVariantMap{{QStringLiteral("pageSize"), 200}}); // only this one page
    QStringList ids;
    for (const QJsonValue &entry : co_await listing) {
        if (!entry.isObject())
            continue;
        const QJsonObject m = entry.toObject();
        const QJsonValue methods = m.value(QStringLiteral("supportedGenerationMethods"));
        // Only a list that lacks generateContent drops the model; an entry with no such list is
        // kept.
        if (methods.isArray() && !methods.toArray().contains(QStringLiteral("generateContent")))
            continue;
        // generate adds "/models/" itself, so the seven characters of "models/" come off here:
        // "models/gemini-2.5-flash" is listed as "gemini-2.5-flash".
        QString name = m.value(QStringLiteral("name")).toString();
        if (name.startsWith(QLatin1String("models/")))
            name = name.mid(7);
        if (!name.isEmpty() && !excludedModel(name))
            ids << name;
    }
    co_return sortedModels(ids);
}

// ---- OpenAI-compatible

QString OpenAiCompatibleService::referer()
{
    return QStringLiteral(VELMORA_PRODUCT_WEB_ADDRESS);
}

namespace {

// send merges these as one set, so on a host where the key is withheld the referer and title
// headers stay out too.
HttpHeaders chatHeaders(const AiConfig &config)
{
    return HttpHeaders{{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + config.apiKey},
                       {QStringLiteral("HTTP-Referer"), OpenAiCompatibleService::referer()},
                       {QStringLiteral("X-Title"), QStringLiteral("Velmora")}};
}

} // namespace

// Unlike Gemini's reader, this one raises AiException for every failure, also for a body of
// another shape, which ends as emptyResponse.
QString OpenAiCompatibleService::extractText(const QJsonValue &body)
{
    const QJsonObject o = body.toObject();
    const QJsonValue choices = o.value(QStringLiteral("choices"));
    if (choices.isArray() && !choices.toArray().isEmpty()) {
        const QJsonValue first = choices.toArray().first();
        if (first.isObject()) {
            const QJsonObject choice = first.toObject();
            const QString finish = choice.value(QStringLiteral("finish_reason")).toString();
            if (finish == QLatin1String("content_filter"))
                throw AiException(AiErrorKind::safetyBlocked, finish);
            if (finish == QLatin1String("length"))
                throw AiException(AiErrorKind::truncated, finish);
            const QJsonValue content = choice.value(QStringLiteral("message")).toObject().value(QStringLiteral("content"));
            if (content.isString() && !content.toString().trimmed().isEmpty())
                return content.toString().trimmed();
        }
        throw AiException(AiErrorKind::emptyResponse);
    }
    // Reached without choices: a 200 answer may carry an error object instead, and its detail goes
    // into the exception.
    const QJsonValue error = o.value(QStringLiteral("error"));
    if (body.isObject() && !error.isNull() && !error.isUndefined())
        throw AiException(AiErrorKind::unknown, aiErrorDetail(body));
    throw AiException(AiErrorKind::emptyResponse);
}

QCoro::Task<QString> OpenAiCompatibleService::generate(AiConfig config, QString prompt, double temperature)
{
    if (config.apiKey.isEmpty())
        throw AiException(AiErrorKind::noKey);
    if (config.model.isEmpty())
        throw AiException(AiErrorKind::noModel);
    const QJsonObject body{
        {QStringLiteral("model"), config.model},
        {QStringLiteral("temperature"), temperature},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), prompt}}}}};
    auto sending = send(QStringLiteral("POST"), config.baseUrl + QStringLiteral("/chat/completions"), body,
                        chatHeaders(config));
    const HttpResponse answer = co_await sending;
    if (answer.statusCode != 200)
        throw mapAiStatus(answer.statusCode, answer.data);
    co_return extractText(answer.data);
}

QCoro::Task<QStringList> OpenAiCompatibleService::listModels(AiConfig config)
{
    auto listing = modelEntries(config, QStringLiteral("data"), chatHeaders(config));
    QStringList ids;
    for (const QJsonValue &entry : co_await listing) {
        // An entry that is not an object, or whose id is not a string, reads as an empty id and is
        // skipped.
        const QString id = entry.toObject().value(QStringLiteral("id")).toString();
        if (!id.isEmpty() && !excludedModel(id))
            ids << id;
    }
    co_return sortedModels(ids);
}
