#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// A feature's routed screens: each screen's name as the route table gives it, and its view.
using FeatureScreens = QList<QPair<QString, QUrl>>;

// Every feature's list of screens that the screen registry takes when it is made. A feature with routed
// screens adds its list function here, once; the registry asks each of them in this order.
const QList<FeatureScreens (*)()> &featureScreenLists();
