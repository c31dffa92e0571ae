#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/story_codex_profiles_table.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/story/codex/story_codex.h"
#include "features/story/codex/story_codex_repository.h"
#include "story_fixtures.h"
#include "support/database_closer.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

namespace {

const CodexEntry *byKey(const QList<CodexEntry> &entries, const QString &key)
{
    for (const CodexEntry &e : entries) {
        if (e.key == key)
            return &e;
    }
    return nullptr;
}

QStringList keysOf(const QList<CodexEntry> &entries)
{
    QStringList keys;
    for (const CodexEntry &e : entries)
        keys.append(e.key);
    return keys;
}

CharacterNote noteNamed(const QString &name, const QString &kind = QStringLiteral("character"), QStringList aliases = {},
                        std::optional<int> chapter = std::nullopt, const QString &text = QStringLiteral("mine"))
{
    CharacterNote n;
    n.name = name;
    n.kind = kind;
    n.aliases = std::move(aliases);
    n.chapterIdx = chapter;
    n.note = text;
    return n;
}

CodexEntry entry(const QString &name, int mentions = 0, std::optional<int> last = std::nullopt, QStringList aliases = {})
{
    CodexEntry e;
    e.key = name.toLower();
    e.name = name;
    e.kind = QStringLiteral("character");
    e.mentions = mentions;
    e.lastSeen = last;
    e.aliases = std::move(aliases);
    return e;
}

} // namespace

TEST(StoryCodexBuild, DigestsGlossaryAndCastInsideTheHorizon)
{
    const QMap<int, ChapterDigest> digests{
        {1, digest("s", {entity("Elizabeth", "other", {}, "a clerk"), entity("Harbor", "place")})},
        {3, digest("s", {entity("Liz", "character", {"Elizabeth", "Beth"}, "now a captain")})},
        {4, digest("s", {entity("beth", "character")})},
        {6, digest("s", {entity("Future One")})},
    };
    const QList<CodexGlossaryTerm> glossary{
        {2, "org", "Tide Guild", "the dock traders"},
        {std::nullopt, "item", "Harbor", "no first chapter"},
        {9, "place", "Far Isle", "past the horizon"},
        {0, "place", "Elizabeth", "never the description"},
    };
    const QList<CodexCastMember> cast{
        {{"Bess"}, 2, "Elizabeth", QString("liz.png")},
        {{}, 3, "Old Tom", QString("tom.png")},
        {{}, -1, "Never Seen", std::nullopt},
        {{}, 8, "Later Man", std::nullopt},
    };
    const QList<CodexEntry> entries = buildCodex(cast, digests, glossary, horizonAt(4, 0.5));
    EXPECT_EQ(keysOf(entries), QStringList({"elizabeth", "harbor", "tide guild", "old tom"}));

    const CodexEntry *liz = byKey(entries, "elizabeth");
    ASSERT_TRUE(liz);
    EXPECT_EQ(liz->kind, "character"); // the first known kind replaces "other"
    EXPECT_EQ(liz->aliases, QStringList({"Beth"})); // neither "Liz" nor "Elizabeth"
    EXPECT_EQ(liz->description, "now a captain");
    EXPECT_EQ(liz->firstSeen, 1);
    EXPECT_EQ(liz->lastSeen, 4); // "beth" folds in through the alias
    EXPECT_EQ(liz->mentions, 3);
    EXPECT_EQ(liz->portraitPath, "liz.png");

    EXPECT_EQ(byKey(entries, "harbor")->description, "");
    const CodexEntry *guild = byKey(entries, "tide guild");
    EXPECT_EQ(guild->firstSeen, 2);
    EXPECT_EQ(guild->mentions, 0);
    EXPECT_EQ(guild->description, "the dock traders");
    const CodexEntry *tom = byKey(entries, "old tom");
    EXPECT_FALSE(tom->firstSeen.has_value());
    EXPECT_EQ(tom->lastSeen, 3);

    // Nothing read: only what notes add later.
    EXPECT_TRUE(buildCodex(cast, digests, glossary, horizonAt(-1, 0.0)).isEmpty());
}

