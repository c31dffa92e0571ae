/*
 * Translates lists of texts through the public web translation endpoint and keeps the pause that
 * follows a rate limit. GoogleBasicTranslator::translate packs the texts, translatePack sends a
 * pack as newline-joined lines and halves it when the line counts differ, and translateOne cuts a
 * text too long for one request. Their requests pass through request(), which spaces them by
 * m_lastFinishMs and turns failures into BasicTranslateException. googleWebTranslate builds the
 * address with its token and reads the JSON, and googleErrorKind sorts failures by their wording.
 * The translator neither reads nor starts the cooldown of GoogleTranslateBudget, so whoever uses
 * both has to join them.
 */
#include "features/ai/data/basic_translators.h"

#include "core/config/preference_store.h"
#include "core/network/http_client.h"
#include "core/platform/clock.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "features/ai/domain/target_language.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

#ifndef VELMORA_GOOGLE_TRANSLATE_HOST
#define VELMORA_GOOGLE_TRANSLATE_HOST "translate.google.com"
#endif

namespace {

// Holds the end of the cooldown as UTC milliseconds since the epoch, not a duration.
const QString kCooldownKey = QStringLiteral("basic_google_cooldown_until_v1");

// Keeps the low 32 bits and reads them as signed, as 32-bit script arithmetic does: 2147483648
// becomes -2147483648.
qint64 toInt32(qint64 x)
{
    return qint64(qint32(quint32(quint64(x))));
}

// One pass of the web client's token mixing over the operation string (triples of op, direction, amount).
qint64 mix(qint64 a, const char *ops)
{
    // The first character of a triple picks add or xor, the second a right ('+') or left shift,
    // the third the shift width. With a = 1, "+-a^+6" gives 1 + (1 << 10) = 1025, then 1025 ^
    // (1025 >> 6) = 1025 ^ 16 = 1041.
    for (int c = 0; ops[c] && ops[c + 1] && ops[c + 2]; c += 3) {
        const char amount = ops[c + 2];
        // Digits stand for themselves and letters go on from 10: 'a' is 10, 'b' 11, 'f' 15.
        const int shift = amount >= 'a' ? amount - 87 : amount - '0';
        const quint32 value = quint32(toInt32(a));
        // The shifts work on the unsigned value, so a right shift fills with zeros even when a is
        // negative.
        const qint64 d = ops[c + 1] == '+' ? qint64(value >> shift) : toInt32(qint64(quint32(value << shift)));
        a = ops[c] == '+' ? toInt32(a + d) : (toInt32(a) ^ toInt32(d));
    }
    return a;
}

bool isBlankOrEmpty(const QString &s)
{
    return s.trimmed().isEmpty();
}

} // namespace

QString basicEngineId(BasicEngine engine)
{
    return engine == BasicEngine::device ? QStringLiteral("device") : QStringLiteral("google");
}

bool basicEngineRemoteEnabled(BasicEngine engine)
{
    return RemoteConfigManager::instance().getBool(engine == BasicEngine::google ? QStringLiteral("ai_basic_google_enabled")
                                                                                 : QStringLiteral("ai_basic_device_enabled"));
}

QList<BasicEngine> basicEnginesOffered()
{
    QList<BasicEngine> out;
    if (basicEngineRemoteEnabled(BasicEngine::google))
        out << BasicEngine::google;
    return out;
}

BasicTranslateError googleErrorKind(const QString &message)
{
    // A status decides before any word does, so "Error 429: connection closed" is rateLimited and
    // not network. The match is case-sensitive, while the word tests below run on the lower-cased
    // message.
    static const QRegularExpression status(QStringLiteral("Error (\\d{3})"));
    const QRegularExpressionMatch m = status.match(message);
    if (m.hasMatch()) {
        const int code = m.captured(1).toInt();
        return code == 403 || code == 429 || code == 503 ? BasicTranslateError::rateLimited : BasicTranslateError::failed;
    }
    const QString lower = message.toLower();
    if (lower.contains(QLatin1String("not supported")))
        return BasicTranslateError::unsupported;
    // An answer that is not JSON counts as being turned away, not as a broken reply.
    // googleWebTranslate words its messages to land here, so the two must change together.
    if (lower.contains(QLatin1String("formatexception")) || lower.contains(QLatin1String("<html")))
        return BasicTranslateError::rateLimited;
    if (lower.contains(QLatin1String("socketexception")) || lower.contains(QLatin1String("failed host lookup"))
        || lower.contains(QLatin1String("connection")) || lower.contains(QLatin1String("handshake")))
        return BasicTranslateError::network;
    return BasicTranslateError::failed;
}

