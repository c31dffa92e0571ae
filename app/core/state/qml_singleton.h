#pragma once

#include <QJSEngine>

// The QML face of an object the application scope owns: QML gets that very instance (never a copy of its
// own), and the engine must never delete it. A QML_SINGLETON type's `create(QQmlEngine *, QJSEngine *)`
// answers `qmlSingleton(instance())`.
template <class T>
T *qmlSingleton(T &object)
{
    QJSEngine::setObjectOwnership(&object, QJSEngine::CppOwnership);
    return &object;
}

// The same for a scope service reached as T::instance().
template <class T>
T *qmlSingleton()
{
    return qmlSingleton(T::instance());
}
