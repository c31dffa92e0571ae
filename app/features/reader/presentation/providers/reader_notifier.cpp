// The reader notifier's life and the build of the chapter it shows: the registry of open readers, opening with
// the saved place, the state of a novel's chapter or a book's section, stored bodies for the continuous column,
// and a chapter fetched again.
#include "features/reader/presentation/providers/reader_notifier.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "shared/utils/novel_utils.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "core/analytics/analytics_service.h"
#include "features/auth/data/progress_flusher.h"
#include "features/auth/domain/account_state.h"
#include "features/books/seams/book_reader_links.h"
#include "features/byo/domain/client_fetch.h"
#include "features/novel/seams/reader_chapter_marks.h"
#include "features/reader/data/downloaded_chapter_source.h"
#include "features/reader/domain/chapter_parse.h"
#include "features/reader/domain/tts_progress_owner.h"
#include "features/reader/presentation/providers/reader_notifier_support.h"
#include "shared/utils/source_url.h"

#include <QElapsedTimer>

namespace {

// Reads a number that may be stored as a real or as an integer; null, text or any other type
// counts as 0.
double sqlReal(const SqlValue &value)
{
    if (const double *d = std::get_if<double>(&value))
        return *d;
    if (const qint64 *i = std::get_if<qint64>(&value))
        return double(*i);
    return 0;
}

// A book section's row (title, content_path) and its stored text, read in one database job: one round trip
// instead of a row read and then a file read. No store root, or a path the book store refuses, is no text.
struct StoredBookSection {
    QList<SqlRow> row;
    std::optional<QString> text;
};

// The store root is looked up here, when the job is made, and copied into it with the key and
// index, so the job needs nothing from the reader that asked for it.
std::function<StoredBookSection(SqlConnection &)> storedBookSectionJob(const QString &key, int idx)
{
    QString booksRoot;
    try {
        booksRoot = BookStorage::root();
    } catch (const StorageError &) {
    }
    return [key, idx, booksRoot](SqlConnection &conn) {
        StoredBookSection out;
        out.row = conn.select(QStringLiteral("SELECT title, content_path FROM book_sections WHERE book_key = ? AND section_idx = ?"),
                              {key, qint64(idx)});
        // A missing row leaves the path empty and returns early, so a set text implies that the
        // row is there too. readStoredBody relies on this when it takes the first row unchecked.
        // The reverse does not hold: a row can come back without its text.
        const QString path = out.row.isEmpty() ? QString() : sqlText(out.row.first().values().at(1));
        if (path.isEmpty() || booksRoot.isEmpty())
            return out;
        try {
            out.text = AppPaths::readTextBelow(booksRoot, BookStorage::resolveUnder(booksRoot, path));
        } catch (const std::exception &) {
            out.text.reset();
        }
        return out;
    };
}

} // namespace

// ---- Registry ----

ReaderNotifiers &ReaderNotifiers::instance()
{
    return AppScope::instance().get<ReaderNotifiers>();
}

std::unique_ptr<ReaderNotifiers> ReaderNotifiers::create(AppScope &)
{
    return std::make_unique<ReaderNotifiers>();
}

// Readers are keyed by family key and opening index together. One novel opened at 3 and at 7 has
// two notifiers, and peek finds a reader under the index it was opened with, not under the chapter
// it has moved to since.
ReaderNotifiers::ReaderNotifiers()
    : m_registry([](const Key &key) { return std::make_unique<ReaderNotifier>(key.first, key.second); })
{
}

std::shared_ptr<ReaderNotifier> ReaderNotifiers::acquire(const QString &familyKey, int initialIdx)
{
    return m_registry.acquire({familyKey, initialIdx});
}

std::shared_ptr<ReaderNotifier> ReaderNotifiers::peek(const QString &familyKey, int initialIdx) const
{
    return m_registry.peek({familyKey, initialIdx});
}

// ---- Life ----

ReaderNotifier::ReaderNotifier(QString familyKey, int initialIdx, AppDatabase *db, ChapterService *service,
                               QObject *parent)
    : QObject(parent), m_familyKey(std::move(familyKey)), m_initialIdx(initialIdx), m_db(db), m_service(service),
      m_prefetchCancel(std::make_shared<CancelToken>())
{
    m_isBook = m_familyKey.startsWith(QLatin1String("book:"));
    // The bare key goes into the SQL, while m_familyKey keeps the prefix for place holds, progress
    // ownership and the state: "book:abc" gives "abc" here.
    m_key = m_isBook ? m_familyKey.mid(5) : m_familyKey;
    start();
}

