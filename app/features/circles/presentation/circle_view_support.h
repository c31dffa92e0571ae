#pragma once

#include "features/circles/domain/circle_models.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// What the circle pages' models share: the notice line, the blocked readers, a circle's card values and the app's
// language as the circles service names it.
namespace CircleView {
void notice(const QString &text);
QSet<QString> blockedIds();
QVariantMap summaryMap(const CircleSummary &c);
QVariantList boolList(const QList<bool> &values);
QString appLanguage();
} // namespace CircleView
