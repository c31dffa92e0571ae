#pragma once

#include <QByteArray>
#include <QVariantMap>
#include <utility>

class QQmlEngine;
class QQuickItem;

// Where a sheet asked for from C++ (a reader action, a door) goes: the nearest item of the context's
// "controller" with its engine, else the visible application window's content item and engine.
std::pair<QQuickItem *, QQmlEngine *> qmlSheetHost(const QVariantMap &context);

// Calls `function(host, context)` on a small QML object made from `source` once per host (kept on the host
// under `openerKey`). False, with one log line under `tag`, when there is no host or the object cannot be made.
bool callQmlOpener(const QVariantMap &context, const char *openerKey, const QByteArray &source, const char *function,
                   const QString &tag);