ReaderNotifier::~ReaderNotifier()
{
    ++m_buildSerial;
    m_prefetchCancel->cancel(QStringLiteral("reader closed"));
    ReaderPlaceHolds::release(m_familyKey);
    if (m_bookSaveTimer)
        m_bookSaveTimer->stop();
    // A book has no flusher, so a place still pending is written here. Both the section and the
    // percentage must be set, and the write is left out when TtsProgressOwner reports an owner for
    // this key.
    if (m_isBook) {
        // A database already closed (a reader that goes with the window at exit) would only refuse the write,
        // with an answer that no later turn of the event loop delivers.
        if (m_pendingIdx && m_pendingPct && !TtsProgressOwner::owns(m_familyKey) && !db().isClosed())
            startLogged(writeProgressRow(db(), true, m_key, *m_pendingIdx, *m_pendingPct),
                        QStringLiteral("progress hand-over failed: "));
    } else if (m_flusher) {
        // The flusher outlives the reader until its last write is done.
        ProgressFlusher *flusher = m_flusher.release();
        // The parent is cleared so that no parent object can delete the flusher while its shutdown
        // is running; the coroutine deletes it afterwards. The pointer is passed as a parameter
        // because parameters are copied into the coroutine frame, whereas the captures of a
        // temporary lambda would be gone after the first suspension.
        flusher->setParent(nullptr);
        [](ProgressFlusher *f) -> QCoro::Task<> {
            auto task = f->shutdown();
            co_await task;
            delete f;
        }(flusher);
    }
}

AppDatabase &ReaderNotifier::db()
{
    return m_db ? *m_db : DatabaseService::instance().db();
}

ChapterService &ReaderNotifier::service()
{
    return m_service ? *m_service : ChapterService::instance();
}

void ReaderNotifier::start()
{
    // Paired with the release in the destructor, under the same full family key.
    ReaderPlaceHolds::hold(m_familyKey);
    const QString table = m_isBook ? QStringLiteral("user_books") : QStringLiteral("novels");
    const QString countSql = m_isBook ? QStringLiteral("SELECT section_count FROM user_books WHERE book_key = ?")
                                      : QStringLiteral("SELECT chapter_count FROM novels WHERE novel_key = ?");
    // Watches the chapter or section count apart from the builds, so a count that changes while a
    // chapter is open reaches the state without loading the chapter again. A missing row gives
    // none, which is not the same as a stored 0.
    m_storedCount = db().watch<std::optional<qint64>>(
        {table},
        [key = m_key, countSql](SqlConnection &conn) -> std::optional<qint64> {
            const QList<SqlRow> rows = conn.select(countSql, {key});
            if (rows.isEmpty())
                return std::nullopt;
            return sqlInt(rows.first().values().at(0));
        },
        this);
    connect(m_storedCount.get(), &QueryWatcherBase::updated, this, &ReaderNotifier::followStoredCount);
    if (!m_isBook) {
        m_flusher = std::make_unique<ProgressFlusher>(m_key, db(), AccountStateSource::instance().current().signedIn());
        m_flusher->onEnterChapter(m_initialIdx);
        // The saved place is read in the background, so the first build does not wait for it. The
        // reader and its flusher are both tested after the read, since the reader may have closed
        // by then. A failed read leaves the flusher without the seed and does not stop the
        // opening.
        [](ReaderNotifier *self, QString key) -> QCoro::Task<> {
            const OwnerGuard owner(self);
            try {
                auto read = self->db().run([key](SqlConnection &conn) {
                    return conn.select(QStringLiteral("SELECT chapter_idx, scroll_percent FROM reading_progress WHERE novel_key = ?"),
                                       {key});
                });
                const QList<SqlRow> rows = co_await read;
                if (owner && !rows.isEmpty() && owner->m_flusher) {
                    const SqlRow &row = rows.first();
                    owner->m_flusher->seedSaved(int(sqlInt(row.values().at(0))), sqlReal(row.values().at(1)));
                }
            } catch (...) {
            }
        }(this, m_key);
    }
    log(QStringLiteral("build() familyKey=%1 isBook=%2 initialIdx=%3").arg(m_familyKey, boolText(m_isBook), QString::number(m_initialIdx)));
    logReaderOpen();
    // Not waited for: the build reports through the status and stateChanged. A caller that needs
    // the outcome can await settled().
    runBuild(++m_buildSerial, m_initialIdx, true, std::nullopt, std::nullopt, false);
}

