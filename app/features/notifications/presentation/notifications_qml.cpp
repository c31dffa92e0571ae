/*
 * Registers this area's QML types and pairs its route name with the URL of the screen's QML
 * resource.
 */
#include "features/notifications/presentation/notification_inbox.h"

#include <QUrl>

// Qt's build tooling generates this function and derives its name from the module URI, so the two
// must change together.
void qml_register_types_Velmora_Notifications();

void registerNotificationsQml()
{
    qml_register_types_Velmora_Notifications();
}

QList<QPair<QString, QUrl>> notificationScreens()
{
    return {{QStringLiteral("NotificationsScreen"),
             QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Notifications/NotificationsScreen.qml"))}};
}
