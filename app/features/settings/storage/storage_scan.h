#pragma once

#include "core/storage/chapter_storage.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// What the storage page measures and clears, as plain values: the scan runs on a worker thread with nothing
// but these inputs.

using StorageAiTotals = ChapterStorage::AiTotals;

struct StorageItem {
    enum class Kind { novel, book, imageCache, tempFiles };
    Kind kind = Kind::novel;
    QString title;
    // For novels and books the AI side files are included.
    qint64 bytes = 0;
    // Chapter texts, book ".txt" files, images or files, by kind.
    int count = 0;
    // Per translation language: size and number of AI side files.
    QMap<QString, StorageAiTotals> aiByLang;
    // The novel key or the book key; empty for the image cache and temporary files.
    QString key;
    QString format;
    QString source;
    QString coverUrl;
    QString cdnCoverUrl;
    QString customCoverPath;

    qint64 aiBytes() const;
    bool isLocalBook() const { return kind == Kind::book && source == QLatin1String("local"); }
};

// "<n>B" under 1024, else KB or MB with one decimal; no larger unit.
QString formatStorageBytes(qint64 bytes);
// The key the AI caches use: the novel key, "book:" + the book key, or empty.
QString storageFamilyKey(const StorageItem &item);
// Novels whose key begins "local:" hold their only copy on this device; the welcome novel comes back from the
// application's assets, so it may be cleared like a downloaded one.
bool isKeptLocalNovel(const QString &novelKey);

struct StorageNovelRow {
    QString key;
    QString title;
    QString coverUrl;
    QString cdnCoverUrl;
};
struct StorageBookRow {
    QString key;
    QString title;
    QString customTitle;
    QString format;
    QString source;
    QString coverUrl;
    QString customCoverPath;
};
struct StorageScanInput {
    QString chaptersRoot;  // "<base>/chapters"
    QString booksRoot;     // "<base>/books"
    QString imageCacheDir; // the shared image cache's directory
    QString tempDir;       // the platform's temporary directory
    QString supportDir;    // the application-support directory
    QList<StorageNovelRow> novels;
    QList<StorageBookRow> books;
};

// The size of every file below `dir`, links neither followed nor counted; 0 when it is missing.
qint64 storageTreeBytes(const QString &dir);

// The whole scan (blocking; a worker thread's): novels, books, image cache, temporary files, sorted largest
// first. Links are never followed. Throws StorageError when a directory cannot be listed.
QList<StorageItem> scanStorage(const StorageScanInput &input);

// The leftover files the temporary-files item covers: the speech clips under "<temp>/tts_offline_synth" that no
// running program holds (leftoverSpeechClips), everything under "<support>/tts_downloads", the importer's
// ".tmp-import-*.epub" files lying directly in the books root, and the shared reading recap picture. No link is
// followed or listed.
QStringList storageTempTargets(const QString &tempDir, const QString &supportDir, const QString &booksRoot);
