/*
 * Builds a book page's state from one snapshot of the book and its sections, which a database
 * watch keeps current and which may have been read ahead by the shelf that opens the page. Setting
 * the key or the database starts the watch; each update or failure, and changes of query or
 * language, lead to rebuild(), which derives the view's maps and emits changed(). A comic's
 * chapter marks arrive separately from a coroutine that queues another rebuild. The records read
 * ahead sit in a table shared by all controllers and are copied out when a watch starts.
 */
#include "features/books/presentation/screens/book_detail_controller.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/query_watcher.h"
#include "core/database/tables/generated/book_sections_table.h"
#include "core/router/app_router.h"
#include "core/storage/app_paths.h"
#include "features/books/data/book_shelf_queries.h"
#include "features/books/data/comic/comic_manifest.h"
#include "features/books/data/book_formats.h"
#include "features/books/domain/book_view_rules.h"
#include "l10n/app_localizations_qml.h"
#include "l10n/localizations.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>

namespace {

QString l10n(const char *key, const QVariantList &args = {})
{
    return AppLocalizationsQml::text(QString::fromLatin1(key), args);
}

// Shared by the read-ahead and the watch, so both give the page a record of the same shape. An
// unknown key returns a snapshot without an item, which counts as loaded but not found.
BookDetailController::Snapshot readSnapshot(SqlConnection &conn, const QString &key)
{
    BookDetailController::Snapshot snap;
    snap.item = BookShelfQueries::detailItem(conn, key);
    if (!snap.item)
        return snap;
    const QList<BookSectionLocal> rows = conn.selectRows(
        BookSectionsTable(), QStringLiteral("SELECT * FROM book_sections WHERE book_key = ? ORDER BY section_idx"),
        {SqlValue{key}});
    QHash<qint64, BookSectionLocal> byIndex;
    for (const BookSectionLocal &row : rows)
        byIndex.insert(row.sectionIdx, row);
    // The longer of the stated count and the stored rows wins, so sections without a row still get
    // an entry. With a count of 4 and rows for 0 and 2, entries 1 and 3 become "Section 2" and
    // "Section 4", neither marked as stored.
    const int count = std::max(snap.item->book.sectionCount, int(rows.size()));
    for (int i = 0; i < count; ++i) {
        const auto it = byIndex.constFind(i);
        const QString title = it != byIndex.cend() && !it->title.trimmed().isEmpty()
            ? it->title
            : QStringLiteral("Section ") + QString::number(i + 1);
        snap.sections.append({title, it != byIndex.cend() && it->isDownloaded});
    }
    return snap;
}

// Records read ahead of a page's opening, by book key, each with the opening that read it.
struct PreloadedRecord
{
    BookDetailController::Snapshot snap;
    quint64 opening = 0;
};
QHash<QString, PreloadedRecord> &preloadedRecords()
{
    static QHash<QString, PreloadedRecord> records;
    return records;
}
// Numbers the openings, so that a timer can tell its own record from one stored by a later opening
// of the same book.
quint64 g_openings = 0;

} // namespace

void BookDetailController::openAfterPreload(AppDatabase &db, const QString &bookKey, QObject *context,
                                            std::function<void()> push)
{
    const quint64 opening = ++g_openings;
    // Shared by the copies of go held by the timer and the coroutine: whichever runs first pushes,
    // the other returns at once.
    auto done = std::make_shared<bool>(false);
    // Set once the record's second is over. A read that ends later, say after 1200 ms, then stores
    // nothing, as no timer would be left to erase it.
    auto released = std::make_shared<bool>(false);
    const QPointer<QObject> shelf(context);
    auto go = [done, shelf, push = std::move(push)] {
        if (*done)
            return;
        *done = true;
        if (shelf)
            push();
    };
    QTimer::singleShot(150, QCoreApplication::instance(), go);
    // The record is let go a second after the opening, whether or not the page was pushed.
    QTimer::singleShot(1000, QCoreApplication::instance(), [bookKey, opening, released] {
        *released = true;
        // If a book is opened at 0 ms and again at 600 ms, and the second read has replaced the
        // record, the first timer finds a foreign number at 1000 ms and leaves it for the second
        // timer at 1600 ms.
        const auto it = preloadedRecords().constFind(bookKey);
        if (it != preloadedRecords().cend() && it->opening == opening)
            preloadedRecords().erase(it);
    });
    auto read = db.run([bookKey](SqlConnection &conn) { return readSnapshot(conn, bookKey); });
    // The values are passed as parameters because a coroutine keeps those in its frame, while
    // captures would die with the temporary lambda at the first suspension.
    [](QCoro::Task<Snapshot> read, QString key, quint64 opening, std::shared_ptr<bool> released,
       std::function<void()> go) -> QCoro::Task<> {
        try {
            Snapshot snap = co_await read;
            if (!*released)
                preloadedRecords().insert(key, PreloadedRecord{std::move(snap), opening});
        } catch (...) {
        }
        // Outside the try block, so a failed read opens the page too, just without a record.
        go();
    }(std::move(read), bookKey, opening, released, go);
}

