#include "features/add_novel/presentation/resolve_notifier.h"

#include "core/analytics/analytics_service.h"
#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/network/http_types.h"
#include "core/network/needs_client_html.h"
#include "core/state/app_scope.h"
#include "core/state/novel_key.h"
#include "core/state/owner_guard.h"
#include "features/add_novel/data/add_novel_service.h"
#include "features/auth/domain/account_state.h"
#include "features/byo/domain/client_fetch.h"
#include "features/downloads/data/chapter_listing_service.h"
#include "shared/utils/source_url.h"

#include <QUrl>

namespace {

const QString kNotifierTag = QStringLiteral("ResolveNotifier");

QString what(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// The failure being handled, a line break and the stack where it was thrown; only inside its catch.
QString withStack(const std::exception &e)
{
    return what(e) + QLatin1Char('\n') + thrownStackTrace(std::current_exception());
}

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Addresses that come from the service or a page are only ever loaded over http or https.
bool isWebAddress(const QString &address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void requireWebAddress(const QString &address, const QString &role)
{
    if (!isWebAddress(address)) {
        logLine(kNotifierTag, QStringLiteral("refused %1 address (not http/https): %2").arg(role, addressForLog(address).left(200)));
        throw std::runtime_error("refused address: " + role.toStdString());
    }
    logLine(kNotifierTag, QStringLiteral("%1 host=%2").arg(role, QUrl(address).host()));
}

} // namespace

// ---- key sets and counts ----

void NovelKeySet::markLoading(const QString &key)
{
    m_keys.insert(key);
    emit changed();
}

void NovelKeySet::markDone(const QString &key)
{
    m_keys.remove(key);
    emit changed();
}

ChaptersLoadingNovels &ChaptersLoadingNovels::instance()
{
    return AppScope::instance().get<ChaptersLoadingNovels>();
}

std::unique_ptr<ChaptersLoadingNovels> ChaptersLoadingNovels::create(AppScope &)
{
    return std::make_unique<ChaptersLoadingNovels>();
}

CoverUploadingNovels &CoverUploadingNovels::instance()
{
    return AppScope::instance().get<CoverUploadingNovels>();
}

std::unique_ptr<CoverUploadingNovels> CoverUploadingNovels::create(AppScope &)
{
    return std::make_unique<CoverUploadingNovels>();
}

ResolvedChapterCounts &ResolvedChapterCounts::instance()
{
    return AppScope::instance().get<ResolvedChapterCounts>();
}

std::unique_ptr<ResolvedChapterCounts> ResolvedChapterCounts::create(AppScope &)
{
    return std::make_unique<ResolvedChapterCounts>();
}

std::optional<int> ResolvedChapterCounts::countFor(const QString &key) const
{
    const auto it = m_counts.constFind(key);
    return it == m_counts.constEnd() ? std::nullopt : std::optional<int>(*it);
}

void ResolvedChapterCounts::set(const QString &key, int count)
{
    m_counts.insert(key, count);
    emit changed();
}

std::unique_ptr<QueryWatcher<std::optional<NovelCoverState>>> watchNovelCover(AppDatabase &db, const QString &novelKey,
                                                                              QObject *parent)
{
    auto query = [novelKey](SqlConnection &conn) -> std::optional<NovelCoverState> {
        const QList<SqlRow> rows = conn.select(QStringLiteral("SELECT cover_url, cdn_cover_url FROM novels WHERE novel_key = ?"), {novelKey});
        if (rows.isEmpty())
            return std::nullopt;
        const SqlRow &row = rows.first();
        NovelCoverState state;
        if (const auto *cover = std::get_if<QString>(&row.values().at(0)))
            state.coverUrl = *cover;
        if (const auto *cdn = std::get_if<QString>(&row.values().at(1)))
            state.cdnCoverUrl = *cdn;
        return state;
    };
    return db.watch<std::optional<NovelCoverState>>({QStringLiteral("novels")}, std::move(query), parent);
}

// ---- the notifier ----

ResolveNotifier &ResolveNotifier::instance()
{
    return AppScope::instance().get<ResolveNotifier>();
}

std::unique_ptr<ResolveNotifier> ResolveNotifier::create(AppScope &)
{
    return std::make_unique<ResolveNotifier>();
}

ResolveNotifier::ResolveNotifier() = default;

ResolveNotifier::~ResolveNotifier()
{
    // Ends the chapter-title requests still running, so their coroutines finish instead of waiting past the
    // notifier (and past the client, whose end leaves an unfinished request waiting for good).
    m_stop->cancel();
}

QStringList ResolveNotifier::ownCoverDomains()
{
    const auto stored = AppScope::instance().prefs().getStringList(QString::fromLatin1(kOwnCoverDomainsKey));
    if (stored)
        return *stored;
    // The API origins and the CDN hosts live under these two.
    return {QStringLiteral("velmora.app"), QStringLiteral("velmora-cdn.app")};
}

void ResolveNotifier::setState(ResolveState state)
{
    m_state = std::move(state);
    emit stateChanged();
}

bool ResolveNotifier::setStateFor(quint64 generation, ResolveState state)
{
    if (generation != m_generation)
        return false;
    setState(std::move(state));
    return true;
}

const ResolveSuccess *ResolveNotifier::successFor(const QString &novelKey) const
{
    const auto *success = std::get_if<ResolveSuccess>(&m_state);
    return success && success->preview.novelKey() == novelKey ? success : nullptr;
}

void ResolveNotifier::track(QCoro::Task<> task)
{
    ++*m_running;
    [](QCoro::Task<> running, std::shared_ptr<int> counter) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (const std::exception &e) {
            logLine(kNotifierTag, QStringLiteral("background step failed: ") + what(e));
        }
        --*counter;
    }(std::move(task), m_running);
}

QString ResolveNotifier::failureKind(const std::exception &e)
{
    const auto *http = dynamic_cast<const HttpRequestError *>(&e);
    if (!http)
        return QString();
    switch (http->kind()) {
    case HttpErrorKind::ConnectionTimeout: return QStringLiteral("connection timeout");
    case HttpErrorKind::SendTimeout: return QStringLiteral("send timeout");
    case HttpErrorKind::ReceiveTimeout: return QStringLiteral("receive timeout");
    case HttpErrorKind::BadCertificate: return QStringLiteral("bad certificate");
    case HttpErrorKind::BadResponse: return QStringLiteral("bad response");
    case HttpErrorKind::Cancelled: return QStringLiteral("request cancelled");
    case HttpErrorKind::ConnectionError: return QStringLiteral("connection error");
    case HttpErrorKind::Other: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

ResolveState ResolveNotifier::reset()
{
    ++m_generation;
    setState(ResolveIdle{});
    return m_state;
}

QCoro::Task<> ResolveNotifier::resolve(QString url, ProvideHtml provideHtml)
{
    const quint64 generation = ++m_generation;
    auto run = resolveVia(generation, std::move(url), std::move(provideHtml));
    co_await run;
}

QCoro::Task<> ResolveNotifier::resolveVia(quint64 generation, QString url, ProvideHtml provideHtml)
{
    logLine(kNotifierTag, QStringLiteral("resolve() → url=\"%1\"").arg(addressForLog(url)));
    setStateFor(generation, ResolveLoading{});
    std::optional<NeedsClientHtmlException> needsHtml;
    try {
        auto call = ResolveService::instance().resolve(url.trimmed());
        const NovelPreview preview = co_await call;
        onResolveSuccess(generation, preview);
        co_return;
    } catch (const HttpRequestError &e) {
        if (const auto *exception = e.errorAs<NeedsClientHtmlException>()) {
            needsHtml = *exception;
        } else {
            logLine(kNotifierTag, QStringLiteral("resolve HTTP error: ") + withStack(e));
            AnalyticsService::instance().logResolveNovelUrl(false);
            const QString kind = failureKind(e);
            setStateFor(generation, ResolveError{kind.isEmpty() ? QStringLiteral("Could not resolve URL") : kind});
            co_return;
        }
    } catch (const std::exception &e) {
        logLine(kNotifierTag, QStringLiteral("resolve error: ") + withStack(e));
        AnalyticsService::instance().logResolveNovelUrl(false);
        setStateFor(generation, ResolveError{QStringLiteral("Could not resolve URL")});
        co_return;
    }
    auto byo = resolveViaByoHtml(generation, *needsHtml, std::move(provideHtml));
    co_await byo;
}

QCoro::Task<> ResolveNotifier::resolveViaByoHtml(quint64 generation, NeedsClientHtmlException exception, ProvideHtml provideHtml)
{
    try {
        setStateFor(generation, ResolveNeedsHtml{});
        requireWebAddress(exception.hintUrl, QStringLiteral("hint"));
        auto provide = provideHtml(exception.hintUrl);
        const QString html = co_await provide;
        setStateFor(generation, ResolveLoading{});
        auto parse = ByoHtmlService::instance().parseMeta(html, exception.sourceUrl);
        const NovelPreview preview = co_await parse;
        if (generation != m_generation)
            co_return;
        onResolveSuccess(generation, preview, true);
        if (isHostileCoverUrl(preview.coverUrl()))
            track(uploadHostileCover(preview.novelKey(), preview.coverUrl(), exception.sourceUrl));
    } catch (const HtmlFetchCancelledException &) {
        logLine(kNotifierTag, QStringLiteral("BYO-HTML cancelled by user"));
        AnalyticsService::instance().logResolveNovelUrl(false);
        setStateFor(generation, ResolveError{QStringLiteral("Verification cancelled")});
    } catch (const std::exception &e) {
        logLine(kNotifierTag, QStringLiteral("BYO-HTML error: ") + withStack(e));
        AnalyticsService::instance().logResolveNovelUrl(false);
        const QString kind = failureKind(e);
        setStateFor(generation, ResolveError{kind.isEmpty() ? QStringLiteral("Could not extract novel from page") : kind});
    }
}

QCoro::Task<> ResolveNotifier::resolveWithHtml(QString html, ProvideHtml provideHtml,
                                               std::optional<QString> prefetchedChapterListHtml, QString url)
{
    const quint64 generation = ++m_generation;
    logLine(kNotifierTag, QStringLiteral("resolveWithHtml() → url=\"%1\" htmlBytes=%2 nuChapterListBytes=%3")
                      .arg(addressForLog(url), QString::number(html.size()),
                           QString::number(prefetchedChapterListHtml ? prefetchedChapterListHtml->size() : 0)));
    setStateFor(generation, ResolveLoading{});
    bool parsed = false;
    try {
        auto parse = ByoHtmlService::instance().parseMeta(html, url);
        const NovelPreview preview = co_await parse;
        onResolveSuccess(generation, preview, false, prefetchedChapterListHtml, url);
        parsed = true;
    } catch (const std::exception &e) {
        logLine(kNotifierTag, QStringLiteral("resolveWithHtml parse-meta failed, falling back to /novels/resolve: ") + withStack(e));
    }
    if (parsed)
        co_return;
    auto fallback = resolveVia(generation, url, std::move(provideHtml));
    co_await fallback;
}

void ResolveNotifier::onResolveSuccess(quint64 generation, const NovelPreview &preview, bool isByoHtml,
                                       std::optional<QString> prefetchedChapterListHtml,
                                       std::optional<QString> sourceUrlOverride)
{
    if (generation != m_generation)
        return; // a newer resolve owns the sheet now
    const bool isNu = isNovelUpdatesNovelKey(preview.novelKey());
    const qsizetype prefetched = prefetchedChapterListHtml ? prefetchedChapterListHtml->size() : 0;
    logLine(kNotifierTag, QStringLiteral("resolve success → novelKey=%1 chapterCount=%2 isByoHtml=%3 isNu=%4 prefetchedNuChapterListBytes=%5")
                      .arg(preview.novelKey(), QString::number(preview.chapterCount()), flagText(isByoHtml),
                           flagText(isNu), QString::number(prefetched)));
    setState(ResolveSuccess{preview, true, {}, isByoHtml});
    AnalyticsService::instance().logResolveNovelUrl(true, sourceNameFromUrl(preview.sourceUrl()));
    if (prefetched > 0 && isNu) {
        const QString page = sourceUrlOverride.value_or(QString());
        logLine(kNotifierTag, QStringLiteral("→ NU seed path (sourceUrl=%1 ajaxBytes=%2)").arg(page, QString::number(prefetched)));
        track(seedNovelUpdatesChapters(*prefetchedChapterListHtml, preview.novelKey(), page));
        return;
    }
    if (isNu)
        logLine(kNotifierTag, QStringLiteral("NU novel but no prefetched chapter-list HTML — falling through to _fetchChapters "
                                     "(will 422 and rely on detail screen's warming pass)"));
    track(fetchChaptersInBackground(preview.novelKey()));
}

QCoro::Task<> ResolveNotifier::addToLibrary(NovelPreview preview)
{
    logLine(kNotifierTag, QStringLiteral("addToLibrary() → novelKey=") + preview.novelKey());
    const bool isAuthed = AccountStateSource::instance().current().signedIn();
    QList<ChapterHeading> chapters;
    bool isByoHtml = false;
    if (const auto *success = std::get_if<ResolveSuccess>(&m_state)) {
        chapters = success->chapters;
        isByoHtml = success->isByoHtml;
    }
    logLine(kNotifierTag, QStringLiteral("isAuthed=%1 chapters=%2 isByoHtml=%3").arg(flagText(isAuthed)).arg(chapters.size()).arg(flagText(isByoHtml)));
    try {
        auto add = AddNovelService::instance().addNovel(preview, isAuthed, chapters, isByoHtml);
        co_await add;
    } catch (const std::exception &e) {
        logLine(kNotifierTag, QStringLiteral("addToLibrary error: ") + withStack(e));
        throw;
    }
    AnalyticsService::instance().logAddNovelToLibrary(preview.novelKey(), sourceNameFromUrl(preview.sourceUrl()));
    logLine(kNotifierTag, QStringLiteral("addToLibrary success"));
    ++m_generation;
    setState(ResolveIdle{});
}

// ---- chapter titles ----

QCoro::Task<> ResolveNotifier::fetchChaptersInBackground(QString novelKey)
{
    logLine(kNotifierTag, QStringLiteral("_fetchChapters() → novelKey=") + novelKey);
    // Started and not awaited: the notifier may go while it waits. Its request then ends cancelled, and nothing
    // of the notifier is touched once it is going (the cancellation may come back inside its destructor).
    const OwnerGuard owner(this);
    const std::shared_ptr<CancelToken> stop = m_stop;
    const auto gone = [&owner, &stop] { return !owner || stop->isCancelled(); };
    ChaptersLoadingNovels &loading = ChaptersLoadingNovels::instance();
    loading.markLoading(novelKey);
    std::optional<NeedsClientHtmlException> needsHtml;
    try {
        auto fetch = ResolveService::instance().fetchChapters(novelKey, false, stop);
        const ChapterListResult result = co_await fetch;
        if (gone())
            co_return;
        if (const ResolveSuccess *success = successFor(novelKey))
            setState(ResolveSuccess{success->preview.copyWith(result.count), false, result.chapters, success->isByoHtml});
        ResolvedChapterCounts::instance().set(novelKey, result.count);
        auto save = AddNovelService::instance().saveChapters(result.chapters, result.count, novelKey);
        co_await save;
        logLine(kNotifierTag, QStringLiteral("chapters loaded → count=%1").arg(result.count));
    } catch (const HttpRequestError &e) {
        if (const auto *exception = e.errorAs<NeedsClientHtmlException>()) {
            needsHtml = *exception;
        } else if (!gone()) {
            logLine(kNotifierTag, QStringLiteral("_fetchChapters error: ") + withStack(e));
            if (const ResolveSuccess *success = successFor(novelKey))
                setState(ResolveSuccess{success->preview, false, success->chapters, success->isByoHtml});
        }
    } catch (const std::exception &e) {
        if (!gone()) {
            logLine(kNotifierTag, QStringLiteral("_fetchChapters error: ") + withStack(e));
            if (const ResolveSuccess *success = successFor(novelKey))
                setState(ResolveSuccess{success->preview, false, success->chapters, success->isByoHtml});
        }
    }
    if (gone())
        co_return;
    if (needsHtml) {
        bool seeded = false;
        if (needsHtml->hasListApi()) {
            logLine(kNotifierTag, QStringLiteral("_fetchChapters 422 has list_api → seeding chapter list now for ") + novelKey);
            auto seed = seedChaptersViaListApi(novelKey, *needsHtml);
            seeded = co_await seed;
            if (gone())
                co_return;
        }
        if (!seeded) {
            logLine(kNotifierTag, QStringLiteral("_fetchChapters 422 needs_client_html → lazy chain mode for ") + novelKey);
            if (const ResolveSuccess *success = successFor(novelKey))
                setState(ResolveSuccess{success->preview, false, success->chapters, true});
        }
    }
    loading.markDone(novelKey);
}

QCoro::Task<bool> ResolveNotifier::seedChaptersViaListApi(QString novelKey, NeedsClientHtmlException exception)
{
    const QString page = exception.discoverUrl && !exception.discoverUrl->isEmpty() ? *exception.discoverUrl : exception.sourceUrl;
    if (page.isEmpty() || !exception.listApiUrl)
        co_return false;
    const OwnerGuard owner(this);
    try {
        logLine(kNotifierTag, QStringLiteral("list_api seed ▶ novelKey=%1 url=%2 listApiUrl=%3").arg(novelKey, page, *exception.listApiUrl));
        requireWebAddress(page, QStringLiteral("list page"));
        requireWebAddress(*exception.listApiUrl, QStringLiteral("list api"));
        auto fetch = HtmlFetcher::instance().fetchListApiHidden(page, *exception.listApiUrl,
                                                               exception.listApiMethod.value_or(QStringLiteral("POST")),
                                                               exception.listApiHeaders.value_or(QMap<QString, QString>()),
                                                               exception.listApiBody.value_or(QJsonObject()));
        const QString text = co_await fetch;
        auto parse = ByoHtmlService::instance().parseChapterListResponse(text, novelKey, exception.discoverPageNum.value_or(1),
                                                                        exception.sourceUrl);
        const ParseChapterListResponse response = co_await parse;
        if (!owner)
            co_return false;
        logLine(kNotifierTag, QStringLiteral("list_api seed ◀ received=%1 assembled=%2 inlineChapters=%3")
                          .arg(response.received)
                          .arg(response.assembled)
                          .arg(response.chapters ? response.chapters->size() : 0));
        auto apply = applyParsedChapterList(novelKey, response, true);
        const bool stored = co_await apply;
        logLine(kNotifierTag, QStringLiteral("list_api seed ") + (stored ? QStringLiteral("✓") : QStringLiteral("→ 0 chapters")));
        co_return stored;
    } catch (const std::exception &e) {
        logLine(kNotifierTag, QStringLiteral("list_api seed failed: ") + withStack(e) + QStringLiteral(" — lazy chain mode"));
        co_return false;
    }
}

QCoro::Task<bool> ResolveNotifier::applyParsedChapterList(QString novelKey, ParseChapterListResponse response, bool markByo)
{
    const QList<ChapterListingEntry> entries = response.chapters.value_or(QList<ChapterListingEntry>());
    QList<ChapterHeading> headings;
    for (const ChapterListingEntry &entry : entries)
        headings << ChapterHeading{entry.idx, entry.title};
    const int count = response.chapterCount.value_or(int(headings.size()));
    if (const ResolveSuccess *success = successFor(novelKey))
        setState(ResolveSuccess{success->preview.copyWith(count), false, headings, markByo ? true : success->isByoHtml});
    ResolvedChapterCounts::instance().set(novelKey, count);
    ChapterListingService &listing = ChapterListingService::instance();
    listing.invalidate(novelKey);
    if (!entries.isEmpty()) {
        listing.seed(novelKey, ChapterListingResponse{novelKey, count, entries});
        logLine(kNotifierTag, QStringLiteral("listing cache replaced (%1 entries)").arg(entries.size()));
    }
    if (headings.isEmpty())
        co_return false;
    auto save = AddNovelService::instance().saveChapters(headings, count, novelKey);
    co_await save;
    co_return true;
}

QCoro::Task<> ResolveNotifier::seedNovelUpdatesChapters(QString html, QString novelKey, QString pageUrl)
{
    logLine(kNotifierTag, QStringLiteral("NU seed ▶ novelKey=%1 ajaxBytes=%2").arg(novelKey, QString::number(html.size())));
    const OwnerGuard owner(this);
    ChaptersLoadingNovels &loading = ChaptersLoadingNovels::instance();
    loading.markLoading(novelKey);
    bool fallBack = false;
    try {
        auto parse = ByoHtmlService::instance().parseChapterListResponse(html, novelKey, 1, pageUrl);
        const ParseChapterListResponse response = co_await parse;
        if (!owner)
            co_return;
        logLine(kNotifierTag, QStringLiteral("NU seed ◀ received=%1 assembled=%2 inlineChapters=%3")
                          .arg(response.received)
                          .arg(response.assembled)
                          .arg(response.chapters ? response.chapters->size() : 0));
        auto apply = applyParsedChapterList(novelKey, response);
        if (!co_await apply) {
            logLine(kNotifierTag, QStringLiteral("NU seed returned 0 inline chapters — falling back to _fetchChapters"));
            fallBack = true;
        }
    } catch (const std::exception &e) {
        logLine(kNotifierTag, QStringLiteral("NU seed failed: ") + withStack(e) + QStringLiteral(" — falling back to _fetchChapters"));
        fallBack = true;
    }
    if (!owner)
        co_return;
    if (fallBack) {
        auto fetch = fetchChaptersInBackground(novelKey);
        co_await fetch;
        if (!owner)
            co_return;
    }
    loading.markDone(novelKey);
}

// ---- covers ----

bool ResolveNotifier::isHostileCoverUrl(const QString &coverUrl)
{
    if (coverUrl.isEmpty())
        return false;
    const QUrl url(coverUrl, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString host = url.host().toLower();
    for (const QString &domain : ownCoverDomains()) {
        const QString own = domain.toLower();
        if (host == own || host.endsWith(QLatin1Char('.') + own))
            return false;
    }
    return true;
}

QCoro::Task<> ResolveNotifier::uploadHostileCover(QString novelKey, QString coverUrl, QString pageUrl)
{
    logLine(kNotifierTag, QStringLiteral("hostile cover upload → key=%1 origin=%2 cover=%3").arg(novelKey, pageUrl, coverUrl));
    const OwnerGuard owner(this);
    CoverUploadingNovels &uploading = CoverUploadingNovels::instance();
    uploading.markLoading(novelKey);
    try {
        requireWebAddress(coverUrl, QStringLiteral("cover"));
        auto fetch = HtmlFetcher::instance().fetchImageBytes(coverUrl);
        const QByteArray bytes = co_await fetch;
        if (!owner)
            co_return;
        auto upload = ByoHtmlService::instance().uploadCover(novelKey, bytes);
        const std::optional<QString> address = co_await upload;
        if (!owner)
            co_return;
        if (address && !address->isEmpty()) {
            if (const ResolveSuccess *success = successFor(novelKey)) {
                ResolveSuccess next = *success;
                next.preview = success->preview.copyWith(std::nullopt, std::optional<QString>(*address));
                setState(std::move(next));
            }
            try {
                auto patch = DatabaseService::instance().db().execute(
                    QStringLiteral("UPDATE novels SET cdn_cover_url = ? WHERE novel_key = ?"), {*address, novelKey});
                co_await patch;
            } catch (const std::exception &e) {
                logLine(kNotifierTag, QStringLiteral("cover URL DB patch failed: ") + what(e));
            }
            logLine(kNotifierTag, QStringLiteral("cover upload ✓ → ") + *address);
        } else {
            logLine(kNotifierTag, QStringLiteral("cover upload returned no URL — bail"));
        }
    } catch (const std::exception &e) {
        logLine(kNotifierTag, QStringLiteral("cover upload failed: ") + withStack(e));
    }
    if (!owner)
        co_return;
    uploading.markDone(novelKey);
}

QCoro::Task<> ResolveNotifier::fetchCoverFromClientIfMissing(QString coverUrl, QString novelKey, QString pageUrl)
{
    if (coverUrl.isEmpty())
        co_return;
    if (const ResolveSuccess *success = successFor(novelKey)) {
        if (success->preview.cdnCoverUrl() && !success->preview.cdnCoverUrl()->isEmpty())
            co_return;
    }
    if (CoverUploadingNovels::instance().contains(novelKey))
        co_return;
    logLine(kNotifierTag, QStringLiteral("cover still missing after grace → client fetch key=%1 cover=%2").arg(novelKey, coverUrl));
    auto upload = uploadHostileCover(novelKey, coverUrl, pageUrl);
    co_await upload;
}
