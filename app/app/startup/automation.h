#pragma once

class QObject;
class QQuickWindow;

// Starts the local socket through which a tool or a test drives the running program (AutomationChannel), when
// VELMORA_AUTOMATION_SOCKET names its path. Only builds made for tools and tests have the channel
// (VELMORA_AUTOMATION); in any other build this starts nothing, whatever the environment says.
void startAutomation(QQuickWindow *window, QObject *parent);
