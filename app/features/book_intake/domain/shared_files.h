#pragma once

#include <QString>
#include <QStringList>

// Rules for files that reach the importer from outside a file dialog: dropped on the window, named on the
// command line or handed over by the system.

// The extensions (lower case, no dot) of files the importer takes.
const QStringList &importableBookExtensions();

// True when the text after the path's last "." (cut at the first "?" or "#", compared in lower case) is an
// importable extension. A path without a "." or ending with one is refused.
bool isImportableBookPath(const QString &path);

// The last non-empty "/"-separated segment, percent-decoded; "book" when there is none.
QString sharedFileDisplayName(const QString &path);

// True only for a copy the application made itself: a file strictly inside one of `ownDirectories` (its
// temporary or cache folders). A file handed over on this desktop is the user's own and is never deleted,
// whatever its path holds. `ownDirectories` empty means the application's temporary and cache folders.
bool isDisposableSharedCopy(const QString &path, const QStringList &ownDirectories = {});
// The application's own temporary and cache folders.
QStringList ownScratchDirectories();
