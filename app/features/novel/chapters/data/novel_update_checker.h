#pragma once

#include "core/database/tables/generated/novels_table.h"
#include "core/network/needs_client_html.h"
#include "features/library/domain/reading_status.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class AppScope;

// How a novel learns of new chapters: UpdateCheckMode of the library's reading rules.

// local for "local:" keys; completed for a finished novel (its shown status, trimmed, is "completed");
// manual for a novel read through client-side fetching; else automatic.
UpdateCheckMode updateCheckModeOf(const NovelLocal &novel);
// In manual mode only: never checked, or the last check more than `thresholdSecs` before now.
bool isStaleManual(const NovelLocal &novel, std::optional<QDateTime> now = std::nullopt, qint64 thresholdSecs = 604800);

// The outcome of one check for new chapters.
struct CheckUpdateNewChapters { int count = 0; };
struct CheckUpdateNoChange {};
struct CheckUpdateNeedsInteraction { QString reason; };
struct CheckUpdateFailed {
    QString error;
    // The person closed the browser window (or none could open): the fetcher's cancellation.
    bool cancelled = false;
};
using CheckUpdateOutcome =
    std::variant<CheckUpdateNewChapters, CheckUpdateNoChange, CheckUpdateNeedsInteraction, CheckUpdateFailed>;

// What a check is doing, for a view that says so.
enum class CheckUpdatePhase { loadingPage, solvingChallenge, readingPage, fetchingChapters, saving };

// How a check may go: whether the visible browser may open (a person at the screen), the screen it belongs to
// (the check stops when that goes before a visible step), and who hears of its phases.
struct CheckUpdateOptions {
    bool allowVisibleWebView = true;
    QPointer<QObject> context;
    bool hasContext = false;
    std::function<void(CheckUpdatePhase)> onPhase;
};

// Checks one novel's source for new chapters. The update-checks area fills it (AppScope::set); until then
// a check answers "no change" without asking anyone. `check` never throws; it calls `onChaptersSeeded` once
// new chapter rows have been saved.
class NovelUpdateChecker
{
public:
    virtual ~NovelUpdateChecker() = default;
    static NovelUpdateChecker &instance();
    static std::unique_ptr<NovelUpdateChecker> create(AppScope &);

    virtual QCoro::Task<CheckUpdateOutcome> check(NovelLocal novel, std::function<void()> onChaptersSeeded,
                                                  CheckUpdateOptions options = {})
    {
        Q_UNUSED(novel);
        Q_UNUSED(onChaptersSeeded);
        Q_UNUSED(options);
        co_return CheckUpdateNoChange{};
    }

    // Marks the novel's row as read through client-side fetching (`is_byo_html`). Never throws; a failure is
    // logged.
    virtual QCoro::Task<> backfillIsByoHtml(QString novelKey);

    // Captures the novel's chapter list through the embedded browser (the service's hint, when there is one,
    // says how), stores the chapters and then calls `onSeeded`. Until the update-checks area fills it nothing is
    // captured and `onSeeded` is not called. May throw; callers log and ignore.
    virtual QCoro::Task<> captureAndSeedByoChapters(std::optional<NeedsClientHtmlException> hint, NovelLocal novel,
                                                    std::function<void()> onSeeded)
    {
        Q_UNUSED(hint);
        Q_UNUSED(novel);
        Q_UNUSED(onSeeded);
        co_return;
    }
};
