/*
 * Checks the plain story logic without a database or a window: stored digests and pending batches,
 * shortened chapters and prompts, model replies, merged digests, and how far the reader has got.
 * The tests feed literal input to the functions and mostly compare whole results, so exact keys,
 * texts and limits are pinned here. No state passes from one test to the next. Optional results
 * are asserted before they are dereferenced, which ends just that test when one is empty.
 */
#include "features/ai/domain/translation_digest.h"
#include "features/story/domain/last_time.h"
#include "features/story/domain/story_digest.h"
#include "features/story/domain/story_horizon.h"
#include "features/story/domain/story_records.h"

#include <gtest/gtest.h>

namespace {

// Aliases and note default to empty, so an expected entity spells out just what it has:
// entity("place", "Vel") stands for one stored with neither "a" nor "b".
DigestEntity entity(const QString &kind, const QString &name, QStringList aliases = {}, const QString &note = {})
{
    return DigestEntity{kind, name, std::move(aliases), note};
}

// No break follows the last line, so the length is count * (width + 1) - 1: lines(100, 59) has
// 5,999 characters, with breaks at 59, 119, 179 and so on.
QString lines(int count, int width)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString(width, QChar(u'a' + i % 26));
    return out.join(u'\n');
}

} // namespace

TEST(StoryRecords, StoredDigestsReadStrictly)
{
    struct Case {
        const char *stored;
        bool readable;
    };
    const Case cases[] = {
        {R"({"s":"  ","e":[]})", false},              // a blank summary is no digest
        {R"({"s":"Mara left."})", true},              // no "e": no entities
        {R"({"s":3,"e":[]})", false},                 // wrong type anywhere makes it unreadable
        {R"({"s":"x","e":{}})", false},
        {R"({"s":"x","e":[{"k":"place","n":4}]})", false},
        {R"({"s":"x","e":[{"k":"place","n":"A","a":"B"}]})", false},
        // A null is a value of the wrong type, not an absent field.
        {R"({"s":null,"e":[]})", false},
        {R"({"s":"x","e":null})", false},
        {R"({"s":"x","e":[{"k":null,"n":"A"}]})", false},
        {R"({"s":"x","e":[{"k":"place","n":null}]})", false},
        {R"({"s":"x","e":[{"k":"place","n":"A","a":null}]})", false},
        {R"({"s":"x","e":[{"k":"place","n":"A","b":null}]})", false},
        {R"(["s"])", false},
        {"not json", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChapterDigest::decode(QString::fromUtf8(c.stored)).has_value(), c.readable) << c.stored;

    // Fields of the right type with untidy contents are cleaned instead of refused: spaces go, the
    // kind is lower-cased, the unknown kind weapon becomes other, and the aliases " " and 3 are
    // dropped. The blank name and the bare 5 are dropped too, so four array elements leave two
    // entities.
    const auto digest = ChapterDigest::decode(
        R"({"s":" Mara left. ","e":[{"k":"Character ","n":" Zir ","a":[" ",3," Ruz "],"b":" heir "},)"
        R"({"k":"weapon","n":"Blade"},{"n":"  "},5],"sk":"yes"})");
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->summary, "Mara left.");
    EXPECT_FALSE(digest->skim); // only the JSON value true skims
    ASSERT_EQ(digest->entities.size(), 2);
    EXPECT_EQ(digest->entities[0], (entity("character", "Zir", {"Ruz"}, "heir")));
    EXPECT_EQ(digest->entities[1].kind, "other");
}

