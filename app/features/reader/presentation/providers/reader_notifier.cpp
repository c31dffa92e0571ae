#include "features/reader/presentation/providers/reader_notifier.h"

#include "core/database/app_database.h"
#include "features/books/seams/book_progress_writer.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/chapters_table.h"
#include "core/logging/log.h"
#include "core/network/chapter_cdn.h"
#include "core/network/http_client.h"
#include "core/network/needs_client_html.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/state/novel_key.h"
#include "core/state/owner_guard.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "features/auth/data/progress_flusher.h"
#include "features/auth/domain/account_state.h"
#include "features/byo/data/html_snoop.h"
#include "features/byo/domain/client_fetch.h"
#include "features/byo/data/recipe_host_throttle.h"
#include "features/byo/recipes/recipe_engine.h"
#include "features/byo/recipes/recipe_repository.h"
#include "features/reader/presentation/providers/byo_page_fetchers.h"
#include "shared/utils/source_url.h"
#include "features/downloads/data/chapter_listing_service.h"
#include "features/reader/domain/chapter_parse.h"
#include "core/analytics/analytics_service.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/auth/domain/library_sync.h"
#include "features/books/seams/book_reader_links.h"
#include "features/cultivation/seams/cultivation_tracker.h"
#include "features/glossary/seams/reader_text_rules.h"
#include "features/novel/seams/reader_chapter_marks.h"
#include "features/reader/domain/tts_progress_owner.h"
#include "features/settings/seams/reading_habits.h"
#include "shared/utils/text_utils.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <QUuid>
#include <cmath>

namespace {

const QString kTag = QStringLiteral("ReaderNotifier");

void log(const QString &message)
{
    logLine(kTag, message);
}

QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ChapterParseException &e) {
        return e.toString();
    } catch (const HttpRequestError &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QDateTime utcNow()
{
    return AppScope::instance().clock().nowUtc();
}

qint64 sqlInt(const SqlValue &value)
{
    if (const qint64 *i = std::get_if<qint64>(&value))
        return *i;
    if (const double *d = std::get_if<double>(&value))
        return qint64(*d);
    return 0;
}

double sqlReal(const SqlValue &value)
{
    if (const double *d = std::get_if<double>(&value))
        return *d;
    if (const qint64 *i = std::get_if<qint64>(&value))
        return double(*i);
    return 0;
}

QString sqlText(const SqlValue &value)
{
    const QString *text = std::get_if<QString>(&value);
    return text ? *text : QString();
}

const QString kLiveHighlights = QStringLiteral(
    "SELECT * FROM highlights WHERE novel_key = ? AND chapter_idx = ? AND deleted_at IS NULL "
    "AND (text_rev IS NULL OR text_rev = '')");

// Progress rows written for a family key (novel or book) in one transaction; shared by the notifier and the
// hand-over that runs after it is gone.
QCoro::Task<> writeProgressRow(AppDatabase &db, bool isBook, QString key, int idx, double fraction)
{
    const QDateTime utc = utcNow();
    const qint64 now = utc.toSecsSinceEpoch();
    if (isBook) {
        auto write = BookProgressWriter::write(db, key, utc, idx, fraction);
        co_await write;
    } else {
        auto write = db.runInTransaction([key, idx, fraction, now](SqlConnection &conn) {
            conn.execute(QStringLiteral("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at, "
                                        "client_updated_at) VALUES (?, ?, ?, ?, ?) ON CONFLICT(novel_key) DO UPDATE SET "
                                        "chapter_idx = excluded.chapter_idx, scroll_percent = excluded.scroll_percent, "
                                        "updated_at = excluded.updated_at, client_updated_at = excluded.client_updated_at"),
                         {key, qint64(idx), fraction, now, now});
            conn.execute(QStringLiteral("UPDATE novels SET last_read_at = ? WHERE novel_key = ?"), {now, key});
        });
        co_await write;
    }
    ReadingReminderService::instance().reschedule();
}

void startLogged(QCoro::Task<> task, QString what)
{
    [](QCoro::Task<> running, QString label) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (const std::exception &e) {
            log(label + QString::fromUtf8(e.what()));
        }
    }(std::move(task), std::move(what));
}

struct PhaseReset {
    ~PhaseReset() { ReaderFetchSignals::instance().setPhase(std::nullopt); }
};

// A chapter build runs on by itself (runBuild is started, not awaited), so its reader may be destroyed while
// the build waits; the answer it waits for still arrives. Each step of the build takes a guard before its first
// wait and asks it after every wait, before anything of the reader is used: a reader gone meanwhile throws this,
// which unwinds the whole build to runBuild without touching the reader. It is no std::exception, so no handler
// of the build's own failures (which log and go on with the reader) takes it.
struct ReaderClosed {
};

void requireOpen(const OwnerGuard<ReaderNotifier> &reader)
{
    if (!reader)
        throw ReaderClosed{};
}

// A manifest the reader may take hints from: built on our defaults, of a schema we read, naming some host.
bool manifestUsable(const std::optional<RecipeManifest> &manifest)
{
    return manifest && manifest->defaultsMatch() && manifest->schemaMax >= 1 && !manifest->hosts.isEmpty();
}

// A recipe page fetched without a browser window: only hosts whose recipe takes plain HTTP can be served.
QCoro::Task<WaitedPage> fetchPageForRecipeInBackground(RecipeHint hint, QString url)
{
    if (hint.isHttp()) {
        auto fetch = RecipePageFetcher::instance().fetch(url);
        const std::optional<QString> page = co_await fetch;
        if (page)
            co_return WaitedPage{true, *page};
    }
    throw std::logic_error("no background WebView fetch on Windows");
}

// What a recipe's body is stored as. `fallbackTitle` stands in for a body without a title.
ParsedChapterBody recipeChapterBody(const QString &key, int idx, const RecipeRunOutcome &outcome, const ClientRecipe &recipe,
                                    const QString &url, ContentVariant variant, const QString &fallbackTitle)
{
    const QString title = outcome.title && !outcome.title->isEmpty() ? *outcome.title : fallbackTitle;
    return ParsedChapterBody{key, idx, outcome.text.value_or(QString()), title, normalizeSourceUrl(url), outcome.nextUrl,
                             outcome.prevUrl, variant, recipe.sourceTag()};
}

QString prefetchTitle(const ChapterListingEntry &entry, int idx)
{
    return entry.title.isEmpty() ? QStringLiteral("Chapter %1").arg(idx + 1) : entry.title;
}

// A complete discovered list replaces every cached listing of the novel; a partial one joins the variant's.
void seedListingCache(const QString &key, const ParseChapterListResponse &response, ContentVariant variant)
{
    if (!response.chapters || response.chapters->isEmpty())
        return;
    ChapterListingService &listing = ChapterListingService::instance();
    if (response.isComplete) {
        listing.invalidate(key);
        listing.seed(key, ChapterListingResponse{key, response.chapterCount.value_or(int(response.chapters->size())), *response.chapters},
                     variant);
    } else {
        listing.mergeSeed(key, *response.chapters, variant);
    }
}

// The chapter-list page fetched in the hidden browser only (no dialog, no phase) and parsed by the service into
// the listing cache. Never fails: false when nothing was seeded.
QCoro::Task<bool> runListingDiscover(QString key, NeedsClientHtmlException exception, ContentVariant variant)
{
    if (!exception.discoverUrl || !exception.discoverPageNum) {
        log(QStringLiteral("BYO listing discover skipped — no discover_url in 422"));
        co_return false;
    }
    const QString discoverUrl = *exception.discoverUrl;
    log(QStringLiteral("BYO listing discover ▶ url=%1 page=%2").arg(discoverUrl, QString::number(*exception.discoverPageNum)));
    try {
        HtmlFetcher &fetcher = HtmlFetcher::instance();
        QString html;
        if (exception.hasListApi()) {
            auto fetch = fetcher.fetchListApiHidden(discoverUrl, *exception.listApiUrl, exception.listApiMethod.value_or(QStringLiteral("POST")),
                                                    exception.listApiHeaders.value_or(QMap<QString, QString>()),
                                                    exception.listApiBody.value_or(QJsonObject()));
            html = co_await fetch;
        } else if (isNovelUpdatesUrl(discoverUrl)) {
            auto fetch = fetcher.fetchNovelUpdatesChapterListHidden(discoverUrl);
            html = co_await fetch;
        } else {
            auto fetch = fetcher.fetchHidden(discoverUrl);
            html = co_await fetch;
        }
        auto parse = ByoHtmlService::instance().parseChapterListResponse(html, key, *exception.discoverPageNum, exception.sourceUrl);
        const ParseChapterListResponse response = co_await parse;
        seedListingCache(key, response, variant);
        const int seeded = response.chapters ? int(response.chapters->size()) : 0;
        log(QStringLiteral("BYO listing discover ◀ seeded=%1 ok=%2").arg(QString::number(seeded), boolText(seeded > 0)));
        co_return seeded > 0;
    } catch (...) {
        log(QStringLiteral("BYO listing discover failed: ") + describe(std::current_exception()));
    }
    co_return false;
}