// The pointer leads into the watch or the preloaded copy, so it must not be kept across a call to
// watch(), which replaces both.
const BookDetailController::Snapshot *BookDetailController::shown() const
{
    if (m_watch && m_watch->hasValue())
        return &m_watch->value();
    return m_preloaded ? &*m_preloaded : nullptr;
}

BookDetailController::BookDetailController(QObject *parent) : QObject(parent)
{
    // The progress line and the action label are built from the catalogue: the page stays in the stack while
    // Settings changes the language, so they are built again then.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this,
            &BookDetailController::rebuild);
}

// A coroutine still reading chapter marks shares this flag and checks it before touching the
// controller again.
BookDetailController::~BookDetailController() { *m_alive = false; }

// A database given earlier by setDatabase is kept. Without one, a key set before this point could
// not start a watch, so the watch starts here.
void BookDetailController::componentComplete()
{
    m_complete = true;
    if (!m_db && DatabaseService::instance().isOpen())
        m_db = &DatabaseService::instance().db();
    watch();
}

void BookDetailController::setDatabase(AppDatabase *db)
{
    m_db = db;
    watch();
}

void BookDetailController::setBookKey(const QString &key)
{
    if (key == m_key)
        return;
    // The old marks go before watch() runs, because its rebuild would otherwise list the previous
    // comic's chapters under the new key.
    m_key = key;
    m_comicMarks.reset();
    m_comicMarksAsked = false;
    emit bookKeyChanged();
    watch();
}

void BookDetailController::watch()
{
    if (!m_db || m_key.isEmpty())
        return;
    // A record read ahead of this page's opening is shown until the watch has its own.
    const auto ahead = preloadedRecords().constFind(m_key);
    // Copied, since the shared record is erased after its second while the page may still be
    // waiting for its watch. Without a record the previous book's copy is cleared.
    m_preloaded = ahead != preloadedRecords().cend() ? std::optional<Snapshot>(ahead->snap) : std::nullopt;
    // The query captures the key by value and so does not depend on the controller's members while
    // it runs.
    m_watch = std::make_unique<QueryWatcher<Snapshot>>(
        *m_db,
        QSet<QString>{QStringLiteral("user_books"), QStringLiteral("book_progresses"), QStringLiteral("book_sections")},
        [key = m_key](SqlConnection &conn) { return readSnapshot(conn, key); });
    connect(m_watch.get(), &QueryWatcherBase::updated, this, &BookDetailController::rebuild);
    connect(m_watch.get(), &QueryWatcherBase::failed, this, &BookDetailController::rebuild);
    // Shows a preloaded record at once, or clears the previous book's texts until the watch
    // answers.
    rebuild();
}

// A failed watch ends the loading state even when there is nothing to show; error() then carries
// the reason.
bool BookDetailController::loading() const { return !shown() && (!m_watch || m_watch->error().isEmpty()); }

bool BookDetailController::found() const
{
    const Snapshot *snap = shown();
    return snap && snap->item.has_value();
}

QString BookDetailController::error() const { return m_watch ? m_watch->error() : QString(); }

void BookDetailController::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    rebuild();
}

