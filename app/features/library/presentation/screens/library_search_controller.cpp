/*
 * Turns the text of the library search field into a flat list of row maps, drawn from title and
 * author matches, chapter title matches and a text search. Editing refreshes the title and author
 * matches at once and delays the rest, while submitting runs everything at once and stores the
 * query among the recent ones. run() replaces the text search, whose progress leads back to
 * rebuildRows(). One counter drops outdated delays and another drops signals of replaced searches.
 * The rows carry indexes into the current match lists, so they have to be rebuilt whenever those
 * lists change.
 */
#include "features/library/presentation/screens/library_search_controller.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/router/route_table.h"
#include "core/state/app_scope.h"
#include "core/storage/book_storage.h"
#include "l10n/gen/keys/backup.h"
#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/search.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/gen/keys/story.h"
#include "shared/navigation/reader_location.h"
#include "shared/utils/novel_utils.h"
#include "l10n/localizations.h"

#include <QUrl>
#include <algorithm>

namespace {

QString chapterLabel(int oneBased)
{
    return L10n::settingsStatsChapterReached(qint64(oneBased));
}

QVariantMap row(const QString &kind)
{
    QVariantMap map;
    map.insert(QStringLiteral("kind"), kind);
    return map;
}

// What the shared cover view needs of an item: its sources and the title and author its painted cover shows.
QVariantMap coverOf(const LibrarySearchEntry &entry)
{
    QVariantMap cover{{"title", entry.title}, {"author", entry.author}};
    // The stored custom cover is a name in the cover folder (a novel) or a path in the book store (a book): the
    // view gets the file it resolves to, and nothing outside those folders.
    if (entry.novel) {
        cover.insert("coverUrl", entry.novel->coverUrl);
        cover.insert("cdnCoverUrl", entry.novel->cdnCoverUrl.value_or(QString()));
        cover.insert("localPath", customCoverAbsPathOf(*entry.novel, coverStorageAccess()).value_or(QString()));
    } else if (entry.book) {
        const bool local = entry.book->source == QLatin1String("local");
        const BookCoverShown shown = bookCoverShown(entry.book->coverUrl, local ? std::optional<QString>(entry.book->bookKey)
                                                                                : std::nullopt,
                                                    entry.book->customCoverPath);
        cover.insert("coverUrl", shown.url);
        cover.insert("localPath", shown.filePath);
    }
    return cover;
}

} // namespace

// ---- Recent searches ----

QStringList RecentQueries::load(const QString &key)
{
    try {
        // Recent searches are a convenience: a store that fails to answer counts as an empty list
        // and does not stop the search.
        return AppScope::instance().prefs().getStringList(key).value_or(QStringList());
    } catch (...) {
        return {};
    }
}

QStringList RecentQueries::add(const QString &key, const QString &query)
{
    try {
        const QString normalized = normalizeSearchQuery(query);
        if (normalized.isEmpty())
            return load(key);
        // The newest query goes first and its older copy is left out: adding "a" to [b, a, c]
        // gives [a, b, c]. Cutting the list to kKept then drops the oldest ones.
        QStringList list{normalized};
        for (const QString &stored : load(key)) {
            if (stored != normalized)
                list.append(stored);
        }
        list = list.mid(0, kKept);
        AppScope::instance().prefs().setStringList(key, list);
        return list;
    } catch (...) {
        return {};
    }
}

void RecentQueries::clear(const QString &key)
{
    try {
        AppScope::instance().prefs().remove(key);
    } catch (...) {
    }
}

QStringList LibrarySearchRecent::load()
{
    return RecentQueries::load(kKey);
}

QStringList LibrarySearchRecent::add(const QString &query)
{
    return RecentQueries::add(kKey, query);
}

void LibrarySearchRecent::clear()
{
    RecentQueries::clear(kKey);
}

