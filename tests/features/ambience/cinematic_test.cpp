/*
 * Checks cinematic reading from the bottom up: the cue budget and the scene lookups are called
 * directly, then the director is run as a whole. The director tests build a Stage, whose callables
 * hand the director the current value of plain fields, so a test edits a field and then calls
 * cue() or onTts(). cue() steps a fake clock until the director lets speech go on, which makes the
 * returned hold exact. Played paths and scene changes collect in lists on the Stage and are
 * compared afterwards.
 */
#include "features/ambience/presentation/cinematic_director.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(CueBudget, CuesAreRationedByGapAndCount)
{
    const QList<int> at{2, 4, 5, 9, 12, 14, 17, 20, 25};
    QList<SoundCue> cues;
    for (int p : at)
        cues.append({p, QStringLiteral("knock_%1").arg(p)});
    // A tie on paragraph 2: the cue listed first wins, so the loop below expects "knock_2" and not
    // this one.
    cues.append({2, QStringLiteral("second at 2")});
    CueBudget budget;
    QList<int> sounded;
    for (int next = 1; next <= 30; ++next)
        if (const std::optional<QString> effect = budget.cueBefore(false, cues, next)) {
            // The budget is asked before paragraph `next`, and the cue it grants belongs to the
            // paragraph just finished, `next - 1`.
            sounded << next - 1;
            EXPECT_EQ(*effect, QStringLiteral("knock_%1").arg(next - 1));
        }
    // The cue at 2 sounds before paragraph 3. Those at 4 and 5 come up before 5 and 6, only 2 and
    // 3 paragraphs later, and are refused; 9 comes up before 10 and passes. A refused cue is
    // dropped, not put off.
    EXPECT_EQ(sounded, QList<int>({2, 9, 14, 20, 25}));
    EXPECT_EQ(budget.used, 5);
    // A scene break brings a whoosh, which counts against the same budget; then the budget is spent.
    EXPECT_EQ(budget.cueBefore(true, {}, 30), "whoosh");
    // Five cues and one whoosh make six grants. Paragraph 40 is well past the gap, so only the
    // count can refuse it.
    EXPECT_FALSE(budget.cueBefore(true, {}, 40));
    // Going back before the last granted cue refuses everything until four paragraphs past it.
    CueBudget back;
    EXPECT_EQ(back.cueBefore(true, {}, 11), "whoosh");
    EXPECT_FALSE(back.cueBefore(true, {}, 3));
    EXPECT_FALSE(back.cueBefore(true, {}, 14));
    EXPECT_EQ(back.cueBefore(true, {}, 15), "whoosh");
}

TEST(CueBudget, SceneBreaksAndSceneTracks)
{
    // Three marks are enough and two are not; spaces between marks are ignored and different marks
    // may be mixed. A letter, blanks alone or a long run of dashes is no break.
    const std::pair<const char *, bool> lines[] = {
        {"* * *", true},    {"\u25c6\u25c6\u25c6", true}, {"**", false},         {"-------------", false},
        {"~ ~ ~ ~", true},  {"***a", false},             {"   ", false},         {"\u2022\u00b7\u2022", true},
    };
    for (const auto &[text, expected] : lines)
        EXPECT_EQ(isSceneBreak(QString::fromUtf8(text)), expected) << text;
    const QList<SceneCue> scenes{{0, "forest", {}}, {12, "city", {}}, {20, "storm", {}}, {20, "cave", {}}};
    EXPECT_EQ(sceneTrackAt(scenes, 0), "forest");
    EXPECT_EQ(sceneTrackAt(scenes, 11), "forest");
    // "city" has no track, and the forest does not carry on in its place: the scene in force
    // decides even when it is silent.
    EXPECT_FALSE(sceneTrackAt(scenes, 12));
    EXPECT_EQ(sceneTrackAt(scenes, 25), "cave");  // the later of two at the same place
    EXPECT_FALSE(sceneTrackAt({{3, "rain", {}}}, 2));
    EXPECT_EQ(sceneTrackFor("tavern"), "fireplace");
    EXPECT_EQ(sceneTrackFor("snow"), "wind");
    EXPECT_FALSE(sceneTrackFor("none"));
}

