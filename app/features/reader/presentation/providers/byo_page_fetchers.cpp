#include "features/reader/presentation/providers/byo_page_fetchers.h"

#include "core/logging/log.h"
#include "core/network/needs_client_html.h"
#include "features/reader/domain/chapter_parse.h"

namespace {

void logFetch(const QString &message)
{
    logLine(QStringLiteral("ReaderNotifier"), message);
}

void escalating()
{
    ReaderFetchSignals::instance().setPhase(QStringLiteral("cf_challenge"));
}

// Which in-page capture failure a fetcher escalates on besides site checks and cold time-outs.
enum class Capture { none, listApi, novelUpdates };

// The log line for a hidden failure that goes to the visible dialog; none when it propagates. Must be called
// inside a catch handler.
std::optional<QString> escalationFor(const QString &label, const QString &url, bool warm, Capture capture)
{
    const QString tail = QStringLiteral(" — escalating to visible dialog for ") + url;
    try {
        throw;
    } catch (const CloudflareChallengeException &e) {
        return QStringLiteral("%1 hit CF (kind=%2)").arg(label, e.kind) + tail;
    } catch (const ListApiException &e) {
        if (capture == Capture::listApi)
            return QStringLiteral("%1 capture failed (code=%2)").arg(label, QString::fromUtf8(e.what())) + tail;
    } catch (const NovelUpdatesChapterListException &e) {
        if (capture == Capture::novelUpdates)
            return QStringLiteral("%1 capture failed (code=%2)").arg(label, e.message) + tail;
    } catch (const HtmlFetchTimeoutException &) {
        if (!warm)
            return label + QStringLiteral(" timed out with cold cookies") + tail;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<QString> ByoPageFetchers::fetchHtml(HtmlFetcher &fetcher, QString url)
{
    const bool warm = fetcher.hasWarmCookiesFor(url);
    std::optional<QString> kind;
    std::optional<QString> line;
    try {
        auto hidden = fetcher.fetchHidden(url);
        QString html = co_await hidden;
        co_return html;
    } catch (const CloudflareChallengeException &e) {
        kind = e.kind;
    } catch (const HtmlFetchTimeoutException &) {
        if (warm)
            throw;
        line = QStringLiteral("BYO hidden fetch timed out with cold cookies — escalating to visible dialog for ") + url;
    }
    if (kind) {
        logFetch(QStringLiteral("BYO hidden fetch hit CF (kind=%1) — retrying renderable for %2").arg(*kind, url));
        try {
            auto renderable = fetcher.fetchHidden(url, true);
            QString html = co_await renderable;
            co_return html;
        } catch (const CloudflareChallengeException &e) {
            line = QStringLiteral("BYO renderable fetch still CF (kind=%1) — escalating to visible dialog for %2").arg(e.kind, url);
        }
    }
    logFetch(*line);
    escalating();
    auto visible = fetcher.fetchVisible(url);
    QString html = co_await visible;
    co_return html;
}

QCoro::Task<WaitedPage> ByoPageFetchers::fetchHtmlWaitFor(HtmlFetcher &fetcher, QString url, QString selector)
{
    try {
        auto waited = fetcher.fetchHiddenWaitFor(selector, url);
        WaitedPage page = co_await waited;
        co_return page;
    } catch (const CloudflareChallengeException &e) {
        logFetch(QStringLiteral("wait_for renderable CF (kind=%1) — falling to visible").arg(e.kind));
    }
    auto plain = fetchHtml(fetcher, url);
    const QString html = co_await plain;
    co_return WaitedPage{true, html};
}

QCoro::Task<QString> ByoPageFetchers::fetchListApi(HtmlFetcher &fetcher, NeedsClientHtmlException hint)
{
    const QString page = hint.discoverUrl.value_or(QString());
    const bool warm = fetcher.hasWarmCookiesFor(page);
    const QString api = hint.listApiUrl.value_or(QString());
    const QString method = hint.listApiMethod.value_or(QStringLiteral("POST"));
    const QMap<QString, QString> headers = hint.listApiHeaders.value_or(QMap<QString, QString>());
    const QJsonObject body = hint.listApiBody.value_or(QJsonObject());
    std::optional<QString> line;
    try {
        auto hidden = fetcher.fetchListApiHidden(page, api, method, headers, body);
        QString text = co_await hidden;
        co_return text;
    } catch (...) {
        line = escalationFor(QStringLiteral("BYO list_api hidden"), page, warm, Capture::listApi);
        if (!line)
            throw;
    }
    logFetch(*line);
    escalating();
    auto visible = fetcher.fetchVisibleListApi(page, api, method, headers, body);
    QString text = co_await visible;
    co_return text;
}

QCoro::Task<QString> ByoPageFetchers::fetchNovelUpdatesChapterList(HtmlFetcher &fetcher, QString url)
{
    const bool warm = fetcher.hasWarmCookiesFor(url);
    std::optional<QString> line;
    try {
        auto hidden = fetcher.fetchNovelUpdatesChapterListHidden(url);
        QString html = co_await hidden;
        co_return html;
    } catch (...) {
        line = escalationFor(QStringLiteral("BYO NU hidden"), url, warm, Capture::novelUpdates);
        if (!line)
            throw;
    }
    logFetch(*line);
    escalating();
    auto visible = fetcher.fetchVisibleNovelUpdatesChapterList(url);
    QString html = co_await visible;
    co_return html;
}

QCoro::Task<FetchedPage> ByoPageFetchers::fetchExtnuChapter(HtmlFetcher &fetcher, QString url)
{
    const bool warm = fetcher.hasWarmCookiesFor(url);
    std::optional<QString> line;
    try {
        auto hidden = fetcher.fetchExtnuChapterHidden(url);
        FetchedPage page = co_await hidden;
        co_return page;
    } catch (...) {
        line = escalationFor(QStringLiteral("BYO extnu hidden"), url, warm, Capture::none);
        if (!line)
            throw;
    }
    logFetch(*line);
    escalating();
    auto visible = fetcher.fetchVisibleExtnuChapter(url);
    FetchedPage page = co_await visible;
    co_return page;
}

QCoro::Task<QString> ByoPageFetchers::fetchWtrLabWithGates(HtmlFetcher &fetcher, QString url, int idx, ContentVariant variant)
{
    std::exception_ptr first;
    try {
        auto fetch = fetcher.fetchWtrLabRenderedHtml(url);
        QString html = co_await fetch;
        co_return html;
    } catch (const WtrLabNotRenderedException &e) {
        if (e.gate != WtrLabGate::notLoggedIn || variant == ContentVariant::web)
            throw;
        first = std::current_exception();
    }
    logFetch(QStringLiteral("idx=%1 needs a wtr-lab account — prompting sign-in").arg(idx));
    auto prompt = fetcher.promptAndOpenWtrLabLogin();
    const bool signedIn = co_await prompt;
    if (!signedIn)
        std::rethrow_exception(first);
    auto again = fetcher.fetchWtrLabRenderedHtml(url);
    QString html = co_await again;
    co_return html;
}