void ReaderNotifier::logReaderOpen()
{
    // A novel names the site it comes from (its host without "www."); a book, or a novel without a source
    // address, names none.
    [](ReaderNotifier *self, QString key, QString familyKey, int idx, bool isBook) -> QCoro::Task<> {
        // Whatever is needed after the read comes in as a parameter, and self is not used again
        // once the read has been awaited, so the event is logged even if the reader closes
        // meanwhile. A failed read logs the opening without a source.
        std::optional<QString> source;
        if (!isBook) {
            try {
                auto read = self->db().run([key](SqlConnection &conn) {
                    return conn.selectValue(QStringLiteral("SELECT source_url FROM novels WHERE novel_key = ?"), {key});
                });
                const SqlValue url = co_await read;
                const QString *text = std::get_if<QString>(&url);
                const QString name = text ? sourceNameFromUrl(*text) : QString();
                if (!name.isEmpty())
                    source = name;
            } catch (...) {
            }
        }
        AnalyticsService::instance().logReaderOpen(familyKey, idx, source);
    }(this, m_key, m_familyKey, m_initialIdx, m_isBook);
}

void ReaderNotifier::invalidate()
{
    // Dropping the state first means the old chapter is not there during the reload. The rebuild
    // goes back to the opening index and the saved place, even if the reader has moved on since.
    m_state.reset();
    runBuild(++m_buildSerial, m_initialIdx, true, std::nullopt, std::nullopt, false);
}

void ReaderNotifier::retryFailedLoad()
{
    // Done before a new build starts, because buildState records parse failures per chapter.
    clearParseFailureCache();
    // The reader names the chapter that failed, and a retry loads that chapter: rebuilding from the opening
    // request would bring back the chapter the reader was opened on instead. A move keeps the chapter shown
    // before it while loading, as the move did; an opening or a reload starts without one.
    if (m_status == Status::error && m_failedBuild) {
        const BuildRequest again = *m_failedBuild;
        if (!again.explicitNav)
            m_state.reset();
        runBuild(++m_buildSerial, again.idx, again.restoreScroll, again.overrideScroll, again.pendingHighlight,
                 again.explicitNav);
        return;
    }
    invalidate();
}

void ReaderNotifier::setLoading()
{
    m_status = Status::loading;
    emit stateChanged();
}

// Changes the count alone, so the text and the place on screen stay as they are. When no chapter
// is loaded yet there is nothing to update; setData takes the watched count once the state
// arrives. An equal count emits no signal.
void ReaderNotifier::followStoredCount()
{
    const std::optional<qint64> &stored = m_storedCount->value();
    if (!stored || !m_state || m_state->chapterCount == int(*stored))
        return;
    m_state->chapterCount = int(*stored);
    emit stateChanged();
}

void ReaderNotifier::setData(ReaderChapterState state)
{
    // The build read the count when it started; the store may have moved on since.
    if (m_storedCount && m_storedCount->hasValue() && m_storedCount->value())
        state.chapterCount = int(*m_storedCount->value());
    m_state = std::move(state);
    m_status = Status::data;
    m_error = nullptr;
    m_errorMessage.clear();
    m_errorIdx = -1;
    emit stateChanged();
}

// The state is left untouched, so after a failed move the chapter shown before it is still there
// beside the error. The next setData clears the error and puts the failed index back to -1.
void ReaderNotifier::setError(std::exception_ptr error, int idx)
{
    m_status = Status::error;
    m_error = error;
    m_errorMessage = describe(error);
    m_errorIdx = idx;
    emit stateChanged();
}

QCoro::Task<> ReaderNotifier::settled()
{
    const OwnerGuard self(this);
    // A stateChanged may also announce loading or a new count, so the status is tested again after
    // each one. The reader is tested first, because the wait also ends when it is destroyed.
    while (self && m_status == Status::loading) {
        auto signal = nextSignalOrGone(this, &ReaderNotifier::stateChanged);
        co_await signal;
    }
    co_return;
}

