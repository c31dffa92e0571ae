#pragma once

#include "core/network/http_types.h"
#include "features/ai/data/ai_service.h"

#include <QJsonArray>
#include <QSet>
#include <memory>

class HttpClient;

// Base of the clients that talk to a provider with the user's own key, each on an HTTP client of its own
// (15 s to connect, 120 s to receive, answers up to 8 MiB). Answers below 500 come back for the client to
// map; everything else the HTTP client raises becomes mapAiDioError.
class KeyedAiClient : public AiService
{
public:
    KeyedAiClient();
    ~KeyedAiClient() override;

    static constexpr qint64 kMaxAnswerBytes = 8 * 1024 * 1024;

    // Whether a key may travel to this address: https, or plain http to this machine's loopback address.
    static bool keyMayTravel(const QUrl &url);
    // Whether a keyed request may follow a redirect from `from` to `to`: only within one origin.
    static bool sameOrigin(const QUrl &from, const QUrl &to);
    // Model ids that are not for text generation (embeddings, speech, images, video ...), by any word of the
    // excluded list in the lower-cased id.
    static bool excludedModel(const QString &id);

    // The pace floor and deadline of every request (tests shorten them).
    void setLimits(const TransferLimits &limits);

protected:
    QCoro::Task<HttpResponse> send(QString method, QString url, QJsonValue body, HttpHeaders keyHeaders,
                                   QVariantMap query = {});
    // The entries of the answer's `member` list of GET "/models"; noKey without a key, the mapped status when
    // it is not 200.
    QCoro::Task<QJsonArray> modelEntries(AiConfig config, QString member, HttpHeaders keyHeaders,
                                         QVariantMap query = {});

private:
    std::unique_ptr<HttpClient> m_http;
    QSet<QString> m_withheldHosts;
};

// The Gemini generateContent API ("x-goog-api-key").
class GeminiService : public KeyedAiClient
{
public:
    QCoro::Task<QString> generate(AiConfig config, QString prompt, double temperature = 0.3) override;
    QCoro::Task<QStringList> listModels(AiConfig config) override;

    // The thinking configuration the model gets: "thinkingLevel" "low" for the 3 family, "thinkingBudget" 0
    // for 2.5 flash (and flash-lite), none otherwise.
    static QJsonObject lowThinkingConfig(const QString &model);
    // The model id as a path segment: "%", "?", "#" and blanks encoded, everything else as it is.
    static QString modelPathSegment(const QString &model);
    static QString extractText(const QJsonValue &body);
};

// The chat-completions API of OpenAI, DeepSeek, OpenRouter, Groq and custom servers.
class OpenAiCompatibleService : public KeyedAiClient
{
public:
    QCoro::Task<QString> generate(AiConfig config, QString prompt, double temperature = 0.3) override;
    QCoro::Task<QStringList> listModels(AiConfig config) override;

    static QString extractText(const QJsonValue &body);
    // The product's address sent as "HTTP-Referer" (a build setting).
    static QString referer();
};