bool serifFaceDraws(const QString &title)
{
    // The title is walked by whole code points, so a character outside the basic plane is tested
    // once and not as two surrogates. The ranges cover Latin letters, combining marks, general
    // punctuation and currency signs. "Café" passes, while a single Cyrillic or Chinese character
    // makes the whole title fail; an empty title passes.
    for (char32_t cp : title.toUcs4()) {
        const bool ok = cp <= 0x024F || (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1E00 && cp <= 0x1EFF)
                     || (cp >= 0x2000 && cp <= 0x206F) || (cp >= 0x20A0 && cp <= 0x20CF);
        if (!ok)
            return false;
    }
    return true;
}

QStringList markedParts(const QString &text, std::optional<TextRange> range)
{
    // The result has three parts in every case: before, marked and after. "The Dragon" with the
    // range 4 to 10 gives "The ", "Dragon" and an empty end; without a range the whole text is the
    // first part.
    if (!range)
        return {text, QString(), QString()};
    const int start = std::clamp(range->start, 0, int(text.size()));
    // The end is held at or above the start, because a negative length would make mid() return the
    // rest of the text.
    const int end = std::clamp(range->end, start, int(text.size()));
    return {text.left(start), text.mid(start, end - start), text.mid(end)};
}

// ---- Controller ----

LibrarySearchController::LibrarySearchController(AppDatabase &db, TermRulesLookup rulesFor, QObject *parent)
    : QObject(parent), m_db(db), m_service(db), m_rulesFor(std::move(rulesFor))
{
    // The rows' headings are made in rebuildRows(), in the language of the moment.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &LibrarySearchController::rebuildRows);
    // Gives the page its intro row before open() has loaded anything.
    rebuildRows();
}

LibrarySearchController::~LibrarySearchController()
{
    *m_alive = false;
}

QCoro::Task<> LibrarySearchController::open(QString initialQuery)
{
    // The coroutine holds its own copy of the flag, which can still be read after the controller,
    // and m_alive with it, is gone.
    std::shared_ptr<bool> alive = m_alive;
    m_initial = initialQuery.trimmed();
    if (!m_initial.isEmpty()) {
        m_text = m_initial;
        emit textChanged();
    }
    emit focusField();
    auto loading = load();
    co_await loading;
    if (!*alive)
        co_return;
    // The query waits for the load because run() searches the entries and the chapter index, both
    // empty before it. It submits m_text and not the initial query, so an edit made during the
    // load counts.
    if (!m_initial.isEmpty() && m_loaded)
        submit(m_text);
}

QCoro::Task<> LibrarySearchController::load()
{
    std::shared_ptr<bool> alive = m_alive;
    m_recents = LibrarySearchRecent::load();
    emit recentsChanged();
    try {
        auto entriesTask = m_service.loadEntries();
        QList<LibrarySearchEntry> entries = co_await entriesTask;
        if (!*alive)
            co_return;
        m_entries = entries;
        recomputeEntries();
        // Shelf matches are shown now, without waiting for the chapter titles, which are read
        // next.
        rebuildRows();
        auto indexTask = m_service.loadChapterTitles(entries);
        ChapterTitleIndex index = co_await indexTask;
        if (!*alive)
            co_return;
        m_index = std::move(index);
        m_loaded = true;
        // A query run during the load was matched against an empty index, so its chapter matches
        // are made again here.
        if (isSearchableQuery(m_lastRun)) {
            auto [held, total] = m_index.match(m_lastRun);
            m_chapterMatches = held;
            m_chapterTotal = total;
            rebuildRows();
        }
    } catch (...) {
        // The screen stays usable with what it has; an initial query is not run.
        logLine(QStringLiteral("LibrarySearch"), QStringLiteral("loading failed: ")
                                                      + describeException(std::current_exception()));
    }
}

bool LibrarySearchController::idle() const
{
    return !isSearchableQuery(m_text);
}

void LibrarySearchController::recomputeEntries()
{
    m_entryMatches = matchEntries(m_entries, m_text);
}