QCoro::Task<> ReaderNotifier::runBuild(quint64 serial, int idx, bool restoreScroll, std::optional<double> overrideScroll,
                                       std::optional<int> pendingHighlight, bool explicitNav)
{
    // Each caller passes a freshly raised m_buildSerial, and a build may publish only while its
    // number is still the newest. If build 4 is loading chapter 10 when a move starts build 5,
    // whatever 4 ends with, a chapter or an error, is dropped below. Loading is set before the
    // first suspension, so a caller sees it as soon as the call returns.
    const OwnerGuard self(this);
    setLoading();
    // Provisional for a book: buildBookState replaces it once it knows which section the request
    // stands for.
    m_buildingIdx = idx;
    std::optional<ReaderChapterState> built;
    std::exception_ptr failure;
    try {
        auto task = m_isBook ? buildBookState(idx, restoreScroll, overrideScroll, pendingHighlight, explicitNav)
                             : buildState(idx, restoreScroll, overrideScroll, pendingHighlight, explicitNav);
        built = co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || serial != m_buildSerial)
        co_return; // a later request took over
    if (failure) {
        // The request is kept as it was asked, not as it was resolved. A book opened with -1 is
        // retried with -1 and so looks up its stored place again, while the error names the
        // section that was tried.
        m_failedBuild = BuildRequest{idx, restoreScroll, overrideScroll, pendingHighlight, explicitNav};
        // The chapter that failed: a book opened at its stored place names the section it tried, not "resume".
        setError(failure, m_buildingIdx);
        co_return;
    }
    m_failedBuild.reset();
    setData(std::move(*built));
}

