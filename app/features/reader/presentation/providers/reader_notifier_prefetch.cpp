// The reader's prefetch: the two chapters after the one read, each from the first source that works (stored
// body, recipe, CDN, source page), and the chapter listing discovered on the client when the service needs it.
#include "features/reader/presentation/providers/reader_notifier.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/network/chapter_cdn.h"
#include "core/network/http_client.h"
#include "core/network/needs_client_html.h"
#include "core/state/novel_key.h"
#include "core/state/owner_guard.h"
#include "core/storage/chapter_storage.h"
#include "features/books/seams/book_reader_links.h"
#include "features/byo/data/html_snoop.h"
#include "features/byo/data/recipe_host_throttle.h"
#include "features/byo/domain/client_fetch.h"
#include "features/byo/recipes/recipe_engine.h"
#include "features/downloads/data/chapter_listing_service.h"
#include "features/reader/presentation/providers/reader_notifier_support.h"
#include "shared/utils/source_url.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

namespace {

// The index counts from zero and the shown number from one, so an untitled entry at index 4
// becomes "Chapter 5".
QString prefetchTitle(const ChapterListingEntry &entry, int idx)
{
    return entry.title.isEmpty() ? QStringLiteral("Chapter %1").arg(idx + 1) : entry.title;
}

// The chapter-list page fetched in the hidden browser only (no dialog, no phase) and parsed by the service into
// the listing cache. Never fails: false when nothing was seeded.
QCoro::Task<bool> runListingDiscover(QString key, NeedsClientHtmlException exception, ContentVariant variant)
{
    // Both the address and the page number are needed: one is fetched, the other tells the service
    // which page of the list it is parsing.
    if (!exception.discoverUrl || !exception.discoverPageNum) {
        log(QStringLiteral("BYO listing discover skipped — no discover_url in 422"));
        co_return false;
    }
    const QString discoverUrl = *exception.discoverUrl;
    log(QStringLiteral("BYO listing discover ▶ url=%1 page=%2").arg(discoverUrl, QString::number(*exception.discoverPageNum)));
    try {
        HtmlFetcher &fetcher = HtmlFetcher::instance();
        QString html;
        // A list API named by the service comes first, then the Novel Updates fetch for its own
        // addresses, then a plain hidden load. Missing API details fall back to POST, no headers
        // and an empty body.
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
        // The cache is filled before success is reported, because prefetchChapter reacts to true
        // by asking for the listing again.
        seedListingCache(key, response, variant);
        // A response without a chapter list counts as zero, so a parse that worked but found
        // nothing still reports false.
        const int seeded = response.chapters ? int(response.chapters->size()) : 0;
        log(QStringLiteral("BYO listing discover ◀ seeded=%1 ok=%2").arg(QString::number(seeded), boolText(seeded > 0)));
        co_return seeded > 0;
    } catch (...) {
        // Every failure ends as false. ensureListingCacheSeededFromByo relies on this: an
        // exception passing through would leave its waiters polling for a result that never comes.
        log(QStringLiteral("BYO listing discover failed: ") + describe(std::current_exception()));
    }
    co_return false;
}

} // namespace

// ---- Prefetch ----

void ReaderNotifier::handOffPrefetch(int idx)
{
    // Runs on its own after the method returns. The key and index are parameters, so the coroutine
    // holds copies of them, and the guard tells whether the reader still exists after the wait.
    [](ReaderNotifier *self, QString key, int index) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        // Stays false when the offer throws, so a failed hand-off falls back to the reader's own
        // prefetch.
        bool taken = false;
        try {
            auto offer = AutoDownloadManager::instance().onReaderChapter(key, index);
            taken = co_await offer;
        } catch (const std::exception &e) {
            log(QStringLiteral("auto-download hand-off failed: ") + QString::fromUtf8(e.what()));
        }
        // The task is not awaited. It starts on creation and handles its own errors, so nothing
        // here needs its result.
        if (owner && !taken)
            owner->prefetchAdjacent(index);
    }(this, m_key, idx);
}

