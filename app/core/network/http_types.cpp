#include "core/network/http_types.h"

#include <QUrlQuery>

HttpHeaders::HttpHeaders(std::initializer_list<QPair<QString, QString>> headers)
{
    for (const auto &header : headers)
        set(header.first, header.second);
}

std::optional<QString> HttpHeaders::value(const QString &name) const
{
    for (const auto &entry : m_entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return std::nullopt;
}

void HttpHeaders::set(const QString &name, const QString &value)
{
    for (auto &entry : m_entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    m_entries.append({name, value});
}

void HttpHeaders::remove(const QString &name)
{
    m_entries.removeIf([&](const QPair<QString, QString> &e) { return e.first.compare(name, Qt::CaseInsensitive) == 0; });
}

void HttpHeaders::merge(const HttpHeaders &other)
{
    for (const auto &entry : other.m_entries)
        set(entry.first, entry.second);
}

void CancelToken::cancel(const QString &reason)
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_reason = reason;
    emit cancelled();
}

bool RequestOptions::flag(const QString &name) const
{
    const QVariant value = extra.value(name);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

QUrl RequestOptions::uri() const
{
    QString address;
    if (isAbsolute()) {
        address = path;
    } else {
        address = baseUrl;
        if (!address.endsWith(QLatin1Char('/')))
            address += QLatin1Char('/');
        address += path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
    }
    QUrl url(address);
    if (!query.isEmpty()) {
        QUrlQuery q(url);
        for (auto it = query.cbegin(); it != query.cend(); ++it) {
            const QVariant &v = it.value();
            if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList) {
                for (const QVariant &item : v.toList())
                    q.addQueryItem(it.key(), item.toString());
            } else if (v.typeId() == QMetaType::Bool) {
                q.addQueryItem(it.key(), v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            } else {
                q.addQueryItem(it.key(), v.toString());
            }
        }
        url.setQuery(q);
    }
    return url;
}

QString RequestOptions::describe() const
{
    return method.toUpper() + QLatin1Char(' ') + path.section(QLatin1Char('?'), 0, 0);
}

QString toString(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::ConnectionTimeout: return QStringLiteral("connection time-out");
    case HttpErrorKind::SendTimeout: return QStringLiteral("send time-out");
    case HttpErrorKind::ReceiveTimeout: return QStringLiteral("receive time-out");
    case HttpErrorKind::BadCertificate: return QStringLiteral("bad certificate");
    case HttpErrorKind::BadResponse: return QStringLiteral("bad response");
    case HttpErrorKind::Cancelled: return QStringLiteral("cancelled");
    case HttpErrorKind::ConnectionError: return QStringLiteral("connection error");
    case HttpErrorKind::Other: return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

HttpRequestError::HttpRequestError(HttpErrorKind kind, RequestOptions request, std::optional<HttpResponse> response,
                                   QString message, std::shared_ptr<const std::exception> error)
    : m_kind(kind), m_request(std::move(request)), m_response(std::move(response)), m_message(std::move(message)),
      m_error(std::move(error))
{
    m_what = toString().toStdString();
}

QString HttpRequestError::toString() const
{
    QString text = QStringLiteral("HttpRequestError [%1]: %2").arg(::toString(m_kind), m_request.describe());
    if (m_response)
        text += QStringLiteral(" (status %1)").arg(m_response->statusCode);
    if (!m_message.isEmpty())
        text += QStringLiteral(" — ") + m_message;
    return text;
}

bool isFullHttpAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QString originOf(const QUrl &url)
{
    if (url.host().isEmpty())
        return QString();
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':')
        + QString::number(url.port(defaultPort));
}
