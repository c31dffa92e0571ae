/*
 * Passes the notification service's answer on to QML.
 */
#include "features/settings/prefs/notification_prefs_system.h"

#include "core/notifications/notification_service.h"

bool NotificationPrefsSystem::enabled()
{
    return NotificationService::instance().areEnabled();
}
