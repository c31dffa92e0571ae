// Where the reader finds a chapter's body: the stored copy, the host's recipe, the service, or the page fetched
// on the client and cut by a recipe or the service; and the translation a chapter falls back from.
#include "features/reader/presentation/providers/reader_notifier.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/chapters_table.h"
#include "core/network/http_client.h"
#include "core/network/needs_client_html.h"
#include "core/state/novel_key.h"
#include "core/state/owner_guard.h"
#include "core/storage/chapter_storage.h"
#include "features/byo/data/html_snoop.h"
#include "features/byo/domain/client_fetch.h"
#include "features/byo/recipes/recipe_engine.h"
#include "features/byo/recipes/recipe_repository.h"
#include "features/downloads/data/chapter_listing_service.h"
#include "features/reader/domain/chapter_parse.h"
#include "features/reader/presentation/providers/byo_page_fetchers.h"
#include "features/reader/presentation/providers/reader_notifier_support.h"
#include "shared/utils/source_url.h"

#include <QElapsedTimer>
#include <QJsonDocument>

namespace {

// Clears the shared fetch phase when its scope ends, whether by co_return, by a failure or by
// ReaderClosed unwinding the build. It touches the signals singleton and not the reader, so it may
// run after the reader is gone.
struct PhaseReset {
    ~PhaseReset() { ReaderFetchSignals::instance().setPhase(std::nullopt); }
};

// A manifest the reader may take hints from: built on our defaults, of a schema we read, naming some host.
bool manifestUsable(const std::optional<RecipeManifest> &manifest)
{
    return manifest && manifest->defaultsMatch() && manifest->schemaMax >= 1 && !manifest->hosts.isEmpty();
}

} // namespace

// Tries the sources in order: a pinned parse failure, the host's recipe, the service, and last the
// page fetched on the client. The first one with a body ends the search. fallBackToDefaultVariant
// calls this again after marking the chapter, so a second pass can run inside the first.
QCoro::Task<ChapterResult> ReaderNotifier::resolveChapterContent(int idx)
{
    const OwnerGuard self(this);
    // Asked before any database or network work, so a chapter known to fail costs nothing when
    // reopened. The entry has to be cleared before a retry can get past this point.
    if (const auto pinned = ChapterParseFailureCache::instance().get(m_key, idx)) {
        log(QStringLiteral("short-circuit cached parse failure idx=%1 reason=%2 (pinned, no rebuild)")
                .arg(QString::number(idx), toString(pinned->reason)));
        throw *pinned;
    }
    auto variantTask = variantForRead(idx);
    const ContentVariant variant = co_await variantTask;
    requireOpen(self);
    // Books and local novels skip the recipe step and go straight to the service. An empty answer
    // from the step is no error: it means that the normal path should go on.
    if (!m_isBook && !isLocalNovel(m_key) && RecipeChapterResolver::instance().recipeFirst()) {
        auto first = tryRecipeFirst(idx, variant);
        std::optional<ChapterResult> viaRecipe = co_await first;
        if (viaRecipe)
            co_return *viaRecipe;
        requireOpen(self);
    }
    // The exception is copied out of the handler because C++ forbids co_await inside a catch
    // block, and the client fetch that it calls for has to wait.
    std::optional<NeedsClientHtmlException> needsClient;
    try {
        auto content = service().getContent(m_key, idx, variant);
        ChapterResult result = co_await content;
        co_return result;
    } catch (const HttpRequestError &e) {
        // Only an error that carries a request for client HTML leads on to the page fetch. Other
        // HTTP errors go up to the caller unchanged.
        const auto *exception = e.errorAs<NeedsClientHtmlException>();
        if (!exception)
            throw;
        needsClient = *exception;
    }
    requireOpen(self);
    const NeedsClientHtmlException &e = *needsClient;
    const auto body = [](const std::optional<QJsonObject> &object) {
        return object ? QString::fromUtf8(QJsonDocument(*object).toJson(QJsonDocument::Compact)) : QStringLiteral("null");
    };
    log(QStringLiteral("resolve idx=") + QString::number(idx) + QStringLiteral(" → 422 needs_client_html: hasReaderApi=")
        + boolText(e.hasReaderApi()) + QStringLiteral(" readerApiUrl=") + e.readerApiUrl.value_or(QStringLiteral("null"))
        + QStringLiteral(" readerApiBody=") + body(e.readerApiBody) + QStringLiteral(" hasListApi=")
        + boolText(e.listApiUrl && !e.listApiUrl->isEmpty()) + QStringLiteral(" listApiUrl=")
        + e.listApiUrl.value_or(QStringLiteral("null")) + QStringLiteral(" listApiMethod=")
        + e.listApiMethod.value_or(QStringLiteral("null")) + QStringLiteral(" listApiBody=") + body(e.listApiBody)
        + QStringLiteral(" discoverUrl=") + e.discoverUrl.value_or(QStringLiteral("null")) + QStringLiteral(" discoverPageNum=")
        + (e.discoverPageNum ? QString::number(*e.discoverPageNum) : QStringLiteral("null")) + QStringLiteral(" hintUrl=")
        + e.hintUrl);
    auto byo = resolveViaByoHtml(e, idx, variant);
    ChapterResult result = co_await byo;
    co_return result;
}

