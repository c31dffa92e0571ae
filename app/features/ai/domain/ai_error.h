#pragma once

#include <QJsonValue>
#include <QString>
#include <exception>
#include <string>

class AppLocalizations;
class HttpRequestError;

// What went wrong with an AI request, in terms a reader can act on.
enum class AiErrorKind {
    noKey,
    noModel,
    invalidKey,
    rateLimited,
    overloaded,
    safetyBlocked,
    emptyResponse,
    network,
    truncated,
    untranslated,
    hostedUnavailable,
    unknown,
};
// "noKey", "rateLimited", ...
QString aiErrorKindName(AiErrorKind kind);

// The one failure type of every AI request. The detail carries the provider's code and message, the status, a
// finish reason or the HTTP client's message; never a key or an address.
class AiException : public std::exception
{
public:
    using Kind = AiErrorKind;
    explicit AiException(AiErrorKind kind, QString detail = QString());

    // A provider that began to answer and then sent too slowly (a `network` failure that names its peer).
    static AiException tooSlow(QString peer, QString detail);

    AiErrorKind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }
    // The provider's host or name when it answered too slowly; empty otherwise.
    const QString &slowPeer() const { return m_slowPeer; }
    // "AiException(AiErrorKind.noKey)" followed, with a detail, by ": " and the detail. Log lines show this.
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    AiErrorKind m_kind;
    QString m_detail;
    QString m_slowPeer;
    std::string m_what;
};

// The free translator's failures (its engines raise them; the AI messages show them).
enum class BasicTranslateError { rateLimited, network, unsupported, sameLanguage, needsDownload, needsWifi, unavailable, failed };
// "rateLimited", "network", ...: the kind as the log lines and the analytics name it.
QString basicTranslateErrorName(BasicTranslateError error);

class BasicTranslateException : public std::exception
{
public:
    explicit BasicTranslateException(BasicTranslateError error, QString detail = QString());
    BasicTranslateError error() const { return m_error; }
    const QString &detail() const { return m_detail; }
    // "BasicTranslateException(<kind>: <detail>)".
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    BasicTranslateError m_error;
    QString m_detail;
    std::string m_what;
};

// The readable part of a provider's error body: "<status or code> <message>" of an "error" object, an
// "error" string, else the body's text (empty for null).
QString aiErrorDetail(const QJsonValue &body);
// The failure of an answer with this status (0 when none) and decoded body.
AiException mapAiStatus(int status, const QJsonValue &body);
// The failure of a request the HTTP client raised: by its answer when one came, else by the kind of failure.
// `peer` names the provider (its host, or the service's name) when it began to answer and then sent too slowly.
AiException mapAiDioError(const HttpRequestError &error, const QString &peer);
// The catalogue text for a failure of an AI or free-translator request. `hasOwnKey`: whether the user has an
// API key of their own (chooses the hosted service's message). Any other failure shows the generic text.
QString aiErrorMessage(const AppLocalizations &catalogue, const std::exception &failure, bool hasOwnKey = false);
