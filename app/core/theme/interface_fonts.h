#pragma once

#include <QStringList>

// Makes the three interface families available: Newsreader ships inside the application (its files are
// compiled into the resources), Inter and JetBrains Mono come from the system's font packages. Idempotent.
// Logs one "[Theme] ..." line for a family that is still missing afterwards. Needs the GUI application.
void loadInterfaceFonts();

// The interface families that are not available (empty when all three are).
QStringList missingInterfaceFonts();
