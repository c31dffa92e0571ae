#include "bench_run.h"
#include "core/platform/clock.h"
#include "features/ambience/data/ambience_downloads.h"
#include "features/ambience/data/sfx_library.h"
#include "features/ambience/domain/sfx_synthesis.h"
#include "features/ambience/player/engine_bed_audio.h"
#include "features/ambience/presentation/ambience_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <clocale>
#include <mpv/client.h>
#include <thread>

namespace {

// The engine's bed, noting when its playback was accepted and when its level first rose above zero.
class TimedBedAudio final : public BedAudio
{
public:
    TimedBedAudio(bool &heard, QElapsedTimer &clock, qint64 &startedNs) : m_heard(heard), m_clock(clock), m_startedNs(startedNs) {}
    QCoro::Task<> start(QString source, bool loop) override
    {
        auto starting = m_audio.start(source, loop);
        co_await starting;
        m_startedNs = m_clock.nsecsElapsed();
    }
    void setLooping(bool loop) override { m_audio.setLooping(loop); }
    void setGain(double gain) override
    {
        m_audio.setGain(gain);
        if (gain > 0)
            m_heard = true;
    }
    void pause() override { m_audio.pause(); }
    bool playing() const override { return m_audio.playing(); }

private:
    EngineBedAudio m_audio;
    bool &m_heard;
    QElapsedTimer &m_clock;
    qint64 &m_startedNs;
};

struct Downloaded {
    QTemporaryDir support;
    AmbienceTrack track;
    QString path;
    Downloaded()
    {
        track = *AmbienceTrack::fromCatalogJson(QJsonDocument::fromJson(
            R"({"id":"sea","file":"sea.m4a","license":"CC0","author":"x"})").object());
        ensureAmbienceBedDir(support.path(), AmbienceBed::ambient);
        path = ambienceTrackPath(support.path(), track);
        QFile::copy(QStringLiteral(":/assets/ambience/breeze.m4a"), path);
    }
};

Downloaded &downloaded()
{
    static Downloaded d;
    return d;
}

void BM_SetEnabled_FirstSound(benchmark::State &state)
{
    SystemClock clock;
    AmbienceTracks tracks;
    tracks.setCatalogue({downloaded().track});
    for (auto _ : state) {
        ReaderPrefs prefs;
        bool heard = false;
        QElapsedTimer timer;
        qint64 startedNs = 0;
        AmbienceControllerDeps deps;
        deps.clock = &clock;
        deps.tracks = &tracks;
        deps.readPrefs = [&prefs] { return prefs; };
        deps.updatePrefs = [&prefs](std::function<ReaderPrefs(const ReaderPrefs &)> change) -> QCoro::Task<> {
            prefs = change(prefs);
            co_return;
        };
        deps.makeAudio = [&]() -> std::unique_ptr<BedAudio> { return std::make_unique<TimedBedAudio>(heard, timer, startedNs); };
        deps.localPath = [](const AmbienceTrack &t) { return ambienceTrackPath(downloaded().support.path(), t); };
        deps.downloadUrl = [](const AmbienceTrack &) { return QString(); };
        deps.download = [](AmbienceTrack, QString, std::function<void(double)>) -> QCoro::Task<> {
            throw std::runtime_error("the track is downloaded");
        };
        AmbienceController controller(std::move(deps));
        timer.start();
        auto enabling = controller.selectTrack(AmbienceBed::ambient, QStringLiteral("sea"));
        // Blocking for the next event, as the application's own loop does: the timed overload of processEvents
        // drops WaitForMoreEvents and would spin this thread on the core the engine's threads need.
        QTimer guard;
        guard.start(10000);
        while (!heard && guard.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const qint64 heardNs = timer.nsecsElapsed();
        if (!heard)
            state.SkipWithError("the bed never rose above silence");
        // The fade-in's first step waits one period (80 ms) by design: the start is what is compared, the step
        // is reported beside it.
        state.SetIterationTime(std::max<qint64>(1000, startedNs) / 1e9);
        state.counters["first_step_ms"] = (heardNs - startedNs) / 1e6;
        state.counters["to_first_sound_ms"] = heardNs / 1e6;
        controller.dispose();
    }
}

// How long the bed plays after its start before the benchmark releases it: its fade-in's first step.
constexpr std::chrono::milliseconds kPlayedBeforeRelease{AmbienceBedPlayer::kFadeIn / AmbienceBedPlayer::kSteps};

void BM_Mpv_LoadAndStart(benchmark::State &state)
{
    std::setlocale(LC_NUMERIC, "C");
    const QByteArray file = downloaded().path.toUtf8();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        mpv_handle *mpv = mpv_create();
        // The built-in scripts are off as in the player, so that the comparison is the player's own work and not
        // the engine's script start (about 10 ms a load).
        for (const auto &[k, v] : {std::pair{"config", "no"}, {"load-scripts", "no"}, {"ytdl", "no"}, {"osc", "no"},
                                   {"load-stats-overlay", "no"}, {"load-osd-console", "no"},
                                   {"load-auto-profiles", "no"}, {"video", "no"}, {"terminal", "no"}, {"idle", "yes"},
                                   {"pause", "yes"}, {"ao", "null"}})
            mpv_set_option_string(mpv, k, v);
        mpv_initialize(mpv);
        mpv_set_property_string(mpv, "loop-file", "inf");
        const char *load[] = {"loadfile", file.constData(), "replace", nullptr};
        mpv_command(mpv, load);
        bool loaded = false;
        while (!loaded) {
            mpv_event *event = mpv_wait_event(mpv, 10);
            if (event->event_id == MPV_EVENT_FILE_LOADED)
                loaded = true;
            else if (event->event_id == MPV_EVENT_END_FILE || timer.elapsed() > 10000)
                break;
        }
        double volume = 100.0 * std::cbrt(0.025);
        mpv_set_property(mpv, "volume", MPV_FORMAT_DOUBLE, &volume);
        int no = 0;
        mpv_set_property(mpv, "pause", MPV_FORMAT_FLAG, &no);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (!loaded)
            state.SkipWithError("the engine did not load the file");
        // The bed plays on until its fade's first step before it is released; so does the engine here. Released
        // at once, every start but the first began on a core that had just done the same work, about a third
        // faster than a start after 80 ms of playing, which is the state each of the bed's starts meets.
        std::this_thread::sleep_for(kPlayedBeforeRelease);
        mpv_terminate_destroy(mpv);
    }
}

void BM_Sfx_ThunderFirst(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        SfxLibrary library([&dir] { return dir.path(); }, [&dir] { return dir.path(); });
        state.ResumeTiming();
        const std::optional<SfxResolution> found = QCoro::waitFor(library.resolve(QStringLiteral("thunder")));
        if (!found)
            state.SkipWithError("thunder did not resolve at once");
    }
}

void BM_QFile_ThunderBytes(benchmark::State &state)
{
    const QByteArray bytes = encodeWav(*synthesizeSfx(QStringLiteral("thunder")));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        state.ResumeTiming();
        QFile file(dir.filePath(QStringLiteral("sfx_v1_thunder.wav")));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
            state.SkipWithError("could not write");
        file.close();
    }
}

}  // namespace

BENCHMARK(BM_SetEnabled_FirstSound)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_Mpv_LoadAndStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_Sfx_ThunderFirst)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_QFile_ThunderBytes)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    qputenv("VELMORA_AUDIO_OUTPUT", "null");
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv,
                         {{"BM_SetEnabled_FirstSound", "BM_Mpv_LoadAndStart", 1.2},
                          {"BM_Sfx_ThunderFirst", "BM_QFile_ThunderBytes", 0}});
}