void LibrarySearchController::textEdited(const QString &text)
{
    if (m_text != text) {
        m_text = text;
        emit textChanged();
    }
    recomputeEntries();
    rebuildRows();
    // Dropping the task does not stop the coroutine. Older delays run to their end and are turned
    // away there by their generation number.
    QCoro::Task<> pending = debounce(++m_debounceGeneration);
    Q_UNUSED(pending);
}

QCoro::Task<> LibrarySearchController::debounce(int generation)
{
    std::shared_ptr<bool> alive = m_alive;
    auto wait = AppScope::instance().clock().delay(kDebounce, this);
    co_await wait;
    // Three quick edits start delays 1, 2 and 3. When the first two end, the generation is already
    // 3, so only the last one runs the search, with the text as it is then.
    if (!*alive || generation != m_debounceGeneration)
        co_return;
    run(m_text);
}

void LibrarySearchController::submit(const QString &text)
{
    ++m_debounceGeneration; // cancels the pending debounce
    // A delay still pending from typing would otherwise run the search a second time after this
    // one.
    if (m_text != text) {
        m_text = text;
        emit textChanged();
        recomputeEntries();
    }
    run(text);
    remember(text);
}

void LibrarySearchController::run(const QString &text)
{
    const QString query = normalizeSearchQuery(text);
    const bool searchable = isSearchableQuery(query);
    // Repeating the last query keeps the search in progress or its finished results. The
    // comparison uses normalized text, so an edit that normalizes to the same query does not start
    // over.
    if (query == m_lastRun && (m_progress || !searchable))
        return;
    m_lastRun = query;
    // The old search goes before the new one is made, and its connections go with it. Raising the
    // run counter also makes handlers of an earlier run return without touching the new progress.
    m_search.reset();
    const int run = ++m_runCounter;
    if (searchable) {
        auto [held, total] = m_index.match(query);
        m_chapterMatches = held;
        m_chapterTotal = total;
        // An empty progress, not yet done, marks a text search as under way. Until a total is
        // known, the rows show neither a scanning note nor a "no matches" note.
        m_progress = LibraryTextProgress{};
        std::shared_ptr<bool> alive = m_alive;
        // The search may ask for rules when the controller no longer exists, so the flag is tested
        // before `this` is used.
        TermRulesLookup rules = [this, alive](QString key) -> QCoro::Task<QList<TermRule>> {
            if (!*alive)
                co_return {};
            auto task = rulesFor(key);
            co_return co_await task;
        };
        m_search = m_service.searchText(m_entries, query, rules);
        connect(m_search.get(), &LibraryTextSearch::progress, this, [this, run](const LibraryTextProgress &p) {
            // Signals of run 4 are ignored once run 5 has begun, so groups of an older query do
            // not appear under the new one.
            if (run != m_runCounter)
                return;
            m_progress = p;
            rebuildRows();
        });
        connect(m_search.get(), &LibraryTextSearch::failed, this, [this, run](const QString &error) {
            logLine(QStringLiteral("LibrarySearch"), QStringLiteral("text search failed: ") + error);
            if (run != m_runCounter || !m_progress)
                return;
            m_progress->searched = m_progress->total;
            m_progress->done = true;
            rebuildRows();
        });
        // Started only after both connections are made, so a signal sent right at the start is not
        // missed.
        m_search->start();
    } else {
        // A query too short to search drops the results of the last one; without progress, the
        // text section and its notes disappear too.
        m_chapterMatches.clear();
        m_chapterTotal = 0;
        m_progress.reset();
    }
    rebuildRows();
}