QString googleTranslateToken(const QString &text)
{
    // The web client's fixed seed pair.
    constexpr qint64 seed = 406644;
    constexpr qint64 salt = 3293161072LL;
    qint64 a = seed;
    for (const char byte : text.toUtf8()) {
        // The cast matters where char is signed: a UTF-8 byte from 0x80 up would otherwise be
        // subtracted.
        a += quint8(byte);
        a = mix(a, "+-a^+6");
    }
    a = mix(a, "+-3^+b+-f");
    a = toInt32(a) ^ toInt32(salt);
    // Reads a negative result as its unsigned 32-bit value, so -1 becomes 4294967295; the
    // remainder below then stays within 0 to 999999.
    if (a < 0)
        a = (a & 0x7fffffff) + 0x80000000LL;
    a %= 1000000;
    return QString::number(a) + QLatin1Char('.') + QString::number(toInt32(a) ^ toInt32(seed));
}

int encodedLength(const QString &text)
{
    // The size is counted after encoding, so it depends on the script: "a" counts 1, a space 3,
    // "é" 6 and "中" 9.
    return int(QUrl::toPercentEncoding(text).size());
}

BasicTranslateException googleRequestFailure(const HttpRequestError &e)
{
    // Never the error's own text: it names the address, which carries the text.
    const bool network = e.kind() == HttpErrorKind::ConnectionTimeout || e.kind() == HttpErrorKind::ReceiveTimeout
        || e.kind() == HttpErrorKind::SendTimeout || e.kind() == HttpErrorKind::ConnectionError;
    // Kinds other than these four are sorted by their name through googleErrorKind.
    return BasicTranslateException(network ? BasicTranslateError::network : googleErrorKind(toString(e.kind())),
                                   toString(e.kind()));
}

QString googleTranslateOrigin()
{
    return QStringLiteral("https://") + QStringLiteral(VELMORA_GOOGLE_TRANSLATE_HOST);
}

QCoro::Task<GoogleWebReply> googleWebTranslate(HttpClient &http, QString origin, QString text, QString source,
                                               QString target, std::chrono::milliseconds timeout)
{
    // translationLanguages() is called once for each iterator, so it has to return a reference to
    // one lasting container.
    const auto supported = [](const QString &code) {
        return code == QLatin1String("auto")
            || std::any_of(translationLanguages().cbegin(), translationLanguages().cend(),
                           [&code](const TranslationLanguage &l) { return l.code == code; });
    };
    for (const QString &code : {source, target})
        if (!supported(code))
            throw BasicTranslateException(BasicTranslateError::unsupported, code + QStringLiteral(" is not a supported language."));
    // The wire order of the parameters; the text goes last.
    const QStringList params = {
        QStringLiteral("client"), QStringLiteral("t"),     QStringLiteral("sl"),   source,
        QStringLiteral("tl"),     target,                  QStringLiteral("hl"),   target,
        QStringLiteral("dt"),     QStringLiteral("t"),     QStringLiteral("ie"),   QStringLiteral("UTF-8"),
        QStringLiteral("oe"),     QStringLiteral("UTF-8"), QStringLiteral("otf"),  QStringLiteral("1"),
        QStringLiteral("ssel"),   QStringLiteral("0"),     QStringLiteral("tsel"), QStringLiteral("0"),
        QStringLiteral("kc"),     QStringLiteral("7"),     QStringLiteral("tk"),   googleTranslateToken(text),
        QStringLiteral("q"),      text,
    };
    // The flat list is read as name and value pairs. Values get the same encoding that
    // encodedLength measures, so the limit used for packing holds for the text as it is sent.
    QByteArrayList items;
    for (qsizetype i = 0; i + 1 < params.size(); i += 2)
        items << QUrl::toPercentEncoding(params[i]) + '=' + QUrl::toPercentEncoding(params[i + 1]);
    RequestOptions request;
    request.method = QStringLiteral("GET");
    request.path = origin + QStringLiteral("/translate_a/single?") + QString::fromLatin1(items.join('&'));
    request.receiveTimeout = timeout;
    request.connectTimeout = timeout;
    request.responseType = ResponseType::Plain;
    request.maxBodyBytes = GoogleBasicTranslator::kMaxAnswerBytes;
    HttpResponse answer;
    try {
        auto sending = http.fetch(request);
        answer = co_await sending;
    } catch (const HttpRequestError &e) {
        // The error's own text names the address, which carries the text: never passed on.
        if (e.kind() == HttpErrorKind::BadResponse && e.response())
            throw BasicTranslateException(googleErrorKind(QStringLiteral("Error %1").arg(e.statusCode())),
                                          QStringLiteral("Error %1: ").arg(e.statusCode()) + e.response()->text().left(200));
        throw; // mapped by its kind by the caller
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &parse);
    if (!doc.isArray()) {
        // A page (a captcha) or any other answer that is not JSON is the endpoint turning the client away; a JSON
        // null (which this parser refuses as a document) or JSON of the wrong shape is a plain failure.
        QString message = QStringLiteral("Error: Can't parse json data");
        if (answer.text().trimmed().startsWith(u'<'))
            message = QStringLiteral("<html> answer");
        else if (parse.error != QJsonParseError::NoError && answer.text().trimmed() != QLatin1String("null"))
            message = QStringLiteral("FormatException: ") + parse.errorString();
        throw BasicTranslateException(googleErrorKind(message), message);
    }
    GoogleWebReply reply;
    // The first element lists segments, each with its translation first. From [[["Hallo ","Hello
    // "],["Welt","world"]],null,"en"] the text is "Hallo Welt". Missing or differently shaped
    // elements read as empty, so an array without segments gives an empty text and no exception.
    for (const QJsonValue &entry : doc.array().at(0).toArray()) {
        const QString part = entry.toArray().at(0).toString();
        if (!part.isEmpty())
            reply.text += part;
    }
    reply.detected = source;
    if (source == QLatin1String("auto")) {
        // The third element is the detected language. When it is empty or equals the target,
        // detected stays "auto".
        const QString found = doc.array().at(2).toString();
        if (!found.isEmpty() && found != target)
            reply.detected = found;
    }
    co_return reply;
}

