/*
 * Defines startAutomation as a no-op that ignores both its arguments.
 */
#include "app/startup/automation.h"

void startAutomation(QQuickWindow *, QObject *)
{
}
