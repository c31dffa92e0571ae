/*
 * Checks how character names are cleaned, keyed and matched, then how notes keyed that way are
 * saved, renamed, deleted and watched in a fixture database. Names that clean to the same text,
 * ignoring case, share one key, and that key identifies a row within its family. The store tests
 * run each repository task to completion before reading the result. They also query the table
 * directly, so stored columns are checked as well as returned notes.
 */
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/character_notes_table.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/story/notes/character_notes.h"
#include "features/story/notes/character_notes_repository.h"
#include "story_fixtures.h"
#include "support/database_closer.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

CharacterNote note(const QString &name, const QString &text = {}, std::optional<int> chapter = std::nullopt,
                   QStringList aliases = {})
{
    CharacterNote n;
    n.name = name;
    n.note = text;
    n.chapterIdx = chapter;
    n.aliases = std::move(aliases);
    return n;
}

// Reads the rows without going through the repository, so keys, raw alias JSON and timestamps can
// be checked. The job captures family by value and so owns its copy whenever it runs.
QList<CharacterNoteLocal> noteRows(const QString &family = QStringLiteral("n1"))
{
    return runTask(DatabaseService::instance().db().run([family](SqlConnection &c) {
        return c.selectRows(CharacterNotesTable(), "SELECT * FROM character_notes WHERE family_key = ? ORDER BY name_key",
                            {sqlText(family)});
    }));
}

} // namespace

TEST(CharacterNames, CleaningKeysAndCandidates)
{
    // Trailing punctuation has to go before the possessive: "Mara’s." ends in a full stop, which
    // hides the ’s until it is removed. An apostrophe inside a name stays, and text with nothing
    // but punctuation cleans to an empty string.
    const struct {
        QString in;
        QString clean;
    } cleaned[] = {
        {"Mara's", "Mara"},
        {u(u"Mara\u2019s."), "Mara"},
        {u(u"\u201cLord  Vell,\u201d"), "Lord Vell"},
        {"James'", "James"},
        {"O'Neil", "O'Neil"},
        {"  ?!.. ", ""},
        {"Ruz\n Tal", "Ruz Tal"},
    };
    for (const auto &c : cleaned)
        EXPECT_EQ(cleanCharacterName(c.in), c.clean) << c.in.toStdString();

    EXPECT_EQ(characterNameKey("MARA"), "mara");
    EXPECT_EQ(characterNameKey(u(u"Mara\u2019s")), "mara");

    EXPECT_TRUE(isCharacterNoteCandidate(u(u"\u201cSer Aldric of the Vale,\u201d")));
    // A line break disqualifies the raw text, even though cleaning alone would turn it into a
    // space.
    EXPECT_FALSE(isCharacterNoteCandidate("Mara\nVenn"));
    // This text has 33 characters, within the length limit tested below, so it is the seven words
    // that rule it out.
    EXPECT_FALSE(isCharacterNoteCandidate("one two three four five six seven"));
    EXPECT_FALSE(isCharacterNoteCandidate(QString(41, QLatin1Char('a'))));
    EXPECT_TRUE(isCharacterNoteCandidate(QString(40, QLatin1Char('a'))));
    EXPECT_FALSE(isCharacterNoteCandidate("..."));
}

TEST(CharacterNames, MatchingFindingAndAliases)
{
    const CharacterNote mara = note("Mara", {}, {}, {"Red Hand"});
    EXPECT_TRUE(mara.matches("mara's"));
    EXPECT_TRUE(mara.matches("  red hand!"));
    EXPECT_FALSE(mara.matches("  ..."));
    // Two empty keys are equal, yet must not match, or a punctuation-only query would find a
    // nameless note.
    EXPECT_FALSE(note("").matches(""));

    const QList<CharacterNote> notes{note("Ilse"), mara};
    EXPECT_EQ(findCharacterNote(notes, u(u"Mara\u2019s,"))->name, "Mara");
    EXPECT_EQ(findCharacterNote(notes, "RED HAND")->name, "Mara");
    EXPECT_FALSE(findCharacterNote(notes, "").has_value());
    EXPECT_FALSE(findCharacterNote(notes, "Vell").has_value());

    // Four entries become two: "Mara’s" has the same key as the note's own name, and "red hand"
    // repeats an earlier alias, whose first spelling is kept.
    EXPECT_EQ(parseCharacterAliases(u(u"Red Hand, the Butcher; Mara\u2019s\u3001red hand"), "Mara"),
              QStringList({"Red Hand", "the Butcher"}));
    EXPECT_EQ(parseCharacterAliases(u(u"A\uFF0CB\u060CC"), "x"), QStringList({"A", "B", "C"}));
    EXPECT_TRUE(parseCharacterAliases("", "Mara").isEmpty());

    // Elements that are not strings are skipped without discarding the rest of the list.
    EXPECT_EQ(decodeNameList(R"(["a", 3, "b", null])"), QStringList({"a", "b"}));
    EXPECT_TRUE(decodeNameList(R"({"a": 1})").isEmpty());
    EXPECT_TRUE(decodeNameList("not json").isEmpty());
}

