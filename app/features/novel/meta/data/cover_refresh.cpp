/*
 * Repairs the cover addresses in a novel's local row by one of two routes, chosen from the
 * addresses the caller passes in. The upload route fetches the source picture, checks it, sends it
 * and stores the address it gets back; the pull route copies the non-empty addresses of the hosted
 * row. Each route writes to the database as its last step, so an earlier failure leaves the local
 * row as it was. Exceptions inside a route are logged and become a failure result, which
 * coverRefreshText() can put into words.
 */
#include "features/novel/meta/data/cover_refresh.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/network/http_client.h"
#include "core/network/supabase_service.h"
#include "core/state/app_scope.h"
#include "features/byo/domain/client_fetch.h"
#include "features/novel/meta/domain/cover_rules.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/library.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

namespace {

const QString kTag = QStringLiteral("_refreshNovelCover");

QString shown(const QString &address)
{
    return address.isEmpty() ? QStringLiteral("(empty)") : address;
}

// An absent, null or non-text value gives none, while an empty string stays an empty string.
// pull() treats the two alike.
std::optional<QString> textOf(const QJsonObject &row, const char *key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// An exception_ptr cannot be read directly, so it is thrown again to reach its message. The
// pointer must not be null, since rethrowing a null one is undefined; both callers pass one taken
// in a catch block.
QString what(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

HostedNovelCovers &HostedNovelCovers::instance()
{
    return AppScope::instance().get<HostedNovelCovers>();
}

std::unique_ptr<HostedNovelCovers> HostedNovelCovers::create(AppScope &)
{
    return std::make_unique<HostedNovelCovers>();
}

bool HostedNovelCovers::isAvailable() const
{
    return SupabaseService::isAvailable();
}

QCoro::Task<std::optional<HostedCoverRow>> HostedNovelCovers::read(QString novelKey)
{
    RequestOptions options;
    // Two rows are asked for so that more than one is noticed rather than silently taking the first.
    options.query.insert(QStringLiteral("select"), QStringLiteral("cover_url,cdn_cover_url"));
    // The "eq." prefix is the REST filter for an exact match; the key follows it as part of the
    // same query value.
    options.query.insert(QStringLiteral("novel_key"), QStringLiteral("eq.") + novelKey);
    options.query.insert(QStringLiteral("limit"), 2);
    options.headers.set(QStringLiteral("Accept"), QStringLiteral("application/json"));
    auto request = SupabaseService::client().http().get(QStringLiteral("rest/v1/novels"), std::move(options));
    const HttpResponse response = co_await request;
    // A body that is not a JSON array converts to an empty array and so counts as no row.
    const QJsonArray rows = response.data.toArray();
    if (rows.size() > 1)
        throw std::runtime_error("more than one hosted novels row for the key");
    if (rows.isEmpty())
        co_return std::nullopt;
    const QJsonObject row = rows.first().toObject();
    co_return HostedCoverRow{textOf(row, "cover_url"), textOf(row, "cdn_cover_url")};
}

QString coverRefreshText(CoverRefreshResult result)
{
    const AppLocalizations &l = AppLocalizations::of();
    // There is no default branch, so a compiler can warn when a new result has no text. The empty
    // return after the switch is reached only by a value outside the enumerators.
    switch (result) {
    case CoverRefreshResult::HostedNotConfigured: return l.text(L10n::libraryCoverSupabaseNotConfigured);
    case CoverRefreshResult::NotFoundOnServer: return l.text(L10n::libraryCoverNovelNotFoundServer);
    case CoverRefreshResult::Refreshed: return l.text(L10n::libraryCoverRefreshed);
    case CoverRefreshResult::NoCdnYet: return l.text(L10n::libraryCoverNoCdnYet);
    case CoverRefreshResult::RefreshFailed: return l.text(L10n::libraryCoverRefreshFailed);
    case CoverRefreshResult::EmptyImage: return l.text(L10n::libraryCoverEmptyImage);
    case CoverRefreshResult::UploadFailed: return l.text(L10n::libraryCoverUploadFailed);
    case CoverRefreshResult::Uploaded: return l.text(L10n::libraryCoverUploaded);
    }
    return {};
}

// Plain pointers are kept and nothing is owned, so all four services must outlive this object and
// any repair still running.
CoverRefresh::CoverRefresh(AppDatabase &db, HostedNovelCovers &hosted, HtmlFetcher &fetcher, ByoHtmlService &byo)
    : m_db(&db), m_hosted(&hosted), m_fetcher(&fetcher), m_byo(&byo)
{
}

// Returned by value, while the coroutines of refresh() use its members after each suspension: the
// caller has to keep the object alive until the awaited task has ended.
CoverRefresh CoverRefresh::forApp()
{
    return CoverRefresh(DatabaseService::instance().db(), HostedNovelCovers::instance(), HtmlFetcher::instance(),
                        ByoHtmlService::instance());
}

QCoro::Task<CoverRefreshResult> CoverRefresh::refresh(QString novelKey, QString coverUrl,
                                                      std::optional<QString> cdnCoverUrl, QString sourceUrl)
{
    const bool byUpload = NovelCoverRules::needsByoUpload(cdnCoverUrl, coverUrl);
    logLine(kTag, QStringLiteral("novelKey=%1 coverUrl=%2 cdnCoverUrl=%3 branch=%4")
                      .arg(novelKey, shown(coverUrl), shown(cdnCoverUrl.value_or(QString())),
                           byUpload ? QStringLiteral("byo-upload") : QStringLiteral("supabase-pull")));
    if (byUpload) {
        // The task is held in a local so that it lives in this coroutine's frame for the whole
        // wait.
        auto task = upload(novelKey, coverUrl, sourceUrl);
        co_return co_await task;
    }
    auto task = pull(novelKey);
    co_return co_await task;
}

QCoro::Task<CoverRefreshResult> CoverRefresh::pull(QString novelKey)
{
    if (!m_hosted->isAvailable())
        co_return CoverRefreshResult::HostedNotConfigured;
    // Every path through the try block returns, so the lines after it run only when something was
    // thrown, with the exception kept here.
    std::exception_ptr failure;
    try {
        auto reading = m_hosted->read(novelKey);
        const std::optional<HostedCoverRow> row = co_await reading;
        if (!row)
            co_return CoverRefreshResult::NotFoundOnServer;
        const QString cover = row->coverUrl.value_or(QString());
        const QString cdn = row->cdnCoverUrl.value_or(QString());
        // Assignments and arguments grow in step, so the placeholders match, and the key goes last
        // for the WHERE. With only a CDN address, the statement becomes "UPDATE novels SET
        // cdn_cover_url = ? WHERE novel_key = ?" with two arguments. Column names are fixed text;
        // values are always bound.
        QStringList sets;
        QList<SqlValue> args;
        if (!cover.isEmpty()) {
            sets << QStringLiteral("cover_url = ?");
            args << sqlText(cover);
        }
        if (!cdn.isEmpty()) {
            sets << QStringLiteral("cdn_cover_url = ?");
            args << sqlText(cdn);
        }
        // With both addresses empty there is nothing to set, and an UPDATE with an empty SET list
        // would be a syntax error.
        if (!sets.isEmpty()) {
            args << sqlText(novelKey);
            auto write = m_db->execute(QStringLiteral("UPDATE novels SET %1 WHERE novel_key = ?").arg(sets.join(u", ")),
                                       args);
            co_await write;
        }
        // The CDN address alone decides the result: a row that brought just a source cover has
        // been stored by now and still reports NoCdnYet.
        co_return cdn.isEmpty() ? CoverRefreshResult::NoCdnYet : CoverRefreshResult::Refreshed;
    } catch (...) {
        failure = std::current_exception();
    }
    logLine(kTag, QStringLiteral("refresh failed: ") + what(failure));
    co_return CoverRefreshResult::RefreshFailed;
}

QCoro::Task<CoverRefreshResult> CoverRefresh::upload(QString novelKey, QString coverUrl, QString sourceUrl)
{
    QElapsedTimer clock;
    clock.start();
    std::exception_ptr failure;
    try {
        logLine(kTag, QStringLiteral("BYO upload sourceUrl=%1").arg(shown(sourceUrl)));
        // The hidden browser loads only web addresses; anything else (file:, data:, javascript:) is refused.
        if (!NovelCoverRules::isWebImageAddress(coverUrl))
            throw std::runtime_error("cover address is not an http(s) address");
        QByteArray bytes;
        // This inner handler only adds the time spent fetching. The bare throw passes the same
        // exception on, so the outer handler still logs the original cause.
        try {
            auto fetching = m_fetcher->fetchImageBytes(coverUrl);
            bytes = co_await fetching;
        } catch (...) {
            logLine(kTag, QStringLiteral("fetchImageBytes failed after %1 ms").arg(clock.elapsed()));
            throw;
        }
        logLine(kTag, QStringLiteral("fetched %1 bytes (%2 KB)")
                          .arg(bytes.size())
                          .arg(QString::number(bytes.size() / 1024.0, 'f', 1)));
        // Tested before the other checks because an empty picture has a result of its own, while
        // the throws below all end as UploadFailed.
        if (bytes.isEmpty())
            co_return CoverRefreshResult::EmptyImage;
        // The cap itself is allowed: 8388608 bytes pass, one more is refused.
        if (bytes.size() > kMaxUploadBytes)
            throw std::runtime_error("cover picture larger than the upload cap");
        // A web address can answer with something else, such as an HTML error page, so the bytes
        // are judged and not the address.
        if (!ByoHtmlService::looksLikeImage(bytes))
            throw std::runtime_error("fetched bytes are not a picture");
        auto sending = m_byo->uploadCover(novelKey, bytes);
        const std::optional<QString> address = co_await sending;
        // No address and an empty one are the same failure; stopping here keeps an empty value
        // from replacing a stored CDN address.
        if (!address || address->isEmpty()) {
            logLine(kTag, QStringLiteral("uploadCover returned no URL (server didn't produce cdn_cover_url)"));
            co_return CoverRefreshResult::UploadFailed;
        }
        // The source address in cover_url is left alone. If this write throws, the picture has
        // already been sent, yet the result is UploadFailed because the row does not know its
        // address.
        auto write = m_db->execute(QStringLiteral("UPDATE novels SET cdn_cover_url = ? WHERE novel_key = ?"),
                                   {sqlText(*address), sqlText(novelKey)});
        co_await write;
        co_return CoverRefreshResult::Uploaded;
    } catch (...) {
        failure = std::current_exception();
    }
    // The clock started before the first check, so this time covers fetching, sending and the
    // database write together.
    logLine(kTag, QStringLiteral("BYO upload failed totalMs=%1 error=%2\n%3")
                      .arg(clock.elapsed())
                      .arg(what(failure), thrownStackTrace(failure)));
    co_return CoverRefreshResult::UploadFailed;
}
