#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// The circle pages by the names the route table gives them.
QList<QPair<QString, QUrl>> circlesScreens();