// Notes the path on play() and not on load(), so an effect that is loaded but never started leaves
// no trace. The list is held by reference and must outlive the player.
class FakeEffectPlayer final : public EffectPlayer
{
public:
    explicit FakeEffectPlayer(QStringList &played) : m_played(played) {}
    QCoro::Task<> load(QString path) override
    {
        m_path = path;
        co_return;
    }
    void setGain(double g) override { gain = g; }
    // Reports no length, so the holds the tests expect cannot come from the player; they follow
    // the lengths of the synthesised effects.
    std::optional<qint64> durationMs() const override { return std::nullopt; }
    void play() override { m_played << m_path; }
    double gain = 1;

private:
    QStringList &m_played;
    QString m_path;
};

// The callables below capture `this`, so a Stage has to stay where it was built.
struct Stage {
    FakeClock clock;
    QTemporaryDir dirs;
    ReaderPrefs prefs;
    TtsState speech;
    std::shared_ptr<ChapterVoicePlan> plan = std::make_shared<ChapterVoicePlan>();
    bool mix = false;
    QStringList played;
    QList<std::optional<QString>> scenes;
    // Declared last so that it is destroyed first, while the clock, folder and fields its
    // callables use still exist.
    std::unique_ptr<CinematicDirector> director;

    Stage()
    {
        prefs.ttsMultiVoice = true;
        prefs.ttsCinematic = true;
        speech.novelKey = "n";
        speech.status = TtsStatus::playing;
        for (int i = 0; i < 30; ++i)
            speech.paragraphs << QStringLiteral("Paragraph %1.").arg(i);
        CinematicDeps deps;
        deps.clock = &clock;
        deps.prefs = [this] { return prefs; };
        deps.remoteFlag = [](const QString &) { return true; };
        deps.speech = [this] { return speech; };
        deps.plan = [this]() -> std::shared_ptr<const ChapterVoicePlan> { return plan; };
        deps.setScene = [this](std::optional<QString> id) -> QCoro::Task<> {
            scenes << id;
            co_return;
        };
        deps.makePlayer = [this] { return std::make_unique<FakeEffectPlayer>(played); };
        deps.mixWithOthers = [this] { return mix; };
        // One folder can serve as both: user files are looked up in its "sfx" subfolder, while
        // synthesised ones are written directly into it.
        deps.library = std::make_unique<SfxLibrary>([this] { return dirs.path(); }, [this] { return dirs.path(); });
        director = std::make_unique<CinematicDirector>(std::move(deps));
    }
    // Runs a cue to its end; answers how long it held speech back.
    qint64 cue(TtsCueMoment moment, int paragraph)
    {
        const qint64 from = clock.monotonicMs();
        bool done = false;
        // The task and the flag are passed as parameters because those live in the coroutine's
        // frame; captures would die with the temporary lambda at the end of this statement.
        auto marked = [](QCoro::Task<> t, bool &flag) -> QCoro::Task<> {
            co_await t;
            flag = true;
        }(director->onCue(moment, paragraph), done);
        // Events run before the clock moves, so a cue that needs no waiting measures 0. Steps of
        // 10 ms set the resolution, and 300 of them give up after 3 seconds.
        for (int i = 0; i < 300 && !done; ++i) {
            QCoreApplication::processEvents();
            if (!done)
                clock.advance(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(done);
        return clock.monotonicMs() - from;
    }
    QStringList names() const
    {
        // "…/sfx_v1_thunder.wav" becomes "thunder".
        QStringList out;
        for (const QString &p : played)
            out << QFileInfo(p).completeBaseName().remove("sfx_v1_");
        return out;
    }
};

TEST(CinematicDirector, EffectsSoundBetweenParagraphsWithinTheCap)
{
    Stage stage;
    stage.plan->cues = {{2, "thunder"}, {4, "knock"}, {10, "footsteps"}};
    stage.speech.paragraphs[6] = "* * *";
    EXPECT_EQ(stage.cue(TtsCueMoment::chapterOpen, 0), 1300);  // the sting is longer: capped
    // Thunder lasts 2.6 s, so its hold is cut to the same 1300 ms.
    EXPECT_EQ(stage.cue(TtsCueMoment::beforeParagraph, 3), 1300);
    EXPECT_EQ(stage.cue(TtsCueMoment::beforeParagraph, 5), 0);  // refused by the gap
    EXPECT_EQ(stage.cue(TtsCueMoment::beforeParagraph, 7), 900);  // the whoosh after the break, its own length
    // Granted but silent: footsteps are neither a user file nor synthesised; the budget is charged.
    EXPECT_EQ(stage.cue(TtsCueMoment::beforeParagraph, 11), 0);
    // Thunder before 3, the whoosh before 7 and footsteps before 11 are each four paragraphs apart
    // and make three. The opening sting is not charged.
    EXPECT_EQ(stage.director->budget().used, 3);
    EXPECT_EQ(stage.names(), QStringList({"sting", "thunder", "whoosh"}));
}

TEST(CinematicDirector, NothingPlaysInEinkOrWhenMixingWithOtherAudio)
{
    Stage stage;
    stage.plan->cues = {{2, "thunder"}};
    stage.plan->scenes = {{0, "forest", {}}};
    stage.prefs.theme = "eink";
    EXPECT_EQ(stage.cue(TtsCueMoment::chapterOpen, 0), 0);
    stage.cue(TtsCueMoment::beforeParagraph, 3);
    stage.director->syncScene();
    EXPECT_FALSE(stage.director->scene());
    stage.prefs.theme = "sepia";
    stage.mix = true;  // the session mixes, the preference does not say so
    stage.cue(TtsCueMoment::beforeParagraph, 3);
    // The list is never cleared, so this covers both the eink theme and the mixing session.
    EXPECT_TRUE(stage.played.isEmpty());
}

TEST(CinematicDirector, TheSceneFollowsTheSpokenParagraphUntilSpeechStops)
{
    Stage stage;
    stage.plan->scenes = {{0, "forest", {}}, {12, "city", {}}};
    // A copy, so later edits to `stage.speech` leave the earlier state intact for onTts() to
    // compare with.
    TtsState previous = stage.speech;
    stage.director->onTts(std::nullopt, stage.speech);
    EXPECT_EQ(stage.director->scene(), "forest");
    stage.speech.paragraphIdx = 12;
    stage.director->onTts(previous, stage.speech);
    EXPECT_FALSE(stage.director->scene());
    stage.speech.paragraphIdx = 3;
    stage.speech.status = TtsStatus::paused;  // a pause keeps the scene
    stage.director->onTts(previous, stage.speech);
    EXPECT_EQ(stage.director->scene(), "forest");
    previous = stage.speech;
    stage.speech.status = TtsStatus::idle;
    stage.director->onTts(previous, stage.speech);
    EXPECT_FALSE(stage.director->scene());
    // Lets any scene change still waiting on the event loop arrive before the list is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(stage.scenes, (QList<std::optional<QString>>{"forest", std::nullopt, "forest", std::nullopt}));
    // A new chapter starts with a full budget.
    stage.speech.status = TtsStatus::playing;
    stage.cue(TtsCueMoment::beforeParagraph, 11);
    // No cue sits on paragraph 10 yet, and asking in vain costs nothing.
    EXPECT_EQ(stage.director->budget().used, 0);
    stage.plan->cues = {{10, "magic"}};
    stage.cue(TtsCueMoment::beforeParagraph, 11);
    EXPECT_EQ(stage.director->budget().used, 1);
    stage.speech.chapterIdx = 1;
    // `previous` still holds the old chapter index; the difference is what refills the budget.
    stage.director->onTts(previous, stage.speech);
    EXPECT_EQ(stage.director->budget().used, 0);
}

}  // namespace