GoogleBasicTranslator::GoogleBasicTranslator(Send send, QString origin)
    : m_send(std::move(send)),
      m_origin(origin.isEmpty() ? googleTranslateOrigin() : origin)
{
    // The HTTP client exists only when no send function was given; request() chooses by the same
    // test, so m_http is never used while null.
    if (!m_send) {
        BaseOptions options;
        options.connectTimeout = kTimeout;
        options.receiveTimeout = kTimeout;
        options.limits = TransferLimits::smallRequest(2 * kTimeout);
        options.maxBodyBytes = kMaxAnswerBytes;
        m_http = std::make_unique<HttpClient>(options);
    }
}

// Defined here because the header only forward-declares HttpClient, and destroying the unique_ptr
// needs the complete type.
GoogleBasicTranslator::~GoogleBasicTranslator() = default;

QCoro::Task<QString> GoogleBasicTranslator::request(QString text, QString target)
{
    Clock &clock = AppScope::instance().clock();
    // The gap counts from the end of the previous request, whether it succeeded or failed: 100 ms
    // after it, the wait is 250 ms. The first request does not wait. The spacing relies on
    // requests of one object being awaited one after another, as the methods here do.
    if (m_lastFinishMs) {
        const qint64 waited = clock.monotonicMs() - *m_lastFinishMs;
        if (waited < kGap.count()) {
            auto pause = clock.delay(std::chrono::milliseconds(kGap.count() - waited));
            co_await pause;
        }
    }
    try {
        QString reply;
        if (m_send) {
            auto sending = m_send(text, target, kTimeout);
            reply = co_await sending;
        } else {
            auto sending = googleWebTranslate(*m_http, m_origin, text, QStringLiteral("auto"), target, kTimeout);
            reply = (co_await sending).text;
        }
        m_lastFinishMs = clock.monotonicMs();
        co_return reply;
    } catch (const BasicTranslateException &) {
        // Handlers go from specific to general. A failure that already has its kind passes
        // unchanged, a transport failure is mapped by its kind, and anything else by its words.
        // Each one records the finish time first, so a failed request also delays the next.
        m_lastFinishMs = clock.monotonicMs();
        throw;
    } catch (const HttpRequestError &e) {
        m_lastFinishMs = clock.monotonicMs();
        throw googleRequestFailure(e);
    } catch (const std::exception &e) {
        m_lastFinishMs = clock.monotonicMs();
        const QString message = QString::fromUtf8(e.what());
        throw BasicTranslateException(googleErrorKind(message), message);
    }
}

QList<QStringList> GoogleBasicTranslator::pack(const QStringList &texts)
{
    QList<QStringList> packs;
    QStringList current;
    int cost = 0;
    for (const QString &text : texts) {
        // The 3 is the encoded newline, "%0A", that joins the texts in translatePack. Three texts
        // of 2000 cost 2003, 4006 and 6009, so the third one opens a new pack.
        const int add = encodedLength(text) + 3;
        // The check for an empty pack lets an oversized text stand alone; as a pack of one it
        // reaches translateOne, which cuts it.
        if (!current.isEmpty() && cost + add > kMaxEncoded) {
            packs << std::exchange(current, QStringList());
            cost = 0;
        }
        current << text;
        cost += add;
    }
    if (!current.isEmpty())
        packs << current;
    return packs;
}

