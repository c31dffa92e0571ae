#include "features/cultivation/views/progress_views_wiring.h"

#include "features/cultivation/live/live_cultivation_tracker.h"
#include "features/cultivation/live/progress_remote_notifier.h"
#include "features/cultivation/views/progress_model.h"
#include "features/cultivation/views/progress_source.h"
#include "features/cultivation/views/progress_terms.h"
#include "features/stats/presentation/cross_device_model.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/screen/reader_screen_seams.h"

#include "core/state/app_scope.h"

#include <QGuiApplication>
#include <QTimer>

void installProgressViews()
{
    ProgressModel &model = ProgressModel::instance();
    // The lines are drawn over the reader's page, whose colours follow the reader's theme, not the window's.
    model.pageColors = [] {
        const ReaderColors colors = ReaderTheme::colorsForPrefs(ReaderPrefsNotifier::instance().state());
        return ProgressModel::PageColors{colors.bg, colors.textSecondary, colors.accent};
    };
    // The devices sheet words a combined standing, and the line after a first combination the reader's own, in
    // the reader's progress style.
    CrossDeviceModel::standings().standing = [](int rank, int level) {
        const std::optional<ProgressView> &view = ProgressSource::instance().view();
        return ProgressTerms(view ? view->style : ProgressStyle::journey).standing(rank, level);
    };
    CrossDeviceModel::standings().current = []() -> std::optional<QString> {
        const std::optional<ProgressView> &view = ProgressSource::instance().view();
        if (!view)
            return std::nullopt;
        return ProgressTerms(view->style).standing(view->standing.rank, view->standing.level);
    };
    // The rank-up page waits for the credit's write; by then the reader may be gone or speaking.
    model.readerFree = [] {
        return ReaderScreenHooks::instance().readerActive() &&
               ReaderSpeech::instance().state().status != ReaderSpeechState::Status::playing;
    };
    // The points and coin lines belong to the reader's time on screen: none is shown once it has gone, and those
    // on show go with it.
    model.readerShown = [] { return ReaderScreenHooks::instance().readerActive(); };
    QObject::connect(&ReaderScreenHooks::instance(), &ReaderScreenHooks::readerActiveChanged, &model, [&model] {
        if (!ReaderScreenHooks::instance().readerActive())
            model.readerLeft();
    });
    // A rank reached while the reader was away (its credit came in the background) shows when the reader is in
    // front again, shortly after, unless speech plays then.
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    QObject::connect(&hooks, &ReaderScreenHooks::readerBackInFront, &model, [&model] {
        QTimer::singleShot(400, &model, [&model] {
            if (QGuiApplication::applicationState() == Qt::ApplicationActive && model.readerFree && model.readerFree())
                model.maybeShowRankUp();
        });
    });
    // Leaving a reader asks for the account's standing again: the reading it credited counts there.
    QObject::connect(&hooks, &ReaderScreenHooks::readerEnded, &model, [] {
        auto refreshing = ProgressRemoteNotifier::instance().refresh();
        Q_UNUSED(refreshing);
    });
    if (auto *tracker = dynamic_cast<LiveCultivationTracker *>(&CultivationTracker::instance())) {
        QObject::connect(tracker, &LiveCultivationTracker::outcome, &model, [&model](const CreditOutcome &outcome) {
            // Only while a reader is open; away from the front it shows nothing but still notes a new level.
            if (!ReaderScreenHooks::instance().readerActive())
                return;
            const bool speaking = ReaderSpeech::instance().state().status == ReaderSpeechState::Status::playing;
            model.creditShown(outcome, !speaking, QGuiApplication::applicationState() == Qt::ApplicationActive);
        });
    }
}