TEST(StoryRecords, EncodedFormsKeepTheirKeysAndRoundTrip)
{
    EXPECT_EQ((ChapterDigest{"S", {}, false}.encode()), R"({"s":"S","e":[]})");
    // One entity has neither aliases nor note, the other has both: encode leaves out "a", "b" and
    // "sk" when empty or false, yet writes "e" even for an empty list.
    const ChapterDigest full{"Sum \"q\"", {entity("place", "Vel"), entity("character", "Mara", {"M"}, "n")}, true};
    EXPECT_EQ(full.encode(), R"({"s":"Sum \"q\"","e":[{"k":"place","n":"Vel"},{"k":"character","n":"Mara","a":["M"],"b":"n"}],"sk":true})");
    EXPECT_EQ(ChapterDigest::decode(full.encode()), full);

    StoryPendingBatch batch;
    batch.id = "b1";
    // c41 goes in first, yet the encoded text lists c3 first. Items come out in key order, which
    // keeps the exact comparison below stable.
    batch.items = {{"c41", {41, "h41"}}, {"c3", {3, "h3"}}};
    batch.submittedAt = QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);
    batch.skim = true;
    EXPECT_EQ(batch.encode(), R"({"id":"b1","at":"2026-05-01T10:00:00.000Z","sk":true,"i":{"c3":[3,"h3"],"c41":[41,"h41"]}})");
    const auto back = StoryPendingBatch::decode(batch.encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->items, batch.items);
    EXPECT_EQ(back->submittedAt.toUTC(), batch.submittedAt);
    EXPECT_EQ(back->idxs(), (QList<int>{3, 41}));

    // Items that are no [integer, text] pair are dropped; none left reads as no batch; no "at" reads as now.
    EXPECT_FALSE(StoryPendingBatch::decode(R"({"id":"b","i":{"c1":[1.5,"h"],"c2":["2","h"],"c3":[3]}})"));
    const auto undated = StoryPendingBatch::decode(R"({"id":"b","i":{"c1":[1,"h"],"c2":"x"}})");
    ASSERT_TRUE(undated);
    EXPECT_EQ(undated->items.size(), 1);
    // decode takes the current time itself, slightly before this line does, so the two can only be
    // compared with some slack.
    EXPECT_LE(qAbs(undated->submittedAt.secsTo(QDateTime::currentDateTime())), 5);
}

TEST(StoryDigest, SkimExcerptAndPromptLimits)
{
    EXPECT_FALSE(storySkimExcerpt(QString(5000, u'x')));
    const auto skimmed = storySkimExcerpt(QString(5001, u'x'));
    ASSERT_TRUE(skimmed);
    // Without line breaks the cuts fall at exactly 2,000 characters. The 7 is the marker: two
    // breaks, three characters, two breaks.
    EXPECT_EQ(skimmed->size(), 2000 + 7 + 2000);
    EXPECT_TRUE(skimmed->contains(QStringLiteral("\n\n[…]\n\n")));
    // Line breaks inside the 2,000 to 3,000 band cut both parts there.
    const QString text = lines(100, 59); // 100 lines of 60 with their breaks
    const auto cut = storySkimExcerpt(text);
    ASSERT_TRUE(cut);
    // The first break at or after 2,000 is at 2,039, so the opening is 34 whole lines. Searching
    // back from 5,999 - 2,000 = 3,999 finds the break at 3,959, so the ending starts at 3,960.
    EXPECT_TRUE(cut->startsWith(text.left(text.indexOf(u'\n', 2000))));
    EXPECT_TRUE(cut->endsWith(text.mid(text.lastIndexOf(u'\n', text.size() - 2000) + 1)));
    // Opening end and ending start on the same break: the whole text is used.
    const QString meeting = QString(2500, u'a') + u'\n' + QString(2500, u'b');
    EXPECT_FALSE(storySkimExcerpt(meeting));

    const QString longText = QString(30000, u'a') + QString(10000, u'Z');
    const QString prompt = chapterDigestPrompt(longText, QStringLiteral("  "), "German", false);
    // The first 30,000 characters hold no Z, so its absence shows the chapter was cut by then.
    // This relies on the fixed prompt wording having no capital Z either.
    EXPECT_FALSE(prompt.contains("Z"));
    EXPECT_FALSE(prompt.contains("Chapter title: "));
    EXPECT_TRUE(prompt.contains("bullet points.\n\n TEXT:\n"));
    EXPECT_FALSE(prompt.contains(QStringLiteral("[…] marks")));
    const QString titled = chapterDigestPrompt("Body", QStringLiteral(" Dawn "), "German", true);
    EXPECT_TRUE(titled.startsWith("Summarize the following novel chapter in German, then list"));
    EXPECT_TRUE(titled.contains("Chapter title: Dawn\n\n TEXT:\nBody"));
    EXPECT_TRUE(titled.contains(QStringLiteral("[…] marks the middle")));
    EXPECT_TRUE(titled.contains("kind is one of: character, place, org, skill, rank, item, other."));
}

