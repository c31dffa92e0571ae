#include "features/cultivation/views/progress_views_wiring.h"

#include "features/cultivation/live/live_cultivation_tracker.h"
#include "features/cultivation/views/progress_model.h"
#include "features/cultivation/views/progress_source.h"
#include "features/reader/screen/reader_screen_seams.h"

#include "core/state/app_scope.h"

#include <QGuiApplication>

void installProgressViews()
{
    ProgressModel &model = ProgressModel::instance();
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
