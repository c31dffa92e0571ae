#pragma once

#include "features/backup/domain/backup_manifest.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// What a backup covers. Absent sets mean everything; "everything" is also no selection at all.
struct BackupSelection
{
    std::optional<QSet<QString>> novelKeys;
    std::optional<QSet<QString>> bookKeys;

    bool allowsNovel(const QString &key) const { return !novelKeys || novelKeys->contains(key); }
    bool allowsBook(const QString &key) const { return !bookKeys || bookKeys->contains(key); }
    // Both sets present and both empty.
    bool selectsNothing() const { return novelKeys && bookKeys && novelKeys->isEmpty() && bookKeys->isEmpty(); }
    // Every novel, no imported book.
    static BackupSelection noBooks() { return BackupSelection{std::nullopt, QSet<QString>{}}; }
};

enum class BackupStage { preparing, writingData, copyingFiles, finalizing, done };

struct BackupProgress
{
    BackupStage stage = BackupStage::preparing;
    qint64 done = 0;
    qint64 total = 0;
    QString label;

    // 0..1 over the weighted stages (preparing 0.02, data 0.13, files 0.80, finalizing 0.05).
    double fraction() const;
    static BackupProgress at(BackupStage stage) { return BackupProgress{stage, 0, 0, {}}; }
};

using BackupProgressCallback = std::function<void(const BackupProgress &)>;

// A cooperative stop flag shared by a job and its owner; set once, never cleared. Safe across threads.
class BackupCancelToken
{
public:
    BackupCancelToken() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}
    bool isCancelled() const { return m_flag->load(); }
    void cancel() const { m_flag->store(true); }
    // Throws BackupException(cancelled) once cancelled.
    void check() const;

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

struct BookCandidate
{
    QString bookKey;
    QString title;
    QStringList files; // paths below the books directory
    qint64 bytes = 0;
};

struct BookCopyPlan
{
    QList<BookCandidate> books;
    QList<SkippedBook> skipped;
    qint64 fileCount() const;
};

// Candidates in order; with a cap a book goes in when it still fits, and later smaller books may still fit.
BookCopyPlan planBookCopies(const QList<BookCandidate> &candidates, std::optional<qint64> capBytes);

enum class BackupRestoreMode { merge, replace };

struct BackupRestoreOptions
{
    BackupRestoreMode mode = BackupRestoreMode::merge;
    bool restoreReaderPrefs = false;
};

// The kinds of file a restore's report names.
enum class RestoreFileKind { chapter, bookFile, picture, font };
inline constexpr size_t kRestoreFileKinds = 4;

// Files of one kind that a restore left out, by why: larger than their kind may be, not written (the disk
// refused them), used by nothing the restore brings, no file at all in the archive (a link, a pipe, a
// device), or (a book's description) not describing the book its rows make.
struct RestoreSkips
{
    qint64 tooLarge = 0;
    qint64 notCopied = 0;
    qint64 unused = 0;
    qint64 notAFile = 0;
    qint64 mismatched = 0;
    bool operator==(const RestoreSkips &) const = default;
};

struct BackupRestoreSummary
{
    qint64 novelsAdded = 0;
    qint64 chapterFiles = 0;
    qint64 booksRestored = 0;
    QStringList ttsModelNames;
    // Chapter and book files whose writing failed.
    qint64 skippedFiles = 0;
    std::array<RestoreSkips, kRestoreFileKinds> skipped{};
    const RestoreSkips &skips(RestoreFileKind kind) const { return skipped[size_t(kind)]; }
};

struct BackupRestorePreview
{
    BackupManifest manifest;
    qint64 newNovels = 0;
    qint64 existingNovels = 0;
    qint64 chapterFiles = 0;
    qint64 newBooks = 0;
    qint64 existingBooks = 0;
};

// A relative path built from archive data may be written only when it is not empty, starts with no "/", holds
// no backslash and no NUL, and none of its "/"-separated segments is empty, "." or "..".
bool isSafeRelativePath(const QString &path);

// A UUID-shaped identifier from the SHA-256 of the text: the first 32 hex digits as 8-4-4-4-12.
QString stableUuid(const QString &text);
