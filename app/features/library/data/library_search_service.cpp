/*
 * Supplies the library search with its data: the visible novels and books as one list sorted by
 * activity, an index of their chapter titles, and a full-text search through downloaded chapter
 * files. The title index refers to entries by their position in the list, so it belongs to exactly
 * the list it was built from. Database reads run as database jobs, while folding titles and
 * scanning files run on background threads. The text search is a coroutine that reports through
 * signals and checks after its waits whether its owner still exists.
 */
#include "features/library/data/library_search_service.h"

#include "features/library/data/category_queries.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/book_sections_table.h"
#include "core/database/tables/generated/chapters_table.h"
#include "core/logging/log.h"
#include "features/reader/data/downloaded_chapter_source.h"
#include "shared/utils/content_variant.h"
#include "shared/utils/novel_utils.h"

#include <QCoro/QCoroFuture>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace {
// Novels and books share one key space in `readerKey`; the prefix tells them apart. The book
// tables store the bare key, so it must be added before any lookup by reader key.
const QString kBookPrefix = QStringLiteral("book:");
}

QCoro::Task<QList<ChapterFile>> searchableFiles(AppDatabase *db, QString key, std::optional<ContentVariant> variant)
{
    // Kept as a local of the coroutine, so the source outlives the wait on its listing.
    DownloadedChapterSource source(db);
    auto listing = source.searchableFiles(key, variant);
    const QList<DownloadedChapterSource::StoredFile> stored = co_await listing;
    QList<ChapterFile> files;
    files.reserve(stored.size());
    for (const DownloadedChapterSource::StoredFile &file : stored)
        files.append(ChapterFile{file.idx, file.path});
    co_return files;
}

// ---- Entries and the chapter-title index ----

QList<LibrarySearchEntry> LibrarySearchService::sqlLoadEntries(SqlConnection &conn)
{
    const QSet<QString> hiddenNovels = CategoryService::sqlHiddenNovelKeys(conn);
    const QSet<QString> hiddenBooks = CategoryService::sqlHiddenBookKeys(conn);
    QList<LibrarySearchEntry> entries;
    for (const NovelLocal &novel : conn.selectRows(NovelsTable(), QStringLiteral("SELECT * FROM novels"))) {
        if (hiddenNovels.contains(novel.novelKey))
            continue;
        entries.append(LibrarySearchEntry{novel.novelKey, NovelDisplay::displayTitle(novel), NovelDisplay::displayAuthor(novel),
                                          int(novel.chapterCount), novel.lastReadAt, novel, std::nullopt, {}, {}});
    }
    for (const UserBookLocal &book : conn.selectRows(UserBooksTable(), QStringLiteral("SELECT * FROM user_books"))) {
        if (hiddenBooks.contains(book.bookKey))
            continue;
        const QString author = hasCustomValue(book.customAuthor) ? book.customAuthor->trimmed()
                                                                 : book.author.value_or(QString()).trimmed();
        // A book that was never read is ranked by its creation time, so a newly added one can
        // still appear near the top.
        entries.append(LibrarySearchEntry{kBookPrefix + book.bookKey, customOrSource(book.customTitle, book.title), author,
                                          int(book.sectionCount), book.lastReadAt.value_or(book.createdAt), std::nullopt,
                                          book, {}, {}});
    }
    // Most recent first. This order also fixes the positions that the title index uses for its
    // entries.
    std::sort(entries.begin(), entries.end(), [](const LibrarySearchEntry &a, const LibrarySearchEntry &b) {
        return a.lastActivity > b.lastActivity;
    });
    for (LibrarySearchEntry &entry : entries)
        foldEntry(entry);
    return entries;
}

QCoro::Task<QList<LibrarySearchEntry>> LibrarySearchService::loadEntries()
{
    auto task = m_db.run(&LibrarySearchService::sqlLoadEntries);
    co_return co_await task;
}

