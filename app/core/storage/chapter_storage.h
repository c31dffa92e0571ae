#pragma once

#include "core/storage/app_paths.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <atomic>
#include <functional>
#include <optional>

// The on-disk cache of chapter bodies: one directory per novel below the chapter root ("<base>/chapters"),
// one UTF-8 file per chapter ("<index>.txt"), the novel's cached chapter list (meta.json) and AI side files
// ("<index>.ai.<kind>.txt"). Stored paths handed to callers are relative to the root. No instances.
//
// Every path built from a key, a kind or a stored path stays below the root: a key becomes one directory name
// (AppPaths::dirName; the AI directory name replaces ":" and the path separators), and `resolve` refuses a
// stored path that would lead outside the root (StorageError OutsideRoot) instead of touching it. File work
// runs off the UI thread (StorageIo) and never follows a link that leads outside the root; the eviction pass
// neither counts nor enters a novel directory that is a link.
class ChapterStorage
{
public:
    struct AiTotals {
        qint64 bytes = 0;
        int chapters = 0;
        bool operator==(const AiTotals &) const = default;
    };
    // The outcome of one eviction pass: the report (one or more "[ChapterStorage] ..." lines) and the names of
    // the novel directories it deleted.
    struct EvictionResult {
        QString report;
        QStringList evictedDirs;
    };
    // Called in the eviction worker before a novel directory is deleted, with its name; when it throws, the
    // directory is kept and the failure is reported as an evict error.
    using BeforeEvict = std::function<void(const QString &dirName)>;

    static constexpr qint64 kEvictionLimitBytes = 104857600; // 100 MiB

    // Stores the root (base directory + "/chapters") and logs "[ChapterStorage] base=<root>". The directory is
    // created by the first write.
    static QCoro::Task<> init();
    static bool hasRoot();
    // The root; StorageError(RootUnset) before init().
    static QString root();

    static QString pathFor(const QString &novelKey, int index);
    static QString relPathFor(const QString &novelKey, int index);
    static QString metaPathFor(const QString &novelKey);
    static QString aiRelPathFor(const QString &novelKey, int index, const QString &kind);

    // Stores a chapter body through a ".tmp" file and a rename; the relative path to keep in the row.
    static QCoro::Task<QString> write(const QString &novelKey, int index, const QString &body);
    // The same without a flush of its own: the caller makes a run of such writes durable with flush() before it
    // records them anywhere.
    static QCoro::Task<QString> writeUnflushed(const QString &novelKey, int index, const QString &body);
    // Flushes the file system that holds the chapters to the device (after writeUnflushed).
    static QCoro::Task<> flush();
    // The stored text, or nothing for an empty path or a missing file.
    static QCoro::Task<std::optional<QString>> read(const QString &storedPath);
    // The stored text when it can be had at once on the calling thread without waiting for the device (see
    // StorageIo::readTextBelowIfCached); nothing otherwise, also for a path outside the root.
    static std::optional<QString> readIfCached(const QString &storedPath);
    // The absolute path of a stored path (relative, or absolute from another installation: everything up to
    // the last "/chapters/" is dropped). An empty path stays empty. Refuses a path outside the root.
    static QString resolve(const QString &storedPath);
    // The stored path relative to the root, as far as it can be told without touching the disk (the part after
    // the last "/chapters/", or the path itself).
    static QString relativeOf(const QString &storedPath);
    // Deletes one stored file when it exists; nothing for an empty path.
    static QCoro::Task<> remove(const QString &storedPath);
    // Deletes the novel's directory and its AI directory (each logged "[ChapterStorage] deleted novel dir: ").
    static QCoro::Task<> deleteNovel(const QString &novelKey);

    static QCoro::Task<> writeMeta(const QString &novelKey, const QJsonObject &meta);
    static QCoro::Task<std::optional<QJsonObject>> readMeta(const QString &novelKey);

    static QCoro::Task<QString> writeAi(const QString &novelKey, int index, const QString &kind, const QString &text);
    static QCoro::Task<QMap<QString, AiTotals>> scanAiFiles(const QString &novelKey);
    // The same totals, on the calling thread (a worker's), below the given chapter root; links not followed.
    static QMap<QString, AiTotals> scanAiFilesIn(const QString &root, const QString &novelKey);
    static QCoro::Task<> deleteAiFiles(const QString &novelKey, const QString &kind);

    // One eviction pass in a background worker, its report written to the log in one call. Does nothing when
    // the root is unset. Answers the deleted directory names.
    static QCoro::Task<QStringList> evictIfNeeded(BeforeEvict beforeEvict = {});
    static QCoro::Task<EvictionResult> evictInBackground(const QString &root, BeforeEvict beforeEvict = {});
    // The pass itself (blocking; runs in the worker). When `cancel` turns true the pass stops at its next step
    // (the next file measured or the next directory to delete), reports "eviction cancelled" and deletes
    // nothing more.
    static EvictionResult evict(const QString &root, const BeforeEvict &beforeEvict = {},
                                const std::atomic<bool> *cancel = nullptr);

    static QString aiDirName(const QString &novelKey);

    // Tests: set or clear the root.
    static void setRootForTests(const QString &root);
};
