/*
 * Exercises the store of a novel's cast (characters, voices, portraits, speaker corrections)
 * against a real database in a temporary folder, and then the planner and the background runner
 * built on top of it. The first fixture gives the database, the repository and a fixed clock. The
 * second derives from it and replaces the AI, its cache, the voices and the chapter texts with
 * in-memory fakes, which the code under test reaches through one struct of callbacks. Asynchronous
 * calls are run to completion with runTask, while runner jobs need the event loop to be turned
 * until they are done.
 */
#include "core/database/app_database.h"
#include "core/logging/log.h"
#include "core/storage/character_portrait_storage.h"
#include "features/ai/data/ai_service.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/tts/casting/multi_voice_services.h"
#include "features/tts/data/casting/novel_cast_repository.h"
#include "support/database_closer.h"
#include "support/run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString kNovel = QStringLiteral("site:1");

// Member order matters: the database path needs dir, and the closer and repo need db. Destruction
// goes the other way, so the closer acts while db still exists, and the folder is removed last.
class CastStore : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    AppDatabase db{dir.filePath(QStringLiteral("cast.sqlite"))};
    DatabaseCloser closer{db};
    NovelCastRepository repo{db};

    void SetUp() override
    {
        // A pinned clock gives each run the same times. A test that needs a later moment assigns a
        // new function.
        repo.now = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); };
        QDir(dir.path()).mkpath(QStringLiteral("portraits"));
        // The root is static state shared by the whole process, so TearDown has to replace it;
        // otherwise it would still name this test's folder after dir has deleted it.
        CharacterPortraitStorage::setRootForTests(dir.filePath(QStringLiteral("portraits")));
    }
    void TearDown() override { CharacterPortraitStorage::setRootForTests(QString()); }

    // Goes through the same upsert as the app, so calling it twice with one id updates the row
    // instead of adding a second. The age band is left unset, and the default gender "u" can still
    // be replaced later.
    void add(const QString &id, const QString &name, const QString &gender = QStringLiteral("u"), QStringList aliases = {})
    {
        runTask(repo.upsertCharacters(kNovel, {NewCastRecord{id, name, aliases, gender, QString()}}));
    }
    // value() throws when there is no such row, which fails the test on the spot. Tests that
    // expect a missing row call repo.row themselves.
    NovelCastMemberLocal row(const QString &id) { return runTask(repo.row(kNovel, id)).value(); }
    // Writes straight to the table, to set up states such as a line count or an odd portrait path
    // without going through the repository's own rules.
    void exec(const QString &sql, const QList<SqlValue> &args = {}) { runTask(db.execute(sql, args)); }
    QString portraitFile(const QString &name) { return dir.filePath(QStringLiteral("portraits/") + name); }
    QString image(const QString &name, int w = 40, int h = 30)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::red);
        const QString path = dir.filePath(name);
        // The format is given explicitly because QImage would otherwise take it from the suffix,
        // and callers pass names such as "small" that have none. The content is PNG whatever the
        // name says.
        img.save(path, "PNG");
        return path;
    }
};

} // namespace