QCoro::Task<ReaderChapterState> ReaderNotifier::buildState(int idx, bool restoreScroll, std::optional<double> overrideScroll,
                                                           std::optional<int> pendingHighlight, bool explicitNav)
{
    const OwnerGuard self(this);
    QElapsedTimer timer;
    timer.start();
    log(QStringLiteral("▶ _buildState() idx=%1 restoreScroll=%2 override=%3 isBook=false")
            .arg(QString::number(idx), boolText(restoreScroll),
                 overrideScroll ? QString::number(*overrideScroll) : QStringLiteral("null")));
    try {
        struct NovelInfo {
            int chapterCount = 0;
            QString sourceUrl;
            bool byo = false;
            bool exists = false;
        };
        // The reads and the chapter load are all started before the first of them is awaited, so
        // their waits overlap instead of adding up.
        auto novelTask = db().run([key = m_key](SqlConnection &conn) {
            const QList<SqlRow> rows = conn.select(
                QStringLiteral("SELECT chapter_count, source_url, is_byo_html FROM novels WHERE novel_key = ?"), {key});
            NovelInfo info;
            if (!rows.isEmpty()) {
                info.exists = true;
                info.chapterCount = int(sqlInt(rows.first().values().at(0)));
                info.sourceUrl = sqlText(rows.first().values().at(1));
                info.byo = sqlInt(rows.first().values().at(2)) != 0;
            }
            return info;
        });
        auto highlightsTask = liveHighlights(idx);
        auto progressTask = db().run([key = m_key, restoreScroll](SqlConnection &conn) {
            // Without a restore the job returns no rows, so the code below treats "not wanted" and
            // "nothing saved" alike.
            return restoreScroll
                ? conn.select(QStringLiteral("SELECT chapter_idx, scroll_percent, updated_at FROM reading_progress WHERE novel_key = ?"),
                              {key})
                : QList<SqlRow>();
        });
        auto contentTask = resolveChapterContent(idx);
        // Queued with the others: a body served from the store writes nothing, so the address read now is the
        // one after the load; a fetched body may have stored its address, which is then read again.
        auto readUrl = [key = m_key, idx](SqlConnection &conn) {
            return conn.selectValue(QStringLiteral("SELECT source_chapter_url FROM chapters WHERE novel_key = ? AND idx = ?"),
                                    {key, qint64(idx)});
        };
        auto urlTask = db().run(readUrl);
        // The reads are awaited even when the text failed, so nothing of the build is left running once it has
        // ended (an answer left to a closing database would never come).
        std::optional<ChapterResult> loaded;
        std::exception_ptr contentFailure;
        try {
            loaded = co_await contentTask;
        } catch (...) {
            // Held back until the other tasks have been awaited, then thrown again below.
            contentFailure = std::current_exception();
        }
        const NovelInfo novel = co_await novelTask;
        QList<HighlightLocal> highlights = co_await highlightsTask;
        const QList<SqlRow> progress = co_await progressTask;
        SqlValue url = co_await urlTask;
        if (contentFailure)
            std::rethrow_exception(contentFailure);
        // The waits can outlast the reader, so this check comes before its members are next used.
        // It is repeated after the second address read for the same reason.
        requireOpen(self);
        const ChapterResult &result = *loaded;
        if (!result.fromCache) {
            auto again = db().run(readUrl);
            url = co_await again;
            requireOpen(self);
        }
        const QString *urlText = std::get_if<QString>(&url);
        log(QStringLiteral("open chapter idx=%1 url=%2").arg(QString::number(idx), urlText ? *urlText : QStringLiteral("(none)")));
        log(QStringLiteral("all futures resolved: %1ms fromCache=%2 chapterCount=%3")
                .arg(QString::number(timer.elapsed()), boolText(result.fromCache), QString::number(novel.chapterCount)));

        double position = 0;
        bool showRecap = false;
        // A given position wins over the saved one, and the saved one counts only for the chapter
        // it was saved in. With chapter 12 saved, opening 12 restores its position, while opening
        // 13 starts at 0. The recap can be offered only on the restoring branch.
        if (overrideScroll) {
            log(QStringLiteral("override scroll=%1").arg(*overrideScroll));
            position = *overrideScroll;
        } else if (restoreScroll && !progress.isEmpty() && sqlInt(progress.first().values().at(0)) == idx) {
            position = sqlReal(progress.first().values().at(1));
            log(QStringLiteral("restoring scroll=%1").arg(position));
            const qint64 savedAt = sqlInt(progress.first().values().at(2));
            // Whole hours, rounded down, so the recap starts at a full day: a gap of 86,399
            // seconds gives 23 and no recap, 86,400 gives 24 and shows it.
            const qint64 hours = (utcNow().toSecsSinceEpoch() - savedAt) / 3600;
            showRecap = hours > 23;
            if (showRecap)
                log(QStringLiteral("showRecap=true (gap=%1h)").arg(hours));
        }
        // Reached only when the chapter itself has loaded; a failed load has left by exception
        // before this.
        handOffPrefetch(idx);
        ReaderChapterState state;
        state.familyKey = m_familyKey;
        state.chapterIdx = idx;
        state.chapterTitle = result.title;
        state.content = result.content;
        state.fromCache = result.fromCache;
        state.highlights = highlights;
        // Stays 0 when the novel has no row. setData replaces it if the watcher holds a count.
        state.chapterCount = novel.chapterCount;
        state.savedScrollPercent = position;
        state.showRecap = showRecap;
        state.pendingHighlightOffset = pendingHighlight;
        state.explicitNav = explicitNav;
        log(QStringLiteral("✓ state built: title=\"%1\" contentLen=%2 total=%3ms")
                .arg(state.chapterTitle, QString::number(state.content.size()), QString::number(timer.elapsed())));
        co_return state;
    } catch (const ChapterParseException &e) {
        // Parse failures are remembered for the chapter, except a serverError whose cached flag is
        // not set. The reader is tested first because m_key belongs to it.
        if (self && !(e.reason == ChapterParseFailure::serverError && !e.cached))
            ChapterParseFailureCache::instance().record(m_key, idx, e);
        log(QStringLiteral("_buildState() error after %1ms: %2\n").arg(QString::number(timer.elapsed()), e.toString())
            + thrownStackTrace(std::current_exception()));
        // Passed on to runBuild, which decides whether this build is still the current one and the
        // error may be shown.
        throw;
    } catch (const std::exception &e) {
        log(QStringLiteral("_buildState() error after %1ms: %2\n").arg(QString::number(timer.elapsed()), QString::fromUtf8(e.what()))
            + thrownStackTrace(std::current_exception()));
        throw;
    }
}

