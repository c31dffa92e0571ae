#include "features/cultivation/views/progress_views_wiring.h"

#include "features/cultivation/live/live_cultivation_tracker.h"
#include "features/cultivation/views/progress_model.h"
#include "features/cultivation/views/progress_source.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/settings/seams/settings_neighbours.h"

#include "core/state/app_scope.h"

#include <QGuiApplication>

namespace {

// The settings hub's progression row: shown while progression is on, worded by the standing.
class ProgressSettingsNeighbours final : public SettingsNeighbours
{
public:
    ProgressSettingsNeighbours()
    {
        connect(&ProgressModel::instance(), &ProgressModel::changed, this, &SettingsNeighbours::changed);
    }
    bool progressionEnabled() const override { return ProgressModel::instance().enabled(); }
    QString progressSubtitle() const override { return ProgressModel::instance().tileSubtitle(); }
    void openProgress() override { ProgressModel::instance().openProgress(); }
};

} // namespace

void installProgressViews()
{
    AppScope::instance().set<SettingsNeighbours>(std::make_unique<ProgressSettingsNeighbours>());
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
