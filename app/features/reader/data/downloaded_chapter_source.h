#pragma once

#include "shared/utils/content_variant.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

class AppDatabase;

// The chapter texts stored on the device, for novel keys (chapters rows and files) and "book:" keys
// (book_sections rows and files) alike. Never touches the network. Paths a store refuses are no stored text.
class DownloadedChapterSource
{
public:
    struct StoredFile {
        int idx = 0;
        QString path;
        bool operator==(const StoredFile &) const = default;
    };

    // `db` null: the application's database.
    explicit DownloadedChapterSource(AppDatabase *db = nullptr) : m_db(db) {}

    QCoro::Task<QList<int>> downloadedIndexes(QString key);
    QCoro::Task<QMap<int, QString>> chapterTitles(QString key, QList<int> indexes);
    QCoro::Task<std::optional<QString>> readChapter(QString key, int idx);
    QCoro::Task<QList<StoredFile>> searchableFiles(QString key, std::optional<ContentVariant> variant = std::nullopt);

private:
    AppDatabase &db();
    AppDatabase *m_db;
};

// A chapter flattened into one line: more than 2,000 characters after trimming and no line feed.
bool chapterLooksFlat(const QString &text);

class ChapterService;

// Throws a chapter's stored body away so that its next load goes through the whole pipeline again: the body
// and its file, the chapter's AI text artefacts (they describe the old text), every pinned extraction failure
// of the novel, and the recipe resolver's memory of the chapter (a recipe body is reported as failed with its
// version at the next extraction; any other body is kept off the recipe path while the application runs).
// Failures of these steps reach the caller.
QCoro::Task<> reloadChapterFromServer(QString novelKey, int idx, ChapterService &service);
// The same, then the chapter fetched again at once in the novel's own variant: true when it came back with
// text. A failed fetch is logged "[chapterReload] refetch <key>#<idx> failed: ..." and gives false; a failure
// of the dropping steps reaches the caller.
QCoro::Task<bool> reloadChapterNow(QString novelKey, int idx, ChapterService &service);