TEST(CharacterNotesStore, SavesRenamesAndDeletes)
{
    StoryDbFixture f;
    CharacterNotesRepository repo;
    const QDateTime first = f.clock->now();

    CharacterNote mara = note("  Mara's ", QString(2100, QLatin1Char('x')), 3, {"Red Hand"});
    // The last argument is the key of the row being renamed, or nullopt when there is none.
    const CharacterNote stored = runTask(repo.save("n1", mara, std::nullopt));
    EXPECT_EQ(stored.name, "Mara");
    EXPECT_EQ(stored.note.size(), kCharacterNoteMaxLength);
    QList<CharacterNoteLocal> rows = noteRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].nameKey, "mara");
    EXPECT_EQ(rows[0].aliasesJson, R"(["Red Hand"])");
    EXPECT_EQ(rows[0].createdAt, rows[0].updatedAt);
    EXPECT_EQ(rows[0].chapterIdx, 3);

    // A rename drops the old row and keeps the first chapter and creation time.
    f.clock->advance(60s);
    CharacterNote renamed = note("Mara Venn", "a smuggler", 9);
    runTask(repo.save("n1", renamed, QStringLiteral("mara")));
    rows = noteRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].nameKey, "mara venn");
    // The stored chapter 3 wins over the 9 passed in with the rename.
    EXPECT_EQ(rows[0].chapterIdx, 3);
    EXPECT_EQ(rows[0].createdAt, first);
    EXPECT_GT(rows[0].updatedAt, first);

    // Renaming onto another note's name replaces that row with the renamed note's history.
    runTask(repo.save("n1", note("Ilse", "the captain", 12), std::nullopt));
    // The same name in another family must survive the merge and removal in n1.
    runTask(repo.save("n2", note("Ilse"), std::nullopt));
    f.clock->advance(60s);
    // Here n1 holds "mara venn" from chapter 3 and "ilse" from chapter 12. The single row left
    // keeps 3, not 12 or 20, and the older creation time.
    runTask(repo.save("n1", note("ilse", "merged", 20), QStringLiteral("mara venn")));
    rows = noteRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, "ilse");
    EXPECT_EQ(rows[0].note, "merged");
    EXPECT_EQ(rows[0].chapterIdx, 3);
    EXPECT_EQ(rows[0].createdAt, first);

    EXPECT_EQ(runTask(repo.find("n1", "ILSE's"))->note, "merged");
    runTask(repo.remove("n1", "ilse"));
    EXPECT_TRUE(noteRows().isEmpty());
    EXPECT_EQ(noteRows("n2").size(), 1);
}

TEST(CharacterNotesStore, ReadsBadAliasJsonAsNoAliasesAndWatchesChanges)
{
    StoryDbFixture f;
    CharacterNotesRepository repo;
    runTask(repo.save("n1", note("Vell"), std::nullopt));
    runTask(DatabaseService::instance().db().run([](SqlConnection &c) {
        // Written with plain SQL to plant malformed JSON. Reading it must still return the note,
        // just without aliases.
        c.execute("UPDATE character_notes SET aliases_json = '{bad' WHERE name_key = 'vell'");
    }));
    const QList<CharacterNote> all = runTask(repo.all("n1"));
    ASSERT_EQ(all.size(), 1);
    EXPECT_TRUE(all[0].aliases.isEmpty());

    auto watcher = repo.watch("n1");
    // Waiting for the first load matters: otherwise that load could already include both notes,
    // and the next wait would pass without any change being noticed.
    ASSERT_TRUE(waitUntil([&] { return watcher->value().size() == 1; }));
    runTask(repo.save("n1", note("Ash"), std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return watcher->value().size() == 2; }));
    // Ash was saved last but comes first, so the list is not in insertion order.
    EXPECT_EQ(watcher->value().first().name, "Ash");
}
