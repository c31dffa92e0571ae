#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

class AppLocalizations;

// What a path is when it is no regular file this user can read (such a path is never opened); `none` when it is one.
enum class PathRefusal { none, missing, folder, pipe, device, socket, unreadable };
PathRefusal pathRefusal(const QString &path);
// The kind in English words ("a folder", "a pipe", "a device", "a socket", "not found", "not readable"), for the
// later start that handed the path over.
QString pathRefusalWords(PathRefusal kind);

// Paths dropped on the window or named on the command line, sorted: full paths of book files that exist, in
// input order, the last components of book names that are no regular file (a pipe, a device, a socket: never
// opened, and named as what they are), and the last components of the others.
struct DroppedPaths {
    QStringList accepted;
    QStringList skipped;
    QList<std::pair<QString, PathRefusal>> refused;
    bool operator==(const DroppedPaths &other) const = default;
};

// The last component of a path: the text after its last "/" or "\".
QString lastPathComponent(const QString &path);
DroppedPaths splitDroppedPaths(const QStringList &paths, const std::function<bool(const QString &)> &exists);
// A regular file exists at the path (a folder does not count).
bool isExistingRegularFile(const QString &path);
// The notice after a drop: what was queued, what was skipped, and what is no regular file.
QString dropNoticeText(const AppLocalizations &catalogue, const DroppedPaths &split);
// The launch arguments that name book files, as paths (options beginning with "-" are left out; a file's
// address becomes its path).
QStringList bookFilesAmongArguments(const QStringList &arguments);
