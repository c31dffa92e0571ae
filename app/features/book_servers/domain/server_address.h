#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// Turning what a user types into a server address, and the rule for when plain http may carry a login.
// Pure: nothing here resolves names or sends traffic.
namespace ServerAddress {

// Trimmed; "http://" added when no scheme is written; none unless http(s) with a host.
std::optional<QUrl> parse(const QString &typed);
// localhost, ".local" and single-label names, loopback and link-local addresses, the private IPv4 ranges
// (10/8, 172.16/12, 192.168/16, 100.64/10) and IPv6 unique-local addresses.
bool isLocal(const QUrl &address);
// Plain http to an address that is not local: no credentials may go there.
bool isInsecureRemote(const QUrl &address);
// The address itself, then the well-known catalogue paths on its origin, without repeats.
QList<QUrl> probeCandidates(const QUrl &address);
// The host, with ":port" when the port is not the scheme's default.
QString shortLabel(const QUrl &address);

}  // namespace ServerAddress
