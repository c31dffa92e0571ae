/*
 * Asks the listing service about a novel and, where the client has to fetch the pages itself,
 * marks the row and captures its chapters. Control narrows step by step: a served listing ends the
 * coroutine, so does a closed page, and so does a novel with no mark, no NovelUpdates origin and
 * no hint. What is left goes to the capture, with the hint if there was one.
 */
#include "features/novel/page/data/novel_warm_up.h"

#include "core/logging/log.h"
#include "core/network/http_types.h"
#include "core/network/needs_client_html.h"
#include "features/downloads/data/chapter_listing_service.h"
#include "features/novel/chapters/data/novel_update_checker.h"
#include "features/novel/page/domain/novel_page_rules.h"

namespace {
const QString kWarmUpTag = QStringLiteral("NovelDetail");
}

QCoro::Task<> warmUpNovelPage(NovelLocal row, ChapterListingService &listing, NovelUpdateChecker &checker,
                              NovelWarmUpPage page)
{
    const bool novelUpdates = NovelPage::isNovelUpdatesNovel(row);
    std::optional<NeedsClientHtmlException> hint;
    try {
        auto fetch = listing.fetch(row.novelKey);
        const ChapterListingResponse answer = co_await fetch;
        logLine(kWarmUpTag, QStringLiteral("listing served by the service: %1 chapters").arg(answer.chapterCount));
        co_return;
    } catch (const HttpRequestError &error) {
        // Only this error fills the hint. Any other HTTP error falls through with the hint empty,
        // and the flow goes on because a marked row can be captured without one.
        if (const auto *needs = error.errorAs<NeedsClientHtmlException>()) {
            hint = *needs;
            logLine(kWarmUpTag, QStringLiteral("listing needs client html; list api %1 %2, discover %3 %4")
                              .arg(needs->listApiMethod.value_or(QStringLiteral("-")),
                                   needs->listApiUrl.value_or(QStringLiteral("-")),
                                   needs->discoverUrl.value_or(QStringLiteral("-")),
                                   needs->discoverEndpoint.value_or(QStringLiteral("-"))));
        }
    } catch (...) {
        // Any other failure only means there is no hint.
    }
    if (!page.shown())
        co_return;
    // The row may have changed during the request, so the mark is read from the row shown now; the
    // row handed in is only the fallback.
    const std::optional<NovelLocal> current = page.currentRow();
    const NovelLocal shownRow = current ? *current : row;
    if (hint && !shownRow.isByoHtml) {
        // Marked without waiting: the capture below does not depend on it.
        auto mark = checker.backfillIsByoHtml(shownRow.novelKey);
        Q_UNUSED(mark);
    }
    if (!shownRow.isByoHtml && !novelUpdates && !hint) {
        logLine(kWarmUpTag, QStringLiteral("not a client-fetched novel; nothing to warm"));
        co_return;
    }
    // Copies, so the callback owns both functions whatever happens to `page`. It asks `shown`
    // again because the page can close during the capture.
    auto shown = page.shown;
    auto reload = page.reloadChapters;
    std::function<void()> onSeeded = [shown, reload] {
        if (shown && shown() && reload)
            reload();
    };
    try {
        auto capture = checker.captureAndSeedByoChapters(hint, shownRow, onSeeded);
        co_await capture;
    } catch (...) {
        logLine(kWarmUpTag, QStringLiteral("BYO warming skipped: ") + describeException(std::current_exception()));
    }
}