void BookDetailController::toggleSearch()
{
    m_searching = !m_searching;
    // Closing the search also drops its text, so the full contents list returns.
    if (!m_searching)
        m_query.clear();
    rebuild();
}

bool BookDetailController::comicWithoutMarks() const
{
    // Until its marks are read a comic is not known to lack them, and keeps the layout a book has.
    const bool comic = found() && isComicFormat(shown()->item->book.format);
    // An unset value means the marks are unread; an empty list means the read ended and gave none.
    return comic && m_comicMarks && m_comicMarks->isEmpty();
}

QVariantMap BookDetailController::layoutFor(double paneWidth, double windowWidth, double windowHeight) const
{
    const BookViewRules::PageLayout layout = BookViewRules::pageLayout(paneWidth, windowWidth, windowHeight, comicWithoutMarks());
    return {{QStringLiteral("twoPanes"), layout.twoPanes}, {QStringLiteral("sidePaneWidth"), layout.sidePaneWidth}};
}

QString BookDetailController::readerRoute(int sectionIdx) const
{
    const QString format = found() ? shown()->item->book.format : QString();
    // A negative index becomes "no section", while 0 still names the first one.
    return BookViewRules::readerRoute(m_key, format, sectionIdx >= 0 ? std::optional<int>(sectionIdx) : std::nullopt);
}

void BookDetailController::openReader(int sectionIdx) { AppRouter::instance().push(readerRoute(sectionIdx)); }