// Awaiting this does not wait for the chapters: the novel prefetch is started and left to run, and
// books go to their own section prefetch.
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
    // The reader can go away during any wait below, so the guard is tested after each one before a
    // member is touched again.
    const OwnerGuard self(this);
    try {
        auto variantTask = service().variantFor(m_key);
        const ContentVariant variant = co_await variantTask;
        if (!self)
            co_return;
        // The key is copied into the job, so the query does not depend on the reader while it
        // waits its turn.
        auto read = db().run([key = m_key](SqlConnection &conn) {
            return conn.select(QStringLiteral("SELECT source_url, is_byo_html FROM novels WHERE novel_key = ?"), {key});
        });
        const QList<SqlRow> rows = co_await read;
        if (!self)
            co_return;
        // If the novel has no row, this stays at its defaults. The other sources can still be
        // tried, but prefetchFromSource stops on an empty source address.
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
        // With chapter 7 open, 8 has been dealt with by now and 9 follows. A failed first chapter
        // does not prevent this, since prefetchOne logs such errors and returns normally.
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
    // Overlapping prefetches ask for the same chapters: opening 7 wants 8 and 9, and moving on to
    // 8 wants 9 and 10. The set keeps 9 from being fetched twice at once.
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
    // Reached after success and after a logged failure alike, so a failed chapter can be tried
    // again later.
    if (self)
        m_prefetching.remove(j);
}

