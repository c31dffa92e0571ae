/*
 * Searches a novel's stored chapters in the background and holds the result for the search screen
 * and the reader. BookSearchSession::run lists the files, loads the term rules and hands both to a
 * BookSearchRun, whose reports it copies into its own state before emitting changed(). A
 * generation number ties awaited work and reports to the search that began them, so whatever
 * belongs to a replaced search is dropped. BookSearchSessions builds the sessions by novel key and
 * can hold them while a reader needs them.
 */
#include "features/book_search/data/book_search.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/glossary/data/term_rules_store.h"
#include "features/library/data/library_search_service.h"
#include "features/reader/data/chapter_service.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr std::chrono::seconds kRulesWait{3};

// The chapters stored in the variant the reader uses (every stored section of a book).
QCoro::Task<QList<ChapterFile>> storedChapterFiles(QString key)
{
    std::optional<ContentVariant> variant;
    // Keys starting with "book:" are listed without a variant; for other keys the chapter service
    // chooses it first.
    if (!key.startsWith(QLatin1String("book:"))) {
        auto choosing = ChapterService::instance().variantFor(key);
        variant = co_await choosing;
    }
    auto listing = searchableFiles(nullptr, key, variant);
    co_return co_await listing;
}

// The shared pointer is taken by value, so the coroutine itself keeps the rules alive while it
// waits.
QCoro::Task<QList<TermRule>> loadedTermRules(std::shared_ptr<TermRules> rules)
{
    auto loading = rules->loadedRules(kRulesWait);
    const QList<TermRule> loaded = co_await loading;
    co_return loaded;
}

} // namespace

BookSearchRun::BookSearchRun(QList<ChapterFile> files, SearchMatchMode mode, QString query, QList<TermRule> rules,
                             QObject *parent)
    : QObject(parent), m_files(std::move(files)), m_mode(mode), m_query(std::move(query))
{
    // Disabled rules and rules with an empty pattern are dropped once here, so no batch has to
    // carry them.
    for (TermRule &rule : rules) {
        if (rule.enabled && !rule.pattern.isEmpty())
            m_rules.append(std::move(rule));
    }
}

// runBatches() holds its own reference to this flag, so it can still read it after the run is
// deleted and learn that it must stop.
BookSearchRun::~BookSearchRun()
{
    *m_alive = false;
}

void BookSearchRun::start()
{
    // With the run as context object, the timer does not fire if the run is deleted before the
    // event loop gets to it.
    QTimer::singleShot(0, this, [this] {
        auto running = runBatches();
        Q_UNUSED(running);
    });
}

QCoro::Task<> BookSearchRun::runBatches()
{
    const std::shared_ptr<bool> alive = m_alive;
    BookSearchProgress report;
    report.total = int(m_files.size());
    // Without files the loop below would never report, and the session would stay in its running
    // state.
    if (m_files.isEmpty()) {
        report.done = true;
        emit progress(report);
        co_return;
    }
    try {
        // 95 files make batches of 40, 40 and 15; mid() shortens the last one.
        for (qsizetype from = 0; from < m_files.size(); from += kBatch) {
            const QList<ChapterFile> batch = m_files.mid(from, kBatch);
            // After 970 hits the next batch may add 30. The loop ends at the cap, so the allowance
            // stays above zero.
            const int allowance = kHitCap - int(report.hits.size());
            // The worker gets copies of all it needs and never touches the run, which may be
            // deleted while it works.
            QFuture<QList<SearchHit>> work = QtConcurrent::run(
                [batch, query = m_query, mode = m_mode, rules = m_rules, allowance] {
                    return searchFiles(batch, query, mode, rules, allowance);
                });
            const QList<SearchHit> found = co_await work;
            // The flag is tested first because m_cancelled is a member and cannot be read once the
            // run is gone.
            if (!*alive || m_cancelled)
                co_return;
            report.hits += found;
            report.scanned += int(batch.size());
            report.capped = report.hits.size() >= kHitCap;
            report.done = report.capped || report.scanned >= report.total;
            emit progress(report);
            // Tested again because a receiver of progress may have cancelled or deleted the run
            // during the emit.
            if (!*alive || m_cancelled || report.done)
                co_return;
        }
    } catch (const std::exception &e) {
        if (*alive)
            emit failed(QString::fromUtf8(e.what()));
    }
}

BookSearchSession::BookSearchSession(LoadFiles loadFiles, LoadRules loadRules, QObject *parent)
    : QObject(parent), m_loadFiles(std::move(loadFiles)), m_loadRules(std::move(loadRules))
{
}

BookSearchSession::~BookSearchSession() = default;