// A book section's row (title, content_path) and its stored text, read in one database job: one round trip
// instead of a row read and then a file read. No store root, or a path the book store refuses, is no text.
struct StoredBookSection {
    QList<SqlRow> row;
    std::optional<QString> text;
};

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

QCoro::Task<> writeReadingPlace(AppDatabase &db, QString familyKey, int chapterIdx, double fraction)
{
    const bool isBook = familyKey.startsWith(QLatin1String("book:"));
    auto write = writeProgressRow(db, isBook, isBook ? familyKey.mid(5) : familyKey, chapterIdx, fraction);
    co_await write;
}

// ---- Registry ----

ReaderNotifiers &ReaderNotifiers::instance()
{
    return AppScope::instance().get<ReaderNotifiers>();
}

std::unique_ptr<ReaderNotifiers> ReaderNotifiers::create(AppScope &)
{
    return std::make_unique<ReaderNotifiers>();
}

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
    if (m_isBook) {
        // A database already closed (a reader that goes with the window at exit) would only refuse the write,
        // with an answer that no later turn of the event loop delivers.
        if (m_pendingIdx && m_pendingPct && !TtsProgressOwner::owns(m_familyKey) && !db().isClosed())
            startLogged(writeProgressRow(db(), true, m_key, *m_pendingIdx, *m_pendingPct),
                        QStringLiteral("progress hand-over failed: "));
    } else if (m_flusher) {
        // The flusher outlives the reader until its last write is done.
        ProgressFlusher *flusher = m_flusher.release();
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
    ReaderPlaceHolds::hold(m_familyKey);
    if (!m_isBook) {
        m_flusher = std::make_unique<ProgressFlusher>(m_key, db(), AccountStateSource::instance().current().signedIn());
        m_flusher->onEnterChapter(m_initialIdx);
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
    AnalyticsService::instance().logReaderOpen(m_familyKey, m_initialIdx);
    runBuild(++m_buildSerial, m_initialIdx, true, std::nullopt, std::nullopt, false);
}

void ReaderNotifier::invalidate()
{
    m_state.reset();
    runBuild(++m_buildSerial, m_initialIdx, true, std::nullopt, std::nullopt, false);
}

void ReaderNotifier::setLoading()
{
    m_status = Status::loading;
    emit stateChanged();
}

void ReaderNotifier::setData(ReaderChapterState state)
{
    m_state = std::move(state);
    m_status = Status::data;
    m_error = nullptr;
    m_errorMessage.clear();
    m_errorIdx = -1;
    emit stateChanged();
}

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
    while (self && m_status == Status::loading) {
        auto signal = nextSignal(this, &ReaderNotifier::stateChanged);
        co_await signal;
    }
    co_return;
}

QCoro::Task<> ReaderNotifier::runBuild(quint64 serial, int idx, bool restoreScroll, std::optional<double> overrideScroll,
                                       std::optional<int> pendingHighlight, bool explicitNav)
{
    const OwnerGuard self(this);
    setLoading();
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
    if (failure)
        setError(failure, idx);
    else
        setData(std::move(*built));
}

QCoro::Task<QList<HighlightLocal>> ReaderNotifier::liveHighlights(int idx)
{
    auto read = db().run([table = db().highlights(), key = m_familyKey, idx](SqlConnection &conn) {
        return conn.selectRows(table, kLiveHighlights, {key, qint64(idx)});
    });
    QList<HighlightLocal> rows = co_await read;
    co_return rows;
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
            contentFailure = std::current_exception();
        }
        const NovelInfo novel = co_await novelTask;
        QList<HighlightLocal> highlights = co_await highlightsTask;
        const QList<SqlRow> progress = co_await progressTask;
        SqlValue url = co_await urlTask;
        if (contentFailure)
            std::rethrow_exception(contentFailure);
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
        if (overrideScroll) {
            log(QStringLiteral("override scroll=%1").arg(*overrideScroll));
            position = *overrideScroll;
        } else if (restoreScroll && !progress.isEmpty() && sqlInt(progress.first().values().at(0)) == idx) {
            position = sqlReal(progress.first().values().at(1));
            log(QStringLiteral("restoring scroll=%1").arg(position));
            const qint64 savedAt = sqlInt(progress.first().values().at(2));
            const qint64 hours = (utcNow().toSecsSinceEpoch() - savedAt) / 3600;
            showRecap = hours > 23;
            if (showRecap)
                log(QStringLiteral("showRecap=true (gap=%1h)").arg(hours));
        }
        handOffPrefetch(idx);
        ReaderChapterState state;
        state.familyKey = m_familyKey;
        state.chapterIdx = idx;
        state.chapterTitle = result.title;
        state.content = result.content;
        state.fromCache = result.fromCache;
        state.highlights = highlights;
        state.chapterCount = novel.chapterCount;
        state.savedScrollPercent = position;
        state.showRecap = showRecap;
        state.pendingHighlightOffset = pendingHighlight;
        state.explicitNav = explicitNav;
        log(QStringLiteral("✓ state built: title=\"%1\" contentLen=%2 total=%3ms")
                .arg(state.chapterTitle, QString::number(state.content.size()), QString::number(timer.elapsed())));
        co_return state;
    } catch (const ChapterParseException &e) {
        if (self && !(e.reason == ChapterParseFailure::serverError && !e.cached))
            ChapterParseFailureCache::instance().record(m_key, idx, e);
        log(QStringLiteral("_buildState() error after %1ms: %2\n").arg(QString::number(timer.elapsed()), e.toString()));
        throw;
    } catch (const std::exception &e) {
        log(QStringLiteral("_buildState() error after %1ms: %2\n").arg(QString::number(timer.elapsed()), QString::fromUtf8(e.what())));
        throw;
    }
}

QCoro::Task<ChapterResult> ReaderNotifier::resolveChapterContent(int idx)
{
    const OwnerGuard self(this);
    if (const auto pinned = ChapterParseFailureCache::instance().get(m_key, idx)) {
        log(QStringLiteral("short-circuit cached parse failure idx=%1 reason=%2 (pinned, no rebuild)")
                .arg(QString::number(idx), toString(pinned->reason)));
        throw *pinned;
    }
    auto variantTask = variantForRead(idx);
    const ContentVariant variant = co_await variantTask;
    requireOpen(self);
    if (!m_isBook && !isLocalNovel(m_key) && RecipeChapterResolver::instance().recipeFirst()) {
        auto first = tryRecipeFirst(idx, variant);
        std::optional<ChapterResult> viaRecipe = co_await first;
        if (viaRecipe)
            co_return *viaRecipe;
        requireOpen(self);
    }
    std::optional<NeedsClientHtmlException> needsClient;
    try {
        auto content = service().getContent(m_key, idx, variant);
        ChapterResult result = co_await content;
        co_return result;
    } catch (const HttpRequestError &e) {
        const auto *exception = e.errorAs<NeedsClientHtmlException>();
        if (!exception)
            throw;
        needsClient = *exception;
    }
    requireOpen(self);
    const NeedsClientHtmlException &e = *needsClient;
    log(QStringLiteral("resolve idx=%1 → 422 needs_client_html: hasReaderApi=%2 readerApiUrl=%3 hasListApi=%4 listApiUrl=%5 "
                       "listApiMethod=%6 discoverUrl=%7 discoverPageNum=%8 hintUrl=%9")
            .arg(QString::number(idx), boolText(e.readerApiUrl && !e.readerApiUrl->isEmpty()),
                 e.readerApiUrl.value_or(QStringLiteral("null")), boolText(e.listApiUrl && !e.listApiUrl->isEmpty()),
                 e.listApiUrl.value_or(QStringLiteral("null")), e.listApiMethod.value_or(QStringLiteral("null")),
                 e.discoverUrl.value_or(QStringLiteral("null")),
                 e.discoverPageNum ? QString::number(*e.discoverPageNum) : QStringLiteral("null"), e.hintUrl));
    auto byo = resolveViaByoHtml(e, idx, variant);
    ChapterResult result = co_await byo;
    co_return result;
}

