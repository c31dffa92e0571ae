#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// The community's screens by the names the route table gives them.
QList<QPair<QString, QUrl>> communityScreens();

// The settings hub's blocked-readers entry over the device's blocklist (its changes: `BlockedUsers::changed`).
int communityBlockedReadersCount();
void openBlockedReadersScreen();