namespace {

// Three parallel lists: index i in each describes the same title. Entry 2, chapter 5, "Dawn" is
// stored as 2, 5 and "Dawn" at one shared index, so the lists must grow together.
struct CollectedTitles
{
    QList<int> entryOf;
    QList<int> chapterIndexes;
    QList<QString> titles;
};

// Reads every chapter and section row but keeps only those whose key is in `positionOf`, so items
// left out of the entry list, such as hidden ones, contribute no titles.
CollectedTitles collectTitles(SqlConnection &conn, const QHash<QString, int> &positionOf)
{
    struct Item {
        int entry;
        int chapter;
        QString title;
    };
    std::vector<Item> items;
    {
        SqlConnection::StatementUse statementUse = conn.prepare(QStringLiteral(
            "SELECT novel_key, idx, title, custom_title FROM chapters ORDER BY novel_key, idx"));
        SqlConnection::Statement &statement = *statementUse;
        statement.bindAll({});
        while (statement.step()) {
            const auto it = positionOf.constFind(std::get<QString>(statement.column(0)));
            if (it == positionOf.constEnd())
                continue;
            const SqlValue stored = statement.column(2);
            const SqlValue custom = statement.column(3);
            const QString title = std::holds_alternative<QString>(stored) ? std::get<QString>(stored) : QString();
            // Either column may be null; testing the type first turns that into an empty string
            // where std::get would throw.
            const QString shown = customOrSource(std::holds_alternative<QString>(custom) ? std::get<QString>(custom) : QString(), title);
            // Blank titles are dropped, so the chapter numbers of an entry can have gaps, for
            // example 0, 1, 3.
            if (shown.trimmed().isEmpty())
                continue;
            items.push_back({*it, int(std::get<qint64>(statement.column(1))), shown});
        }
    }
    {
        SqlConnection::StatementUse statementUse = conn.prepare(QStringLiteral(
            "SELECT book_key, section_idx, title FROM book_sections ORDER BY book_key, section_idx"));
        SqlConnection::Statement &statement = *statementUse;
        statement.bindAll({});
        while (statement.step()) {
            const auto it = positionOf.constFind(kBookPrefix + std::get<QString>(statement.column(0)));
            if (it == positionOf.constEnd())
                continue;
            const QString title = std::get<QString>(statement.column(2));
            if (title.trimmed().isEmpty())
                continue;
            items.push_back({*it, int(std::get<qint64>(statement.column(1))), title});
        }
    }
    // The queries order rows by key, but the index needs them by entry position. If "b" is entry 0
    // and "a" is entry 1, SQL delivers the chapters of "a" first and this sort puts those of "b"
    // in front.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return a.entry != b.entry ? a.entry < b.entry : a.chapter < b.chapter;
    });
    CollectedTitles out;
    out.entryOf.reserve(qsizetype(items.size()));
    out.chapterIndexes.reserve(qsizetype(items.size()));
    out.titles.reserve(qsizetype(items.size()));
    for (Item &item : items) {
        out.entryOf.append(item.entry);
        out.chapterIndexes.append(item.chapter);
        out.titles.append(std::move(item.title));
    }
    return out;
}

} // namespace

QCoro::Task<ChapterTitleIndex> LibrarySearchService::loadChapterTitles(QList<LibrarySearchEntry> entries)
{
    QHash<QString, int> positionOf;
    // Should a key occur twice, the later position replaces the earlier one.
    for (qsizetype i = 0; i < entries.size(); ++i)
        positionOf.insert(entries[i].readerKey, int(i));
    // The map is copied into the job, while `entries` stays here for the folding step after the
    // wait.
    auto read = m_db.run([positionOf](SqlConnection &conn) { return collectTitles(conn, positionOf); });
    CollectedTitles collected = co_await read;
    // Folding every title is the costly part: one background run, the inputs handed over by value.
    QFuture<ChapterTitleIndex> folding = QtConcurrent::run(
        [entries = std::move(entries), collected = std::move(collected)]() mutable {
            // Moving out of captures needs the `mutable` lambda, and it empties them, so the
            // lambda is good for one run.
            return ChapterTitleIndex::build(std::move(entries), std::move(collected.entryOf),
                                            std::move(collected.chapterIndexes), std::move(collected.titles));
        });
    co_return co_await folding;
}

// ---- Text search ----

std::unique_ptr<LibraryTextSearch> LibrarySearchService::searchText(QList<LibrarySearchEntry> entries, QString query,
                                                                    TermRulesLookup rulesFor, QObject *parent)
{
    // The search does not run yet; the caller connects to its signals and then calls `start()`.
    auto search = std::make_unique<LibraryTextSearch>(m_db, std::move(entries), std::move(query), std::move(rulesFor), parent);
    return search;
}

LibraryTextSearch::LibraryTextSearch(AppDatabase &db, QList<LibrarySearchEntry> entries, QString query,
                                     TermRulesLookup rulesFor, QObject *parent)
    : QObject(parent), m_db(db), m_entries(std::move(entries)), m_query(std::move(query)), m_rulesFor(std::move(rulesFor))
{
}