TEST_F(CastStore, AddingCharactersKeepsNamesGendersAndTheSharedVoice)
{
    add(QStringLiteral("ruz"), QStringLiteral("Ruz"), QStringLiteral("m"), {QStringLiteral("Captain")});
    // The second upsert only fills gaps. "Captain" is already known and "Ruz" is the character's
    // own name, so "Boss" is the one alias added; gender stays "m" against the new "f", and the
    // unset age band becomes "adult".
    runTask(repo.upsertCharacters(kNovel, {NewCastRecord{QStringLiteral("ruz"), QStringLiteral("Ruz"),
                                                         {QStringLiteral("Captain"), QStringLiteral("Ruz"), QStringLiteral("Boss")},
                                                         QStringLiteral("f"), QStringLiteral("adult")}}));
    const NovelCastMemberLocal ruz = row(QStringLiteral("ruz"));
    EXPECT_EQ(decodeAliases(ruz.aliasesJson), (QStringList{QStringLiteral("Captain"), QStringLiteral("Boss")}));
    EXPECT_EQ(ruz.gender, QStringLiteral("m"));
    EXPECT_EQ(ruz.ageBand, QStringLiteral("adult"));
    // "u" counts as not known, so here, unlike with ruz, the later gender is taken.
    add(QStringLiteral("mei"), QStringLiteral("Mei"));
    add(QStringLiteral("mei"), QStringLiteral("Mei"), QStringLiteral("f"));
    EXPECT_EQ(row(QStringLiteral("mei")).gender, QStringLiteral("f"));

    // The last two numbers are pitch and rate. A rate of 1.0 is stored as no rate, which is why
    // fresh.rate is empty below.
    runTask(repo.setVoiceForEveryone(kNovel, true, QStringLiteral("v1"), 0.9, 1.0));
    runTask(repo.setHidden(kNovel, QStringLiteral("mei"), true));
    runTask(repo.setVoiceForEveryone(kNovel, true, QStringLiteral("v2"), 0.9, 1.0));
    // Added after the shared voice was set, this character must pick it up on insert: locked, and
    // with v2, the later of the two choices.
    add(QStringLiteral("new"), QStringLiteral("New"));
    const NovelCastMemberLocal fresh = row(QStringLiteral("new"));
    EXPECT_TRUE(fresh.locked);
    EXPECT_EQ(fresh.voiceId, std::optional<QString>(QStringLiteral("v2")));
    EXPECT_EQ(fresh.rate, std::nullopt);
    EXPECT_TRUE(row(QStringLiteral("mei")).locked);
    const QList<NovelCastMemberLocal> cast = runTask(repo.cast(kNovel));
    EXPECT_EQ(cast.size(), 3); // the shared-voice row is never listed
    // The shared voice sits in a row of its own under a reserved id. Setting it twice must update
    // that row, so exactly one is found.
    EXPECT_EQ(runTask(db.select(QStringLiteral("SELECT * FROM novel_cast_members WHERE character_id = '*everyone'"))).size(), 1);

    // Pinned elsewhere, other pitch, or unlocked: kept when the shared voice goes.
    runTask(repo.setVoice(kNovel, QStringLiteral("ruz"), true, QStringLiteral("v9"), 1.0, 1.1));
    // Clearing releases the rows that still carry the shared voice, so "new" loses both lock and
    // voice. ruz was pinned to v9 in between and keeps its lock and its rate of 1.1.
    runTask(repo.clearVoiceForEveryone(kNovel));
    EXPECT_FALSE(row(QStringLiteral("new")).locked);
    EXPECT_EQ(row(QStringLiteral("new")).voiceId, std::nullopt);
    EXPECT_TRUE(row(QStringLiteral("ruz")).locked);
    EXPECT_EQ(row(QStringLiteral("ruz")).rate, std::optional<double>(1.1));
    EXPECT_FALSE(runTask(repo.row(kNovel, NovelCastRepository::kEveryone)).has_value());
}

TEST_F(CastStore, CountsAndAutomaticCastingRespectLocksAndEngines)
{
    add(QStringLiteral("a"), QStringLiteral("A"));
    add(QStringLiteral("b"), QStringLiteral("B"));
    // A chapter is counted once, and only when it is later than the last one seen. The repeat of
    // chapter 5 and the older chapter 3 add nothing, so "a" stays at 3 and not 3 + 3 + 7 = 13.
    // "ghost" has no row and must not make the call fail.
    runTask(repo.addLineCounts(kNovel, 5, {{QStringLiteral("a"), 3}, {QStringLiteral("ghost"), 2}}));
    runTask(repo.addLineCounts(kNovel, 5, {{QStringLiteral("a"), 3}}));
    runTask(repo.addLineCounts(kNovel, 3, {{QStringLiteral("a"), 7}}));
    EXPECT_EQ(row(QStringLiteral("a")).lineCount, 3);
    EXPECT_EQ(row(QStringLiteral("a")).lastSeenChapter, 5);

    // The flag selects the kind of engine: true stores the voice in voiceId, false in deviceVoice,
    // so one character can hold a choice for each. Setting a voice by hand also locks the row.
    runTask(repo.setVoice(kNovel, QStringLiteral("b"), false, QStringLiteral("Amy|en-US"), 1.0, 1.0));
    EXPECT_EQ(row(QStringLiteral("b")).rate, std::nullopt);
    // "b" was locked by a choice for the other kind of engine, and that lock still keeps automatic
    // casting from giving it voice 4. "a" is unlocked and takes voice 3 with pitch 0.9.
    runTask(repo.saveAutoCast(kNovel, {{QStringLiteral("a"), CastChoice{QStringLiteral("3"), 0.9, true}},
                                       {QStringLiteral("b"), CastChoice{QStringLiteral("4"), 1.1, true}}},
                              true));
    // This call must leave "a" as it was: voice 3, pitch 0.9 and no device voice.
    runTask(repo.saveAutoCast(kNovel, {{QStringLiteral("a"), CastChoice{QStringLiteral("7"), 1.0, false}}}, false));
    EXPECT_EQ(row(QStringLiteral("a")).voiceId, std::optional<QString>(QStringLiteral("3")));
    EXPECT_EQ(row(QStringLiteral("a")).deviceVoice, std::nullopt);
    EXPECT_EQ(row(QStringLiteral("a")).pitch, 0.9);
    EXPECT_EQ(row(QStringLiteral("b")).voiceId, std::nullopt);
    EXPECT_EQ(row(QStringLiteral("b")).deviceVoice, std::optional<QString>(QStringLiteral("Amy|en-US")));

    // recastNovel leaves locked and hidden rows alone.
    add(QStringLiteral("h"), QStringLiteral("H"));
    runTask(repo.setHidden(kNovel, QStringLiteral("h"), true));
    // With the narrator's "n" set aside, "5" is the one voice left to hand out. So "a" has to move
    // from "3", which this pool does not hold, to "5".
    VoicePool pool;
    pool.offline = true;
    pool.narratorId = QStringLiteral("n");
    CastableVoice n, v5;
    n.id = QStringLiteral("n");
    v5.id = QStringLiteral("5");
    pool.voices = {n, v5};
    runTask(recastNovel(repo, kNovel, pool));
    EXPECT_EQ(row(QStringLiteral("a")).voiceId, std::optional<QString>(QStringLiteral("5")));
    EXPECT_EQ(row(QStringLiteral("h")).voiceId, std::nullopt);
    EXPECT_EQ(row(QStringLiteral("b")).deviceVoice, std::optional<QString>(QStringLiteral("Amy|en-US")));
}

