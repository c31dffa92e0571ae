#pragma once

#include <QStringList>

// Makes the three interface families and the icon font available: Newsreader ships inside the application (its
// files are compiled into the resources), Inter, JetBrains Mono and Material Icons come from the system's font
// packages. Idempotent. Logs one "[Theme] ..." line for a family that is still missing afterwards. Needs the GUI
// application. A face added once a window has text makes that window lay all of its text out again at its next
// frame, so the start-up calls this before it builds anything.
void loadInterfaceFonts();

// The interface families that are not available (empty when all three are).
QStringList missingInterfaceFonts();
