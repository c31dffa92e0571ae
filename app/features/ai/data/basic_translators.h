#pragma once

#include "features/ai/domain/ai_error.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class HttpClient;
class PreferenceStore;

// The free translation engines, which need no key: the public web translation endpoint (google) and an
// on-device engine behind the channel "velmora/device_translate", which this platform does not have.
enum class BasicEngine { google, device };
// "google", "device": the suffix of the engines' language keys and the model name of their cached text.
QString basicEngineId(BasicEngine engine);
// The remote switch of an engine ("ai_basic_google_enabled", "ai_basic_device_enabled"; on by default).
bool basicEngineRemoteEnabled(BasicEngine engine);
// The free engines the AI sheet offers: the web engine while its switch is on; the on-device one never here.
QList<BasicEngine> basicEnginesOffered();

// One translate call's answer: one text per input text, in order, and the detected source when reported.
struct BasicBatch {
    QStringList texts;
    std::optional<QString> source;
};

class BasicTranslator
{
public:
    virtual ~BasicTranslator() = default;
    // Fails with BasicTranslateException.
    virtual QCoro::Task<BasicBatch> translate(QStringList texts, std::optional<QString> source, QString target,
                                              bool interactive = false) = 0;
};

// The kind of a web-engine failure text: "Error <status>" with 403, 429 or 503 is rateLimited, another status
// failed; else by words (not supported, a non-JSON or HTML reply, socket and connection failures).
BasicTranslateError googleErrorKind(const QString &message);
// The request token of the web client for a text ("<number>.<number>"). Untried against the real endpoint.
QString googleTranslateToken(const QString &text);
// Length of the text as a URL query component (percent-encoded UTF-8).
int encodedLength(const QString &text);

// One request to the web endpoint ("/translate_a/single"): the translation and the detected source ("auto"
// asks the endpoint; the asked source otherwise). Codes outside the language table fail before any request.
struct GoogleWebReply {
    QString text;
    QString detected;
};
QString googleTranslateOrigin();
// A transport failure of that request as the engines report it: time-outs and lost connections are network.
BasicTranslateException googleRequestFailure(const HttpRequestError &e);
QCoro::Task<GoogleWebReply> googleWebTranslate(HttpClient &http, QString origin, QString text, QString source,
                                               QString target, std::chrono::milliseconds timeout);

// The web engine: paragraphs packed into requests of at most 5000 encoded characters, at least 350 ms apart,
// each with a 20 s time-out. The text travels in the query string, so no log line shows a request address.
class GoogleBasicTranslator final : public BasicTranslator
{
public:
    static constexpr int kMaxEncoded = 5000;
    static constexpr std::chrono::milliseconds kGap{350};
    static constexpr std::chrono::milliseconds kTimeout{20000};
    static constexpr qint64 kMaxAnswerBytes = 2 * 1024 * 1024;
    // One request: the text into the target language, the translated text back; failures as exceptions.
    using Send = std::function<QCoro::Task<QString>(QString text, QString target, std::chrono::milliseconds timeout)>;

    // `send` empty: the web request to `origin` ("scheme://host[:port]"; empty: https and the build setting
    // VELMORA_GOOGLE_TRANSLATE_HOST).
    explicit GoogleBasicTranslator(Send send = {}, QString origin = {});
    ~GoogleBasicTranslator() override;
    QCoro::Task<BasicBatch> translate(QStringList texts, std::optional<QString> source, QString target,
                                      bool interactive = false) override;
    // The packs of one call (texts in order).
    static QList<QStringList> pack(const QStringList &texts);
    // A text too long for one request, cut after sentence ends (or by two-thirds prefixes when a sentence is too
    // long), each piece at most 5000 encoded characters.
    static QStringList pieces(const QString &text);

private:
    QCoro::Task<QString> request(QString text, QString target);
    QCoro::Task<QStringList> translatePack(QStringList pack, QString target);
    QCoro::Task<QString> translateOne(QString text, QString target);

    Send m_send;
    QString m_origin;
    std::unique_ptr<HttpClient> m_http;
    std::optional<qint64> m_lastFinishMs;
};

// The device engine: no native side here, so it is never available and every call fails as unavailable.
class DeviceBasicTranslator final : public BasicTranslator
{
public:
    QCoro::Task<bool> isAvailable() { co_return false; }
    QCoro::Task<BasicBatch> translate(QStringList texts, std::optional<QString> source, QString target,
                                      bool interactive = false) override;
};

// The pause after the web endpoint rate-limited the reader: 600 s, kept across restarts in the preference store
// ("basic_google_cooldown_until_v1").
class GoogleTranslateBudget
{
public:
    static constexpr std::chrono::seconds kCooldown{600};
    GoogleTranslateBudget(PreferenceStore &prefs, Clock &clock) : m_prefs(prefs), m_clock(clock) {}
    std::optional<QDateTime> cooldownUntil() const;
    void startCooldown();

private:
    PreferenceStore &m_prefs;
    Clock &m_clock;
};

// Handing selected text to the operating system's translator: there is none here, so the caller opens the
// in-app translation.
namespace SystemTranslator {
inline QCoro::Task<bool> translate(QString) { co_return false; }
} // namespace SystemTranslator
