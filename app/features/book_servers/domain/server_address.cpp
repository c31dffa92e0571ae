/*
 * Works on the text of an address: it makes a QUrl out of typed input, tells local hosts from
 * remote ones, and derives probe addresses and a display label. Typed text goes through parse
 * first; the other functions take the QUrl as it comes. isInsecureRemote builds on isLocal, so a
 * change to what counts as local also changes which http addresses it flags.
 */
#include "features/book_servers/domain/server_address.h"

#include <QHostAddress>

namespace ServerAddress {

std::optional<QUrl> parse(const QString &typed)
{
    QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

bool isLocal(const QUrl &address)
{
    const QString host = address.host().toLower();
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".local")))
        return true;
    if (!host.contains(u'.') && !host.contains(u':'))
        return !host.isEmpty();
    QHostAddress ip;
    // A dotted name such as books.example.org is no IP literal and counts as remote.
    if (!ip.setAddress(host))
        return false;
    if (ip.isLoopback() || ip.isLinkLocal())
        return true;
    if (ip.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = ip.toIPv4Address();
        const int a = int(v4 >> 24), b = int((v4 >> 16) & 0xff);
        return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168)
               || (a == 100 && b >= 64 && b <= 127);
    }
    if (ip.protocol() == QAbstractSocket::IPv6Protocol) {
        bool mapped = false;
        const quint32 v4 = ip.toIPv4Address(&mapped);
        if (mapped) {
            QUrl asV4 = address;
            asV4.setHost(QHostAddress(v4).toString());
            return isLocal(asV4);
        }
        // Clearing the lowest bit lets both 0xFC and 0xFD match, which is fc00::/7.
        return (ip.toIPv6Address()[0] & 0xFE) == 0xFC;
    }
    return false;
}

bool isInsecureRemote(const QUrl &address)
{
    return address.scheme().toLower() == QLatin1String("http") && !isLocal(address);
}

QList<QUrl> probeCandidates(const QUrl &address)
{
    QList<QUrl> out;
    QStringList seen;
    auto add = [&](const QUrl &url) {
        const QString text = url.toString(QUrl::FullyEncoded);
        if (!seen.contains(text)) {
            seen << text;
            out << url;
        }
    };
    add(address);
    for (const char *path : {"/opds", "/opds/v1.2/catalog", "/opds/v2/catalog", "/opds-books/"}) {
        QUrl candidate = address;
        candidate.setPath(QString::fromLatin1(path));
        add(candidate);
    }
    return out;
}

QString shortLabel(const QUrl &address)
{
    const int defaultPort = address.scheme().toLower() == QLatin1String("https") ? 443 : 80;
    const int port = address.port();
    if (port < 0 || port == defaultPort)
        return address.host();
    return address.host() + u':' + QString::number(port);
}

}  // namespace ServerAddress
