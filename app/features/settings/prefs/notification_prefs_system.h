#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Whether notices are allowed at the system level, and the way to the system's settings for them. This
// desktop build has no such switch: notices are always allowed.
class NotificationPrefsSystem : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    Q_INVOKABLE static bool enabled();
    Q_INVOKABLE static void openSystemSettings() {}
};