QCoro::Task<ReaderChapterState> ReaderNotifier::buildBookState(int idx, bool restoreScroll, std::optional<double> overrideScroll,
                                                               std::optional<int> pendingHighlight, bool explicitNav)
{
    const OwnerGuard self(this);
    // Taken before the first wait, to tell later whether a newer request has started since.
    const quint64 serial = m_buildSerial;
    QList<SqlRow> progress;
    if (restoreScroll) {
        auto read = db().run([key = m_key](SqlConnection &conn) {
            return conn.select(QStringLiteral("SELECT section_idx, scroll_pct, updated_at FROM book_progresses WHERE book_key = ?"), {key});
        });
        progress = co_await read;
        requireOpen(self);
    }
    const int requested = idx;
    double position = 0;
    bool showRecap = false;
    // Takes position and recap from the saved row together. The callers below make sure that a row
    // exists, and the recap uses the same full-day limit as a novel.
    auto takeRow = [&] {
        position = sqlReal(progress.first().values().at(1));
        showRecap = (utcNow().toSecsSinceEpoch() - sqlInt(progress.first().values().at(2))) / 3600 > 23;
    };
    // A negative index asks for the saved section. With section 5 saved, -1 opens 5 at its saved
    // position, 5 does the same, and 3 opens at the start. A given position ignores the saved row
    // altogether, so -1 then means section 0.
    if (overrideScroll) {
        idx = std::max(idx, 0);
        position = *overrideScroll;
    } else if (restoreScroll && !progress.isEmpty()) {
        const int saved = int(sqlInt(progress.first().values().at(0)));
        if (idx < 0) {
            idx = saved;
            takeRow();
        } else if (idx == saved) {
            takeRow();
        }
    }
    // Covers -1 with nothing saved, or with no restore wanted: the book opens at its first
    // section.
    idx = std::max(idx, 0);
    // An overtaken build must not overwrite the index that the newer one has set, as that index is
    // what an error would name.
    if (serial == m_buildSerial)
        m_buildingIdx = idx;
    log(QStringLiteral("book auto-resume requested=%1 → idx=%2 scrollPercent=%3 (progress=%4)")
            .arg(QString::number(requested), QString::number(idx), QString::number(position),
                 progress.isEmpty() ? QStringLiteral("null") : QString::number(sqlInt(progress.first().values().at(0)))));
    // Done once for each reader. The flag is set before the wait, so a second build that starts
    // meanwhile does not repeat it, and a failure is logged without keeping the book from opening.
    // It is awaited before the highlights are read below, so this build sees the marks as the
    // re-anchoring left them.
    if (!m_marksReanchored) {
        m_marksReanchored = true;
        try {
            auto reanchor = BookMarkAnchors::instance().reanchor(m_key);
            co_await reanchor;
        } catch (const std::exception &e) {
            log(QStringLiteral("re-anchoring marks failed: ") + QString::fromUtf8(e.what()));
        }
        requireOpen(self);
    }
    auto sectionTask = db().run(storedBookSectionJob(m_key, idx));
    auto bookTask = db().run([key = m_key](SqlConnection &conn) {
        return conn.select(QStringLiteral("SELECT title, section_count, cover_url, custom_cover_path FROM user_books WHERE book_key = ?"), {key});
    });
    auto highlightsTask = liveHighlights(idx);
    StoredBookSection stored = co_await sectionTask;
    const QList<SqlRow> &section = stored.row;
    const QList<SqlRow> book = co_await bookTask;
    QList<HighlightLocal> highlights = co_await highlightsTask;
    requireOpen(self);
    std::optional<QString> text = stored.text;
    QString title;
    bool fromLocalFile = true;
    // The stored text is enough to go on; a null title just leaves the title empty for the
    // fallback below.
    if (text && !section.isEmpty()) {
        if (const QString *rowTitle = std::get_if<QString>(&section.first().values().at(0)))
            title = *rowTitle;
    } else {
        // Not on the device yet (a server book whose sections are still coming down): the book repository
        // fetches and stores it.
        auto fetching = BookSectionPrefetch::instance().sectionText(m_key, idx);
        const std::optional<BookSectionPrefetch::Section> fetched = co_await fetching;
        requireOpen(self);
        if (fetched) {
            text = fetched->text;
            title = fetched->title;
            fromLocalFile = fetched->fromLocalFile;
        }
    }
    // Neither the store nor the repository had the text. An empty text still counts as found and
    // opens as an empty section.
    if (!text)
        throw std::runtime_error(QStringLiteral("Local book section file is missing — bookKey=%1 idx=%2").arg(m_key, QString::number(idx)).toStdString());
    // Asked for once this section's text is in hand, so a section that failed to load starts no
    // prefetch.
    BookSectionPrefetch::instance().prefetch(m_key, idx);
    ReaderChapterState state;
    state.familyKey = m_familyKey;
    state.chapterIdx = idx;
    // A blank title gets a number counted from one: index 0 becomes "Section 1". Any other title
    // is kept as it is, surrounding spaces included.
    state.chapterTitle = !title.trimmed().isEmpty() ? title : QStringLiteral("Section %1").arg(idx + 1);
    state.content = *text;
    state.fromCache = fromLocalFile;
    state.highlights = highlights;
    state.savedScrollPercent = position;
    state.showRecap = showRecap;
    // A book without a row still opens; it just has no title, count or cover from here. The values
    // are taken by their position in the SELECT above, so the column order there and the indexes
    // here must change together.
    if (!book.isEmpty()) {
        state.bookTitle = sqlText(book.first().values().at(0));
        state.chapterCount = int(sqlInt(book.first().values().at(1)));
        const QString *custom = std::get_if<QString>(&book.first().values().at(3));
        const QString *cover = std::get_if<QString>(&book.first().values().at(2));
        // The stored custom cover is a path inside the book store: the media controls get its absolute file URI.
        const QString uri = ttsCoverUriForBook(m_key, custom ? *custom : QString(), cover ? *cover : QString(), coverStorageAccess());
        if (!uri.isEmpty())
            state.coverUri = uri;
    }
    state.pendingHighlightOffset = pendingHighlight;
    state.explicitNav = explicitNav;
    co_return state;
}