LibraryTextSearch::~LibraryTextSearch()
{
    *m_alive = false;
}

// Connect the signals first: the coroutine runs at once up to its first real wait, so with no
// entries the final progress report is emitted inside this call.
void LibraryTextSearch::start()
{
    QCoro::Task<> running = run();
    Q_UNUSED(running); // lives on by itself; it stops at its next step once this object is gone
}

QCoro::Task<> LibraryTextSearch::run()
{
    // The coroutine holds its own share of the flag, which therefore stays readable after the
    // object is destroyed. In each check `*alive` comes first, so that short-circuiting avoids
    // reading `m_cancelled` from a destroyed object.
    std::shared_ptr<bool> alive = m_alive;
    try {
        struct Item {
            LibrarySearchEntry entry;
            QList<ChapterFile> files;
        };
        QList<Item> items;
        int total = 0;
        // The first pass only lists files, so that the total is known before any progress is
        // reported.
        for (const LibrarySearchEntry &entry : m_entries) {
            std::optional<ContentVariant> variant;
            if (entry.novel)
                variant = contentVariantFromStored(entry.novel->contentVariant.value_or(QString()));
            auto listing = searchableFiles(&m_db, entry.readerKey, variant);
            QList<ChapterFile> files = co_await listing;
            if (!*alive || m_cancelled)
                co_return;
            total += int(files.size());
            items.append({entry, std::move(files)});
        }
        LibraryTextProgress state;
        state.total = total;
        // With nothing to search, a finished report is still sent, so listeners are not left
        // waiting.
        if (total == 0) {
            state.done = true;
            emit progress(state);
            co_return;
        }
        for (const Item &item : items) {
            if (item.files.isEmpty())
                continue;
            QList<TermRule> rules;
            // The lookup is optional; without one the files are searched with no rules.
            if (m_rulesFor) {
                auto rulesTask = m_rulesFor(item.entry.readerKey);
                rules = co_await rulesTask;
            }
            if (!*alive || m_cancelled)
                co_return;
            // Disabled rules and empty patterns are removed once per item, before the list is
            // copied into each batch.
            rules.erase(std::remove_if(rules.begin(), rules.end(),
                                       [](const TermRule &r) { return !r.enabled || r.pattern.isEmpty(); }),
                        rules.end());
            QList<SearchHit> hits;
            bool capped = false;
            for (qsizetype from = 0; from < item.files.size(); from += kBatch) {
                const QList<ChapterFile> batch = item.files.mid(from, kBatch);
                // Each batch may only fill what remains of the item's allowance: were the cap 50
                // with 20 hits found, it would ask for 30.
                const int limit = kHitsPerItem - int(hits.size());
                // Everything is captured by value, because the object may be destroyed while the
                // worker is still scanning.
                QFuture<QList<SearchHit>> work = QtConcurrent::run([batch, query = m_query, rules, limit] {
                    return searchFiles(batch, query, SearchMatchMode::anyCase, rules, limit);
                });
                const QList<SearchHit> found = co_await work;
                if (!*alive || m_cancelled)
                    co_return;
                hits.append(found);
                state.searched += int(batch.size());
                if (hits.size() >= kHitsPerItem) {
                    capped = true;
                    // Files skipped at the cap count as searched, so progress can still reach the
                    // total. With 100 files, a batch of 10 starting at 20 adds 10 above and the
                    // remaining 70 here.
                    state.searched += int(item.files.size() - from - batch.size());
                }
                if (!hits.isEmpty()) {
                    // The group is rebuilt with all hits so far and replaces the item's previous
                    // one, so listeners see one growing group per item, not one per batch.
                    LibraryTextGroup group{item.entry, hits, int(item.files.size()), capped};
                    if (!state.groups.isEmpty() && state.groups.last().entry.readerKey == item.entry.readerKey)
                        state.groups.last() = group;
                    else
                        state.groups.append(group);
                }
                emit progress(state);
                // Checked again because a slot connected to `progress` may have cancelled the
                // search or deleted this object during the emit.
                if (!*alive || m_cancelled)
                    co_return;
                if (capped)
                    break;
            }
        }
        state.searched = state.total;
        // Reached only when all items were processed; a cancelled search ends without a finished
        // report.
        state.done = true;
        emit progress(state);
    } catch (...) {
        // Once the object is gone, emitting would touch freed memory, so the error is dropped.
        if (*alive)
            emit failed(describeException(std::current_exception()));
    }
}
