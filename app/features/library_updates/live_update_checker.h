#pragma once

#include "features/novel/chapters/data/novel_update_checker.h"

// One manual update check of a novel read through client-side fetching: its own page loaded in the embedded
// browser (the visible one when a person may act), the page's metadata read by the service, the chapter list
// from the service or captured here and parsed by the service, then the new totals and the check's time.
// Nothing is rolled back: a check that fails part way keeps what it stored and leaves the novel as stale.
class LiveNovelUpdateChecker : public NovelUpdateChecker
{
public:
    static void install();

    QCoro::Task<CheckUpdateOutcome> check(NovelLocal novel, std::function<void()> onChaptersSeeded,
                                          CheckUpdateOptions options = {}) override;
    QCoro::Task<> captureAndSeedByoChapters(std::optional<NeedsClientHtmlException> hint, NovelLocal novel,
                                            std::function<void()> onSeeded) override;

    // The captured chapter list: the service's count (or its number of entries) and the captured text.
    struct Capture {
        int count = 0;
        QString html;
    };
    static QCoro::Task<Capture> capture(std::optional<NeedsClientHtmlException> hint, NovelLocal novel,
                                        std::function<void()> onSeeded, CheckUpdateOptions options,
                                        std::optional<QString> preCapturedHtml);

private:
    QCoro::Task<CheckUpdateOutcome> run(NovelLocal novel, std::function<void()> onChaptersSeeded,
                                               CheckUpdateOptions options);
};