TEST(StoryDigest, RepliesAreReadLineByLine)
{
    EXPECT_FALSE(parseDigestReply("  \n<<<ENTITIES>>>\ncharacter|Mara|"));
    // The "Summary:" label is stripped, and a run of four breaks shrinks to one blank line.
    const auto plain = parseDigestReply("Summary:  Mara arrives.\n\n\n\nShe waits.  ");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->summary, "Mara arrives.\n\nShe waits.");
    EXPECT_TRUE(plain->entities.isEmpty());

    // The first entity tests the bullet, the kind's case, the aliases "none" and the name itself,
    // and an extra bar that stays in the note. The nameless line, the 81-character name and the
    // repeat of Zir Odud in lower case are dropped.
    QString reply = QStringLiteral("The heir is exiled.\n<<<ENTITIES>>>\n"
                                   "- Character | Zir Odud | Young Master Ruz, none, Zir Odud | heir of the Ruz clan | exiled\n"
                                   "place\n"
                                   "place|") + QString(81, u'n') + QStringLiteral("|\n"
                                   "item|zir odud|dup\n"
                                   "weapon|Blade|N/A, —|\n");
    for (int i = 0; i < 45; ++i)
        reply += QStringLiteral("item|Thing %1\n").arg(i);
    const auto digest = parseDigestReply(reply);
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->entities[0], (entity("character", "Zir Odud", {"Young Master Ruz"}, "heir of the Ruz clan | exiled")));
    EXPECT_EQ(digest->entities[1], entity("other", "Blade"));
    // Two entities precede the numbered things, so a limit of 40 leaves room for 38 of the 45:
    // Thing 0 to Thing 37.
    EXPECT_EQ(digest->entities.size(), 40);
    EXPECT_EQ(digest->entities.last().name, "Thing 37");
    EXPECT_FALSE(digest->skim);
}

TEST(StoryDigest, TranslationAppendixSplitsAndMerges)
{
    const DigestSplit split = splitDigestAppendix(
        "Translated text.\n\n<<<DIGEST>>>\nMara fled.\n<<<ENTITIES>>>\ncharacter|Mara||\n<<<TERMS>>>\nA = B\n");
    // Only the digest section is cut out. The terms section after it stays with the text for
    // whoever reads it next.
    EXPECT_EQ(split.text, "Translated text.\n\n<<<TERMS>>>\nA = B");
    ASSERT_TRUE(split.digest);
    EXPECT_EQ(split.digest->summary, "Mara fled.");
    EXPECT_EQ(split.digest->entities, (QList<DigestEntity>{entity("character", "Mara")}));
    EXPECT_FALSE(splitDigestAppendix("Only text").digest);

    // The second chapter's entity matches through its alias Zir Odud. The earlier name and the
    // kind character survive, the later name becomes an alias, and the later note wins.
    const QList<DigestEntity> merged = mergeDigestEntities(
        {ChapterDigest{"a", {entity("character", "Zir Odud", {}, "old")}},
         ChapterDigest{"b", {entity("other", "Young Master Ruz", {"Zir Odud", "zir odud"}, "new"), entity("place", "Vel")}}});
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[0], (entity("character", "Zir Odud", {"Young Master Ruz"}, "new")));

    const ChapterDigest part{"Part.", {entity("place", "Vel")}};
    EXPECT_FALSE(digestFromParts({{part}, {}, {part}})); // one chunk without a digest voids the chapter's
    // Summaries are trimmed and joined by one space. "vel" matches "Vel" regardless of case, so
    // the first spelling stays and gains the alias V.
    const auto whole = digestFromParts({{part}, {ChapterDigest{" Two. ", {entity("place", "vel", {"V"})}}}});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->summary, "Part. Two.");
    EXPECT_EQ(whole->entities, (QList<DigestEntity>{entity("place", "Vel", {"V"})}));
}

