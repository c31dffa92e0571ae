#pragma once

#include <QQmlEngine>

// The QML face of a process-wide service: QML gets the application scope's instance (not a copy of its own),
// and the engine must never delete it.
template <class T>
T *scopeSingletonForQml()
{
    T *service = &T::instance();
    QQmlEngine::setObjectOwnership(service, QQmlEngine::CppOwnership);
    return service;
}