// An attempt that may fail quietly: a std::exception from its steps is logged or ignored and ends
// in std::nullopt, which sends resolveChapterContent on to the service. ReaderClosed is no
// std::exception, so it still passes through and unwinds the build.
QCoro::Task<std::optional<ChapterResult>> ReaderNotifier::tryRecipeFirst(int idx, ContentVariant variant)
{
    const OwnerGuard self(this);
    const QString prefix = QStringLiteral("recipe-first idx=%1 ").arg(idx);
    // The key is copied before the first wait. It serves the database job and the listing request,
    // and later shows whether the reader has moved to another novel.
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
        // A value that is not text, such as NULL, reads as an empty string and so leads to the
        // listing lookup below.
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
                // Listing entries count from 1 while the reader counts from 0: for idx 4 the entry
                // wanted has idx 5, the same number that the title "Chapter 5" shows.
                if (entry.idx == idx + 1) {
                    url = entry.url;
                    break;
                }
            }
        } catch (const std::exception &) {
            // describe rethrows the exception it is given, and std::current_exception is set only
            // while a handler runs, so this call has to stay inside the catch block.
            log(prefix + QStringLiteral("listing failed: ") + describe(std::current_exception()));
        }
    }
    if (url.isEmpty()) {
        log(prefix + QStringLiteral("no chapter url"));
        co_return std::nullopt;
    }
    // The default variant may be cut from any host in the manifest. Another variant goes on only
    // for a wtr-lab address; elsewhere the chapter is left to the service.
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

    // Created only once a recipe is in hand, so the early returns above leave the phase as they
    // found it. From here on every exit clears it.
    PhaseReset reset;
    ReaderFetchSignals::instance().setPhase(QStringLiteral("extracting"));
    QElapsedTimer timer;
    timer.start();
    try {
        // Throws std::logic_error if the recipe does not take plain HTTP or if the plain fetch
        // brings no page. The handler below turns that into the normal path, where
        // extractClientPage can still use a browser view.
        auto fetch = fetchPageForRecipeInBackground(*hint, url);
        const WaitedPage page = co_await fetch;
        auto cut = resolver.runOffThread(*recipe, page.html, url, page.found);
        const RecipeRunOutcome outcome = co_await cut;
        // The guard is tested first because m_key belongs to the reader and may be read only while
        // it lives. The key test catches a reader that is still open but now shows another novel,
        // whose chapter must not get this text.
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
        // Storing is part of the attempt: if it throws, the handler below logs it and the service
        // is asked instead. The last argument is the title used when the recipe found none,
        // "Chapter 1" for idx 0.
        auto persist = chapters.persistFromParseBody(
            recipeChapterBody(key, idx, outcome, *recipe, url, variant, QStringLiteral("Chapter %1").arg(idx + 1)));
        ChapterResult result = co_await persist;
        co_return result;
    } catch (const std::exception &e) {
        log(prefix + QStringLiteral("failed: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

// Looks the address up in the manifest already in memory. It does not refresh it, so without a
// usable manifest the answer is empty.
std::optional<RecipeHint> ReaderNotifier::recipeHintFor(const QString &url)
{
    const std::optional<RecipeManifest> manifest = RecipeRepository::instance().manifest();
    if (!manifestUsable(manifest))
        return std::nullopt;
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString host = parsed.host().toLower();
    // A relative or empty address has no host, and there is nothing to look up for it.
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

// Fills in what the novel's row lacks, without making the chapter wait: the coroutine is started
// and not awaited. Database, key and address are passed as parameters, so it uses nothing of the
// reader after its first wait.
void ReaderNotifier::backfillNovelByoFields(QString sourceUrl)
{
    [](AppDatabase &database, QString key, QString url) -> QCoro::Task<> {
        try {
            auto write = database.run([key, url](SqlConnection &conn) -> QString {
                const QList<SqlRow> rows =
                    conn.select(QStringLiteral("SELECT source_url, is_byo_html FROM novels WHERE novel_key = ?"), {key});
                if (rows.isEmpty())
                    return QString();
                // A stored source address is kept and only an empty one is filled. With an address
                // stored and the flag at 0, just the flag is written; with both present the job
                // ends without a write and returns an empty line, which is not logged.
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

// Works through a request for client HTML: it first discovers the chapter list if asked to, then
// asks the service again, and extracts the page itself if there is still no answer. The exception
// is taken by value because a newer request may replace it on the way.
QCoro::Task<ChapterResult> ReaderNotifier::resolveViaByoHtml(NeedsClientHtmlException exception, int idx,
                                                             ContentVariant variant)
{
    const OwnerGuard self(this);
    backfillNovelByoFields(exception.sourceUrl);
    ReaderFetchSignals &signals_ = ReaderFetchSignals::instance();
    std::optional<ChapterResult> answer;
    // The handlers only set this flag, since a catch block cannot await. The fallback itself
    // starts after the inner block, when PhaseReset has already cleared the phase of the failed
    // attempt.
    bool fallBack = false;
    {
        PhaseReset reset;
        try {
            HtmlFetcher &fetcher = HtmlFetcher::instance();
            // Discovery needs both the address and the page number; with one missing, the page is
            // extracted directly.
            if (exception.discoverUrl && exception.discoverPageNum) {
                const QString discoverUrl = *exception.discoverUrl;
                log(QStringLiteral("BYO discover_url=%1 page=%2").arg(discoverUrl, QString::number(*exception.discoverPageNum)));
                signals_.setPhase(QStringLiteral("discovering"));
                QString html;
                // A list API named by the service goes first, even for a Novel Updates address.
                // The plain page fetch is left for the rest.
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
                // The listing is cached before the service is asked again, so that steps which
                // read it find the discovered chapters.
                seedListingCache(m_key, listing, variant);
                try {
                    auto again = service().getContent(m_key, idx, variant);
                    answer = co_await again;
                } catch (const HttpRequestError &e) {
                    const auto *next = e.errorAs<NeedsClientHtmlException>();
                    if (!next)
                        throw;
                    // The newer request replaces the old one, so the extraction below uses its
                    // hints. Discovery is not repeated even if this request names a list again,
                    // which keeps the chapter from looping here.
                    exception = *next;
                }
            }
            if (!answer) {
                requireOpen(self);
                auto extract = extractClientPage(fetcher, exception, idx, variant);
                answer = co_await extract;
            }
        } catch (const ChapterParseException &e) {
            // Only an empty body in a translated variant is worth another try. The default variant
            // has nothing left to fall back to, so its failure is rethrown, and this also keeps
            // the fallback from repeating itself.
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
    // Set on every path that gets here: by the second service call or by the extraction. The other
    // paths have thrown or returned through the fallback.
    co_return *answer;
}

// Gets the page in the way its host needs, cuts it with a recipe if there is one, and otherwise
// sends the HTML to the service for parsing. Both ways end in persistFromParseBody. The phases set
// here are cleared by the PhaseReset in resolveViaByoHtml.
QCoro::Task<ChapterResult> ReaderNotifier::extractClientPage(HtmlFetcher &fetcher, NeedsClientHtmlException exception, int idx,
                                                             ContentVariant variant)
{
    const OwnerGuard self(this);
    ReaderFetchSignals &signals_ = ReaderFetchSignals::instance();
    QString url = exception.hintUrl;
    const bool warm = fetcher.hasWarmCookiesFor(url);
    // Without warm cookies for the address the reader is told of a challenge instead of an
    // extraction. The value is kept because a failed plain fetch has to put it back.
    const QString coldPhase = warm ? QStringLiteral("extracting") : QStringLiteral("cf_challenge");
    signals_.setPhase(coldPhase);

    // The recipe the service suggested for this host, unless the chapter fell back to the service already.
    RecipeChapterResolver &resolver = RecipeChapterResolver::instance();
    // Travels with the page to parseBody. It stays empty when no recipe failed or when the failing
    // recipe was a local one.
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
        // The address followed may end on another page, so the final one replaces both url and
        // sourceUrl. Parsing and storing then refer to the page whose HTML was read.
        url = page.finalUrl;
        sourceUrl = page.finalUrl;
    } else if (isWtrLabUrl(url)) {
        auto fetch = ByoPageFetchers::fetchWtrLabWithGates(fetcher, url, idx, variant);
        html = co_await fetch;
    } else {
        // A recipe is looked up only from a hint, so hint is set whenever recipe is, and the test
        // of recipe must come first.
        if (recipe && hint->isHttp()) {
            signals_.setPhase(QStringLiteral("extracting"));
            auto plain = RecipePageFetcher::instance().fetch(url);
            html = co_await plain;
            // An empty html is what lets the browser fetches below run, so a failed plain fetch
            // costs time but not the chapter.
            if (!html) {
                log(QStringLiteral("recipe http fetch failed idx=%1 — falling back to WebView (no recipe_failure)").arg(idx));
                signals_.setPhase(coldPhase);
            }
        }
        // The recipe's own wait condition wins over the one in the hint. Without a recipe, no
        // waiting fetch is made.
        const std::optional<QString> waitFor = recipe && recipe->waitFor ? recipe->waitFor : (hint ? hint->waitFor : std::nullopt);
        if (!html && recipe && waitFor) {
            auto waited = ByoPageFetchers::fetchHtmlWaitFor(fetcher, url, *waitFor);
            const WaitedPage page = co_await waited;
            html = page.html;
            // False means that the awaited element did not show up. The page is still handed to
            // the recipe, which is told so; pages fetched without waiting keep the initial true.
            waitedOk = page.found;
        }
        // The last resort of this branch. It leaves html filled for the dereferences below.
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
        // requireOpen notices a closed reader but not one that has switched novels. Without this
        // test the text would be stored under the new novel's key.
        if (m_key != wantedKey)
            throw std::runtime_error("the reader left the novel while its chapter was being cut");
        if (outcome.text) {
            auto persist = service().persistFromParseBody(
                recipeChapterBody(m_key, idx, outcome, *recipe, url, variant, QStringLiteral("Chapter %1").arg(idx + 1)));
            ChapterResult result = co_await persist;
            co_return result;
        }
        // The cut gave no text, so the page already in hand goes on to the service and is not
        // fetched again.
        if (!localHint)
            recipeFailure = outcome.failurePayload();
        resolver.markFallback(m_key, idx);
    }

    signals_.setPhase(QStringLiteral("extracting"));
    const QString key = m_key;
    const QString page = *html;
    // The closure copies the locals it needs and uses no member of the reader, so an attempt made
    // after a wait does not depend on it. The service counts chapters from 1, hence idx + 1.
    auto attempts = runParseAttempts(
        [=]() { return ByoHtmlService::instance().parseBody(idx + 1, url, page, key, sourceUrl, recipeFailure); }, url, idx);
    const ParseBodyResponse response = co_await attempts;
    requireOpen(self);
    const QString title = response.title && !response.title->isEmpty() ? *response.title : QStringLiteral("Chapter %1").arg(idx + 1);
    const ContentVariant parsed = contentVariantFromStored(response.variant.value_or(QString()));
    // A mismatch is logged and does not stop the chapter. The body is stored below under the
    // variant the service parsed, so readCachedBody will not take it for the one that was asked
    // for.
    if (parsed != variant) {
        log(QStringLiteral("⚠ variant mismatch idx=%1 — asked for %2, server parsed %3; chapterUrl=%4")
                .arg(QString::number(idx), contentVariantToken(variant), contentVariantToken(parsed), response.chapterUrl));
    }
    auto persist = service().persistFromParseBody({m_key, idx, response.content, title, response.chapterUrl, response.nextUrl,
                                                    response.prevUrl, parsed, std::nullopt});
    ChapterResult result = co_await persist;
    co_return result;
}

// Gives the novel's variant, or the default if this chapter is marked as having fallen back from
// that very variant. The default needs no look at the row.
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
    // The mark counts only for the variant it names. Once the novel is switched to a different
    // one, the chapter is tried in that variant again.
    if (token && *token == contentVariantToken(variant)) {
        log(QStringLiteral("idx=%1 previously fell back from %2 → reading default").arg(QString::number(idx), *token));
        co_return ContentVariant::web;
    }
    co_return variant;
}

// Marks the chapter first and then resolves it again. On the second pass variantForRead finds the
// mark and gives the default, so the translation that just failed is not asked for again.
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
    // A failure still pinned for this chapter would be thrown at once by the call below, before
    // the default variant had been tried.
    ChapterParseFailureCache::instance().clear(m_key, idx);
    auto again = resolveChapterContent(idx);
    ChapterResult result = co_await again;
    co_return result;
}

// Returns the stored text and title, or std::nullopt if there is no row, no path, another variant,
// or a body that is unreadable or empty. tryRecipeFirst uses it to leave stored chapters to the
// normal path.
QCoro::Task<std::optional<QPair<QString, QString>>> ReaderNotifier::readCachedBody(int idx)
{
    const OwnerGuard self(this);
    // Table, key and index are copied into the job, so it does not reach back into the reader
    // while it runs.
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
    // A body stored in one variant does not answer for another: after the novel's variant is
    // switched, the old text counts as uncached although its file may still be there.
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

void ReaderNotifier::clearParseFailureCache()
{
    // Drops the pinned failures of the whole novel, where the fallback clears a single chapter.
    // The next resolve of such a chapter goes through the sources again.
    ChapterParseFailureCache::instance().clearNovel(m_key);
}
