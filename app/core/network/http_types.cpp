#include "core/network/http_types.h"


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

std::shared_ptr<CancelToken> CancelToken::following(const std::shared_ptr<CancelToken> &parent)
{
    auto own = std::make_shared<CancelToken>();
    if (parent) {
        if (parent->isCancelled())
            own->cancel(parent->reason());
        else
            QObject::connect(parent.get(), &CancelToken::cancelled, own.get(), [child = own.get(), p = parent.get()] {
                child->cancel(p->reason());
            });
    }
    return own;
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
        // Every key and value is percent-encoded here: QUrlQuery would send a "+" as it is, and servers read
        // that as a space.
        QByteArrayList items;
        const QByteArray existing = url.query(QUrl::FullyEncoded).toLatin1();
        if (!existing.isEmpty())
            items.append(existing);
        const auto add = [&items](const QString &key, const QString &value) {
            items.append(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
        };
        for (auto it = query.cbegin(); it != query.cend(); ++it) {
            const QVariant &v = it.value();
            if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList) {
                for (const QVariant &item : v.toList())
                    add(it.key(), item.toString());
            } else if (v.typeId() == QMetaType::Bool) {
                add(it.key(), v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            } else {
                add(it.key(), v.toString());
            }
        }
        url.setQuery(QString::fromLatin1(items.join('&')), QUrl::StrictMode);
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

BodyTooLargeError::BodyTooLargeError(qint64 limit, qint64 size, bool declared)
    : m_limit(limit), m_size(size), m_declared(declared)
{
    m_what = message().toStdString();
}

QString BodyTooLargeError::message() const
{
    return m_declared ? QStringLiteral("The answer declares %1 bytes; at most %2 are accepted.").arg(m_size).arg(m_limit)
                      : QStringLiteral("The answer passed %1 bytes, the most that is accepted, while it arrived.").arg(m_limit);
}

QString addressForLog(const QString &address)
{
    const QUrl url(address.trimmed());
    if (url.isValid())
        return url.userInfo().isEmpty() ? address : url.toString(QUrl::RemoveUserInfo);
    // Unparsable (a bad port, say): whatever stands before an "@" of the authority goes.
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    const qsizetype start = scheme < 0 ? 0 : scheme + 3;
    const qsizetype at = address.indexOf(QLatin1Char('@'), start);
    const qsizetype slash = address.indexOf(QLatin1Char('/'), start);
    if (at < 0 || (slash >= 0 && slash < at))
        return address;
    return address.left(start) + address.mid(at + 1);
}

QString bodyForLog(const QString &body)
{
    if (body.size() <= kLoggedBodyChars)
        return body;
    qsizetype cut = kLoggedBodyChars;
    if (body.at(cut - 1).isHighSurrogate())
        --cut; // never half a character
    return body.left(cut) + QStringLiteral("… (cut, %1 characters)").arg(body.size());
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
