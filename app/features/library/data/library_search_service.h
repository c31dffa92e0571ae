#pragma once

#include "features/library/domain/library_search.h"
#include "shared/utils/content_variant.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class AppDatabase;
class SqlConnection;

// The stored chapter files of a novel (only those of `variant` when given; a row without a variant counts as
// web) or of a book ("book:" + key: every section with a stored file), by ascending index, as the reader's
// chapter source lists them: a row whose stored path would lead outside the storage root is left out.
// `db` null: the application's database.
QCoro::Task<QList<ChapterFile>> searchableFiles(AppDatabase *db, QString key, std::optional<ContentVariant> variant);

using TermRulesLookup = std::function<QCoro::Task<QList<TermRule>>(QString readerKey)>;

// One text search over the stored chapters of the given items: emits progress after each batch of 40 files and
// a last progress with done set; failed() ends it with an error. Deleting it (or cancel()) stops it.
class LibraryTextSearch : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBatch = 40;
    static constexpr int kHitsPerItem = 200;

    LibraryTextSearch(AppDatabase &db, QList<LibrarySearchEntry> entries, QString query, TermRulesLookup rulesFor,
                      QObject *parent = nullptr);
    ~LibraryTextSearch() override;
    void start();
    void cancel() { m_cancelled = true; }

signals:
    void progress(const LibraryTextProgress &progress);
    void failed(const QString &error);

private:
    QCoro::Task<> run();

    AppDatabase &m_db;
    QList<LibrarySearchEntry> m_entries;
    QString m_query;
    TermRulesLookup m_rulesFor;
    bool m_cancelled = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The library search's data: the searchable items, the chapter-title index and the text search.
class LibrarySearchService
{
public:
    explicit LibrarySearchService(AppDatabase &db) : m_db(db) {}

    // Every novel and book not in a hidden category, latest activity first.
    QCoro::Task<QList<LibrarySearchEntry>> loadEntries();
    // The titled chapters of the entries, in entry order then chapter order; titles folded in a worker.
    QCoro::Task<ChapterTitleIndex> loadChapterTitles(QList<LibrarySearchEntry> entries);
    std::unique_ptr<LibraryTextSearch> searchText(QList<LibrarySearchEntry> entries, QString query,
                                                  TermRulesLookup rulesFor, QObject *parent = nullptr);

    static QList<LibrarySearchEntry> sqlLoadEntries(SqlConnection &conn);

private:
    AppDatabase &m_db;
};
