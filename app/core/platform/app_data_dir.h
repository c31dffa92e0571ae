#pragma once

#include <QString>

// The application-data directory: QStandardPaths' per-user application-data location, or the directory
// named by the environment variable VELMORA_DATA_DIR when it is set and not empty (tests, tools and a
// second copy never touch a real user's data that way). Looked up once per process.
QString appDataDirectory();

// For tests: forget the cached value so the next call reads the environment again.
void resetAppDataDirectoryForTests();

inline constexpr const char *kDataDirEnvVar = "VELMORA_DATA_DIR";
