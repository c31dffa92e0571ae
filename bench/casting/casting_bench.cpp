// A chapter's voice plan as the speech controller asks for it: 300 paragraphs holding 400 quotes, a stored AI
// speaker map for every quote and a cast of 60 characters in a real database, beside one regular-expression
// pass that only finds the quotation marks of the same paragraphs.

#include "core/database/app_database.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/tts/casting/multi_voice_services.h"
#include "features/tts/data/casting/novel_cast_repository.h"
#include "support/run_task.h"

#include "bench_run.h"
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

const QString kNovel = QStringLiteral("bench:1");

// Holds a single entry in memory. Novel, chapter, language and the remaining key arguments are
// ignored, so a second put replaces the first whatever it was stored for.
class MemoryCache : public AiCacheService
{
public:
    QString hash;
    QString text;
    QCoro::Task<> putSpeakerMap(QString, int, QString, QString, QString sourceHash, QString encoded) override
    {
        hash = sourceHash;
        text = encoded;
        co_return;
    }
    QCoro::Task<std::optional<QString>> getSpeakerMap(QString, int, QString, QString expectedHash) override
    {
        // Only the source hash decides a hit: text other than what was hashed at the put gets no
        // map back.
        if (expectedHash != hash)
            co_return std::nullopt;
        co_return text;
    }
};

// Built once and shared by both benchmarks. Member order matters: the database file lies in dir,
// and reverse destruction takes repo and db down before the folder is removed.
struct Env {
    QTemporaryDir dir;
    AppDatabase db{dir.filePath(QStringLiteral("bench.sqlite"))};
    NovelCastRepository repo{db};
    MemoryCache cache;
    QStringList paragraphs;
    QList<NewCastRecord> cast;
    VoicePool pool;
    ReaderPrefs prefs;

    Env()
    {
        for (int i = 0; i < 60; ++i)
            cast << NewCastRecord{QStringLiteral("c%1").arg(i), QStringLiteral("Name%1 Family%1").arg(i),
                                  {QStringLiteral("Alias%1").arg(i)}, i % 2 ? QStringLiteral("m") : QStringLiteral("f"), {}};
        runTask(repo.upsertCharacters(kNovel, cast));
        // 300 paragraphs: 100 with two quotes, 200 with one, each with a speech tag and narration around it.
        for (int p = 0; p < 300; ++p) {
            // Both %1 marks take the same number, so paragraph 67 names "Name7 Family7", which
            // matches the cast entry c7.
            const QString name = QStringLiteral("Name%1 Family%1").arg(p % 60);
            QString text = QStringLiteral("The wind moved through the old courtyard while lanterns swung above the gate. ");
            text += QStringLiteral("\u201CWe should leave before the night watch comes round again,\u201D said %1.").arg(name);
            if (p % 3 == 0)
                text += QStringLiteral(" Nobody answered at first. \u201CThen go, and take the others with you,\u201D she replied.");
            paragraphs << text;
        }
        SpeakerMap map;
        // Keys run over the whole chapter, not per paragraph. Every fifth line carries an emotion,
        // 80 of the 400, and speakers repeat after 60, so quote 65 belongs to c5 and is "sad".
        for (int q = 0; q < 400; ++q)
            map.lines.insert(q, LineAttribution{QStringLiteral("c%1").arg(q % 60), q % 5 ? std::nullopt : std::optional<QString>(QStringLiteral("sad")),
                                                QStringLiteral("ai")});
        // Must come after the paragraphs are complete, since the hash covers their text and a
        // later change would make the lookup miss.
        runTask(cache.putSpeakerMap(kNovel, 0, QStringLiteral("en"), QString(), castingSourceHash(paragraphs), map.encode()));
        pool.offline = true;
        pool.narratorId = QStringLiteral("n");
        for (int v = 0; v < 10; ++v) {
            CastableVoice voice;
            // Voice 0 doubles as the narrator; the others are "1" to "9". Odd numbers are male,
            // which gives five voices of each gender.
            voice.id = v == 0 ? QStringLiteral("n") : QString::number(v);
            voice.gender = v % 2 ? QStringLiteral("m") : QStringLiteral("f");
            voice.override.speakerIndex = v;
            pool.voices << voice;
        }
        prefs.ttsMultiVoice = true;
    }
    // The result points into this Env and its lambdas capture it, so the Env must outlive any
    // planner made from it.
    CastingDeps deps()
    {
        CastingDeps d;
        d.prefs = [this] { return prefs; };
        d.cache = &cache;
        d.repository = &repo;
        // Hands out a copy, leaving the shared pool unchanged between plans.
        d.voicePool = [this](TtsService *, QString) -> QCoro::Task<VoicePool> { co_return VoicePool(pool); };
        return d;
    }
};

// A plain pointer rather than a static object, so that main can close the database and delete it
// while the application object still exists.
Env *g_env = nullptr;
Env &env()
{
    if (!g_env)
        g_env = new Env;
    return *g_env;
}

void BM_PlanFor(benchmark::State &state)
{
    Env &e = env();
    // Made outside the loop, so neither its construction nor the Env setup is timed, and any state
    // it keeps carries over between iterations.
    MultiVoicePlanner planner(e.deps(), nullptr);
    int quotes = 0;
    for (auto _ : state) {
        const auto plan = runTask(planner.planFor(0, [](const QString &) { return false; }, QStringLiteral("en-US"), kNovel,
                                                  e.paragraphs, nullptr));
        if (!plan) {
            state.SkipWithError("no plan");
            return;
        }
        // Reset for each plan, so the counter shows the quotes of the last plan and not a sum over
        // iterations.
        quotes = 0;
        for (const auto &p : plan->paragraphs)
            for (const VoicedSegment &s : p)
                quotes += s.kind == SegmentKind::quote;
        benchmark::DoNotOptimize(plan.get());
    }
    state.counters["quotes"] = quotes;
}

void BM_QuoteMarksRegex(benchmark::State &state)
{
    Env &e = env();
    // Matches one character at a time, so opening and closing marks count separately: the 400
    // quotes give 800 matches.
    const QRegularExpression marks(QStringLiteral("[\"\u201C\u201D\u201E\u2018\u2019'\u300C\u300D\u300E\u300F\u00AB\u00BB\u2039\u203A\uFF02]"));
    for (auto _ : state) {
        int found = 0;
        for (const QString &p : e.paragraphs) {
            auto it = marks.globalMatch(p);
            while (it.hasNext()) {
                it.next();
                ++found;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

} // namespace

// Wall-clock time also counts any waiting inside runTask, which CPU time would leave out.
BENCHMARK(BM_PlanFor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuoteMarksRegex)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int status = runBenchmarks(argc, argv, {{"BM_PlanFor", "", 0.1}, {"BM_QuoteMarksRegex", "", 0}});
    // Null when no selected benchmark called env(). Otherwise the close has to finish before the
    // delete below.
    if (g_env)
        runTask(g_env->db.close());
    delete g_env;
    return status;
}
