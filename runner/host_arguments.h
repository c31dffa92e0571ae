#pragma once

#include <QString>
#include <QStringList>

// The host's command-line arguments as the application receives them: program name excluded, each argument
// decoded strictly as UTF-8. An argument that is not valid UTF-8 becomes an empty string in its place (so
// positions never shift) and adds one line to `problems`.
QStringList decodeArguments(int argc, const char *const *argv, QStringList *problems);

// The links a second launch hands over: the first argument of the application's URI scheme alone; else every
// argument that is not an option ("-…"), in order: a file address as it is, another address (a scheme and
// "://") as it is, and a path as the file address of that path, a relative one taken from `workingDir` (the
// second start's folder, which the running copy does not share); else none. Several files opened at once (a
// selection opened from the file manager) all reach the running copy.
QStringList linksToHandOver(const QStringList &arguments, const QString &workingDir);

inline constexpr const char *kUriScheme = "quillnest";