// Starts from empty maps, so a book that is missing or not yet read leaves nothing stale behind,
// and emits changed() in those cases too, since loading, found and error have no signal of their
// own.
void BookDetailController::rebuild()
{
    m_book.clear();
    m_sections.clear();
    m_sectionCount = 0;
    if (found()) {
        const Snapshot &snap = *shown();
        const BookLibraryItem &item = *snap.item;
        const Book &b = item.book;
        const bool audio = bookFormatIsAudioName(b.format);
        const bool comic = isComicFormat(b.format);
        const int percent = BookViewRules::progressPercent(item.progress);
        // Sections are stored from 0 and shown from 1: currentSection 0 reads as 1.
        const int number = item.currentSection + 1;
        QString line;
        if (comic)
            line = item.started ? l10n("comicProgress", {percent, number, b.sectionCount})
                                : l10n("comicPageCount", {b.sectionCount});
        else if (audio)
            line = item.started ? l10n("audiobookProgress", {percent, number, b.sectionCount})
                                : l10n("audiobookChapters", {b.sectionCount});
        else
            line = item.started ? l10n("booksDetailProgress", {percent, number, b.sectionCount})
                                : l10n("booksDetailSections", {b.sectionCount});
        const QString action = audio ? l10n(item.started ? "audiobookListenContinue" : "audiobookListenStart")
                                     : l10n(item.started ? "booksDetailContinue" : "booksDetailStart");
        QString dataRoot;
        // Without a documents path the root stays empty and the rest of the page is still built.
        try {
            dataRoot = AppPaths::documentsPath();
        } catch (...) {
        }
        // The page always uses the book's stored cover, whatever its source.
        const auto covers = BookViewRules::coverSources(b.coverUrl, b.bookKey, b.customCoverPath, dataRoot);
        QString coverPath, coverUrl;
        // The first source alone is used; its kind decides which of the two strings is filled, and
        // the other stays empty.
        if (!covers.isEmpty())
            (covers.first().kind == BookViewRules::CoverSource::Network ? coverUrl : coverPath) = covers.first().location;
        const QString synopsis = b.displaySynopsis();
        m_book = {{QStringLiteral("key"), b.bookKey},
                  {QStringLiteral("title"), b.displayTitle()},
                  {QStringLiteral("author"), b.displayAuthor()},
                  {QStringLiteral("format"), b.format},
                  {QStringLiteral("badge"), BookViewRules::formatBadgeText(b.format)},
                  {QStringLiteral("headphones"), audio},
                  {QStringLiteral("coverPath"), coverPath},
                  {QStringLiteral("coverUrl"), coverUrl},
                  {QStringLiteral("progress"), item.progress},
                  {QStringLiteral("started"), item.started},
                  {QStringLiteral("progressLine"), line},
                  {QStringLiteral("actionLabel"), action},
                  {QStringLiteral("synopsis"), synopsis},
                  {QStringLiteral("synopsisCollapsible"), BookViewRules::synopsisCollapsible(synopsis)},
                  {QStringLiteral("tags"), QStringList(b.displayTags().mid(0, 8))},
                  {QStringLiteral("storySoFar"), BookViewRules::showsStorySoFar(b.format, item.currentSection)},
                  {QStringLiteral("bookSearch"), BookViewRules::showsBookSearch(b.format)},
                  // The whole book, whatever the contents list shows under a search.
                  {QStringLiteral("sectionCount"), b.sectionCount},
                  {QStringLiteral("importedTitle"), b.title},
                  {QStringLiteral("status"), b.readingStatus.value_or(QString())}};
        // Counted before the search filter: a book of 20 sections with 2 matches still counts 20
        // and keeps its section search, which needs 15.
        m_sectionCount = int(snap.sections.size());
        const QString q = m_query.trimmed().toLower();
        if (comic) {
            // A comic lists its chapter marks (each opens at its first page), none when it has none; the search
            // narrows them as it narrows a book's sections.
            loadComicMarks();
            const QList<std::pair<QString, int>> marks = m_comicMarks.value_or(QList<std::pair<QString, int>>());
            m_sectionCount = int(marks.size());
            // The last mark that starts at or before the current page, which relies on marks in
            // ascending order. With marks at 0, 10 and 25 and page 12, the loop stops at 25 and
            // leaves 1; before the first mark it stays -1 and no row is current.
            int current = -1;
            for (int i = 0; i < marks.size() && marks[i].second <= item.currentSection; ++i)
                current = i;
            for (int i = 0; i < marks.size(); ++i) {
                if (!q.isEmpty() && !marks[i].first.toLower().contains(q))
                    continue;
                m_sections.append(QVariantMap{{QStringLiteral("index"), marks[i].second},
                                              {QStringLiteral("title"), marks[i].first},
                                              {QStringLiteral("stored"), true},
                                              {QStringLiteral("current"), item.started && current == i}});
            }
        }
        // The index is the section's place in the whole book, not in the filtered list, so a lone
        // match on section 7 still carries 7.
        for (int i = 0; !comic && i < snap.sections.size(); ++i) {
            const auto &[title, stored] = snap.sections[i];
            if (!q.isEmpty() && !title.toLower().contains(q))
                continue;
            m_sections.append(QVariantMap{{QStringLiteral("index"), i},
                                          {QStringLiteral("title"), title},
                                          {QStringLiteral("stored"), stored},
                                          {QStringLiteral("current"), item.started && item.currentSection == i}});
        }
    }
    emit changed();
}

void BookDetailController::loadComicMarks()
{
    if (m_comicMarksAsked)
        return;
    // Set before the read starts, so rebuilds that happen meanwhile do not start a second one.
    m_comicMarksAsked = true;
    [](BookDetailController *self, std::shared_ptr<bool> alive, QString key) -> QCoro::Task<> {
        QList<std::pair<QString, int>> marks;
        try {
            auto loading = ComicManifest::load(key);
            const std::optional<ComicManifest> manifest = co_await loading;
            if (manifest)
                for (const ComicChapterMark &m : manifest->chapters)
                    marks.append({m.title, m.start});
        } catch (const std::exception &) {
            // A damaged comic.json lists no chapters; the reader reports the pages as missing.
        }
        // The flag is tested first, as self may be gone. Marks read for a key that has since
        // changed are dropped.
        if (!*alive || self->m_key != key)
            co_return;
        // Stored even when empty, which ends contentsLoading and lets the page take the layout
        // without contents.
        self->m_comicMarks = marks;
        // Never inside the rebuild that asked.
        QMetaObject::invokeMethod(self, [self] { self->rebuild(); }, Qt::QueuedConnection);
    }(this, m_alive, m_key);
}

void BookDetailController::leave()
{
    if (AppRouter::instance().canPop())
        AppRouter::instance().pop();
}