// One chapter from the first source that works: stored body, recipe (when recipe-first is on), CDN, source page.
QCoro::Task<> ReaderNotifier::prefetchChapter(int j, ContentVariant variant, NovelSource novel)
{
    const OwnerGuard self(this);
    const QString prefix = QStringLiteral("mirror prefetch dbIdx=%1 ").arg(j);
    // A copy of the shared pointer, so the token this prefetch started with can still be asked
    // after the waits, whatever the member holds by then.
    const std::shared_ptr<CancelToken> cancel = m_prefetchCancel;
    const QString key = m_key;
    auto cachedTask = readCachedBody(j);
    const auto cached = co_await cachedTask;
    if (!self)
        co_return;
    // A stored body ends the work before any network request is made.
    if (cached) {
        log(prefix + QStringLiteral("cached"));
        co_return;
    }
    // A device-local novel's chapters all come with it: there is nowhere to fetch a missing one from.
    if (isLocalNovel(key)) {
        log(prefix + QStringLiteral("local novel — nothing to fetch"));
        co_return;
    }
    std::optional<ChapterListingResponse> listing;
    // Filled in the handler and acted on after it, because C++ does not allow co_await inside a
    // catch block.
    std::optional<NeedsClientHtmlException> needsClient;
    try {
        auto fetch = ChapterListingService::instance().fetch(key, variant);
        listing = co_await fetch;
    } catch (const HttpRequestError &e) {
        // The request for client-side HTML arrives wrapped in an HTTP error. Other errors are only
        // logged; the listing then stays empty and the method ends at the check further down.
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
            // The discovery has filled the listing cache, so the same request can now succeed. It
            // is repeated once, and a second failure gives the chapter up.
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
        // Listing entries count from one and stored chapters from zero, so j = 7 looks for the
        // entry with idx 8.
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
            // True means the recipe path has dealt with the chapter, not that it was stored: a
            // failed page fetch also gives true and the CDN is not tried. Only false, meaning no
            // recipe was to be had, moves on to the next source.
            if (done || !self)
                co_return;
        }
    }
    // The CDN address is built from the listing's one-based number, while j remains the index the
    // chapter is stored under.
    auto cdn = prefetchFromCdn(j, *entry, chapterCdnUrl(key, entry->idx, variant), variant);
    const bool stored = co_await cdn;
    // A cancelled CDN request also comes back as false, so the token is checked here to keep a
    // cancelled prefetch from going on to the source page.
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
    // The database and the key are taken before the first wait, and no member is used after it, so
    // this method needs no owner guard.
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
        // An empty answer counts as a miss. Storing it would leave a row marked as downloaded with
        // nothing to read.
        if (text.isEmpty()) {
            log(prefix + QStringLiteral("CDN empty body"));
            co_return false;
        }
        // The file is written before the row, so a failed write cannot leave a row pointing at a
        // body that does not exist.
        auto write = ChapterStorage::write(key, j, text);
        const QString path = co_await write;
        const qint64 now = utcNow().toSecsSinceEpoch();
        // The web variant is stored as NULL and the others by their token.
        const SqlValue variantValue = variant == ContentVariant::web ? SqlValue() : SqlValue(contentVariantToken(variant));
        auto upsert = database.run([key, j, title = entry.title, path, now, variantValue](SqlConnection &conn) {
            // A row that already exists for this chapter is updated in place, including its
            // variant, so each novel and index keeps a single row.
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

// Cuts the chapter out of a page that has already been fetched. False tells the caller to send the
// same page to parse-body instead; true means there is nothing left to do for this chapter.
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
    // A recipe that finds no text on the page is not the end here, unlike in recipePrefetch,
    // because the caller still holds the HTML and can have the service parse it.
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

// Fetches the page itself and cuts it with the host's recipe. False is returned only while no
// recipe has been found; from the page fetch onwards each outcome that returns gives true, so the
// caller tries no further source for this chapter.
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
        // The fetch goes through the throttle under its host's name. The lambda holds copies of
        // the hint and address, so it does not depend on when the throttle calls it.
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
    // The page fetch and the cut can take a while. If the reader has gone or now shows another
    // novel, the result is dropped before anything is stored.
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
    // A discovery already running is shared, so two prefetches do not load the same list page
    // twice. The waiter looks every 20 ms and keeps its own pointer, so it can still read the
    // result after the member has been reset.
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
    // Set after the result, because waiters read seeded as soon as they see done.
    pending->done = true;
    // Clears the member only if it still holds this discovery, so a newer one is not dropped. Once
    // it is cleared, a later request starts afresh, even after a failure.
    if (self && m_discovery == pending)
        m_discovery.reset();
    co_return pending->seeded;
}

QCoro::Task<> ReaderNotifier::prefetchFromSource(int j, ChapterListingEntry entry, bool isByoHtml, QString novelSourceUrl,
                                                 QString url, ContentVariant variant)
{
    const QString prefix = QStringLiteral("mirror prefetch dbIdx=%1 ").arg(j);
    // The novel's source address goes to the service along with the page, so without one there is
    // no point in fetching.
    if (novelSourceUrl.isEmpty()) {
        log(prefix + QStringLiteral("skip source path — no novelSourceUrl"));
        co_return;
    }
    const OwnerGuard self(this);
    QElapsedTimer timer;
    timer.start();
    // Only used for the log line, to tell a page from the plain request from one loaded in the
    // hidden browser.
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
                // A Novel Updates link leads on to another site. The address finally reached
                // replaces both the chapter and the source address, so the service is told where
                // the HTML really came from.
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
            // The rendered page is tried with a recipe first. Only when that gives false does the
            // same HTML go on to parse-body below, without a second fetch.
            auto viaRecipe = persistViaRecipe(j, entry, *html, url, variant);
            if (co_await viaRecipe || !self)
                co_return;
        } else {
            if (const std::optional<RecipeHint> hint = recipeHintFor(url)) {
                auto viaRecipe = recipePrefetch(j, entry, url, *hint, variant);
                // True ends the method even if nothing was stored, since the recipe path has then
                // already tried this page.
                if (co_await viaRecipe || !self)
                    co_return;
            }
            // Novels marked as needing client HTML skip the plain request and go straight to the
            // hidden browser. For the others, an empty result here leads to the same browser load.
            if (!isByoHtml) {
                auto plain = HtmlSnoop::instance().tryFetch(url);
                html = co_await plain;
                fast = html.has_value();
            }
            if (!html) {
                // The challenge is noted in the handler and the retry made after it, since
                // co_await is not allowed inside a catch block. Any other exception goes to the
                // outer handler and ends the attempt.
                std::optional<QString> kind;
                try {
                    auto hidden = fetcher.fetchHidden(url);
                    html = co_await hidden;
                } catch (const CloudflareChallengeException &e) {
                    kind = e.kind;
                }
                if (kind) {
                    log(prefix + QStringLiteral("hidden CF (kind=%1) — retrying renderable").arg(*kind));
                    // One more hidden load, this time with the renderable flag set. If this fails
                    // as well, the outer handler logs it and the chapter is left for the normal
                    // load.
                    auto renderable = fetcher.fetchHidden(url, true);
                    html = co_await renderable;
                }
            }
        }
        if (!self)
            co_return;
        std::optional<ParseBodyResponse> response;
        try {
            // By this point html is set, because each branch above has filled it, returned or
            // thrown. The service gets the listing's one-based number, whereas the chapter is
            // stored under j.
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
        // The title parsed from the page comes first, then the listing's, then a numbered one.
        // With both empty, j = 7 gives "Chapter 8".
        const QString title = response->title && !response->title->isEmpty() ? *response->title
                              : !entry.title.isEmpty()                         ? entry.title
                                                                               : QStringLiteral("Chapter %1").arg(j + 1);
        // The variant passed on is taken from the service's answer, not from the one this prefetch
        // asked for.
        auto persist = chapters.persistFromParseBody({key, j, response->content, title, response->chapterUrl, response->nextUrl,
                                                      response->prevUrl, contentVariantFromStored(response->variant.value_or(QString())),
                                                      std::nullopt});
        co_await persist;
        log(prefix + QStringLiteral("✓ %1 %2B in %3ms")
                         .arg(fast ? QStringLiteral("fast-path") : QStringLiteral("webview"), QString::number(response->content.size()),
                              QString::number(timer.elapsed())));
    } catch (const std::exception &) {
        // A prefetch is optional, so a failure is logged and goes no further, and the following
        // chapter still gets its turn.
        log(prefix + QStringLiteral("source fail: ") + describe(std::current_exception()));
    }
}
