#pragma once

#include <QVariantMap>
#include <utility>

class QQuickItem;
class QQmlEngine;

// Where C++ opens a QML sheet: the nearest item above the object named "controller" in `context` (a reader
// action's context), else the content of the visible application window; with the engine that made it. Both
// null when there is no window yet.
std::pair<QQuickItem *, QQmlEngine *> sheetHostFor(const QVariantMap &context);
