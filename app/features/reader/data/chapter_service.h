#pragma once

#include "core/database/tables/sql_value.h"
#include "shared/utils/content_variant.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>
#include <chrono>
#include <memory>
#include <optional>

class AppDatabase;
class AppScope;
class HttpClient;

// The answer of a chapter load.
struct ChapterResult {
    QString content;
    bool fromCache = false;
    QString title;
    bool operator==(const ChapterResult &) const = default;
};

// One entry of a chapter list (zero-based index).
struct ChapterInfo {
    int idx = 0;
    QString title;
    bool isDownloaded = false;
    bool operator==(const ChapterInfo &) const = default;
};

// A body the client extracted from a fetched page, to be stored with its neighbours' page addresses.
struct ParsedChapterBody {
    QString novelKey;
    int idx = 0;
    QString content;
    std::optional<QString> title;
    std::optional<QString> chapterUrl;
    std::optional<QString> nextUrl;
    std::optional<QString> prevUrl;
    ContentVariant variant = ContentVariant::web;
    std::optional<QString> contentSource;
};

// The text of one chapter of a web novel and its local copy (a chapter file and a `chapters` row): from the
// stored file when it holds the wanted variant, from the welcome novel's assets, else from the chapter CDN and
// then the service's chapter endpoint. Also the variant of each novel, the chapter list (with its meta.json
// cache) and the small row operations the reader and the novel page use.
//
// Novel keys go into service paths with "/", "?", "#", "%" and blanks percent-encoded, so a key can never
// change which request is made. A stored `content_path` that leads outside the chapter store is treated as no
// stored body: it is never read or deleted.
// Rows of chapters fetched by a download and not written yet (see ChapterService::getContentInto).
struct ChapterWriteBatch {
    QList<SqlStatement> rows;
};

class ChapterService : public QObject
{
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds cdnTimeout{30000};
    };

    static ChapterService &instance();
    static std::unique_ptr<ChapterService> create(AppScope &);
    // `db` null: the database of DatabaseService, looked up when first needed.
    explicit ChapterService(HttpClient &api, AppDatabase *db = nullptr);
    ChapterService(HttpClient &api, AppDatabase *db, Options options);
    ~ChapterService() override;

    HttpClient &api() { return m_api; }
    // The plain CDN client: no base address, no interceptors, its own time-outs.
    HttpClient &cdn() { return *m_cdn; }

    // With `refetch` a stored body is not used: the chapter is fetched again and stored over it, so the old body
    // stays until a new one has arrived.
    QCoro::Task<ChapterResult> getContent(QString novelKey, int idx, std::optional<ContentVariant> variant = {},
                                          bool refetch = false);
    // The same for a download storing many chapters in a row: a fetched body's file is written without a flush
    // of its own and its row waits in `batch` (until commitWrites, the chapter is not stored yet).
    QCoro::Task<ChapterResult> getContentInto(std::shared_ptr<ChapterWriteBatch> batch, QString novelKey, int idx,
                                              ContentVariant variant, bool refetch);
    // Flushes the chapter files once, then writes every waiting row in one transaction; the batch is emptied
    // first, so its rows are written at most once. Throws when either step fails (the rows stay unwritten).
    // With `requiredNovel`, the rows are written only while that novel is in the library (checked in the same
    // transaction); false when it was not and nothing was written.
    QCoro::Task<bool> commitWrites(std::shared_ptr<ChapterWriteBatch> batch, QString requiredNovel = {});
    QCoro::Task<ContentVariant> variantFor(QString novelKey);
    QCoro::Task<> setNovelVariant(QString novelKey, ContentVariant variant);
    QCoro::Task<ChapterResult> persistFromParseBody(ParsedChapterBody body);
    QCoro::Task<bool> hasLocalContent(QString novelKey, int idx);
    // The content source the row had (none when there is no row or it was NULL).
    QCoro::Task<std::optional<QString>> dropLocalBody(QString novelKey, int idx);
    QCoro::Task<> setCustomTitle(QString novelKey, int idx, std::optional<QString> title);
    // Keys in order: novel_key, chapter_idx (one-based), content_source, chapter_url (only when known), loaded.
    QCoro::Task<QList<QPair<QString, QVariant>>> reportContext(QString novelKey, int idx);
    // A novel's list (stored, cached or served); for a book ("book:" keys) its sections.
    QCoro::Task<QList<ChapterInfo>> getChapterList(QString novelKey);
    // A book's sections in order, each titled (an untitled one by its number) and marked when its text is stored.
    // A book whose sections cannot be listed has none; database errors propagate.
    static QCoro::Task<QList<ChapterInfo>> bookSectionList(AppDatabase &db, QString bookKey);
    // The list built from stored rows and the novel's chapter count.
    QCoro::Task<QList<ChapterInfo>> rowBuiltChapterList(QString novelKey);

    AppDatabase &db();

private:
    QCoro::Task<QString> fetchText(QString url, int *status);
    // getContent's work; with a batch the file is written unflushed and the row is left in it.
    QCoro::Task<ChapterResult> loadContent(QString novelKey, int idx, std::optional<ContentVariant> variant, bool refetch,
                                           std::shared_ptr<ChapterWriteBatch> batch);

    HttpClient &m_api;
    AppDatabase *m_db = nullptr;
    std::unique_ptr<HttpClient> m_cdn;
    QHash<QString, ContentVariant> m_variants;
};

// The title kept for a chapter: a stored title that is not generic wins, then the incoming title, then the
// stored generic title, then "Chapter <n>".
QString mergeChapterTitle(const std::optional<QString> &stored, int idx, const std::optional<QString> &incoming);
bool isGenericChapterTitle(const QString &text);
// A novel key as one path segment of a service address: "/", "?", "#", "%" and white space percent-encoded,
// everything else (":" included) as it is.
QString novelKeyPathSegment(const QString &novelKey);
