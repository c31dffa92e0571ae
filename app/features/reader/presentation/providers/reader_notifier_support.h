#pragma once

#include "features/reader/presentation/providers/reader_notifier.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/books/seams/book_progress_writer.h"
#include "features/byo/data/html_snoop.h"
#include "features/byo/domain/client_fetch.h"
#include "features/byo/recipes/recipe_engine.h"
#include "features/downloads/data/chapter_listing_service.h"
#include "features/reader/domain/chapter_parse.h"
#include "features/settings/seams/reading_habits.h"
#include "shared/utils/source_url.h"

// What the reader notifier's files share: its log, the values of its SQL rows, the progress row it writes, the
// guard of a build whose reader may close, and the recipe and listing steps that both loading and prefetching
// take. Included by those files only; its functions are inline so that a file using a few of them is not warned
// about the others.
namespace {

const QString kTag = QStringLiteral("ReaderNotifier");

inline void log(const QString &message)
{
    logLine(kTag, message);
}

inline QString describe(std::exception_ptr error)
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

inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

inline QDateTime utcNow()
{
    return AppScope::instance().clock().nowUtc();
}

inline qint64 sqlInt(const SqlValue &value)
{
    if (const qint64 *i = std::get_if<qint64>(&value))
        return *i;
    if (const double *d = std::get_if<double>(&value))
        return qint64(*d);
    return 0;
}

inline QString sqlText(const SqlValue &value)
{
    const QString *text = std::get_if<QString>(&value);
    return text ? *text : QString();
}

// Progress rows written for a family key (novel or book) in one transaction; shared by the notifier and the
// hand-over that runs after it is gone. `touch` false keeps the last-read time (a place moved within a chapter
// already counted as read).
inline QCoro::Task<> writeProgressRow(AppDatabase &db, bool isBook, QString key, int idx, double fraction, bool touch = true)
{
    const QDateTime utc = utcNow();
    const qint64 now = utc.toSecsSinceEpoch();
    if (isBook) {
        BookProgressWriter::Options options;
        options.touchLastRead = touch;
        auto write = BookProgressWriter::write(db, key, utc, idx, fraction, options);
        co_await write;
    } else {
        auto write = db.runInTransaction([key, idx, fraction, now, touch](SqlConnection &conn) {
            conn.execute(QStringLiteral("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at, "
                                        "client_updated_at) VALUES (?, ?, ?, ?, ?) ON CONFLICT(novel_key) DO UPDATE SET "
                                        "chapter_idx = excluded.chapter_idx, scroll_percent = excluded.scroll_percent, "
                                        "updated_at = excluded.updated_at, client_updated_at = excluded.client_updated_at"),
                         {key, qint64(idx), fraction, now, now});
            if (touch)
                conn.execute(QStringLiteral("UPDATE novels SET last_read_at = ? WHERE novel_key = ?"), {now, key});
        });
        co_await write;
    }
    ReadingReminderService::instance().reschedule();
}

inline void startLogged(QCoro::Task<> task, QString what)
{
    [](QCoro::Task<> running, QString label) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (const std::exception &e) {
            log(label + QString::fromUtf8(e.what()));
        }
    }(std::move(task), std::move(what));
}

// A chapter build runs on by itself (runBuild is started, not awaited), so its reader may be destroyed while
// the build waits; the answer it waits for still arrives. Each step of the build takes a guard before its first
// wait and asks it after every wait, before anything of the reader is used: a reader gone meanwhile throws this,
// which unwinds the whole build to runBuild without touching the reader. It is no std::exception, so no handler
// of the build's own failures (which log and go on with the reader) takes it.
struct ReaderClosed {
};

inline void requireOpen(const OwnerGuard<ReaderNotifier> &reader)
{
    if (!reader)
        throw ReaderClosed{};
}

// A recipe page fetched without a browser window: only hosts whose recipe takes plain HTTP can be served.
inline QCoro::Task<WaitedPage> fetchPageForRecipeInBackground(RecipeHint hint, QString url)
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
inline ParsedChapterBody recipeChapterBody(const QString &key, int idx, const RecipeRunOutcome &outcome, const ClientRecipe &recipe,
                                    const QString &url, ContentVariant variant, const QString &fallbackTitle)
{
    const QString title = outcome.title && !outcome.title->isEmpty() ? *outcome.title : fallbackTitle;
    return ParsedChapterBody{key, idx, outcome.text.value_or(QString()), title, normalizeSourceUrl(url), outcome.nextUrl,
                             outcome.prevUrl, variant, recipe.sourceTag()};
}

// A complete discovered list replaces every cached listing of the novel; a partial one joins the variant's.
inline void seedListingCache(const QString &key, const ParseChapterListResponse &response, ContentVariant variant)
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

} // namespace