TEST_F(CastStore, MergeRenameAddAndOverrides)
{
    // An alias starting with # is not a name but the id of a character merged in earlier. Such
    // aliases must survive further merges, or old ids would no longer lead to the row that took
    // them over.
    add(QStringLiteral("from"), QStringLiteral("Lin"), QStringLiteral("f"), {QStringLiteral("#older")});
    add(QStringLiteral("into"), QStringLiteral("Lin Feng"));
    exec(QStringLiteral("UPDATE novel_cast_members SET line_count = 4, portrait_path = 'p_from.png' WHERE character_id = 'from'"));
    exec(QStringLiteral("UPDATE novel_cast_members SET line_count = 10 WHERE character_id = 'into'"));
    // Chapter 2, paragraph 7, for the text with hash "h1". Storing the same correction twice must
    // be harmless.
    runTask(repo.setOverride(2, kNovel, 7, QStringLiteral("from"), QStringLiteral("h1")));
    runTask(repo.setOverride(2, kNovel, 7, QStringLiteral("from"), QStringLiteral("h1")));
    // Merging into a missing character or into itself must change nothing. Otherwise "from" would
    // be lost with no row to take its lines, or "into" would count its own lines twice.
    runTask(repo.merge(kNovel, QStringLiteral("from"), QStringLiteral("ghost")));
    runTask(repo.merge(kNovel, QStringLiteral("into"), QStringLiteral("into")));
    // The target gains what it lacks: 4 + 10 = 14 lines, gender "f" in place of "u", and the
    // portrait. The source's name, its aliases and its id as "#from" are appended in that order,
    // then its row goes and its corrections point to "into".
    runTask(repo.merge(kNovel, QStringLiteral("from"), QStringLiteral("into")));
    const NovelCastMemberLocal into = row(QStringLiteral("into"));
    EXPECT_EQ(into.lineCount, 14);
    EXPECT_EQ(into.gender, QStringLiteral("f"));
    EXPECT_EQ(into.portraitPath, std::optional<QString>(QStringLiteral("p_from.png")));
    EXPECT_EQ(decodeAliases(into.aliasesJson),
              (QStringList{QStringLiteral("Lin"), QStringLiteral("#older"), QStringLiteral("#from")}));
    EXPECT_FALSE(runTask(repo.row(kNovel, QStringLiteral("from"))).has_value());
    EXPECT_EQ(runTask(repo.overrides(kNovel, 2, QStringLiteral("h1"))), (QMap<int, QString>{{7, QStringLiteral("into")}}));
    // Corrections are tied to the hash of the text they were made for, so another hash finds none.
    EXPECT_TRUE(runTask(repo.overrides(kNovel, 2, QStringLiteral("other"))).isEmpty());
    EXPECT_EQ(mergedIdRedirects({into}).value(QStringLiteral("from")), QStringLiteral("into"));
    // The cast entry shows names only; the # entries are filtered out and serve the redirects
    // instead.
    EXPECT_EQ(castEntryOf(into).aliases, QStringList{QStringLiteral("Lin")});

    // A blank name is ignored. " Lin " is trimmed, and since it was an alias it leaves that list,
    // while the former name "Lin Feng" joins it at the end.
    runTask(repo.rename(kNovel, QStringLiteral("into"), QStringLiteral("   ")));
    runTask(repo.rename(kNovel, QStringLiteral("into"), QStringLiteral(" Lin ")));
    EXPECT_EQ(row(QStringLiteral("into")).name, QStringLiteral("Lin"));
    EXPECT_EQ(decodeAliases(row(QStringLiteral("into")).aliasesJson),
              (QStringList{QStringLiteral("#older"), QStringLiteral("#from"), QStringLiteral("Lin Feng")}));

    // Ids are built from the name in lower case, with a run of other characters becoming one
    // underscore. "Old  Man!" therefore gives old_man again and gets the suffix _2, and a name
    // with nothing usable falls back to "character".
    EXPECT_EQ(runTask(repo.addCharacter(kNovel, QStringLiteral("Old Man"))), QStringLiteral("old_man"));
    EXPECT_EQ(runTask(repo.addCharacter(kNovel, QStringLiteral("Old  Man!"))), QStringLiteral("old_man_2"));
    EXPECT_EQ(runTask(repo.addCharacter(kNovel, QStringLiteral("?!"))), QStringLiteral("character"));
}