// The item's rules, waited for at most three seconds; none on time-out or failure.
QCoro::Task<QList<TermRule>> LibrarySearchController::rulesFor(QString readerKey)
{
    if (!m_rulesFor)
        co_return {};
    // The state shared by the lookup and the time-out. Whichever calls finish() first sets the
    // result, and the later call changes nothing. Shared ownership keeps it valid for the slower
    // of the two, even after the caller has moved on.
    struct Race {
        std::optional<QList<TermRule>> result;
        std::coroutine_handle<> waiter;
        // Destroyed when the race is settled, which ends the time-out's wait.
        std::unique_ptr<QObject> timeout = std::make_unique<QObject>();
        void finish(QList<TermRule> rules)
        {
            if (result)
                return;
            // The result is stored before the waiter resumes, because resuming leads straight into
            // await_resume(), which reads it. Taking the handle out with exchange means it cannot
            // be resumed twice.
            result = std::move(rules);
            timeout.reset();
            if (waiter)
                std::exchange(waiter, nullptr).resume();
        }
    };
    auto race = std::make_shared<Race>();
    // What the coroutine needs comes in as parameters and is therefore kept in its own frame. An
    // exception leaves the rules empty, so a failed lookup still settles the race.
    auto lookup = [](TermRulesLookup lookupFn, QString key, std::shared_ptr<Race> r) -> QCoro::Task<> {
        QList<TermRule> rules;
        try {
            auto task = lookupFn(key);
            rules = co_await task;
        } catch (...) {
        }
        r->finish(std::move(rules));
    };
    auto timeout = [](std::shared_ptr<Race> r) -> QCoro::Task<> {
        auto wait = AppScope::instance().clock().delay(kRulesWait, r->timeout.get());
        co_await wait;
        r->finish({});
    };
    QCoro::Task<> a = lookup(m_rulesFor, readerKey, race);
    QCoro::Task<> b;
    // The lookup may have finished already, without waiting. finish() has then destroyed the
    // time-out's context object, so starting the delay would hand it a null pointer.
    if (!race->result)
        b = timeout(race);
    struct Awaiter {
        std::shared_ptr<Race> race;
        // A race that is already settled does not suspend at all. Otherwise the handle is stored
        // and finish() resumes it.
        bool await_ready() const noexcept { return race->result.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { race->waiter = h; }
        QList<TermRule> await_resume() { return *race->result; }
    };
    Awaiter awaiter{race};
    co_return co_await awaiter;
}

void LibrarySearchController::remember(const QString &text)
{
    // Text too short to search is not stored, so opening a result or submitting can call this
    // without a test of its own.
    if (!isSearchableQuery(text))
        return;
    m_recents = LibrarySearchRecent::add(text);
    emit recentsChanged();
    rebuildRows();
}

void LibrarySearchController::useRecent(const QString &query)
{
    // The text is set before submit() is called, so submit() sees no difference and skips its own
    // matching; that is why the entries are matched here.
    m_text = query;
    emit textChanged();
    recomputeEntries();
    submit(query);
    emit unfocusField();
}

void LibrarySearchController::clearField()
{
    textEdited(QString());
    // Ends the text search now instead of after the delay. The delay started by textEdited() later
    // finds the same empty query and returns.
    run(QString());
    emit focusField();
}

void LibrarySearchController::clearRecents()
{
    LibrarySearchRecent::clear();
    m_recents.clear();
    emit recentsChanged();
    rebuildRows();
}

void LibrarySearchController::openEntry(int index)
{
    // The index comes from a row, and the match list may have changed since that row was drawn, so
    // it is checked against the current list.
    if (index < 0 || index >= m_entryMatches.size())
        return;
    // remember() changes the recent queries and the rows but not the match lists, so the index
    // just checked still holds.
    remember(m_text);
    const LibrarySearchEntry &entry = m_entryMatches[index].entry;
    emit closeRequested();
    emit openItemPage((entry.isBook() ? QStringLiteral("/books/") : QStringLiteral("/novel/")) + locationSegment(entry.key()));
}

void LibrarySearchController::openChapter(int index)
{
    if (index < 0 || index >= m_chapterMatches.size())
        return;
    remember(m_text);
    const ChapterTitleMatch &match = m_chapterMatches[index];
    // The chapter index counts from zero here, while the row label adds one: index 4 is shown as
    // chapter 5.
    emit navigate(ReaderRoutes::readerLocation(match.entry.readerKey, match.chapterIndex));
}

void LibrarySearchController::openHit(int group, int hit)
{
    if (!m_progress || group < 0 || group >= m_progress->groups.size())
        return;
    const LibraryTextGroup &g = m_progress->groups[group];
    if (hit < 0 || hit >= g.hits.size())
        return;
    remember(m_text);
    // The hits are handed over before the navigation is requested, so a directly connected
    // receiver has them when the reader opens. They go with m_lastRun, the query that found them,
    // since the field may already hold newer text.
    emit hitsAdopted(g.entry.readerKey, g.hits, g.capped, g.chapterFiles, m_lastRun, hit);
    emit navigate(ReaderRoutes::readerLocation(g.entry.readerKey, g.hits[hit].chapterIndex, g.hits[hit].start));
}

void LibrarySearchController::seeAll(int group)
{
    if (!m_progress || group < 0 || group >= m_progress->groups.size())
        return;
    remember(m_text);
    const LibraryTextGroup &g = m_progress->groups[group];
    // Passes the query the group was found with, not the current text of the field.
    emit bookSearchRequested(g.entry.readerKey, g.entry.chapterCount, m_lastRun);
}

bool LibrarySearchController::progressVisible() const
{
    // Requiring a total of at least one also protects progressValue() from dividing by zero: 3 of
    // 12 gives 0.25, and a total of 0 gives 0.0.
    return m_progress && !m_progress->done && m_progress->total >= 1;
}

double LibrarySearchController::progressValue() const
{
    return progressVisible() ? double(m_progress->searched) / double(m_progress->total) : 0.0;
}

void LibrarySearchController::rebuildRows()
{
    QVariantList rows;
    const QString current = normalizeSearchQuery(m_text);
    // The text now in the field decides, not the last run: once it is too short, the intro and the
    // recent queries replace the results, even while older matches are still held.
    if (!isSearchableQuery(current)) {
        rows << QVariantMap{{"kind", "intro"}, {"text", L10n::librarySearchIntro()}};
        if (!m_recents.isEmpty()) {
            rows << QVariantMap{{"kind", "recentHeader"}, {"text", L10n::searchInBookRecent().toUpper()},
                                {"action", L10n::storyAskClear()}};
            for (const QString &query : m_recents)
                rows << QVariantMap{{"kind", "recent"}, {"text", query}};
        }
        m_rows = rows;
        emit rowsChanged();
        return;
    }
    // Becomes true when one of the three sections adds rows; the "no matches" note at the end
    // depends on it.
    bool listed = false;
    if (!m_entryMatches.isEmpty()) {
        rows << QVariantMap{{"kind", "section"}, {"text", L10n::librarySearchSectionShelf().toUpper()}};
        for (int i = 0; i < m_entryMatches.size(); ++i) {
            const LibraryEntryMatch &m = m_entryMatches[i];
            const QString kind = m.entry.isBook() ? L10n::librarySearchKindBook() : L10n::librarySearchKindNovel();
            const bool onTitle = m.field == LibraryMatchField::title;
            QVariantMap entry = row(QStringLiteral("entry"));
            entry.insert("index", i);
            entry.insert("cover", coverOf(m.entry));
            // A match lies in the title or in the author, and its range counts only within that
            // field. The other field is passed without a range and so comes out unmarked.
            entry.insert("title", markedParts(m.entry.title, onTitle ? std::optional(m.range) : std::nullopt));
            entry.insert("author", markedParts(m.entry.author, onTitle ? std::nullopt : std::optional(m.range)));
            // The separator belongs to the kind label, so an entry without an author does not
            // begin with a stray dot.
            entry.insert("kindLabel", m.entry.author.isEmpty() ? kind : QStringLiteral(" · ") + kind);
            QStringList a11y{m.entry.title};
            if (!m.entry.author.isEmpty())
                a11y << m.entry.author;
            a11y << kind;
            entry.insert("a11y", a11y.join(QStringLiteral(", ")));
            rows << entry;
        }
        listed = true;
    }
    if (!m_chapterMatches.isEmpty()) {
        rows << QVariantMap{{"kind", "section"}, {"text", L10n::librarySearchSectionChapters().toUpper()}};
        for (int i = 0; i < m_chapterMatches.size(); ++i) {
            const ChapterTitleMatch &m = m_chapterMatches[i];
            QVariantMap chapter = row(QStringLiteral("chapter"));
            chapter.insert("index", i);
            chapter.insert("title", markedParts(m.title, m.range));
            chapter.insert("detail", m.entry.title + QStringLiteral(" · ") + chapterLabel(m.chapterIndex + 1));
            chapter.insert("a11y", m.title + QStringLiteral(", ") + m.entry.title);
            rows << chapter;
        }
        // The list can hold fewer matches than were found: with 50 held of 57, the note speaks of
        // 7 more.
        if (m_chapterTotal > m_chapterMatches.size())
            rows << QVariantMap{{"kind", "note"},
                                {"text", L10n::librarySearchMoreChapterTitles(qint64(m_chapterTotal - m_chapterMatches.size()))}};
        listed = true;
    }
    if (m_progress && !m_progress->groups.isEmpty()) {
        rows << QVariantMap{{"kind", "section"}, {"text", L10n::librarySearchSectionText().toUpper()}};
        for (int g = 0; g < m_progress->groups.size(); ++g) {
            const LibraryTextGroup &group = m_progress->groups[g];
            const qint64 count = group.hits.size();
            const QString countLabel = group.capped ? L10n::librarySearchMatchesCapped(count) : L10n::searchInBookMatchCount(count);
            QVariantMap header = row(QStringLiteral("groupHeader"));
            header.insert("group", g);
            header.insert("cover", coverOf(group.entry));
            header.insert("title", group.entry.title);
            header.insert("serif", serifFaceDraws(group.entry.title));
            header.insert("count", countLabel);
            header.insert("a11y", group.entry.title + QStringLiteral(", ") + countLabel);
            rows << header;
            // At most three hits are shown per group. `h` is also the position in the group's full
            // list, which is how openHit() finds the same hit again.
            for (int h = 0; h < std::min<qsizetype>(3, group.hits.size()); ++h) {
                const SearchHit &hit = group.hits[h];
                QVariantMap hitRow = row(QStringLiteral("hit"));
                hitRow.insert("group", g);
                hitRow.insert("hit", h);
                hitRow.insert("chapter", chapterLabel(hit.chapterIndex + 1));
                hitRow.insert("snippet", markedParts(hit.snippet, TextRange{hit.snippetStart, hit.snippetEnd}));
                hitRow.insert("a11y", L10n::searchInBookResultLabel(qint64(hit.chapterIndex + 1), hit.snippet));
                rows << hitRow;
            }
            // Four hits or more leave some out of sight. A capped group gets this row whatever its
            // size, because its list may not be complete.
            if (group.hits.size() > 3 || group.capped)
                rows << QVariantMap{{"kind", "seeAll"}, {"group", g}, {"text", L10n::librarySearchSeeAllInBook()}};
        }
        listed = true;
    }
    if (m_progress && m_progress->done) {
        // A finished search with a total of 0 had no text to look through, and that is said even
        // when shelf or chapter matches are listed. The "no matches" note needs a search that
        // covered something and no section above it.
        if (m_progress->total == 0 && !m_lastRun.isEmpty())
            rows << QVariantMap{{"kind", "note"}, {"text", L10n::librarySearchNothingDownloaded()}};
        else if (!listed)
            rows << QVariantMap{{"kind", "note"}, {"text", L10n::searchInBookNoMatches(current)}};
    } else if (m_progress && m_progress->total >= 1) {
        // While the search runs, this note stands below the groups found so far, and each progress
        // signal rebuilds it with new numbers.
        rows << QVariantMap{{"kind", "note"},
                            {"text", L10n::searchInBookScanning(qint64(m_progress->searched), qint64(m_progress->total))}};
    }
    m_rows = rows;
    emit rowsChanged();
}
