/*
 * Finds the address for a local server to listen on in two steps that share no state.
 * lanInterfaces() takes a snapshot of the interfaces that are up, with their addresses.
 * pickLanAddress() works only on the list it is given: it filters by name, orders by rank and
 * returns the first private IPv4 address.
 */
#include "features/book_servers/domain/lan_address.h"

#include <QNetworkInterface>
#include <QRegularExpression>
#include <algorithm>

namespace {

int rank(const QString &name)
{
    // The exact names go first, because "en0" also starts with "en" and would otherwise get rank
    // 1.
    if (name == QLatin1String("en0") || name == QLatin1String("wlan0"))
        return 0;
    if (name.startsWith(QLatin1String("wlan")) || name.startsWith(QLatin1String("en")))
        return 1;
    if (name.startsWith(QLatin1String("ap")) || name.startsWith(QLatin1String("swlan")))
        return 2;
    return 3;
}

bool privateV4(const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback() || address.isLinkLocal())
        return false;
    const quint32 ip = address.toIPv4Address();
    const quint32 a = ip >> 24, b = (ip >> 16) & 0xFF;
    return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

}  // namespace

std::optional<QHostAddress> pickLanAddress(const QList<LanInterface> &interfaces)
{
    // Anchored at the start, so "tun" does not cover "utun0" and both are listed.
    static const QRegularExpression notWifi(QStringLiteral("^(pdp_ip|rmnet|ccmni|v4-|tun|utun|ipsec|ppp|dummy)"));
    QList<LanInterface> kept;
    for (const LanInterface &i : interfaces)
        if (!notWifi.match(i.name).hasMatch())
            kept.append(i);
    // The sort must be stable: interfaces of equal rank keep the order they came in.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const LanInterface &x, const LanInterface &y) { return rank(x.name) < rank(y.name); });
    for (const LanInterface &i : kept)
        for (const QHostAddress &address : i.addresses)
            if (privateV4(address))
                return address;
    return std::nullopt;
}

QList<LanInterface> lanInterfaces()
{
    QList<LanInterface> out;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp))
            continue;
        LanInterface entry{i.name(), {}};
        for (const QNetworkAddressEntry &e : i.addressEntries())
            entry.addresses.append(e.ip());
        out.append(entry);
    }
    return out;
}