TEST(CastAliases, MalformedAliasesReadAsNone)
{
    // Anything but a JSON array yields no aliases instead of an error. Inside an array, items that
    // are not strings are turned into text, so 12 and null are kept as words.
    const QList<std::pair<QString, QStringList>> cases = {
        {QStringLiteral("{\"a\":1}"), {}},
        {QStringLiteral("not json"), {}},
        {QString(), {}},
        {QStringLiteral("[12, null, \"x\"]"), {QStringLiteral("12"), QStringLiteral("null"), QStringLiteral("x")}},
    };
    for (const auto &[json, aliases] : cases)
        EXPECT_EQ(decodeAliases(json), aliases) << json.toStdString();
    NovelCastMemberLocal row;
    row.characterId = QStringLiteral("x");
    // A lone "#" names no id, so it must appear neither as an alias nor as a redirect. "#a" gives
    // the redirect from a to x.
    row.aliasesJson = QStringLiteral("[\"#\", \"#a\", \"Al\"]");
    EXPECT_EQ(castEntryOf(row).aliases, QStringList{QStringLiteral("Al")});
    EXPECT_EQ(mergedIdRedirects({row}), (QHash<QString, QString>{{QStringLiteral("a"), QStringLiteral("x")}}));
}

TEST_F(CastStore, PortraitsAreDecodedScaledAndNeverLeftBehind)
{
    add(QStringLiteral("ruz"), QStringLiteral("Ruz"));
    // The picture is halved from 1800x1200 to 900x600, keeping its proportions, and the upper-case
    // suffix is stored in lower case.
    runTask(repo.setPortrait(kNovel, QStringLiteral("ruz"), image(QStringLiteral("big.PNG"), 1800, 1200)));
    const std::optional<QString> first = row(QStringLiteral("ruz")).portraitPath;
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->endsWith(QStringLiteral(".png")));
    const QImage stored(portraitFile(*first));
    EXPECT_EQ(stored.size(), QSize(900, 600));
    EXPECT_EQ(runTask(repo.portraitFiles()), QSet<QString>{*first});

    // A file that is no image is refused before anything is written.
    QFile junk(dir.filePath(QStringLiteral("junk.jpg")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image");
    junk.close();
    // The refusal must leave the row alone too: the earlier portrait stays in place.
    EXPECT_THROW(runTask(repo.setPortrait(kNovel, QStringLiteral("ruz"), junk.fileName())), PortraitImageError);
    EXPECT_EQ(row(QStringLiteral("ruz")).portraitPath, first);

    // A new picture replaces the old file; a missing character leaves no file.
    repo.now = [] { return QDateTime(QDate(2026, 1, 3), QTime(3, 4, 5)); };
    // The source name has no suffix, so the stored name falls back to .jpg even though the data is
    // PNG. The stored suffix is taken from the name, not from the content.
    runTask(repo.setPortrait(kNovel, QStringLiteral("ruz"), image(QStringLiteral("small"))));
    const QString second = row(QStringLiteral("ruz")).portraitPath.value();
    EXPECT_TRUE(second.endsWith(QStringLiteral(".jpg")));
    EXPECT_FALSE(QFile::exists(portraitFile(*first)));
    runTask(repo.setPortrait(kNovel, QStringLiteral("gone"), image(QStringLiteral("x.png"))));
    // Listing the whole folder proves three things at once: the first file was removed, the
    // refused file left nothing, and the picture for the missing character was not kept.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("portraits"))).entryList(QDir::Files), QStringList{second});

    // A stored name that is not a bare file name is never deleted.
    QFile outside(dir.filePath(QStringLiteral("keep.png")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    // Seen from the portraits folder this path leads to the real keep.png, so a careless delete
    // would show. The column must still be cleared although the file is spared.
    exec(QStringLiteral("UPDATE novel_cast_members SET portrait_path = '../keep.png'"));
    runTask(repo.clearPortrait(kNovel, QStringLiteral("ruz")));
    EXPECT_TRUE(outside.exists());
    EXPECT_EQ(row(QStringLiteral("ruz")).portraitPath, std::nullopt);
    EXPECT_EQ(safePortraitName(QStringLiteral("..")), std::nullopt);
    EXPECT_EQ(portraitExtension(QStringLiteral("a/b.HEIC")), QStringLiteral("heic"));
    // A suffix that is not accepted becomes jpg, while heic above is kept in lower case.
    EXPECT_EQ(portraitExtension(QStringLiteral("a.bmp")), QStringLiteral("jpg"));
}

namespace {

// The hash is stored beside the text and is not part of the key, so a map for a changed chapter
// replaces the old one. Reading with another hash is a miss, just as if nothing were stored.
class MemoryAiCache : public AiCacheService
{
public:
    QHash<QString, std::pair<QString, QString>> maps; // key -> (hash, text)
    static QString key(const QString &n, int i, const QString &l) { return n + u'|' + QString::number(i) + u'|' + l; }
    QCoro::Task<> putSpeakerMap(QString novelKey, int idx, QString lang, QString, QString sourceHash, QString encoded) override
    {
        maps.insert(key(novelKey, idx, lang), {sourceHash, encoded});
        co_return;
    }
    QCoro::Task<std::optional<QString>> getSpeakerMap(QString novelKey, int idx, QString lang, QString expectedHash) override
    {
        const auto it = maps.constFind(key(novelKey, idx, lang));
        if (it == maps.cend() || it->first != expectedHash)
            co_return std::nullopt;
        co_return it->second;
    }
};

// Answers each prompt in turn from its list; an empty answer fails the request.
class FakeAiClient : public AiService
{
public:
    QStringList replies;
    QStringList prompts;
    QCoro::Task<QString> generate(AiConfig, QString prompt, double) override
    {
        // Recorded before the outcome is decided, so prompts also counts requests that fail.
        // Running out of replies fails in the same way as an empty reply.
        prompts << prompt;
        const QString reply = replies.isEmpty() ? QString() : replies.takeFirst();
        if (reply.isEmpty())
            throw std::runtime_error("rate limited");
        co_return reply;
    }
    QCoro::Task<QStringList> listModels(AiConfig) override { co_return QStringList(); }
};

// The callbacks set up here capture this and read the members when called, so a test can change
// prefs, pool, chapters or aiRuns after SetUp and the next call sees it. Changes to deps itself
// have to come before the planner or runner is built.
class CastPipeline : public CastStore
{
protected:
    MemoryAiCache cache;
    FakeAiClient client;
    ReaderPrefs prefs;
    bool aiRuns = true;
    QHash<int, QString> chapters;
    QList<QString> events;
    VoicePool pool;
    CastingDeps deps;

    void SetUp() override
    {
        // GoogleTest calls only the overriding SetUp, so without this line the clock and the
        // portrait root would not be set.
        CastStore::SetUp();
        prefs.ttsMultiVoice = true;
        prefs.ttsMultiVoiceAi = true;
        pool.offline = true;
        pool.narratorId = QStringLiteral("n");
        for (const char *id : {"n", "m1", "f1"}) {
            CastableVoice v;
            v.id = QString::fromLatin1(id);
            v.gender = v.id.startsWith(u'm') ? QStringLiteral("m") : v.id.startsWith(u'f') ? QStringLiteral("f") : QStringLiteral("u");
            // The size is read before the voice is appended, so n, m1 and f1 get 0, 1 and 2. Tests
            // recognise a chosen voice by this number.
            v.override.speakerIndex = int(pool.voices.size());
            pool.voices << v;
        }
        deps.prefs = [this] { return prefs; };
        deps.remoteFlag = [](const QString &) { return true; };
        deps.cache = &cache;
        deps.repository = &repo;
        deps.voicePool = [this](TtsService *, QString) -> QCoro::Task<VoicePool> { co_return VoicePool(pool); };
        deps.logEvent = [this](const QString &name, const AnalyticsParams &) { events << name; };
        deps.ai = [this]() -> QCoro::Task<std::optional<std::pair<AiConfig, AiService *>>> {
            if (!aiRuns)
                co_return std::nullopt;
            AiConfig config;
            config.model = QStringLiteral("fake");
            co_return std::make_pair(config, static_cast<AiService *>(&client));
        };
        deps.chapterText = [this](QString, int idx) -> QCoro::Task<std::optional<QString>> {
            if (!chapters.contains(idx))
                co_return std::nullopt;
            co_return chapters.value(idx);
        };
    }
    // Builds a new planner for each call, so nothing is carried over between plans except what the
    // repository and the cache hold. No engine is passed.
    std::shared_ptr<const ChapterVoicePlan> plan(const QStringList &paragraphs, SpeakerAttributionRunner *runner = nullptr,
                                                 int chapter = 0)
    {
        MultiVoicePlanner planner(deps, runner);
        return runTask(planner.planFor(chapter, [](const QString &) { return false; }, QStringLiteral("en-US"), kNovel,
                                       paragraphs, nullptr));
    }
    // The runner's jobs advance only while events are processed. After ten seconds the wait gives
    // up without failing by itself, so a stuck job shows in the expectations that follow instead
    // of hanging the run.
    void waitIdle(SpeakerAttributionRunner &runner)
    {
        QElapsedTimer waited;
        waited.start();
        while (runner.busy() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
};

// Returns the first quote of a paragraph, or null when the paragraph is past the end or has no
// quote. The pointer leads into the plan and is valid only as long as the plan lives.
const VoicedSegment *quoteOf(const ChapterVoicePlan &plan, int paragraph)
{
    if (paragraph >= plan.paragraphs.size())
        return nullptr;
    for (const VoicedSegment &s : plan.paragraphs[paragraph])
        if (s.kind == SegmentKind::quote)
            return &s;
    return nullptr;
}

} // namespace

TEST_F(CastPipeline, PlansVoicesFromTheCastTheMapAndCorrections)
{
    add(QStringLiteral("ruz"), QStringLiteral("Ruz"), QStringLiteral("m"));
    add(QStringLiteral("mei"), QStringLiteral("Mei"), QStringLiteral("f"));
    add(QStringLiteral("old"), QStringLiteral("Old"), QStringLiteral("m"));
    // Leaves the redirect from old to ruz, which the stored map below relies on because it still
    // names old.
    runTask(repo.merge(kNovel, QStringLiteral("old"), QStringLiteral("ruz")));
    runTask(repo.setVoice(kNovel, QStringLiteral("mei"), true, QStringLiteral("f1"), 1.0, 1.2));
    const QStringList text = {QStringLiteral("\u201CGo away,\u201D said Ruz."), QStringLiteral("\u201CI am so sad,\u201D said Mei."),
                              QStringLiteral("\u201CListen now,\u201D said Ruz."), QStringLiteral("Rain fell."),
                              QStringLiteral("Rain fell."), QStringLiteral("Rain fell."), QStringLiteral("\u201COh,\u201D someone sighed.")};
    // The stored map and the correction are both looked up by this hash, so it must come from
    // exactly the paragraphs that are planned.
    const QString hash = castingSourceHash(text);
    SpeakerMap map;
    map.lines.insert(1, LineAttribution{QStringLiteral("mei"), QStringLiteral("sad"), QStringLiteral("ai")});
    map.lines.insert(0, LineAttribution{QStringLiteral("old"), std::nullopt, QStringLiteral("ai")});
    runTask(cache.putSpeakerMap(kNovel, 0, QStringLiteral("en"), QString(), hash, map.encode()));
    // Contradicts the text on purpose: paragraph 2 says Ruz, the correction says mei.
    runTask(repo.setOverride(0, kNovel, 2, QStringLiteral("mei"), hash));

    const auto p = plan(text);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->sourceHash, hash);
    EXPECT_EQ(quoteOf(*p, 0)->speakerId, QStringLiteral("ruz")); // merged id redirected
    ASSERT_TRUE(quoteOf(*p, 0)->voice);
    // Index 1 is m1, the only male voice in the pool, picked automatically since ruz has no voice
    // of his own.
    EXPECT_EQ(quoteOf(*p, 0)->voice->speakerIndex, 1);
    ASSERT_TRUE(quoteOf(*p, 1)->voice);
    // Mei's own rate of 1.2 is multiplied by 0.93 for the line marked sad, which gives 1.116.
    EXPECT_DOUBLE_EQ(quoteOf(*p, 1)->voice->rate, 1.2 * 0.93);
    EXPECT_EQ(quoteOf(*p, 2)->speakerId, QStringLiteral("mei")); // the correction wins
    // A two-letter line of nobody stays with the narrator and counts for nobody.
    EXPECT_EQ(quoteOf(*p, 6)->speakerId, QStringLiteral("narrator"));
    EXPECT_FALSE(quoteOf(*p, 6)->voice);
    // Plain narration has no segments of its own, and the lookup answers with null.
    EXPECT_EQ(p->segmentsFor(4), nullptr);
    EXPECT_EQ(p->names.value(QStringLiteral("mei")), QStringLiteral("Mei"));
    EXPECT_TRUE(events.contains(QStringLiteral("tts_multi_voice_plan")));
    EXPECT_FALSE(runTask(repo.row(kNovel, NovelCastRepository::kUnknown)).has_value());

    // Hidden speakers are read by the narrator: nothing left to voice gives no plan.
    for (const char *id : {"ruz", "mei"})
        runTask(repo.setHidden(kNovel, QString::fromLatin1(id), true));
    EXPECT_FALSE(plan(text));
}

// The engine that speaks may go while the cast is read (a voice that failed is rebuilt, another is chosen): the
// voices are then asked of no engine, never of the one that went.
TEST_F(CastPipeline, AnEngineThatGoesWhileTheCastIsReadIsNeverAskedForVoices)
{
    add(QStringLiteral("ruz"), QStringLiteral("Ruz"), QStringLiteral("m"));
    // Three states are needed: empty means the pool was never asked for, which would make the test
    // prove nothing; otherwise it tells whether an engine was passed.
    std::optional<bool> askedOfAnEngine;
    deps.voicePool = [&](TtsService *engine, QString) -> QCoro::Task<VoicePool> {
        askedOfAnEngine = engine != nullptr;
        co_return VoicePool(pool);
    };
    TtsService *engine = new NoVoiceTtsService();
    // A zero timer fires as soon as the event loop runs, which happens inside planFor. The timer
    // owns the deletion, so the test must not touch engine afterwards.
    QTimer::singleShot(0, engine, [engine] { delete engine; }); // at the planner's first wait
    MultiVoicePlanner planner(deps, nullptr);
    const QStringList text = {QStringLiteral("\u201CGo away,\u201D said Ruz.")};
    runTask(planner.planFor(0, [](const QString &) { return false; }, QStringLiteral("en-US"), kNovel, text, engine));
    ASSERT_TRUE(askedOfAnEngine.has_value());
    EXPECT_FALSE(*askedOfAnEngine);
}

TEST_F(CastPipeline, NothingIsPlannedOrWrittenWhenOff)
{
    const QStringList text = {QStringLiteral("\u201CHello there,\u201D said John.")};
    prefs.ttsMultiVoice = false;
    EXPECT_FALSE(plan(text));
    prefs.ttsMultiVoice = true;
    deps.remoteFlag = [](const QString &key) { return key != QStringLiteral("tts_multi_voice_enabled"); };
    EXPECT_FALSE(plan(text));
    // With no flag function at all the feature counts as allowed, as the successful plan below
    // shows. An empty std::function throws when called, so it has to be tested first.
    deps.remoteFlag = {};
    EXPECT_FALSE(plan({QStringLiteral("No quotes here.")}));
    // None of the refused plans may leave a trace: John was named in two of them and still has no
    // row.
    EXPECT_TRUE(runTask(repo.cast(kNovel)).isEmpty());
    // On: the new speaker is found, added and voiced; an unnamed line adds the unknown row.
    const auto p = plan({QStringLiteral("\u201CHello there,\u201D said John."), QStringLiteral("Rain."), QStringLiteral("Rain."),
                         QStringLiteral("Rain."), QStringLiteral("\u201CWho goes there?\u201D")});
    ASSERT_TRUE(p);
    EXPECT_EQ(quoteOf(*p, 0)->speakerId, QStringLiteral("john"));
    EXPECT_EQ(quoteOf(*p, 4)->speakerId, QStringLiteral("unknown"));
    EXPECT_TRUE(runTask(repo.row(kNovel, NovelCastRepository::kUnknown)).has_value());
}

TEST_F(CastPipeline, RunnerQueuesThisAndTheNextChapterOnce)
{
    SpeakerAttributionRunner runner(deps);
    const QStringList text = {QStringLiteral("\u201CHello,\u201D said Ruz."), QStringLiteral("\u201CHi,\u201D said Mei.")};
    // The blank line separates two paragraphs, as the runner receives a following chapter as one
    // string and has to split it itself.
    chapters.insert(1, QStringLiteral("\u201CNext,\u201D said Ruz.\n\n\u201CYes.\u201D"));
    // Replies are used in order, so the first must belong to chapter 0 and the second to chapter
    // 1.
    client.replies = {QStringLiteral("{\"lines\":[{\"q\":0,\"s\":\"ruz_feng\"},{\"q\":1,\"s\":\"mei\"}],"
                                     "\"new_cast\":[{\"id\":\"ruz_feng\",\"name\":\"Ruz Feng\",\"gender\":\"m\"},"
                                     "{\"id\":\"mei\",\"name\":\"Mei\",\"gender\":\"f\"}]}"),
                      QStringLiteral("{\"lines\":[{\"q\":0,\"s\":\"nobody_new\"}],\"new_cast\":[{\"id\":\"nobody_new\",\"name\":\"Nobody New\"}]}")};
    runner.scheduleAround(0, false, QStringLiteral("en"), kNovel, text);
    // The repeated call finds both chapters already queued. Two keys remain, and later two
    // prompts, not four.
    runner.scheduleAround(0, false, QStringLiteral("en"), kNovel, text);
    EXPECT_EQ(runner.pendingKeys().size(), 2);
    waitIdle(runner);
    EXPECT_EQ(client.prompts.size(), 2);
    EXPECT_TRUE(cache.maps.contains(MemoryAiCache::key(kNovel, 0, QStringLiteral("en"))));
    EXPECT_TRUE(cache.maps.contains(MemoryAiCache::key(kNovel, 1, QStringLiteral("en"))));
    // The current chapter's speakers join the cast; the next chapter's do not.
    EXPECT_TRUE(runTask(repo.row(kNovel, QStringLiteral("ruz_feng"))).has_value());
    EXPECT_FALSE(runTask(repo.row(kNovel, QStringLiteral("nobody_new"))).has_value());

    // With the current map stored only the next chapter is asked; with the preference off nothing.
    client.prompts.clear();
    // The flag says that chapter 0 already has its map. Chapter 1 is looked at, but its map was
    // stored above under the same hash, so no request goes out.
    runner.scheduleAround(0, true, QStringLiteral("en"), kNovel, text);
    waitIdle(runner);
    EXPECT_TRUE(client.prompts.isEmpty()); // already stored for this text
    prefs.ttsMultiVoiceAi = false;
    runner.scheduleAround(4, false, QStringLiteral("en"), kNovel, text);
    EXPECT_TRUE(runner.pendingKeys().isEmpty());
}

TEST_F(CastPipeline, ANextChapterThatCannotBeReadEndsItsJobQuietly)
{
    deps.chapterText = [](QString, int) -> QCoro::Task<std::optional<QString>> {
        throw std::runtime_error("offline");
        // Never reached, but a co_return is what makes the lambda a coroutine. Without it the
        // exception would leave the call itself instead of arriving when the task is awaited.
        co_return std::nullopt;
    };
    SpeakerAttributionRunner offline(deps);
    const LogCapture log;
    const QStringList text = {QStringLiteral("\u201CHello,\u201D said Ruz.")};
    // Passing true skips chapter 0, so the only job left is chapter 1, whose text cannot be read.
    offline.scheduleAround(0, true, QStringLiteral("en"), kNovel, text);
    waitIdle(offline);
    EXPECT_TRUE(offline.pendingKeys().isEmpty());
    EXPECT_TRUE(client.prompts.isEmpty());
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
}

TEST_F(CastPipeline, AFailedChunkStoresNothingAndNewCharactersReachLaterChunks)
{
    QStringList text;
    // Each paragraph is 270 or 271 characters long, about 16,250 in all, which is too much for one
    // request and forces several chunks.
    for (int i = 0; i < 60; ++i)
        text << QStringLiteral("\u201CLine %1,\u201D she said. ").arg(i) + QString(250, u'x');
    SpeakerAttributionRunner runner(deps);
    // The first chunk introduces a character, the second fails, and the third reply must stay
    // unused: exactly two prompts show that work stops at the failure.
    client.replies = {QStringLiteral("{\"lines\":[{\"q\":0,\"s\":\"zir_odud\"}],\"new_cast\":[{\"id\":\"zir_odud\",\"name\":\"Zir Odud\"}]}"),
                      QString(), QStringLiteral("{}")};
    EXPECT_THROW(runTask(runner.attribute(true, 0, QStringLiteral("en"), kNovel, text)), std::runtime_error);
    EXPECT_TRUE(cache.maps.isEmpty());
    // The character found by the first chunk is held back until all chunks succeed, so a failure
    // leaves neither a partial map nor stray cast rows.
    EXPECT_TRUE(runTask(repo.cast(kNovel)).isEmpty());
    ASSERT_EQ(client.prompts.size(), 2);
    // The second prompt already lists the character from the first reply, with gender "u" since
    // none was given, so later chunks can reuse the same id.
    EXPECT_TRUE(client.prompts[1].contains(QStringLiteral("{\"id\":\"zir_odud\",\"name\":\"Zir Odud\",\"gender\":\"u\"}")));

    // Without a usable AI no request is made.
    aiRuns = false;
    client.prompts.clear();
    EXPECT_FALSE(runTask(runner.attribute(true, 0, QStringLiteral("en"), kNovel, text)));
    EXPECT_TRUE(client.prompts.isEmpty());
}
