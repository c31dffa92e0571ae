/*
 * Brings the failures of AI requests and of the free translator into two exception types and picks
 * the text a reader sees for them. An HTTP failure enters through mapAiDioError, which hands an
 * answered request to mapAiStatus, which in turn takes its detail from aiErrorDetail. The
 * resulting AiException carries a kind for decisions and a detail for log lines. At the other end
 * aiErrorMessage maps the kind to a catalogue text and leaves the detail out.
 */
#include "features/ai/domain/ai_error.h"

#include "core/network/http_types.h"
#include "l10n/gen/keys/ai.h"
#include "l10n/gen/keys/basic.h"
#include "l10n/gen/keys/ondrel.h"

#include <QJsonDocument>
#include <QJsonObject>

// These names become part of toString() and so of what(); a renamed one changes the log lines.
QString aiErrorKindName(AiErrorKind kind)
{
    switch (kind) {
    case AiErrorKind::noKey: return QStringLiteral("noKey");
    case AiErrorKind::noModel: return QStringLiteral("noModel");
    case AiErrorKind::invalidKey: return QStringLiteral("invalidKey");
    case AiErrorKind::rateLimited: return QStringLiteral("rateLimited");
    case AiErrorKind::overloaded: return QStringLiteral("overloaded");
    case AiErrorKind::safetyBlocked: return QStringLiteral("safetyBlocked");
    case AiErrorKind::emptyResponse: return QStringLiteral("emptyResponse");
    case AiErrorKind::network: return QStringLiteral("network");
    case AiErrorKind::truncated: return QStringLiteral("truncated");
    case AiErrorKind::untranslated: return QStringLiteral("untranslated");
    case AiErrorKind::hostedUnavailable: return QStringLiteral("hostedUnavailable");
    case AiErrorKind::unknown: break;
    }
    return QStringLiteral("unknown");
}

// The text is built once and stored because what() returns a pointer into it and may not throw.
// toString() reads m_kind and m_detail, which are already set when the body runs; an m_slowPeer
// set later does not show in the text.
AiException::AiException(AiErrorKind kind, QString detail) : m_kind(kind), m_detail(std::move(detail))
{
    m_what = toString().toStdString();
}

// The kind stays `network`, so code that checks only the kind treats it like a lost connection;
// the filled slowPeer is what makes aiErrorMessage choose the "too slow" text.
AiException AiException::tooSlow(QString peer, QString detail)
{
    AiException failure(AiErrorKind::network, std::move(detail));
    failure.m_slowPeer = std::move(peer);
    return failure;
}

// With kind network and detail "timed out" this gives "AiException(AiErrorKind.network): timed
// out"; without a detail the colon is left off too.
QString AiException::toString() const
{
    QString out = QStringLiteral("AiException(AiErrorKind.") + aiErrorKindName(m_kind) + QLatin1Char(')');
    if (!m_detail.isEmpty())
        out += QStringLiteral(": ") + m_detail;
    return out;
}

BasicTranslateException::BasicTranslateException(BasicTranslateError error, QString detail)
    : m_error(error), m_detail(std::move(detail))
{
    // Reads m_detail, not the parameter, which has been moved from by now. Unlike AiException, the
    // colon stays when the detail is empty: "BasicTranslateException(failed: )".
    m_what = ("BasicTranslateException(" + basicTranslateErrorName(error) + ": " + m_detail + ")").toStdString();
}

QString basicTranslateErrorName(BasicTranslateError error)
{
    switch (error) {
    case BasicTranslateError::rateLimited: return QStringLiteral("rateLimited");
    case BasicTranslateError::network: return QStringLiteral("network");
    case BasicTranslateError::unsupported: return QStringLiteral("unsupported");
    case BasicTranslateError::sameLanguage: return QStringLiteral("sameLanguage");
    case BasicTranslateError::needsDownload: return QStringLiteral("needsDownload");
    case BasicTranslateError::needsWifi: return QStringLiteral("needsWifi");
    case BasicTranslateError::unavailable: return QStringLiteral("unavailable");
    case BasicTranslateError::failed: break;
    }
    return QStringLiteral("failed");
}