// ---- Stored bodies ----

QCoro::Task<std::optional<QPair<QString, QString>>> ReaderNotifier::readStoredBody(int idx)
{
    // A negative index is a request to resume, which buildBookState alone resolves; here it names
    // no section.
    if (idx < 0)
        co_return std::nullopt;
    if (!m_isBook) {
        auto cached = readCachedBody(idx);
        co_return co_await cached;
    }
    // Reads what is on the device and fetches nothing, unlike the build, which turns to the book
    // repository when the text is missing.
    auto read = db().run(storedBookSectionJob(m_key, idx));
    const StoredBookSection stored = co_await read;
    // An empty text counts as no body here, although the build would open it.
    if (!stored.text || stored.text->isEmpty())
        co_return std::nullopt;
    const QString *title = std::get_if<QString>(&stored.row.first().values().at(0));
    co_return QPair<QString, QString>{*stored.text, title ? *title : QString()};
}

QCoro::Task<std::optional<CachedChapter>> ReaderNotifier::peekCachedChapter(int idx)
{
    if (idx < 0)
        co_return std::nullopt;
    // The body comes first: without one the highlights are not read at all.
    auto stored = readStoredBody(idx);
    const std::optional<QPair<QString, QString>> body = co_await stored;
    if (!body)
        co_return std::nullopt;
    auto highlights = liveHighlights(idx);
    QList<HighlightLocal> rows = co_await highlights;
    co_return CachedChapter{body->first, true, rows, body->second};
}

// ---- Chapter text ----

QCoro::Task<QList<QPair<QString, QVariant>>> ReaderNotifier::chapterReportContext(int idx)
{
    auto context = service().reportContext(m_key, idx);
    QList<QPair<QString, QVariant>> result = co_await context;
    co_return result;
}

QCoro::Task<> ReaderNotifier::reloadChapterFromServer(int idx)
{
    const OwnerGuard self(this);
    // The open chapter is only dropped: the rebuild below loads it through the pipeline. Another one is fetched
    // again at once.
    const bool open = m_state && m_state->chapterIdx == idx;
    // Compared with the chapter in the state, not with the one being loaded. While no state is
    // held, the chapter counts as not open and is fetched at once.
    if (open) {
        // The leading :: picks the free function; the bare name would find this method instead.
        auto drop = ::reloadChapterFromServer(m_key, idx, service());
        co_await drop;
    } else {
        auto refetch = reloadChapterNow(m_key, idx, service());
        co_await refetch;
    }
    if (!self)
        co_return;
    // Translations belong to the text just replaced, so they are dropped before the rebuild
    // starts. This is done for a chapter that is not open too.
    AiTranslations::instance().forgetChapter(m_familyKey, idx);
    // Built again at the reloaded chapter itself, at its saved place: the reader may have moved on from the
    // chapter it was opened at, and a rebuild at that one would leave the reloaded text unseen.
    if (open) {
        // The old text goes before the build begins, so it is not left in the state while the new
        // one loads or if that load fails.
        m_state.reset();
        runBuild(++m_buildSerial, idx, true, std::nullopt, std::nullopt, false);
    }
}
