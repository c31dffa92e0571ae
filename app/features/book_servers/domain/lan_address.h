#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

// One network interface as the platform lists it: its name and its addresses in the platform's order.
struct LanInterface {
    QString name;
    QList<QHostAddress> addresses;
};

// The private IPv4 address a receiver on the local network listens on: interfaces of cellular links, tunnels
// and dummies are skipped; the others are tried "en0"/"wlan0" first, then "wlan*"/"en*", then "ap*"/"swlan*",
// then the rest, each rank in the platform's order. None when no interface has one. Pure.
std::optional<QHostAddress> pickLanAddress(const QList<LanInterface> &interfaces);
// The platform's interfaces, for the above.
QList<LanInterface> lanInterfaces();
