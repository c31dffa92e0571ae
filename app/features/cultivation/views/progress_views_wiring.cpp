#include "features/cultivation/views/progress_views_wiring.h"

#include "features/cultivation/live/live_cultivation_tracker.h"
#include "features/cultivation/views/progress_model.h"
#include "features/cultivation/views/progress_source.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/screen/reader_screen_seams.h"

#include "core/state/app_scope.h"

#include <QGuiApplication>

void installProgressViews()
{
    ProgressModel &model = ProgressModel::instance();
    // The lines are drawn over the reader's page, whose colours follow the reader's theme, not the window's.
    model.pageColors = [] {
        const ReaderColors colors = ReaderTheme::colorsForPrefs(ReaderPrefsNotifier::instance().state());
        return ProgressModel::PageColors{colors.bg, colors.textSecondary, colors.accent};
    };
    if (auto *tracker = dynamic_cast<LiveCultivationTracker *>(&CultivationTracker::instance())) {
        QObject::connect(tracker, &LiveCultivationTracker::outcome, &model, [&model](const CreditOutcome &outcome) {
            // Only while a reader is in front of the user.
            if (QGuiApplication::applicationState() != Qt::ApplicationActive || !ReaderScreenHooks::instance().readerActive())
                return;
            const bool speaking = ReaderSpeech::instance().state().status == ReaderSpeechState::Status::playing;
            model.creditShown(outcome, !speaking);
        });
    }
}
