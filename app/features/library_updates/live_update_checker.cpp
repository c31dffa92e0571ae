/*
 * Checks one novel for new chapters and turns the way the check ends into an outcome value.
 * check() wraps run(), which loads the novel's page, stores the metadata parsed from it, asks the
 * service for the chapter list, and goes to capture() when that call fails with a request to fetch
 * on the client. Loading goes through a hidden browser or a visible one, depending on the options;
 * a hidden load that needs a person throws NeedsVisibleWebView, which check() reports as an
 * interaction. The database is written step by step, with the totals and the check time last, so a
 * failure before that leaves the old check time in place.
 */
#include "features/library_updates/live_update_checker.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/table_support.h"
#include "core/logging/log.h"
#include "core/network/http_types.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/novel_key.h"
#include "features/add_novel/data/add_novel_service.h"
#include "features/add_novel/data/resolve_service.h"
#include "features/byo/domain/client_fetch.h"
#include "features/downloads/data/chapter_listing_service.h"
#include "features/library/data/library_service.h"
#include "shared/utils/novel_utils.h"
#include "shared/utils/source_url.h"

#include <QJsonDocument>
#include <stdexcept>

namespace {

const QString kCheckerTag = QStringLiteral("NovelUpdateChecker");

// A hidden fetch met what only a person can pass, and the visible browser was not allowed.
class NeedsVisibleWebView : public std::runtime_error
{
public:
    // The base class is initialised first, so the message is built from why before why is moved
    // into reason.
    explicit NeedsVisibleWebView(QString why)
        : std::runtime_error(("NeedsVisibleWebView(" + why + ")").toStdString()), reason(std::move(why))
    {
    }
    // The bare reason, handed on in CheckUpdateNeedsInteraction; what() holds the same text inside
    // the class name and goes to the log.
    QString reason;
};

void report(const CheckUpdateOptions &options, CheckUpdatePhase phase)
{
    if (options.onPhase)
        options.onPhase(phase);
}

// Throws only when the caller did give a context and it has since become null; a caller that had
// none passes. The logic_error is not one check() handles by type, so there it becomes a plain
// CheckUpdateFailed.
void requireScreen(const CheckUpdateOptions &options, const char *what)
{
    if (options.hasContext && !options.context)
        throw std::logic_error(what);
}

// With the visible browser allowed the page opens there at once, with no hidden attempt first.
// Otherwise a challenge or a timeout in the hidden load becomes NeedsVisibleWebView, while other
// exceptions pass through unchanged. The arguments are taken by value because a coroutine can be
// suspended after a caller's temporaries are gone.
QCoro::Task<QString> fetchPage(QString url, CheckUpdateOptions options)
{
    if (options.allowVisibleWebView) {
        requireScreen(options, "screen closed before the WebView could open");
        report(options, CheckUpdatePhase::solvingChallenge);
        auto visible = HtmlFetcher::instance().fetchVisible(url);
        co_return co_await visible;
    }
    report(options, CheckUpdatePhase::loadingPage);
    try {
        auto hidden = HtmlFetcher::instance().fetchHidden(url, true);
        // Awaited inside the try: the fetch's exceptions surface at the co_await, so the handlers
        // below would miss them if the await stood outside.
        co_return co_await hidden;
    } catch (const CloudflareChallengeException &e) {
        throw NeedsVisibleWebView(QStringLiteral("Cloudflare challenge (%1)").arg(e.kind));
    } catch (const HtmlFetchTimeoutException &) {
        throw NeedsVisibleWebView(QStringLiteral("page load timed out"));
    }
}

// The second attempt at a list API, made in the visible browser. Without permission for that
// browser the reason leaves as NeedsVisibleWebView and nothing is opened.
QCoro::Task<QString> escalate(QString reason, CheckUpdateOptions options, QString pageUrl, QString listApiUrl,
                              QString method, QMap<QString, QString> headers, QJsonObject body)
{
    if (!options.allowVisibleWebView)
        throw NeedsVisibleWebView(reason);
    logLine(kCheckerTag, QStringLiteral("list_api escalating — ") + reason);
    report(options, CheckUpdatePhase::solvingChallenge);
    auto visible = HtmlFetcher::instance().fetchVisibleListApi(pageUrl, listApiUrl, method, headers, body);
    co_return co_await visible;
}

// Unlike fetchPage, this tries the hidden browser first even when the visible one is allowed, and
// escalates only on a challenge, a ListApiException or a timeout that began without warm cookies.
QCoro::Task<QString> fetchListApi(NeedsClientHtmlException needs, NovelLocal novel, CheckUpdateOptions options)
{
    const QString pageUrl = needs.discoverUrl && !needs.discoverUrl->isEmpty() ? *needs.discoverUrl : novel.sourceUrl;
    const QString method = needs.listApiMethod.value_or(QStringLiteral("POST"));
    const QMap<QString, QString> headers = needs.listApiHeaders.value_or(QMap<QString, QString>());
    const QJsonObject body = needs.listApiBody.value_or(QJsonObject());
    const QString listApiUrl = needs.listApiUrl.value_or(QString());
    // Asked before the request, so it describes the cookies the attempt started with and not those
    // it may have gathered on the way.
    const bool warm = HtmlFetcher::instance().hasWarmCookiesFor(pageUrl);
    // C++ forbids co_await inside a catch handler, so the handlers only note the reason and the
    // escalation runs after them.
    QString reason;
    try {
        auto hidden = HtmlFetcher::instance().fetchListApiHidden(pageUrl, listApiUrl, method, headers, body);
        co_return co_await hidden;
    } catch (const CloudflareChallengeException &e) {
        reason = QStringLiteral("list_api hit Cloudflare (%1)").arg(e.kind);
    } catch (const ListApiException &e) {
        reason = QStringLiteral("list_api failed (%1)").arg(QString::fromUtf8(e.what()));
    } catch (const HtmlFetchTimeoutException &) {
        // With warm cookies a timeout is not taken as a sign that a person is needed: it is
        // rethrown and check() reports an ordinary failure.
        if (warm)
            throw;
        reason = QStringLiteral("list_api timed out on cold cookies");
    }
    auto escalating = escalate(reason, options, pageUrl, listApiUrl, method, headers, body);
    co_return co_await escalating;
}

// Used by capture() only when the visible browser is not allowed, so a challenge, an unavailable
// list and a timeout all become NeedsVisibleWebView.
QCoro::Task<QString> hiddenNovelUpdatesList(QString url)
{
    try {
        auto hidden = HtmlFetcher::instance().fetchNovelUpdatesChapterListHidden(url);
        co_return co_await hidden;
    } catch (const CloudflareChallengeException &e) {
        throw NeedsVisibleWebView(QStringLiteral("NovelUpdates challenge (%1)").arg(e.kind));
    } catch (const NovelUpdatesChapterListException &e) {
        throw NeedsVisibleWebView(QStringLiteral("NovelUpdates list unavailable (%1)").arg(QString::fromUtf8(e.what())));
    } catch (const HtmlFetchTimeoutException &) {
        throw NeedsVisibleWebView(QStringLiteral("NovelUpdates list timed out"));
    }
}

// The preview's metadata over the row: each column only under its condition.
void applyRefreshedMeta(SqlConnection &conn, const NovelLocal &novel, const NovelPreview &preview)
{
    // sets and args grow together, one placeholder to one value, and the novel's key is appended
    // last for the WHERE clause. Adding to one without the other would shift the bound values onto
    // the wrong columns.
    QStringList sets;
    QList<SqlValue> args;
    auto set = [&](const char *column, SqlValue value) {
        sets.append(QString::fromLatin1(column) + QStringLiteral(" = ?"));
        args.append(std::move(value));
    };
    // An empty text in the preview counts as not known, so the stored value stays.
    if (!preview.title().isEmpty())
        set("title", preview.title());
    if (!preview.author().isEmpty())
        set("author", preview.author());
    // Compared with the novel as it was handed to the check, so an unchanged cover is left out of
    // the statement.
    if (!preview.coverUrl().isEmpty() && preview.coverUrl() != novel.coverUrl)
        set("cover_url", preview.coverUrl());
    if (preview.cdnCoverUrl() && !preview.cdnCoverUrl()->isEmpty() && preview.cdnCoverUrl() != novel.cdnCoverUrl)
        set("cdn_cover_url", *preview.cdnCoverUrl());
    if (!preview.status().isEmpty())
        set("status", preview.status());
    if (preview.synopsis() && !preview.synopsis()->isEmpty())
        set("synopsis", *preview.synopsis());
    if (!preview.tags().isEmpty())
        set("tags", FieldCodec::toSql(preview.tags()));
    // From here on it is presence that decides, not content: an empty list of variants, a false or
    // a zero is written when the preview carries it, while an empty list of tags above is ignored.
    if (preview.variants())
        set("source_variants", FieldCodec::toSql(*preview.variants()));
    if (preview.aiEnabled())
        set("ai_enabled", sqlBool(*preview.aiEnabled()));
    if (preview.unlockCount())
        set("unlock_count", *preview.unlockCount());
    // Without a column the statement would read "SET WHERE", which is not valid SQL.
    if (sets.isEmpty())
        return;
    args.append(novel.novelKey);
    conn.execute(QStringLiteral("UPDATE novels SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE novel_key = ?"),
                 args);
}

// The service's request to fetch on the client, when a failed chapter-list call carries one.
std::optional<NeedsClientHtmlException> clientFetchRequest(std::exception_ptr error)
{
    // Rethrowing is the way to get back the type behind an exception_ptr. The request may be the
    // exception itself or sit inside an HttpRequestError; anything else gives nullopt, and run()
    // then rethrows the original failure.
    try {
        std::rethrow_exception(error);
    } catch (const NeedsClientHtmlException &needs) {
        return needs;
    } catch (const HttpRequestError &e) {
        if (const auto *needs = e.errorAs<NeedsClientHtmlException>())
            return *needs;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

void LiveNovelUpdateChecker::install()
{
    AppScope::instance().set<NovelUpdateChecker>(std::make_unique<LiveNovelUpdateChecker>());
}

QCoro::Task<CheckUpdateOutcome> LiveNovelUpdateChecker::check(NovelLocal novel, std::function<void()> onChaptersSeeded,
                                                              CheckUpdateOptions options)
{
    // Copied before novel is moved into run(), because the handlers below still need it for their
    // log lines.
    const QString key = novel.novelKey;
    try {
        auto running = run(std::move(novel), std::move(onChaptersSeeded), std::move(options));
        co_return co_await running;
    } catch (const NeedsVisibleWebView &e) {
        logLine(kCheckerTag, key + QStringLiteral(": needs a human — ") + QString::fromUtf8(e.what()));
        co_return CheckUpdateNeedsInteraction{e.reason};
    } catch (const HtmlFetchCancelledException &e) {
        logLine(kCheckerTag, key + QStringLiteral(": failed — ") + QString::fromUtf8(e.what()));
        // The second value, true, sets a cancelled fetch apart from the other failures, which
        // leave it at its default.
        co_return CheckUpdateFailed{QString::fromUtf8(e.what()), true};
    } catch (...) {
        const QString error = describeException(std::current_exception());
        logLine(kCheckerTag, key + QStringLiteral(": failed — ") + error);
        co_return CheckUpdateFailed{error};
    }
}

// Does the work of a check and lets failures out as exceptions for check() to translate. The novel
// passed in stays the baseline throughout: growth, badge and finished state are worked out from
// it, not from the row as refreshed on the way.
QCoro::Task<CheckUpdateOutcome> LiveNovelUpdateChecker::run(NovelLocal novel, std::function<void()> onChaptersSeeded,
                                                            CheckUpdateOptions options)
{
    const QString key = novel.novelKey;
    AppDatabase &db = DatabaseService::instance().db();
    auto fetching = fetchPage(novel.sourceUrl, options);
    const QString page = co_await fetching;

    report(options, CheckUpdatePhase::readingPage);
    auto parsing = ByoHtmlService::instance().parseMeta(page, novel.sourceUrl);
    const NovelPreview preview = co_await parsing;
    // Stored before the chapter list is asked for, so the refreshed metadata stays even if the
    // list then fails.
    auto refreshing = db.run([novel, preview](SqlConnection &conn) { applyRefreshedMeta(conn, novel, preview); });
    co_await refreshing;

    report(options, CheckUpdatePhase::fetchingChapters);
    // A first guess from the page. The service's list count replaces it, or a captured count above
    // 0.
    qint64 total = preview.chapterCount();
    // Holds the failure until after the handler, where the capture can be awaited.
    std::exception_ptr listFailure;
    try {
        auto listing = ResolveService::instance().fetchChapters(key, true);
        const ChapterListResult list = co_await listing;
        auto saving = AddNovelService::instance().saveChapters(list.chapters, list.count, key);
        co_await saving;
        total = list.count;
        ChapterListingService::instance().invalidate(key);
        // Saving and this callback share the try with the request, so an exception from either is
        // treated like a failed list.
        if (onChaptersSeeded)
            onChaptersSeeded();
    } catch (...) {
        listFailure = std::current_exception();
    }
    if (listFailure) {
        const std::optional<NeedsClientHtmlException> needs = clientFetchRequest(listFailure);
        // Not a request for a client fetch: the check ends here, before the totals and the check
        // time are written.
        if (!needs)
            std::rethrow_exception(listFailure);
        // Done before the capture, so that it holds even when the capture then fails.
        if (!novel.isByoHtml) {
            auto backfilling = backfillIsByoHtml(key);
            co_await backfilling;
        }
        // Tested again because the awaits since the page load gave the screen time to close.
        if (options.allowVisibleWebView)
            requireScreen(options, "screen closed before the chapter capture could run");
        // The page already loaded goes along, so an ordinary source is not loaded a second time.
        auto capturing = capture(needs, novel, onChaptersSeeded, options, page);
        const Capture captured = co_await capturing;
        if (captured.count > 0)
            total = captured.count;
    }

    report(options, CheckUpdatePhase::saving);
    // Stored 100 and total 103 give 3 added, and a badge of 2 becomes 5. A total of 95 gives 0
    // added and keeps the badge, but 95 is still stored as the new count. For a finished novel the
    // badge is set to 0 whatever was added.
    const qint64 added = total > novel.chapterCount ? total - novel.chapterCount : 0;
    const bool finished = NovelDisplay::isFinished(novel);
    const qint64 badge = finished ? 0 : novel.newChapterCount + added;
    const QDateTime now = AppScope::instance().clock().now();
    // Runs without growth too, since it also records that the check took place.
    auto stamping = db.execute(QStringLiteral("UPDATE novels SET chapter_count = ?, new_chapter_count = ?, last_checked_at = ? "
                                              "WHERE novel_key = ?"),
                               {total, badge, FieldCodec::toSql(now), key});
    co_await stamping;
    // Comes after the new total is stored, and only when a finished novel grew.
    if (finished && added > 0) {
        auto catchingUp = catchUpToLastChapter(db, key);
        co_await catchingUp;
    }
    if (added > 0)
        co_return CheckUpdateNewChapters{int(added)};
    co_return CheckUpdateNoChange{};
}

// A capture outside a check: default options, no page at hand, and the count and text are dropped.
// Failures reach the caller as exceptions, as there is no translation into outcomes here.
QCoro::Task<> LiveNovelUpdateChecker::captureAndSeedByoChapters(std::optional<NeedsClientHtmlException> hint,
                                                                NovelLocal novel, std::function<void()> onSeeded)
{
    auto capturing = capture(std::move(hint), std::move(novel), std::move(onSeeded), CheckUpdateOptions{}, std::nullopt);
    co_await capturing;
}

// Gets the text of a chapter list from one of several places, has the service parse it and stores
// the entries. A list API in the hint comes first, even for NovelUpdates; then an ordinary source
// uses the page at hand or loads it; NovelUpdates has its own list fetch, visible or hidden by the
// options.
QCoro::Task<LiveNovelUpdateChecker::Capture>
LiveNovelUpdateChecker::capture(std::optional<NeedsClientHtmlException> hint, NovelLocal novel,
                                std::function<void()> onSeeded, CheckUpdateOptions options,
                                std::optional<QString> preCapturedHtml)
{
    const QString key = novel.novelKey;
    const bool isNu = isNovelUpdatesNovelKey(key) || isNovelUpdatesUrl(novel.sourceUrl);
    const bool hasListApi = hint && hint->hasListApi();
    const QString parseSource = hint && !hint->sourceUrl.isEmpty() ? hint->sourceUrl : novel.sourceUrl;
    QString html;
    if (hasListApi) {
        auto listing = fetchListApi(*hint, novel, options);
        html = co_await listing;
    } else if (!isNu) {
        if (preCapturedHtml && !preCapturedHtml->isEmpty()) {
            html = *preCapturedHtml;
        } else {
            auto fetching = fetchPage(novel.sourceUrl, options);
            html = co_await fetching;
        }
    } else if (options.allowVisibleWebView) {
        report(options, CheckUpdatePhase::solvingChallenge);
        auto visible = HtmlFetcher::instance().fetchVisibleNovelUpdatesChapterList(novel.sourceUrl);
        html = co_await visible;
    } else {
        auto hidden = hiddenNovelUpdatesList(novel.sourceUrl);
        html = co_await hidden;
    }
    logLine(kCheckerTag, QStringLiteral("BYO chapter list captured for %1 isNu=%2 hasListApi=%3 reused=%4 (%5 bytes)")
                             .arg(parseSource, isNu ? QStringLiteral("true") : QStringLiteral("false"),
                                  hasListApi ? QStringLiteral("true") : QStringLiteral("false"),
                                  preCapturedHtml ? QStringLiteral("true") : QStringLiteral("false"), QString::number(html.size())));
    const int pageNum = hint && hint->discoverPageNum ? *hint->discoverPageNum : 1;
    auto parsing = ByoHtmlService::instance().parseChapterListResponse(html, key, pageNum, parseSource);
    const ParseChapterListResponse answer = co_await parsing;
    if (answer.chapters && !answer.chapters->isEmpty()) {
        // Milliseconds to whole seconds: 5999 becomes 5.
        const qint64 cachedAt = AppScope::instance().clock().now().toMSecsSinceEpoch() / 1000;
        const QList<ChapterListingEntry> entries = *answer.chapters;
        // One transaction for the whole list, so a failure part way stores none of it.
        auto storing = DatabaseService::instance().db().runInTransaction([key, entries, cachedAt](SqlConnection &conn) {
            for (const ChapterListingEntry &entry : entries) {
                if (entry.url.isEmpty())
                    continue;
                // The entry's idx is stored one lower, so entry 1 becomes row 0. For a row that
                // exists already only the title and the address change: content_path,
                // is_downloaded and cached_at stay, so a downloaded chapter keeps its state.
                conn.execute(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at, "
                                            "source_chapter_url) VALUES (?, ?, ?, '', 0, ?, ?) ON CONFLICT (novel_key, idx) "
                                            "DO UPDATE SET title = excluded.title, source_chapter_url = excluded.source_chapter_url"),
                             {key, qint64(entry.idx) - 1, entry.title, cachedAt, entry.url});
            }
        });
        co_await storing;
        logLine(kCheckerTag, QStringLiteral("persisted %1 chapter URLs").arg(entries.size()));
    }
    // After the commit, so a listing read again finds the new rows. This and the callback run even
    // when the answer held no chapters.
    ChapterListingService::instance().invalidate(key);
    if (onSeeded)
        onSeeded();
    // The service's own count wins, then the number of entries, then 0, which run() takes as no
    // new information.
    const int count = answer.chapterCount ? *answer.chapterCount : answer.chapters ? int(answer.chapters->size()) : 0;
    co_return Capture{count, html};
}