void BookSearchSession::stopRun()
{
    if (m_run) {
        // Cancelling does not interrupt the batch already in a worker; its result is thrown away
        // when it comes back.
        m_run->cancel();
        m_run.reset();
    }
}

QCoro::Task<> BookSearchSession::run(QString text, SearchMatchMode mode)
{
    const QString q = normalizeSearchQuery(text);
    if (q == m_query && mode == m_mode && (m_running || m_fileCount))
        co_return;
    m_query = q;
    m_mode = mode;
    stopRun();
    // Work still awaiting under an older number sees the mismatch when it resumes and leaves the
    // state alone.
    const int generation = ++m_generation;
    m_hits.clear();
    m_selected.reset();
    m_barShown = false;
    m_scanned = 0;
    m_total = 0;
    m_capped = false;
    // A query that cannot run still clears the former hits and leaves no file count.
    if (!isSearchableQuery(q)) {
        m_running = false;
        m_fileCount.reset();
        emit changed();
        co_return;
    }
    m_running = true;
    emit changed();

    // The session may be destroyed during either wait, so this pointer is tested before a member
    // is read.
    const QPointer<BookSearchSession> self(this);
    QList<ChapterFile> files;
    QList<TermRule> rules;
    try {
        auto listing = m_loadFiles();
        files = co_await listing;
        if (!self || generation != m_generation)
            co_return;
        auto loading = m_loadRules();
        rules = co_await loading;
    } catch (...) {
        // Nothing was searched: the search is over, and the caller hears why.
        if (self && generation == m_generation) {
            m_running = false;
            emit changed();
        }
        // Rethrown even when a newer search has taken over; only the state change above depends on
        // the generation.
        throw;
    }
    if (!self || generation != m_generation)
        co_return;
    m_fileCount = int(files.size());
    m_total = int(files.size());
    m_run = std::make_unique<BookSearchRun>(files, mode, q, rules);
    // Connected before start(), so that no report is missed.
    connect(m_run.get(), &BookSearchRun::progress, this, [this, generation](const BookSearchProgress &report) {
        if (generation != m_generation)
            return;
        // A report carries every hit so far, so the list is replaced; appending would repeat the
        // earlier batches.
        m_hits = report.hits;
        m_scanned = report.scanned;
        m_total = report.total;
        m_capped = report.capped;
        m_running = !report.done;
        emit changed();
    });
    connect(m_run.get(), &BookSearchRun::failed, this, [this, generation](const QString &error) {
        logLine(QStringLiteral("BookSearch"), QStringLiteral("failed: ") + error);
        if (generation != m_generation)
            return;
        // Hits from batches reported before the failure stay in place.
        m_running = false;
        emit changed();
    });
    m_run->start();
}

void BookSearchSession::adopt(bool capped, int fileCount, QList<SearchHit> hits, const QString &query)
{
    stopRun();
    // stopRun() cannot reach a run() still loading its files or rules, as no BookSearchRun exists
    // yet; the new number makes it drop out.
    ++m_generation;
    m_query = normalizeSearchQuery(query);
    m_mode = SearchMatchMode::anyCase;
    m_hits = std::move(hits);
    m_scanned = m_total = fileCount;
    m_fileCount = fileCount;
    m_capped = capped;
    m_running = false;
    m_selected.reset();
    m_barShown = false;
    emit changed();
}

void BookSearchSession::select(int index)
{
    if (index < 0 || index >= m_hits.size())
        return;
    // Later reports only add hits at the end, so the index keeps naming the same hit while the
    // search goes on.
    m_selected = index;
    m_barShown = true;
    emit changed();
}

void BookSearchSession::hideBar()
{
    if (!m_barShown)
        return;
    // The selection stays, so only the bar's own flag changes.
    m_barShown = false;
    emit changed();
}

BookSearchSessions::BookSearchSessions()
    : m_live([](const QString &key) {
          // The session keeps the novel's rules loaded for as long as it lives.
          const std::shared_ptr<TermRules> rules = TermRulesFamily::instance().acquire(key);
          return std::make_unique<BookSearchSession>([key] { return storedChapterFiles(key); },
                                                     [rules] { return loadedTermRules(rules); });
      })
{
}

std::shared_ptr<BookSearchSession> BookSearchSessions::hold(const QString &novelKey)
{
    // The lookup inserts an empty pointer for a new key, which is filled below; holding the same
    // novel again returns the same session.
    std::shared_ptr<BookSearchSession> &held = m_held[novelKey];
    if (!held)
        held = acquire(novelKey);
    return held;
}

BookSearchSessions &BookSearchSessions::instance()
{
    return AppScope::instance().get<BookSearchSessions>();
}

std::unique_ptr<BookSearchSessions> BookSearchSessions::create(AppScope &)
{
    return std::make_unique<BookSearchSessions>();
}