QCoro::Task<std::optional<ChapterResult>> ReaderNotifier::tryRecipeFirst(int idx, ContentVariant variant)
{
    const OwnerGuard self(this);
    const QString prefix = QStringLiteral("recipe-first idx=%1 ").arg(idx);
    const QString key = m_key;
    ChapterService &chapters = service();
    RecipeRepository &repository = RecipeRepository::instance();
    QString url;
    try {
        auto cachedTask = readCachedBody(idx);
        const auto cached = co_await cachedTask;
        if (cached)
            co_return std::nullopt; // the normal path serves it from disk
        try {
            auto refresh = repository.refreshManifest();
            co_await refresh;
        } catch (const std::exception &) {
            // a failed refresh leaves the manifest in memory (if any) to decide
        }
        if (!manifestUsable(repository.manifest()))
            co_return std::nullopt;
        requireOpen(self);
        auto read = db().run([key, idx](SqlConnection &conn) {
            return conn.selectValue(QStringLiteral("SELECT source_chapter_url FROM chapters WHERE novel_key = ? AND idx = ?"),
                                    {key, qint64(idx)});
        });
        url = sqlText(co_await read);
    } catch (const std::exception &e) {
        log(prefix + QStringLiteral("failed: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    if (url.isEmpty()) {
        try {
            auto fetch = ChapterListingService::instance().fetch(key, variant);
            const ChapterListingResponse listing = co_await fetch;
            for (const ChapterListingEntry &entry : listing.chapters) {
                if (entry.idx == idx + 1) {
                    url = entry.url;
                    break;
                }
            }
        } catch (const std::exception &) {
            log(prefix + QStringLiteral("listing failed: ") + describe(std::current_exception()));
        }
    }
    if (url.isEmpty()) {
        log(prefix + QStringLiteral("no chapter url"));
        co_return std::nullopt;
    }
    if (variant != ContentVariant::web && !isWtrLabUrl(url))
        co_return std::nullopt;
    const std::optional<RecipeHint> hint = recipeHintFor(url);
    if (!hint) {
        log(prefix + QStringLiteral("host not in manifest"));
        co_return std::nullopt;
    }
    RecipeChapterResolver &resolver = RecipeChapterResolver::instance();
    std::optional<ClientRecipe> recipe;
    try {
        auto lookup = resolver.recipeFor(*hint, idx, key);
        recipe = co_await lookup;
    } catch (const std::exception &e) {
        log(prefix + QStringLiteral("recipe unavailable: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    if (!recipe)
        co_return std::nullopt;

    PhaseReset reset;
    ReaderFetchSignals::instance().setPhase(QStringLiteral("extracting"));
    QElapsedTimer timer;
    timer.start();
    try {
        auto fetch = fetchPageForRecipeInBackground(*hint, url);
        const WaitedPage page = co_await fetch;
        auto cut = resolver.runOffThread(*recipe, page.html, url, page.found);
        const RecipeRunOutcome outcome = co_await cut;
        if (!self || m_key != key) {
            log(prefix + QStringLiteral("no longer wanted — result dropped"));
            co_return std::nullopt;
        }
        if (!outcome.text) {
            log(prefix + QStringLiteral("%1 — falling through to CDN/API").arg(outcome.failureReason.value_or(QString())));
            co_return std::nullopt;
        }
        log(prefix + QStringLiteral("✓ %1 %2 chars in %3ms")
                         .arg(recipe->sourceTag(), QString::number(outcome.text->size()), QString::number(timer.elapsed())));
        auto persist = chapters.persistFromParseBody(
            recipeChapterBody(key, idx, outcome, *recipe, url, variant, QStringLiteral("Chapter %1").arg(idx + 1)));
        ChapterResult result = co_await persist;
        co_return result;
    } catch (const std::exception &e) {
        log(prefix + QStringLiteral("failed: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

std::optional<RecipeHint> ReaderNotifier::recipeHintFor(const QString &url)
{
    const std::optional<RecipeManifest> manifest = RecipeRepository::instance().manifest();
    if (!manifestUsable(manifest))
        return std::nullopt;
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString host = parsed.host().toLower();
    if (!parsed.isValid() || host.isEmpty())
        return std::nullopt;
    const QString bare = host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
    std::optional<RecipeManifestHost> entry = manifest->hostEntry(bare);
    if (!entry)
        entry = manifest->hostEntry(host);
    if (!entry)
        return std::nullopt;
    return entry->toHint(bare);
}

void ReaderNotifier::backfillNovelByoFields(QString sourceUrl)
{
    [](AppDatabase &database, QString key, QString url) -> QCoro::Task<> {
        try {
            auto write = database.run([key, url](SqlConnection &conn) -> QString {
                const QList<SqlRow> rows =
                    conn.select(QStringLiteral("SELECT source_url, is_byo_html FROM novels WHERE novel_key = ?"), {key});
                if (rows.isEmpty())
                    return QString();
                const bool setSource = !url.isEmpty() && sqlText(rows.first().values().at(0)).isEmpty();
                const bool setByo = sqlInt(rows.first().values().at(1)) == 0;
                if (!setSource && !setByo)
                    return QString();
                if (setSource)
                    conn.execute(QStringLiteral("UPDATE novels SET source_url = ? WHERE novel_key = ?"), {url, key});
                if (setByo)
                    conn.execute(QStringLiteral("UPDATE novels SET is_byo_html = 1 WHERE novel_key = ?"), {key});
                return QStringLiteral("backfilled BYO fields sourceUrl=%1 isByoHtml=%2").arg(boolText(setSource), boolText(setByo));
            });
            const QString line = co_await write;
            if (!line.isEmpty())
                log(line);
        } catch (const std::exception &e) {
            log(QStringLiteral("backfill BYO fields failed: ") + QString::fromUtf8(e.what()));
        }
    }(db(), m_key, sourceUrl);
}

QCoro::Task<ChapterResult> ReaderNotifier::resolveViaByoHtml(NeedsClientHtmlException exception, int idx,
                                                             ContentVariant variant)
{
    const OwnerGuard self(this);
    backfillNovelByoFields(exception.sourceUrl);
    ReaderFetchSignals &signals_ = ReaderFetchSignals::instance();
    std::optional<ChapterResult> answer;
    bool fallBack = false;
    {
        PhaseReset reset;
        try {
            HtmlFetcher &fetcher = HtmlFetcher::instance();
            if (exception.discoverUrl && exception.discoverPageNum) {
                const QString discoverUrl = *exception.discoverUrl;
                log(QStringLiteral("BYO discover_url=%1 page=%2").arg(discoverUrl, QString::number(*exception.discoverPageNum)));
                signals_.setPhase(QStringLiteral("discovering"));
                QString html;
                if (exception.hasListApi()) {
                    auto fetch = ByoPageFetchers::fetchListApi(fetcher, exception);
                    html = co_await fetch;
                } else if (isNovelUpdatesUrl(discoverUrl)) {
                    auto fetch = ByoPageFetchers::fetchNovelUpdatesChapterList(fetcher, discoverUrl);
                    html = co_await fetch;
                } else {
                    auto fetch = ByoPageFetchers::fetchHtml(fetcher, discoverUrl);
                    html = co_await fetch;
                }
                requireOpen(self);
                auto parse = ByoHtmlService::instance().parseChapterListResponse(html, m_key, *exception.discoverPageNum,
                                                                                 exception.sourceUrl);
                const ParseChapterListResponse listing = co_await parse;
                requireOpen(self);
                seedListingCache(m_key, listing, variant);
                try {
                    auto again = service().getContent(m_key, idx, variant);
                    answer = co_await again;
                } catch (const HttpRequestError &e) {
                    const auto *next = e.errorAs<NeedsClientHtmlException>();
                    if (!next)
                        throw;
                    exception = *next;
                }
            }
            if (!answer) {
                requireOpen(self);
                auto extract = extractClientPage(fetcher, exception, idx, variant);
                answer = co_await extract;
            }
        } catch (const ChapterParseException &e) {
            if (e.reason != ChapterParseFailure::emptyBody || variant == ContentVariant::web)
                throw;
            log(QStringLiteral("idx=%1 empty_body on %2 — falling back to default variant").arg(QString::number(idx), contentVariantToken(variant)));
            fallBack = true;
        } catch (const WtrLabNotRenderedException &e) {
            // A chapter without the asked translation is read in the default variant instead.
            if (e.gate != WtrLabGate::chapterLocked || variant == ContentVariant::web)
                throw;
            fallBack = true;
        }
    }
    if (fallBack) {
        requireOpen(self);
        auto fallback = fallBackToDefaultVariant(idx, variant);
        ChapterResult result = co_await fallback;
        co_return result;
    }
    co_return *answer;
}

QCoro::Task<ChapterResult> ReaderNotifier::extractClientPage(HtmlFetcher &fetcher, NeedsClientHtmlException exception, int idx,
                                                             ContentVariant variant)
{
    const OwnerGuard self(this);
    ReaderFetchSignals &signals_ = ReaderFetchSignals::instance();
    QString url = exception.hintUrl;
    const bool warm = fetcher.hasWarmCookiesFor(url);
    const QString coldPhase = warm ? QStringLiteral("extracting") : QStringLiteral("cf_challenge");
    signals_.setPhase(coldPhase);

    // The recipe the service suggested for this host, unless the chapter fell back to the service already.
    RecipeChapterResolver &resolver = RecipeChapterResolver::instance();
    std::optional<QJsonObject> recipeFailure = resolver.consumeForcedFailure(m_key, idx);
    std::optional<RecipeHint> hint = exception.recipe;
    // A wtr-lab translation the service gave no hint for may still have a recipe in our manifest; failures of
    // such a local recipe are ours and are not reported to the service.
    bool localHint = false;
    if (!hint && variant != ContentVariant::web && isWtrLabUrl(url)) {
        hint = recipeHintFor(url);
        localHint = hint.has_value();
    }
    std::optional<ClientRecipe> recipe;
    if (hint && !isNovelUpdatesNovelKey(m_key)) {
        try {
            auto lookup = resolver.recipeFor(*hint, idx, m_key);
            recipe = co_await lookup;
        } catch (const RecipeFailure &failure) {
            recipe.reset();
            if (!localHint)
                recipeFailure = QJsonObject{{QStringLiteral("version"), hint->version}, {QStringLiteral("reason"), failure.reason}};
        }
        requireOpen(self);
    }

    QString sourceUrl = exception.sourceUrl;
    std::optional<QString> html;
    bool waitedOk = true;
    if (isNovelUpdatesNovelKey(m_key)) {
        auto follow = ByoPageFetchers::fetchExtnuChapter(fetcher, url);
        const FetchedPage page = co_await follow;
        html = page.html;
        url = page.finalUrl;
        sourceUrl = page.finalUrl;
    } else if (isWtrLabUrl(url)) {
        auto fetch = ByoPageFetchers::fetchWtrLabWithGates(fetcher, url, idx, variant);
        html = co_await fetch;
    } else {
        if (recipe && hint->isHttp()) {
            signals_.setPhase(QStringLiteral("extracting"));
            auto plain = RecipePageFetcher::instance().fetch(url);
            html = co_await plain;
            if (!html) {
                log(QStringLiteral("recipe http fetch failed idx=%1 — falling back to WebView (no recipe_failure)").arg(idx));
                signals_.setPhase(coldPhase);
            }
        }
        const std::optional<QString> waitFor = recipe && recipe->waitFor ? recipe->waitFor : (hint ? hint->waitFor : std::nullopt);
        if (!html && recipe && waitFor) {
            auto waited = ByoPageFetchers::fetchHtmlWaitFor(fetcher, url, *waitFor);
            const WaitedPage page = co_await waited;
            html = page.html;
            waitedOk = page.found;
        }
        if (!html) {
            auto fetch = ByoPageFetchers::fetchHtml(fetcher, url);
            html = co_await fetch;
        }
    }
    requireOpen(self);

    if (recipe) {
        signals_.setPhase(QStringLiteral("extracting"));
        const QString wantedKey = m_key;
        auto cut = resolver.runOffThread(*recipe, *html, url, waitedOk);
        const RecipeRunOutcome outcome = co_await cut;
        requireOpen(self);
        if (m_key != wantedKey)
            throw std::runtime_error("the reader left the novel while its chapter was being cut");
        if (outcome.text) {
            auto persist = service().persistFromParseBody(
                recipeChapterBody(m_key, idx, outcome, *recipe, url, variant, QStringLiteral("Chapter %1").arg(idx + 1)));
            ChapterResult result = co_await persist;
            co_return result;
        }
        if (!localHint)
            recipeFailure = outcome.failurePayload();
        resolver.markFallback(m_key, idx);
    }

    signals_.setPhase(QStringLiteral("extracting"));
    const QString key = m_key;
    const QString page = *html;
    auto attempts = runParseAttempts(
        [=]() { return ByoHtmlService::instance().parseBody(idx + 1, url, page, key, sourceUrl, recipeFailure); }, url, idx);
    const ParseBodyResponse response = co_await attempts;
    requireOpen(self);
    const QString title = response.title && !response.title->isEmpty() ? *response.title : QStringLiteral("Chapter %1").arg(idx + 1);
    const ContentVariant parsed = contentVariantFromStored(response.variant.value_or(QString()));
    if (parsed != variant) {
        log(QStringLiteral("⚠ variant mismatch idx=%1 — asked for %2, server parsed %3; chapterUrl=%4")
                .arg(QString::number(idx), contentVariantToken(variant), contentVariantToken(parsed), response.chapterUrl));
    }
    auto persist = service().persistFromParseBody({m_key, idx, response.content, title, response.chapterUrl, response.nextUrl,
                                                    response.prevUrl, parsed, std::nullopt});
    ChapterResult result = co_await persist;
    co_return result;
}

QCoro::Task<ContentVariant> ReaderNotifier::variantForRead(int idx)
{
    const OwnerGuard self(this);
    auto variantTask = service().variantFor(m_key);
    const ContentVariant variant = co_await variantTask;
    if (variant == ContentVariant::web)
        co_return variant;
    requireOpen(self);
    auto read = db().run([key = m_key, idx](SqlConnection &conn) {
        return conn.selectValue(QStringLiteral("SELECT variant_fallback_from FROM chapters WHERE novel_key = ? AND idx = ?"),
                                {key, qint64(idx)});
    });
    const SqlValue from = co_await read;
    const QString *token = std::get_if<QString>(&from);
    if (token && *token == contentVariantToken(variant)) {
        log(QStringLiteral("idx=%1 previously fell back from %2 → reading default").arg(QString::number(idx), *token));
        co_return ContentVariant::web;
    }
    co_return variant;
}

QCoro::Task<ChapterResult> ReaderNotifier::fallBackToDefaultVariant(int idx, ContentVariant variant)
{
    const OwnerGuard self(this);
    const QString token = contentVariantToken(variant);
    const qint64 now = utcNow().toSecsSinceEpoch();
    auto write = db().run([key = m_key, idx, token, now](SqlConnection &conn) {
        return conn.execute(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, cached_at, variant_fallback_from) "
                                           "VALUES (?, ?, ?, ?, ?) ON CONFLICT(novel_key, idx) DO UPDATE SET "
                                           "variant_fallback_from = excluded.variant_fallback_from"),
                            {key, qint64(idx), QStringLiteral("Chapter %1").arg(idx + 1), now, token});
    });
    co_await write;
    requireOpen(self);
    log(QStringLiteral("idx=%1 fallback %2 → default").arg(QString::number(idx), token));
    ReaderFetchSignals::instance().setVariantFallbackNotice(idx);
    ChapterParseFailureCache::instance().clear(m_key, idx);
    auto again = resolveChapterContent(idx);
    ChapterResult result = co_await again;
    co_return result;
}

QCoro::Task<std::optional<QPair<QString, QString>>> ReaderNotifier::readCachedBody(int idx)
{
    const OwnerGuard self(this);
    auto read = db().run([table = db().chapters(), key = m_key, idx](SqlConnection &conn) {
        const auto rows = conn.selectRows(table, QStringLiteral("SELECT * FROM chapters WHERE novel_key = ? AND idx = ?"),
                                          {key, qint64(idx)});
        return rows.isEmpty() ? std::nullopt : std::optional<ChapterLocal>(rows.first());
    });
    const std::optional<ChapterLocal> row = co_await read;
    if (!row || row->contentPath.isEmpty())
        co_return std::nullopt;
    requireOpen(self);
    auto variantTask = service().variantFor(m_key);
    const ContentVariant wanted = co_await variantTask;
    if (contentVariantFromStored(row->variant.value_or(QString())) != wanted) {
        log(QStringLiteral("cached body idx=%1 is variant=%2 want=%3 — treat as uncached")
                .arg(QString::number(idx), row->variant.value_or(QStringLiteral("web")), contentVariantToken(wanted)));
        co_return std::nullopt;
    }
    std::optional<QString> text;
    try {
        auto body = ChapterStorage::read(row->contentPath);
        text = co_await body;
    } catch (const std::exception &) {
        text.reset(); // a path the store refuses is no stored body
    }
    if (!text || text->isEmpty())
        co_return std::nullopt;
    co_return QPair<QString, QString>{*text, row->title};
}

QCoro::Task<ReaderChapterState> ReaderNotifier::buildBookState(int idx, bool restoreScroll, std::optional<double> overrideScroll,
                                                               std::optional<int> pendingHighlight, bool explicitNav)
{
    const OwnerGuard self(this);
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
    auto takeRow = [&] {
        position = sqlReal(progress.first().values().at(1));
        showRecap = (utcNow().toSecsSinceEpoch() - sqlInt(progress.first().values().at(2))) / 3600 > 23;
    };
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
    idx = std::max(idx, 0);
    log(QStringLiteral("book auto-resume requested=%1 → idx=%2 scrollPercent=%3 (progress=%4)")
            .arg(QString::number(requested), QString::number(idx), QString::number(position),
                 progress.isEmpty() ? QStringLiteral("null") : QString::number(sqlInt(progress.first().values().at(0)))));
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
    const std::optional<QString> &text = stored.text;
    if (!text)
        throw std::runtime_error(QStringLiteral("Local book section file is missing — bookKey=%1 idx=%2").arg(m_key, QString::number(idx)).toStdString());
    BookSectionPrefetch::instance().prefetch(m_key, idx);
    const QString *title = std::get_if<QString>(&section.first().values().at(0));
    ReaderChapterState state;
    state.familyKey = m_familyKey;
    state.chapterIdx = idx;
    state.chapterTitle = title && !title->trimmed().isEmpty() ? *title : QStringLiteral("Section %1").arg(idx + 1);
    state.content = *text;
    state.fromCache = true;
    state.highlights = highlights;
    state.savedScrollPercent = position;
    state.showRecap = showRecap;
    if (!book.isEmpty()) {
        state.bookTitle = sqlText(book.first().values().at(0));
        state.chapterCount = int(sqlInt(book.first().values().at(1)));
        const QString *custom = std::get_if<QString>(&book.first().values().at(3));
        const QString *cover = std::get_if<QString>(&book.first().values().at(2));
        if (custom && !custom->isEmpty())
            state.coverUri = QStringLiteral("file://") + *custom;
        else if (cover && !cover->isEmpty())
            state.coverUri = *cover;
    }
    state.pendingHighlightOffset = pendingHighlight;
    state.explicitNav = explicitNav;
    co_return state;
}

// ---- Navigation ----

void ReaderNotifier::autoMarkRead(int idx)
{
    if (idx >= 0)
        ReaderChapterMarks::instance().markReadFromReader(idx, m_familyKey);
}

QCoro::Task<> ReaderNotifier::goToChapter(int idx, std::optional<double> scrollPercent, std::optional<int> pendingHighlightOffset,
                                          bool jump)
{
    log(QStringLiteral("goToChapter() idx=%1 scrollPercent=%2 pendingHighlightOffset=%3")
            .arg(QString::number(idx), scrollPercent ? QString::number(*scrollPercent) : QStringLiteral("null"),
                 pendingHighlightOffset ? QString::number(*pendingHighlightOffset) : QStringLiteral("null")));
    if (m_state) {
        const int old = m_state->chapterIdx;
        if (old < idx && !jump) {
            const bool firstTime = !m_ratedChapters.contains(old);
            m_ratedChapters.insert(old);
            const int words = estimateWordCount(m_state->content);
            RateAppService::instance().onChapterCompleted(firstTime, m_state->familyKey, words);
            CultivationTracker::instance().commitChapter(old, m_familyKey, words);
            autoMarkRead(old);
        } else if (old != idx) {
            CultivationTracker::instance().take();
        }
    }
    AnalyticsService::instance().logReaderChapterChange(m_familyKey, idx);
    if (!scrollPercent && m_scrollByChapter.contains(idx))
        scrollPercent = m_scrollByChapter.value(idx);
    m_seamlessAdvance = false;
    const quint64 serial = ++m_buildSerial;
    auto build = runBuild(serial, idx, false, scrollPercent, pendingHighlightOffset, true);
    const double opening = scrollPercent.value_or(0);
    m_scrollByChapter.insert(idx, opening);
    if (!TtsProgressOwner::owns(m_familyKey)) {
        m_pendingIdx = idx;
        m_pendingPct = opening;
        startLogged(writeProgressToDb(idx, opening), QStringLiteral("progress write failed: "));
    }
    if (m_flusher)
        m_flusher->onEnterChapter(idx);
    co_await build;
}

QCoro::Task<> ReaderNotifier::jumpToHighlight(int idx, int offset, bool jump)
{
    if (!m_state || m_state->chapterIdx != idx) {
        auto go = goToChapter(idx, std::nullopt, offset, jump);
        co_await go;
        co_return;
    }
    ReaderChapterState next = *m_state;
    next.pendingHighlightOffset = offset;
    setData(next);
}

void ReaderNotifier::setActiveChapter(int idx, QString content, bool fromCache, QList<HighlightLocal> highlights, QString title)
{
    if (!m_state || m_state->chapterIdx == idx)
        return;
    const int old = m_state->chapterIdx;
    if (old < idx) {
        const int words = estimateWordCount(m_state->content);
        if (!m_seamlessCredited.contains(old)) {
            m_seamlessCredited.insert(old);
            const bool firstTime = !m_ratedChapters.contains(old);
            m_ratedChapters.insert(old);
            RateAppService::instance().onChapterCompleted(firstTime, m_state->familyKey, words);
        }
        CultivationTracker::instance().commitChapter(old, m_familyKey, words);
        autoMarkRead(old);
    } else {
        CultivationTracker::instance().take();
    }
    m_seamlessAdvance = true;
    ReaderChapterState next = *m_state;
    next.chapterIdx = idx;
    next.chapterTitle = title;
    next.content = content;
    next.highlights = highlights;
    next.fromCache = fromCache;
    next.savedScrollPercent = 0;
    next.showRecap = false;
    next.pendingHighlightOffset.reset();
    setData(next);
    if (m_flusher)
        m_flusher->onEnterChapter(idx);
    m_pendingIdx = idx;
    m_pendingPct = 0;
    startLogged(writeProgressToDb(idx, 0), QStringLiteral("progress write failed: "));
    AnalyticsService::instance().logReaderChapterChange(m_familyKey, idx);
}

bool ReaderNotifier::takeSeamlessAdvance()
{
    return std::exchange(m_seamlessAdvance, false);
}

QCoro::Task<std::optional<QPair<QString, QString>>> ReaderNotifier::readStoredBody(int idx)
{
    if (idx < 0)
        co_return std::nullopt;
    if (!m_isBook) {
        auto cached = readCachedBody(idx);
        co_return co_await cached;
    }
    auto read = db().run(storedBookSectionJob(m_key, idx));
    const StoredBookSection stored = co_await read;
    if (!stored.text || stored.text->isEmpty())
        co_return std::nullopt;
    const QString *title = std::get_if<QString>(&stored.row.first().values().at(0));
    co_return QPair<QString, QString>{*stored.text, title ? *title : QString()};
}

QCoro::Task<std::optional<CachedChapter>> ReaderNotifier::peekCachedChapter(int idx)
{
    if (idx < 0)
        co_return std::nullopt;
    auto stored = readStoredBody(idx);
    const std::optional<QPair<QString, QString>> body = co_await stored;
    if (!body)
        co_return std::nullopt;
    auto highlights = liveHighlights(idx);
    QList<HighlightLocal> rows = co_await highlights;
    co_return CachedChapter{body->first, true, rows, body->second};
}

void ReaderNotifier::noteChapterListened(int idx)
{
    // Heard to its end: credited as listened (a chapter already credited by reading is not credited again).
    if (m_state && m_state->chapterIdx == idx)
        CultivationTracker::instance().commitChapter(idx, m_familyKey, estimateWordCount(m_state->content), true);
    if (m_ratedChapters.contains(idx))
        return;
    m_ratedChapters.insert(idx);
    RateAppService::instance().onChapterListened();
}

void ReaderNotifier::clearParseFailureCache()
{
    ChapterParseFailureCache::instance().clearNovel(m_key);
}

// ---- Position ----

void ReaderNotifier::saveProgress(int idx, double fraction)
{
    m_scrollByChapter.insert(idx, fraction);
    if (TtsProgressOwner::owns(m_familyKey))
        return;
    if (m_flusher) {
        m_flusher->onScroll(idx, fraction);
        return;
    }
    m_pendingIdx = idx;
    m_pendingPct = fraction;
    if (m_bookSaveTimer && m_bookSaveTimer->isActive())
        return;
    startLogged(writeProgressToDb(idx, fraction), QStringLiteral("progress write failed: "));
    // A one-second window: later calls only update the pending pair, written when the window closes.
    [](ReaderNotifier *self) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        if (!self->m_bookSaveTimer) {
            self->m_bookSaveTimer = new QTimer(self);
            self->m_bookSaveTimer->setSingleShot(true);
        }
        self->m_bookSaveTimer->start(1000000); // marks the window open; the application clock closes it
        // Ends with the reader too (the pending position is then written by its hand-over).
        auto wait = AppScope::instance().clock().delay(std::chrono::seconds(1), self);
        co_await wait;
        if (!owner)
            co_return;
        owner->m_bookSaveTimer->stop();
        if (owner->m_pendingIdx && owner->m_pendingPct)
            startLogged(owner->writeProgressToDb(*owner->m_pendingIdx, *owner->m_pendingPct), QStringLiteral("progress write failed: "));
    }(this);
}

QCoro::Task<> ReaderNotifier::flushProgress()
{
    if (TtsProgressOwner::owns(m_familyKey)) {
        log(QStringLiteral("flushProgress skipped — TTS owns ") + m_familyKey);
        co_return;
    }
    if (m_flusher) {
        auto flush = m_flusher->flushNow();
        co_await flush;
        co_return;
    }
    if (m_pendingIdx && m_pendingPct) {
        auto write = writeProgressToDb(*m_pendingIdx, *m_pendingPct);
        co_await write;
    }
    auto sync = BookSyncScheduler::instance().flush();
    co_await sync;
}

QCoro::Task<> ReaderNotifier::writeProgressToDb(int idx, double fraction)
{
    if (TtsProgressOwner::owns(m_familyKey)) {
        log(QStringLiteral("progress write skipped (idx=%1 pct=%2) — TTS owns %3").arg(QString::number(idx), QString::number(fraction), m_familyKey));
        co_return;
    }
    auto write = writeProgressRow(db(), m_isBook, m_key, idx, fraction);
    co_await write;
}

QCoro::Task<std::optional<RemoteReadingPosition>> ReaderNotifier::checkRemoteProgress()
{
    // Speech that owns the place is not interrupted.
    if (!AccountStateSource::instance().current().signedIn() || TtsProgressOwner::owns(m_familyKey))
        co_return std::nullopt;
    // A failed look-up is no newer place: the local one stays and the next check asks again.
    const QString key = m_key;
    try {
        if (m_isBook) {
            auto pulling = BookSync::instance().pullProgressIfNewer(key);
            co_return co_await pulling;
        }
        auto pulling = ProgressSyncService::instance().pullIfNewer(key);
        co_return co_await pulling;
    } catch (...) {
        logRaw(QStringLiteral("[ReaderNotifier] remote progress check failed: ") + describeException(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<> ReaderNotifier::goToRemotePosition(RemoteReadingPosition position)
{
    if (!m_state || m_state->chapterIdx != position.index) {
        auto go = goToChapter(position.index, position.fraction, std::nullopt, true);
        co_await go;
    } else {
        m_scrollByChapter.insert(position.index, position.fraction);
        jumpToScrollPercent(position.fraction);
    }
    if (m_flusher)
        m_flusher->seedSaved(position.index, position.fraction, true);
}

void ReaderNotifier::jumpToScrollPercent(double fraction)
{
    if (!m_state)
        return;
    ReaderChapterState next = *m_state;
    next.savedScrollPercent = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    next.scrollJumpSerial += 1;
    setData(next);
}

// ---- Highlights ----

QCoro::Task<QList<HighlightLocal>> ReaderNotifier::loadHighlights(int idx)
{
    auto read = liveHighlights(idx);
    QList<HighlightLocal> rows = co_await read;
    co_return rows;
}

QCoro::Task<> ReaderNotifier::addHighlight(int idx, int start, int end, QString color, std::optional<QString> note)
{
    // The snippet quotes the chapter the selection lies in: the open one, or one the continuous column shows
    // below it (read from the store). Without it the highlight could not be placed again once the text changes.
    std::optional<QString> content;
    if (m_state && m_state->chapterIdx == idx) {
        content = m_state->content;
    } else {
        auto stored = readStoredBody(idx);
        const std::optional<QPair<QString, QString>> body = co_await stored;
        if (body)
            content = body->first;
    }
    QString snippet;
    if (content) {
        const QString text = ReaderTextRulesSource::instance().rulesFor(m_familyKey).applyTo(*content);
        const int s = std::clamp(start, 0, int(text.size()));
        const int e = std::clamp(end, s, int(text.size()));
        snippet = text.mid(s, e - s).left(240);
    }
    const QDateTime utc = utcNow();
    auto insert = db().run([key = m_familyKey, idx, start, end, color, note, snippet, utc](SqlConnection &conn) {
        return conn.insert(QStringLiteral("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, note, "
                                          "created_at, snippet, uuid, client_updated_at) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                           {key, qint64(idx), qint64(start), qint64(end), color, note.value_or(QString()),
                            utc.toSecsSinceEpoch(), snippet, QUuid::createUuid().toString(QUuid::WithoutBraces),
                            utc.toSecsSinceEpoch()});
    });
    co_await insert;
    auto refresh = refreshHighlights(idx);
    co_await refresh;
    if (AccountStateSource::instance().current().signedIn())
        LibrarySyncService::instance().pushAnnotations();
}

QCoro::Task<> ReaderNotifier::updateHighlight(qint64 id, std::optional<QString> color, std::optional<QString> note)
{
    if (!color && !note)
        co_return;
    const qint64 now = utcNow().toSecsSinceEpoch();
    auto write = db().run([id, color, note, now](SqlConnection &conn) -> std::optional<int> {
        const SqlValue chapter = conn.selectValue(QStringLiteral("SELECT chapter_idx FROM highlights WHERE id = ?"), {id});
        const qint64 *idx = std::get_if<qint64>(&chapter);
        if (!idx)
            return std::nullopt;
        if (color)
            conn.execute(QStringLiteral("UPDATE highlights SET color = ? WHERE id = ?"), {*color, id});
        if (note)
            conn.execute(QStringLiteral("UPDATE highlights SET note = ? WHERE id = ?"), {*note, id});
        conn.execute(QStringLiteral("UPDATE highlights SET client_updated_at = ? WHERE id = ?"), {now, id});
        return int(*idx);
    });
    const std::optional<int> idx = co_await write;
    if (!idx)
        co_return;
    auto refresh = refreshHighlights(*idx);
    co_await refresh;
    if (AccountStateSource::instance().current().signedIn())
        LibrarySyncService::instance().pushAnnotations();
}

QCoro::Task<> ReaderNotifier::removeHighlight(qint64 id)
{
    const qint64 now = utcNow().toSecsSinceEpoch();
    auto write = db().run([id, now](SqlConnection &conn) -> std::optional<int> {
        const SqlValue chapter = conn.selectValue(QStringLiteral("SELECT chapter_idx FROM highlights WHERE id = ?"), {id});
        const qint64 *idx = std::get_if<qint64>(&chapter);
        if (!idx)
            return std::nullopt;
        conn.execute(QStringLiteral("UPDATE highlights SET deleted_at = ?, client_updated_at = ? WHERE id = ?"), {now, now, id});
        return int(*idx);
    });
    const std::optional<int> idx = co_await write;
    if (!idx)
        co_return;
    auto refresh = refreshHighlights(*idx);
    co_await refresh;
    if (AccountStateSource::instance().current().signedIn())
        LibrarySyncService::instance().pushAnnotations();
}

QCoro::Task<> ReaderNotifier::refreshHighlights(int idx)
{
    const OwnerGuard self(this);
    if (!m_state || m_state->chapterIdx != idx)
        co_return;
    // The live filter: rows of another text revision are never drawn on this text.
    auto read = liveHighlights(idx);
    QList<HighlightLocal> rows = co_await read;
    if (!self || !m_state || m_state->chapterIdx != idx)
        co_return;
    ReaderChapterState next = *m_state;
    next.highlights = rows;
    setData(next);
}

QCoro::Task<> ReaderNotifier::refreshCurrentHighlights()
{
    if (!m_state)
        co_return;
    auto refresh = refreshHighlights(m_state->chapterIdx);
    co_await refresh;
}

void ReaderNotifier::clearPendingHighlight()
{
    if (!m_state || !m_state->pendingHighlightOffset)
        return;
    ReaderChapterState next = *m_state;
    next.pendingHighlightOffset.reset();
    setData(next);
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
    const bool open = m_state && m_state->chapterIdx == idx;
    const QString key = m_key;
    ChapterService &chapters = service();
    auto drop = chapters.dropLocalBody(key, idx);
    const std::optional<QString> source = co_await drop;
    auto artefacts = AiCacheService::instance().deleteChapterTextArtifacts(key, idx);
    co_await artefacts;
    ChapterParseFailureCache::instance().clearNovel(key);
    RecipeChapterResolver &resolver = RecipeChapterResolver::instance();
    const QStringList parts = source.value_or(QString()).split(QLatin1Char(':'));
    if (source && source->startsWith(QLatin1String("recipe:")) && parts.size() >= 3) {
        bool ok = false;
        const int version = parts.at(2).toInt(&ok);
        resolver.forceFailure(key, idx, ok ? version : 1);
    } else {
        resolver.markFallback(key, idx);
    }
    if (!open) {
        try {
            auto fetch = chapters.getContent(key, idx);
            co_await fetch;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("chapterReload"),
                    QStringLiteral("refetch %1#%2 failed: %3").arg(key, QString::number(idx), QString::fromUtf8(e.what())));
        }
    }
    if (!self)
        co_return;
    AiTranslations::instance().forgetChapter(m_familyKey, idx);
    if (open)
        invalidate();
}

// ---- Prefetch ----

void ReaderNotifier::handOffPrefetch(int idx)
{
    [](ReaderNotifier *self, QString key, int index) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        bool taken = false;
        try {
            auto offer = AutoDownloadManager::instance().onReaderChapter(key, index);
            taken = co_await offer;
        } catch (const std::exception &e) {
            log(QStringLiteral("auto-download hand-off failed: ") + QString::fromUtf8(e.what()));
        }
        if (owner && !taken)
            owner->prefetchAdjacent(index);
    }(this, m_key, idx);
}

QCoro::Task<> ReaderNotifier::prefetchFrom(int idx)
{
    if (m_isBook) {
        BookSectionPrefetch::instance().prefetch(m_key, idx);
        co_return;
    }
    prefetchAdjacent(idx);
}

QCoro::Task<> ReaderNotifier::prefetchAdjacent(int idx)
{
    const OwnerGuard self(this);
    try {
        auto variantTask = service().variantFor(m_key);
        const ContentVariant variant = co_await variantTask;
        if (!self)
            co_return;
        auto read = db().run([key = m_key](SqlConnection &conn) {
            return conn.select(QStringLiteral("SELECT source_url, is_byo_html FROM novels WHERE novel_key = ?"), {key});
        });
        const QList<SqlRow> rows = co_await read;
        if (!self)
            co_return;
        NovelSource source;
        if (!rows.isEmpty()) {
            source.sourceUrl = sqlText(rows.first().values().at(0));
            source.isByoHtml = sqlInt(rows.first().values().at(1)) != 0;
        }
        // Two chapters, strictly one after the other.
        auto first = prefetchOne(idx + 1, variant, source);
        co_await first;
        if (!self)
            co_return;
        auto second = prefetchOne(idx + 2, variant, source);
        co_await second;
    } catch (const std::exception &e) {
        if (self)
            log(QStringLiteral("mirror prefetch failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> ReaderNotifier::prefetchOne(int j, ContentVariant variant, NovelSource novel)
{
    const OwnerGuard self(this);
    if (j < 0)
        co_return;
    const QString prefix = QStringLiteral("mirror prefetch dbIdx=%1 ").arg(j);
    if (m_prefetching.contains(j)) {
        log(prefix + QStringLiteral("already in flight — skip"));
        co_return;
    }
    m_prefetching.insert(j);
    try {
        auto chapter = prefetchChapter(j, variant, novel);
        co_await chapter;
    } catch (const std::exception &) {
        log(prefix + QStringLiteral("failed: ") + describe(std::current_exception()));
    }
    if (self)
        m_prefetching.remove(j);
}

// One chapter from the first source that works: stored body, recipe (when recipe-first is on), CDN, source page.
QCoro::Task<> ReaderNotifier::prefetchChapter(int j, ContentVariant variant, NovelSource novel)
{
    const OwnerGuard self(this);
    const QString prefix = QStringLiteral("mirror prefetch dbIdx=%1 ").arg(j);
    const std::shared_ptr<CancelToken> cancel = m_prefetchCancel;
    const QString key = m_key;
    auto cachedTask = readCachedBody(j);
    const auto cached = co_await cachedTask;
    if (!self)
        co_return;
    if (cached) {
        log(prefix + QStringLiteral("cached"));
        co_return;
    }
    std::optional<ChapterListingResponse> listing;
    std::optional<NeedsClientHtmlException> needsClient;
    try {
        auto fetch = ChapterListingService::instance().fetch(key, variant);
        listing = co_await fetch;
    } catch (const HttpRequestError &e) {
        if (const auto *exception = e.errorAs<NeedsClientHtmlException>())
            needsClient = *exception;
        else
            log(prefix + QStringLiteral("listing fetch failed: ") + e.toString());
    } catch (const std::exception &e) {
        log(prefix + QStringLiteral("listing fetch failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    if (needsClient) {
        auto seeding = ensureListingCacheSeededFromByo(*needsClient, variant);
        const bool seeded = co_await seeding;
        if (!self)
            co_return;
        if (!seeded) {
            log(prefix + QStringLiteral("BYO discover did not yield chapters"));
            co_return;
        }
        try {
            auto again = ChapterListingService::instance().fetch(key, variant);
            listing = co_await again;
        } catch (const std::exception &) {
            log(prefix + QStringLiteral("listing retry after BYO discover failed: ") + describe(std::current_exception()));
            co_return;
        }
        if (!self)
            co_return;
    }
    if (!listing)
        co_return;
    std::optional<ChapterListingEntry> entry;
    for (const ChapterListingEntry &candidate : listing->chapters) {
        if (candidate.idx == j + 1) {
            entry = candidate;
            break;
        }
    }
    if (!entry) {
        log(prefix + QStringLiteral("no listing entry"));
        co_return;
    }
    const QString url = entry->url;
    // Recipe-first skips non-web variants except on wtr-lab, whose translations have their own pages.
    if (RecipeChapterResolver::instance().recipeFirst() && (variant == ContentVariant::web || isWtrLabUrl(url)) && !url.isEmpty()) {
        if (const std::optional<RecipeHint> hint = recipeHintFor(url)) {
            auto viaRecipe = recipePrefetch(j, *entry, url, *hint, variant);
            const bool done = co_await viaRecipe;
            if (done || !self)
                co_return;
        }
    }
    auto cdn = prefetchFromCdn(j, *entry, chapterCdnUrl(key, entry->idx, variant), variant);
    const bool stored = co_await cdn;
    if (stored || !self || cancel->isCancelled())
        co_return;
    if (url.isEmpty()) {
        log(prefix + QStringLiteral("listing entry has no url + no cdn_url"));
        co_return;
    }
    auto source = prefetchFromSource(j, *entry, novel.isByoHtml, novel.sourceUrl, url, variant);
    co_await source;
}

QCoro::Task<bool> ReaderNotifier::prefetchFromCdn(int j, ChapterListingEntry entry, QString cdnUrl, ContentVariant variant)
{
    const QString prefix = QStringLiteral("mirror prefetch dbIdx=%1 ").arg(j);
    const QString key = m_key;
    AppDatabase &database = db();
    QElapsedTimer timer;
    timer.start();
    try {
        RequestOptions options;
        options.responseType = ResponseType::Plain;
        options.connectTimeout = std::chrono::seconds(30);
        options.receiveTimeout = std::chrono::seconds(30);
        options.cancelToken = m_prefetchCancel;
        auto get = service().cdn().get(cdnUrl, options);
        const HttpResponse response = co_await get;
        const QString text = response.text();
        if (text.isEmpty()) {
            log(prefix + QStringLiteral("CDN empty body"));
            co_return false;
        }
        auto write = ChapterStorage::write(key, j, text);
        const QString path = co_await write;
        const qint64 now = utcNow().toSecsSinceEpoch();
        const SqlValue variantValue = variant == ContentVariant::web ? SqlValue() : SqlValue(contentVariantToken(variant));
        auto upsert = database.run([key, j, title = entry.title, path, now, variantValue](SqlConnection &conn) {
            return conn.execute(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, "
                                               "cached_at, variant) VALUES (?, ?, ?, ?, 1, ?, ?) ON CONFLICT(novel_key, idx) "
                                               "DO UPDATE SET title = excluded.title, content_path = excluded.content_path, "
                                               "is_downloaded = 1, cached_at = excluded.cached_at, variant = excluded.variant"),
                                {key, qint64(j), title, path, now, variantValue});
        });
        co_await upsert;
        log(prefix + QStringLiteral("CDN ✓ %1B in %2ms").arg(QString::number(text.size()), QString::number(timer.elapsed())));
        co_return true;
    } catch (const std::exception &e) {
        log(prefix + QStringLiteral("CDN fail: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<bool> ReaderNotifier::persistViaRecipe(int j, ChapterListingEntry entry, QString html, QString url, ContentVariant variant)
{
    const std::optional<RecipeHint> hint = recipeHintFor(url);
    if (!hint)
        co_return false;
    const QString key = m_key;
    ChapterService &chapters = service();
    RecipeChapterResolver &resolver = RecipeChapterResolver::instance();
    std::optional<ClientRecipe> recipe;
    try {
        auto lookup = resolver.recipeFor(*hint, j, key);
        recipe = co_await lookup;
    } catch (const std::exception &) {
        co_return false;
    }
    if (!recipe)
        co_return false;
    const OwnerGuard self(this);
    auto cut = resolver.runOffThread(*recipe, html, url, true, false);
    const RecipeRunOutcome outcome = co_await cut;
    if (!self || m_key != key)
        co_return true; // the reader has moved on: nothing more to do for this chapter
    if (!outcome.text) {
        log(QStringLiteral("recipe on rendered DOM dbIdx=%1 %2 — using parse-body").arg(QString::number(j), outcome.failureReason.value_or(QString())));
        co_return false;
    }
    auto persist = chapters.persistFromParseBody(recipeChapterBody(key, j, outcome, *recipe, url, variant, prefetchTitle(entry, j)));
    co_await persist;
    log(QStringLiteral("mirror prefetch dbIdx=%1 ✓ %2 (%3) %4B")
            .arg(QString::number(j), recipe->sourceTag(), contentVariantToken(variant), QString::number(outcome.text->size())));
    co_return true;
}

QCoro::Task<bool> ReaderNotifier::recipePrefetch(int j, ChapterListingEntry entry, QString url, RecipeHint hint, ContentVariant variant)
{
    const QString prefix = QStringLiteral("recipe prefetch dbIdx=%1 ").arg(j);
    const QString key = m_key;
    ChapterService &chapters = service();
    RecipeChapterResolver &resolver = RecipeChapterResolver::instance();
    std::optional<ClientRecipe> recipe;
    try {
        auto lookup = resolver.recipeFor(hint, j, key);
        recipe = co_await lookup;
    } catch (const std::exception &e) {
        log(prefix + QStringLiteral("recipe unavailable: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    if (!recipe)
        co_return false;
    QElapsedTimer timer;
    timer.start();
    std::optional<WaitedPage> page;
    try {
        auto throttled = RecipeHostThrottle::instance().run<WaitedPage>(
            hint.host, [hint, url]() { return fetchPageForRecipeInBackground(hint, url); });
        page = co_await throttled;
    } catch (const std::exception &e) {
        log(prefix + QStringLiteral("fetch fail: ") + QString::fromUtf8(e.what()));
        co_return true;
    }
    const OwnerGuard self(this);
    auto cut = resolver.runOffThread(*recipe, page->html, url, page->found, false);
    const RecipeRunOutcome outcome = co_await cut;
    if (!self || m_key != key) {
        log(prefix + QStringLiteral("no longer wanted — result dropped"));
        co_return true;
    }
    if (!outcome.text) {
        log(prefix + QStringLiteral("%1 — skipped (not reported)").arg(outcome.failureReason.value_or(QString())));
        co_return true;
    }
    auto persist = chapters.persistFromParseBody(recipeChapterBody(key, j, outcome, *recipe, url, variant, prefetchTitle(entry, j)));
    co_await persist;
    log(prefix + QStringLiteral("✓ %1 %2B in %3ms")
                     .arg(recipe->sourceTag(), QString::number(outcome.text->size()), QString::number(timer.elapsed())));
    co_return true;
}

QCoro::Task<bool> ReaderNotifier::ensureListingCacheSeededFromByo(NeedsClientHtmlException exception, ContentVariant variant)
{
    if (const std::shared_ptr<PendingDiscovery> running = m_discovery) {
        while (!running->done) {
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(20));
            co_await pause;
        }
        co_return running->seeded;
    }
    const OwnerGuard self(this);
    const auto pending = std::make_shared<PendingDiscovery>();
    m_discovery = pending;
    auto discover = runListingDiscover(m_key, exception, variant);
    pending->seeded = co_await discover;
    pending->done = true;
    if (self && m_discovery == pending)
        m_discovery.reset();
    co_return pending->seeded;
}

QCoro::Task<> ReaderNotifier::prefetchFromSource(int j, ChapterListingEntry entry, bool isByoHtml, QString novelSourceUrl,
                                                 QString url, ContentVariant variant)
{
    const QString prefix = QStringLiteral("mirror prefetch dbIdx=%1 ").arg(j);
    if (novelSourceUrl.isEmpty()) {
        log(prefix + QStringLiteral("skip source path — no novelSourceUrl"));
        co_return;
    }
    const OwnerGuard self(this);
    QElapsedTimer timer;
    timer.start();
    bool fast = false;
    QString chapterUrl = url;
    QString sentSource = novelSourceUrl;
    const QString key = m_key;
    ChapterService &chapters = service();
    try {
        HtmlFetcher &fetcher = HtmlFetcher::instance();
        std::optional<QString> html;
        if (isNovelUpdatesNovelKey(key)) {
            try {
                auto follow = fetcher.fetchExtnuChapterHidden(url);
                const FetchedPage page = co_await follow;
                html = page.html;
                chapterUrl = page.finalUrl;
                sentSource = page.finalUrl;
            } catch (const std::exception &) {
                log(prefix + QStringLiteral("extnu hidden fail: ") + describe(std::current_exception()));
                co_return;
            }
        } else if (isWtrLabUrl(url)) {
            // Hidden only: a gated or checked page is left for the normal load.
            try {
                auto fetch = fetcher.fetchWtrLabRenderedHtml(url, false);
                html = co_await fetch;
            } catch (const std::exception &) {
                log(prefix + QStringLiteral("wtr-lab rendered hidden fail (likely gated): ") + describe(std::current_exception()));
                co_return;
            }
            auto viaRecipe = persistViaRecipe(j, entry, *html, url, variant);
            if (co_await viaRecipe || !self)
                co_return;
        } else {
            if (const std::optional<RecipeHint> hint = recipeHintFor(url)) {
                auto viaRecipe = recipePrefetch(j, entry, url, *hint, variant);
                if (co_await viaRecipe || !self)
                    co_return;
            }
            if (!isByoHtml) {
                auto plain = HtmlSnoop::instance().tryFetch(url);
                html = co_await plain;
                fast = html.has_value();
            }
            if (!html) {
                std::optional<QString> kind;
                try {
                    auto hidden = fetcher.fetchHidden(url);
                    html = co_await hidden;
                } catch (const CloudflareChallengeException &e) {
                    kind = e.kind;
                }
                if (kind) {
                    log(prefix + QStringLiteral("hidden CF (kind=%1) — retrying renderable").arg(*kind));
                    auto renderable = fetcher.fetchHidden(url, true);
                    html = co_await renderable;
                }
            }
        }
        if (!self)
            co_return;
        std::optional<ParseBodyResponse> response;
        try {
            auto parse = ByoHtmlService::instance().parseBody(entry.idx, chapterUrl, *html, key, sentSource, std::nullopt);
            response = co_await parse;
        } catch (const HttpRequestError &e) {
            log(prefix + QStringLiteral("parse-body status=%1 msg=%2").arg(QString::number(e.statusCode()), e.message()));
            co_return;
        }
        if (response->content.isEmpty()) {
            log(prefix + QStringLiteral("parse-body empty content"));
            co_return;
        }
        const QString title = response->title && !response->title->isEmpty() ? *response->title
                              : !entry.title.isEmpty()                         ? entry.title
                                                                               : QStringLiteral("Chapter %1").arg(j + 1);
        auto persist = chapters.persistFromParseBody({key, j, response->content, title, response->chapterUrl, response->nextUrl,
                                                      response->prevUrl, contentVariantFromStored(response->variant.value_or(QString())),
                                                      std::nullopt});
        co_await persist;
        log(prefix + QStringLiteral("✓ %1 %2B in %3ms")
                         .arg(fast ? QStringLiteral("fast-path") : QStringLiteral("webview"), QString::number(response->content.size()),
                              QString::number(timer.elapsed())));
    } catch (const std::exception &) {
        log(prefix + QStringLiteral("source fail: ") + describe(std::current_exception()));
    }
}