TEST(StoryCodexBuild, NotesJoinOrStandAlone)
{
    QList<CodexEntry> entries{entry("Mara", 3, 5, {"Fox"}), entry("Vell", 1, 2)};
    entries[1].kind = "place";
    entries[0].description = "a smuggler";
    EXPECT_EQ(mergeCodexNotes(entries, {}), entries);

    const QList<CodexEntry> merged = mergeCodexNotes(
        entries, {noteNamed("the fox", "place", {"Red Hand", "Mara"}, 9), noteNamed("fox's"), noteNamed("Ilse", "org", {}, 7)});
    ASSERT_EQ(merged.size(), 4);
    EXPECT_EQ(merged[0].kind, "place");
    EXPECT_EQ(merged[0].lastSeen, 5);
    EXPECT_EQ(merged[0].aliases, QStringList({"Fox", "the fox", "Red Hand"}));
    EXPECT_EQ(merged[0].note->name, "the fox");
    EXPECT_EQ(merged[0].subtitle(), "mine");
    EXPECT_EQ(codexGroupOf(merged[0].kind), CodexGroup::places);
    EXPECT_FALSE(merged[1].note.has_value());
    // The second note touching Mara finds her taken and touches nothing else: it becomes an entry of its own.
    EXPECT_EQ(merged[2].key, "fox");
    EXPECT_EQ(merged[3].key, "ilse");
    EXPECT_EQ(merged[3].kind, "org");
    EXPECT_EQ(merged[3].lastSeen, 7);
    EXPECT_EQ(merged[3].mentions, 0);
    EXPECT_FALSE(merged[3].firstSeen.has_value());

    const QList<CodexEntry> second = mergeCodexNotes(entries, {noteNamed("Mara"), noteNamed("Fox")});
    ASSERT_EQ(second.size(), 3);
    EXPECT_EQ(second[2].key, "fox");
    // A blank note leaves the description as the subtitle.
    EXPECT_EQ(mergeCodexNotes(entries, {noteNamed("Mara", "character", {}, {}, "  ")})[0].subtitle(), "a smuggler");
}

TEST(StoryCodexBuild, MatchingGroupsAndSorts)
{
    const CodexEntry mara = entry("Mara", 1, 1, {"Fox"});
    EXPECT_TRUE(mara.matches("  FOX "));
    EXPECT_FALSE(mara.matches("  "));
    EXPECT_FALSE(mara.matches("Mar"));

    const struct {
        const char *kind;
        CodexGroup group;
    } groups[] = {{"character", CodexGroup::people}, {"place", CodexGroup::places}, {"org", CodexGroup::factions},
                  {"skill", CodexGroup::techniques}, {"rank", CodexGroup::techniques}, {"item", CodexGroup::other},
                  {"Character", CodexGroup::other}};
    for (const auto &g : groups)
        EXPECT_EQ(codexGroupOf(g.kind), g.group) << g.kind;
    EXPECT_EQ(codexGroupName(CodexGroup::techniques), "techniques");

    const QList<CodexEntry> list{entry("A", 1, 4), entry("B", 5, 4), entry("C", 9, std::nullopt), entry("D", 5, 6)};
    EXPECT_EQ(keysOf(sortCodexRecent(list)), QStringList({"d", "b", "a", "c"}));
    EXPECT_EQ(keysOf(sortCodexFrequent(list)), QStringList({"c", "d", "b", "a"}));
}