namespace {

// A JSON value's text as the body would read: strings as they are, numbers without a fraction when whole.
QString textOf(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return QString();
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // JSON numbers arrive as doubles, so a code of 429 is printed through an integer as "429",
    // while 1.5 stays "1.5".
    case QJsonValue::Double: {
        const double d = v.toDouble();
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString();
}

} // namespace

// An error of {"code": 429, "message": "Slow down"} gives "429 Slow down"; with a "status"
// present, that is used instead of the code. The trim removes the joining space when either half
// is missing. An "error" that is neither object nor string falls through to the whole body as
// compact JSON.
QString aiErrorDetail(const QJsonValue &body)
{
    if (body.isObject()) {
        const QJsonValue error = body.toObject().value(QStringLiteral("error"));
        if (error.isObject()) {
            const QJsonObject e = error.toObject();
            const QJsonValue status = e.contains(QStringLiteral("status")) ? e.value(QStringLiteral("status"))
                                                                            : e.value(QStringLiteral("code"));
            return (textOf(status) + QLatin1Char(' ') + textOf(e.value(QStringLiteral("message")))).trimmed();
        }
        if (error.isString())
            return error.toString();
    }
    return textOf(body);
}

// Only the statuses with a meaning of their own get a kind; the body matters for the kind at 400
// alone and otherwise just supplies the detail.
AiException mapAiStatus(int status, const QJsonValue &body)
{
    const QString detail = aiErrorDetail(body);
    switch (status) {
    case 400:
        // Status 400 also covers malformed requests, so a rejected key is recognised by its
        // wording. The comparison is case-sensitive, and a 400 without one of these phrases stays
        // `unknown`.
        if (detail.contains(QLatin1String("API_KEY_INVALID")) || detail.contains(QLatin1String("API key not valid"))
            || detail.contains(QLatin1String("Incorrect API key")))
            return AiException(AiErrorKind::invalidKey, detail);
        return AiException(AiErrorKind::unknown, detail);
    case 401:
    case 403: return AiException(AiErrorKind::invalidKey, detail);
    case 429: return AiException(AiErrorKind::rateLimited, detail);
    case 503: return AiException(AiErrorKind::overloaded, detail);
    // The number goes into the detail because the kind no longer tells it: status 500 with
    // {"error": "boom"} gives "500 boom".
    default: return AiException(AiErrorKind::unknown, QString::number(status) + QLatin1Char(' ') + detail);
    }
}

// The order of the checks decides the result. The first two must come before the response test,
// because a failure that also has a response would otherwise be judged by its status.
AiException mapAiDioError(const HttpRequestError &error, const QString &peer)
{
    // An answer refused for its size arrives with its status but without its body: it is no provider's verdict.
    if (error.errorAs<BodyTooLargeError>())
        return AiException(AiErrorKind::unknown, error.message());
    // Given up for its pace or its deadline: the provider was reached, so "no connection" would not be true.
    if (error.isTooSlow())
        return AiException::tooSlow(peer, error.message());
    if (const auto &response = error.response())
        return mapAiStatus(response->statusCode, response->data);
    // Reached only without an answer. The network kinds carry no detail; anything else keeps the
    // client's message.
    switch (error.kind()) {
    case HttpErrorKind::ConnectionTimeout:
    case HttpErrorKind::SendTimeout:
    case HttpErrorKind::ReceiveTimeout:
    case HttpErrorKind::ConnectionError: return AiException(AiErrorKind::network);
    default: return AiException(AiErrorKind::unknown, error.message());
    }
}

// The casts find the real type behind the std::exception reference. The free translator's failures
// are handled first and return; an exception of neither type gives a null `ai`, is treated as
// `unknown` and shows the generic text.
QString aiErrorMessage(const AppLocalizations &l, const std::exception &failure, bool hasOwnKey)
{
    if (const auto *basic = dynamic_cast<const BasicTranslateException *>(&failure)) {
        switch (basic->error()) {
        case BasicTranslateError::rateLimited: return l.text(L10n::basicErrorRateLimited);
        case BasicTranslateError::network: return l.text(L10n::aiErrorNetwork);
        case BasicTranslateError::unsupported: return l.text(L10n::basicErrorUnsupported);
        case BasicTranslateError::sameLanguage: return l.text(L10n::basicErrorSameLanguage);
        case BasicTranslateError::needsDownload: return l.text(L10n::basicErrorNeedsDownload);
        case BasicTranslateError::needsWifi: return l.text(L10n::basicErrorNeedsWifi);
        case BasicTranslateError::unavailable: return l.text(L10n::basicErrorUnavailable);
        case BasicTranslateError::failed: break;
        }
        return l.text(L10n::aiErrorGeneric);
    }
    const auto *ai = dynamic_cast<const AiException *>(&failure);
    switch (ai ? ai->kind() : AiErrorKind::unknown) {
    case AiErrorKind::noKey: return l.text(L10n::aiErrorNoKey);
    case AiErrorKind::noModel: return l.text(L10n::aiErrorNoModel);
    case AiErrorKind::invalidKey: return l.text(L10n::aiErrorInvalidKey);
    case AiErrorKind::rateLimited: return l.text(L10n::aiErrorRateLimited);
    case AiErrorKind::overloaded: return l.text(L10n::aiErrorOverloaded);
    case AiErrorKind::safetyBlocked: return l.text(L10n::aiErrorSafetyBlocked);
    case AiErrorKind::network:
        // `ai` cannot be null here: a null one was replaced by `unknown` in the switch, so this
        // case is reached only with a real AiException.
        return ai->slowPeer().isEmpty() ? l.text(L10n::aiErrorNetwork) : l.text(L10n::aiErrorTooSlow, ai->slowPeer());
    case AiErrorKind::truncated: return l.text(L10n::aiErrorTooLong);
    case AiErrorKind::untranslated: return l.text(L10n::aiErrorUntranslated);
    case AiErrorKind::hostedUnavailable:
        // The key does not change the failure, only which of the two messages is shown.
        return hasOwnKey ? l.text(L10n::ondrelAiErrorUnavailable) : l.text(L10n::ondrelAiErrorUnavailableNoKey);
    case AiErrorKind::emptyResponse:
    case AiErrorKind::unknown: break;
    }
    return l.text(L10n::aiErrorGeneric);
}