QStringList GoogleBasicTranslator::pieces(const QString &text)
{
    static const QRegularExpression sentenceEnd(QStringLiteral("(?<=[.!?。！？…」』”\"])\\s*"));
    QStringList out;
    QString piece;
    for (QString sentence : text.split(sentenceEnd, Qt::SkipEmptyParts)) {
        // What was gathered goes out before the cut, to keep the order. A plain 9000-letter
        // sentence shrinks by 6000 to 4000, which is emitted; the other 5000 fit and leave the
        // loop. Stopping at a cut of 1 makes sure each round takes something off.
        while (encodedLength(sentence) > kMaxEncoded) {
            if (!piece.isEmpty())
                out << std::exchange(piece, QString());
            qsizetype cut = sentence.size();
            while (cut > 1 && encodedLength(sentence.left(cut)) > kMaxEncoded)
                cut = cut * 2 / 3;
            out << sentence.left(cut);
            sentence = sentence.mid(cut);
        }
        if (sentence.isEmpty())
            continue;
        if (!piece.isEmpty() && encodedLength(piece) + encodedLength(sentence) > kMaxEncoded)
            out << std::exchange(piece, QString());
        piece += sentence;
    }
    if (!piece.isEmpty())
        out << piece;
    return out;
}

QCoro::Task<QString> GoogleBasicTranslator::translateOne(QString text, QString target)
{
    if (encodedLength(text) <= kMaxEncoded) {
        auto asking = request(text, target);
        co_return co_await asking;
    }
    // Pieces are asked for in turn, and their trimmed replies are joined by one space. An
    // exception from any piece ends the whole text without a partial result.
    QStringList replies;
    for (const QString &piece : pieces(text)) {
        auto asking = request(piece, target);
        replies << (co_await asking).trimmed();
    }
    co_return replies.join(u' ');
}

QCoro::Task<QStringList> GoogleBasicTranslator::translatePack(QStringList pack, QString target)
{
    // Ends the halving. A single reply is returned whole and not split, so it may contain line
    // breaks. The pack must not be empty, which pack() ensures.
    if (pack.size() == 1) {
        auto one = translateOne(pack.first(), target);
        const QString only = co_await one;
        co_return QStringList{only};
    }
    auto asking = request(pack.join(u'\n'), target);
    const QString reply = co_await asking;
    // Blank lines are dropped before counting; only an equal count lets line i be taken as the
    // translation of text i.
    QStringList lines;
    for (const QString &line : reply.split(u'\n'))
        if (!isBlankOrEmpty(line))
            lines << line.trimmed();
    if (lines.size() == pack.size())
        co_return lines;
    // Lines were lost or merged: each half again, down to one request per text.
    const qsizetype half = pack.size() / 2;
    auto first = translatePack(pack.mid(0, half), target);
    QStringList out = co_await first;
    auto rest = translatePack(pack.mid(half), target);
    out << co_await rest;
    co_return out;
}

// The source and the interactive flag are not used: the web request asks for "auto", and
// batch.source stays unset. translatePack returns one text per input, so appending the packs in
// order keeps inputs and outputs aligned.
QCoro::Task<BasicBatch> GoogleBasicTranslator::translate(QStringList texts, std::optional<QString>, QString target, bool)
{
    BasicBatch batch;
    for (const QStringList &p : pack(texts)) {
        auto translating = translatePack(p, target);
        batch.texts << co_await translating;
    }
    co_return batch;
}

QCoro::Task<BasicBatch> DeviceBasicTranslator::translate(QStringList texts, std::optional<QString>, QString, bool)
{
    if (texts.isEmpty())
        co_return BasicBatch();
    throw BasicTranslateException(BasicTranslateError::unavailable,
                                  QStringLiteral("no handler for velmora/device_translate on this platform"));
}

// Empty when nothing is stored, when the end has been reached or when the store throws, so a
// failing store never blocks translation. The comparison is made in UTC and the result is in local
// time.
std::optional<QDateTime> GoogleTranslateBudget::cooldownUntil() const
{
    try {
        const std::optional<qint64> stored = m_prefs.getInt(kCooldownKey);
        if (!stored)
            return std::nullopt;
        const QDateTime until = QDateTime::fromMSecsSinceEpoch(*stored, Qt::UTC);
        if (until <= m_clock.nowUtc())
            return std::nullopt;
        return until.toLocalTime();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void GoogleTranslateBudget::startCooldown()
{
    try {
        // Uses wall-clock time, since a monotonic reading means nothing after a restart. A second
        // call replaces the stored end, so the 600 s count again from that call.
        m_prefs.setInt(kCooldownKey, m_clock.nowUtc().addSecs(kCooldown.count()).toMSecsSinceEpoch());
    } catch (const std::exception &) {
        // The cooldown is only a courtesy to the endpoint; a store that refuses it costs nothing more.
    }
}