TEST(StoryCodexLinks, ChaptersAndCompanions)
{
    QMap<int, ChapterDigest> digests;
    const QList<std::pair<int, QStringList>> scenes{
        {0, {"Mara", "Vell", "Ash"}}, {1, {"Mara", "Vell"}}, {2, {"fox", "Vell", "Ilse"}}, {3, {"Mara", "Vell", "Ilse"}},
        {4, {"Mara", "Vell", "Ilse", "Tom"}}, {5, {"Ash", "Ilse"}}, {9, {"Mara", "Tom"}}};
    for (const auto &[idx, names] : scenes) {
        QList<DigestEntity> es;
        for (const QString &n : names)
            es.append(entity(n));
        digests.insert(idx, digest("s", es));
    }
    // An alias inside an entity also counts for the chapters list.
    digests.insert(6, digest("s", {entity("Someone", "character", {"MARA"})}));
    const StoryHorizon h = horizonAt(6);
    const CodexEntry mara = entry("Mara", 5, 4, {"Fox"});
    EXPECT_EQ(codexChaptersOf(mara, digests, h), QList<int>({0, 1, 2, 3, 4, 6}));

    const QList<CodexEntry> all{mara, entry("Vell"), entry("Ash"), entry("Ilse"), entry("Tom"), entry("Loner")};
    const QList<CodexEntry> partners = codexOftenWith(mara, all, digests, h);
    EXPECT_EQ(keysOf(partners), QStringList({"vell", "ilse", "ash"}));
    EXPECT_TRUE(codexOftenWith(entry("Loner"), all, digests, h).isEmpty());
}

TEST(StoryCodexProfiles, ChaptersPromptAndStaleness)
{
    EXPECT_EQ(codexProfileChapters({1, 2, 3, 4, 5}), QList<int>({1, 2, 3, 4, 5}));
    QList<int> forty;
    for (int i = 0; i < 40; ++i)
        forty.append(i);
    EXPECT_EQ(codexProfileChapters(forty), QList<int>({0, 1, 2, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39}));

    const CodexEntry six = entry("Mara", 1, 1, {"a", "b", "c", "d", "e", "f"});
    const QString prompt = codexProfilePrompt("EX", six, 10, "English");
    EXPECT_TRUE(prompt.startsWith("A reader of a novel has read up to chapter 10. Write, in English, a short profile of "
                                  "Mara (also called a, b, c, d, e, f) for them, from the excerpts below only.\n\nRules:\n"));
    EXPECT_TRUE(prompt.contains("where things stand as of chapter 10.\n- Use only the excerpts."));
    EXPECT_TRUE(prompt.endsWith("Output only the profile.\n\nEXCERPTS:\nEX"));
    EXPECT_TRUE(codexProfilePrompt("", entry("Vell"), 1, "Deutsch").contains("profile of Vell for them, from"));

    EXPECT_FALSE(codexProfileStale(10, horizonAt(40)));
    EXPECT_TRUE(codexProfileStale(10, horizonAt(41)));
    EXPECT_FALSE(codexProfileStale(std::nullopt, horizonAt(41)));
}

TEST(StoryCodexProfiles, StoredPerLanguageAndHiddenPastTheHorizon)
{
    StoryDbFixture f;

    StoryCodexRepository repo;
    runTask(repo.put("n1", "en", "mara", "First.", 12));
    EXPECT_FALSE(runTask(repo.profile("n1", horizonAt(8), "en", "mara")).has_value());
    runTask(repo.put("n1", "en", "mara", "Second.", 9));
    runTask(repo.put("n1", "de", "mara", "Zweite.", 3));
    const auto row = runTask(repo.profile("n1", horizonAt(9), "en", "mara"));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->profile, "Second.");
    EXPECT_EQ(row->throughIdx, 9);
    const qint64 rows = runTask(DatabaseService::instance().db().run([](SqlConnection &c) {
        return c.selectRows(StoryCodexProfilesTable(), "SELECT * FROM story_codex_profiles").size();
    }));
    EXPECT_EQ(rows, 2);
    EXPECT_FALSE(runTask(repo.profile("n1", horizonAt(-1, 0.0), "de", "mara")).has_value());
}
