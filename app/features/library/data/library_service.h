#pragma once

#include "features/library/data/distinct_watch.h"
#include "features/library/domain/novel_with_progress.h"
#include "features/library/domain/reading_status.h"
#include "features/library/domain/shelf_facts.h"

#include "core/database/tables/value.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class AppScope;
class HttpClient;
class SqlConnection;

// The domain service behind the novels shelf: listing, statuses, removal, custom metadata, facets and
// download counts. All queries go to the one application database.
class LibraryService
{
public:
    // `api` gives the shared client of the maker's API, or none while it is not set up (server deletes then
    // stay queued for the library sync).
    LibraryService(AppDatabase &db, std::function<HttpClient *()> api);
    static LibraryService &instance();
    static std::unique_ptr<LibraryService> create(AppScope &scope);

    AppDatabase &database() const { return m_db; }

    // The shelf list: visible novels of the category, narrowed to the downloaded keys (when given) and the
    // sources (when any), sorted, with progress; copies of one work grouped when asked (never with the source
    // sort or a source filter).
    QCoro::Task<QList<NovelWithProgress>> getNovels(QString sort, std::optional<QString> category, QSet<QString> sources,
                                                    bool groupSeries, std::optional<QSet<QString>> downloadedKeys);
    // The novels the category shows, without those of hidden categories (unless that hidden category is the
    // one asked for).
    QCoro::Task<QList<NovelLocal>> visibleNovels(std::optional<QString> category);
    static QList<NovelLocal> sqlVisibleNovels(SqlConnection &conn, const std::optional<QString> &category);
    // Keys of novels with at least one downloaded chapter; announced only when the set changes.
    std::unique_ptr<DistinctWatch<QSet<QString>>> watchDownloadedNovelKeys(QObject *parent = nullptr);

    // Reading statuses. Both answer each existing item's previous stored text (handing it back restores).
    QCoro::Task<QHash<QString, std::optional<QString>>> setReadingStatus(QStringList keys, std::optional<ReadingStatus> status,
                                                                         ReadingStatusShelf shelf = ReadingStatusShelf::novels);
    QCoro::Task<QHash<QString, std::optional<QString>>> restoreReadingStatuses(QHash<QString, std::optional<QString>> statuses,
                                                                               ReadingStatusShelf shelf);

    // Deletes the novels locally (rows, chapter folders, custom covers) and, when signed in, tells the server
    // per syncable novel, queueing each until the server confirmed it.
    QCoro::Task<> removeNovels(QStringList keys, bool isAuthed);

    // Custom overrides; an absent value leaves its column alone, a present null clears it.
    QCoro::Task<> setCustomMetadata(QString novelKey, Value<QString> title, Value<QString> cover, Value<QString> status,
                                    Value<QString> synopsis, Value<QStringList> tags, Value<QString> author);
    QCoro::Task<> markAllRead(QString novelKey);

    QCoro::Task<QList<LibrarySourceFacet>> getShelfFacets(std::optional<QString> category, QSet<QString> downloadedKeys);
    std::unique_ptr<DistinctWatch<QHash<QString, NovelDownloadCount>>> watchDownloadCounts(QObject *parent = nullptr);
    // The counts watchDownloadCounts emits, read once on the given connection.
    static QHash<QString, NovelDownloadCount> sqlDownloadCounts(SqlConnection &conn);

    // How many DELETE requests are still running (tests wait for them).
    int pendingServerDeletes() const { return *m_pendingDeletes; }

private:
    QCoro::Task<QList<NovelWithProgress>> getNovelsImpl(QString sort, std::optional<QString> category,
                                                        QSet<QString> sources, bool groupSeries,
                                                        std::optional<QSet<QString>> downloadedKeys);
    QCoro::Task<> setCustomMetadataImpl(QString novelKey, Value<QString> title, Value<QString> cover,
                                        Value<QString> status, Value<QString> synopsis, Value<QStringList> tags,
                                        Value<QString> author);
    QCoro::Task<> sendServerDelete(QString novelKey);

    AppDatabase &m_db;
    std::function<HttpClient *()> m_api;
    std::shared_ptr<int> m_pendingDeletes = std::make_shared<int>(0);
};

// Moves the novel's reading position to its last chapter (scroll 1.0), clears its new-chapter count and its
// per-chapter read overrides, in one transaction. A missing novel or one without chapters is skipped.
QCoro::Task<> catchUpToLastChapter(AppDatabase &db, QString novelKey);

// An optional text value: absent stays absent; null or blank becomes a present null; else the trimmed text.
Value<QString> blankToNull(const Value<QString> &value);