TEST(StoryHorizon, FromCreditsAndPosition)
{
    struct Case {
        QList<int> credits;
        std::optional<int> idx;
        double fraction;
        StoryHorizon expected;
        int lastFinished;
    };
    // The furthest point wins. Credit 8 lies behind position 10, so the horizon is 10 at 0.4 and
    // the last finished chapter is 9. A credit at or past the position counts as fully read, and a
    // fraction of 1.5 is capped to 1.0.
    const Case cases[] = {
        {{}, std::nullopt, 0.0, {-1, 0.0}, -1},
        {{0, 8}, 10, 0.4, {10, 0.4}, 9},
        {{10}, 10, 0.4, {10, 1.0}, 10},
        {{12}, 10, 0.4, {12, 1.0}, 12},
        {{}, 3, 1.5, {3, 1.0}, 3},
    };
    for (const Case &c : cases) {
        const StoryHorizon h = storyHorizonOf(c.credits, c.idx, c.fraction);
        EXPECT_EQ(h, c.expected) << c.expected.chapterIdx;
        EXPECT_EQ(h.lastFinished(), c.lastFinished);
    }
    const StoryHorizon reading{10, 0.4};
    EXPECT_TRUE(reading.reaches(10));
    EXPECT_FALSE(reading.reaches(11));
    EXPECT_FALSE(reading.isFinished(10));
    EXPECT_TRUE(reading.isFinished(9));
    EXPECT_FALSE(StoryHorizon::none().reaches(0));
    EXPECT_FALSE(reading.allowsFirstSeen(std::nullopt));

    const StoryHorizon half{0, 0.5};
    EXPECT_EQ(half.readPartOf("no line breaks here"), "");
    // Half of 11 characters falls inside "def". Only lines completed before that point are
    // returned, which is also why a text without breaks gives nothing until the chapter is
    // finished.
    EXPECT_EQ(half.readPartOf("abc\ndef\nghi"), "abc");
    EXPECT_EQ(StoryHorizon({0, 0.0}).readPartOf("abc\ndef"), "");
    EXPECT_EQ(StoryHorizon({0, 1.0}).readPartOf("abc\ndef"), "abc\ndef");
}

TEST(LastTime, ParagraphsAndListenLength)
{
    const QString text = QStringLiteral("First one.\n\n\uFFFC images/a.png\nSecond.\nThird.");
    EXPECT_EQ(lastSeenParagraphs(text, 0.0), (QStringList{"First one."}));
    EXPECT_EQ(lastSeenParagraphs(text, 1.0), (QStringList{"Second.", "Third."}));
    EXPECT_TRUE(lastSeenParagraphs(QStringLiteral("\uFFFC images/a.png\n  "), 0.5).isEmpty());

    // The limit is 220 characters. Here the last space before it is at 100, too far back to use,
    // so the cut goes through the word; below, the space at 200 is close enough and the cut moves
    // there.
    QString at100 = QString(100, u'a') + u' ' + QString(199, u'b');
    EXPECT_EQ(lastSeenParagraphs(at100, 0.0).first(), at100.left(220) + QStringLiteral("…"));
    QString at200 = QString(200, u'a') + u' ' + QString(99, u'b');
    EXPECT_EQ(lastSeenParagraphs(at200, 0.0).first(), QString(200, u'a') + QStringLiteral("…"));

    EXPECT_EQ(spokenLength("", 1.0), 1);
    EXPECT_EQ(spokenLength(QStringList(10000, "w").join(u' '), 1.0), 3600);
    // 390 words in 150 seconds means 2.6 words a second. At that pace 10,000 words would take
    // about 3,846 seconds, so the 3,600 above is a cap.
    const QString words390 = QStringList(390, "w").join(u' ');
    EXPECT_EQ(spokenLengthLabel(spokenLength(words390, 1.0)), "2:30");
    EXPECT_EQ(spokenLengthLabel(spokenLength(words390, 2.0)), "1:15");
    EXPECT_EQ(spokenLength("a b", 0.0), 1); // a rate not above 0 counts as 1

    // The numbers are printed as given, with nothing added: 3 becomes "Chapter 3".
    const QString prompt = lastTimeRecapPrompt({{3, ChapterDigest{"Mara fled."}}, {4, ChapterDigest{"She hid."}}}, "English");
    EXPECT_TRUE(prompt.endsWith("SUMMARIES:\nChapter 3: Mara fled.\nChapter 4: She hid."));
}
