#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class AppLocalizations;

// Paths dropped on the window or named on the command line, sorted: full paths of book files that exist, in
// input order, the last components of book names that are no regular file (a pipe, a device, a socket: never
// opened, and named as such), and the last components of the others.
struct DroppedPaths {
    QStringList accepted;
    QStringList skipped;
    QStringList notRegular;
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
