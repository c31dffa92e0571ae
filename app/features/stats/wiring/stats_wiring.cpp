/*
 * Wires the reading statistics to their sources at start-up. Signals from the reader screen, the
 * speech and the audiobook player end in calls on the one recorder, and a finished chapter goes to
 * the database in a task nobody waits for. Speech and audiobook share followListening, which works
 * out the listened key anew from both whenever either changes. The slots keep no pointers: each
 * looks its object up in the app scope when it fires.
 */
#include "features/stats/wiring/stats_wiring.h"

#include "core/database/daily_stats_ops.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/audiobooks/presentation/audiobook_service.h"
#include "features/auth/data/cross_device_sync.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/settings/seams/reading_habits.h"
#include "features/stats/data/reading_time_recorder.h"
#include "features/stats/data/stats_history_source.h"

namespace {

// A finished chapter and its words on today's row of this device.
class LiveDailyChapterStats final : public DailyChapterStats
{
public:
    void bumpDailyChapters(const QString &familyKey, int wordCount) override
    {
        // A QCoro task starts at the call and runs on after its handle is dropped, so the reader
        // does not wait for the write.
        auto task = bump(familyKey, wordCount);
        Q_UNUSED(task);
    }

private:
    // The key is taken by value because the coroutine may still need it after the caller's string
    // is gone. With nobody awaiting the task, an exception has to end here in the log.
    static QCoro::Task<> bump(QString familyKey, int wordCount)
    {
        try {
            DatabaseService &service = DatabaseService::instance();
            if (!service.isOpen())
                co_return;
            // The leading :: picks the database function; without it the member of the same name
            // would be found.
            auto task = ::bumpDailyChapters(service.db(), familyKey, wordCount);
            co_await task;
        } catch (...) {
            logLine(QStringLiteral("DailyStats"), QStringLiteral("chapter not counted: ") + describeException(std::current_exception()));
        }
    }
};

std::optional<QString> playingAudiobook()
{
    AudiobookService *service = AppScope::instance().find<AudiobookService>();
    if (!service)
        return std::nullopt;
    const AudiobookActive *active = service->notifier().active();
    // A paused audiobook counts as none, and so does one without a book key.
    if (!active || !active->playing || active->track.bookKey.isEmpty())
        return std::nullopt;
    return active->track.bookKey;
}

QCoro::Task<> mergeDevices()
{
    try {
        auto run = CrossDeviceSync::instance().run();
        co_await run;
    } catch (...) {
        logLine(QStringLiteral("StatsScreen"), QStringLiteral("cross-device sync failed: ") + describeException(std::current_exception()));
    }
}

// The recorder, made on first use; while the scope shuts down only one that is still there (nothing new is
// made then).
ReadingTimeRecorder *recorder()
{
    AppScope &scope = AppScope::instance();
    return scope.isResetting() ? scope.find<ReadingTimeRecorder>() : &scope.get<ReadingTimeRecorder>();
}

void followListening()
{
    ReaderSpeech *speech = AppScope::instance().find<ReaderSpeech>();
    if (ReadingTimeRecorder *r = recorder(); r && speech)
        r->setListening(listenedKeyOf(speech->state(), playingAudiobook()));
}

} // namespace

std::optional<QString> listenedKeyOf(const ReaderSpeechState &speech, const std::optional<QString> &playingAudiobook)
{
    // Speech wins over an audiobook: with novel "n1" read aloud and audiobook "b7" playing the key
    // is "n1"; once speech pauses it becomes "book:b7".
    if (speech.status == ReaderSpeechState::Status::playing && !speech.novelKey.isEmpty())
        return speech.novelKey;
    if (playingAudiobook)
        return QStringLiteral("book:") + *playingAudiobook;
    return std::nullopt;
}

void flushReadingTime()
{
    // Only looked up, not made: a recorder that was never needed has no time to write.
    if (ReadingTimeRecorder *r = AppScope::instance().find<ReadingTimeRecorder>())
        r->flush();
}

void installStats()
{
    AppScope &scope = AppScope::instance();
    scope.set<DailyChapterStats>(std::make_unique<LiveDailyChapterStats>());
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    QObject::connect(&hooks, &ReaderScreenHooks::readingActivityChanged, &hooks, [](const QString &familyKey, bool active) {
        if (ReadingTimeRecorder *r = recorder())
            r->setReaderActive(familyKey, active);
    });
    QObject::connect(&ReaderSpeech::instance(), &ReaderSpeech::stateChanged, [] { followListening(); });
    QObject::connect(&AudiobookService::instance().notifier(), &AudiobookNotifier::stateChanged, [] { followListening(); });
    QObject::connect(&CrossDeviceSync::instance(), &CrossDeviceSync::revisionChanged,
                     [] {
                         if (auto *source = AppScope::instance().find<StatsHistorySource>())
                             source->reload();
                     });
    StatsHistorySource::instance().mergeDevices = [] {
        auto merging = mergeDevices();
        Q_UNUSED(merging);
    };
    // The connections report later changes only, so what is playing already is taken over once
    // here.
    followListening();
}
