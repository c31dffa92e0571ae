#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/story_questions_table.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/story/ask/story_questions.h"
#include "features/story/ask/story_ask.h"
#include "features/story/ask/story_questions_repository.h"
#include "core/database/sql_connection.h"
#include "core/database/tables/sql_value.h"
#include "core/storage/chapter_storage.h"
#include "story_fixtures.h"
#include "support/database_closer.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

void writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

} // namespace

TEST(AskTerms, NamesOfTheEntitiesAskedAboutElseAShortQuoteElseCapitalisedWords)
{
    const QList<DigestEntity> entities{entity("Ilse Dorn"), entity("Mara Venn", "character", {"Mara", "the Fox"}),
                                       entity("K", "character")};
    EXPECT_EQ(askSearchTerms(entities, "Who is Mara?", ""), QStringList({"Mara Venn", "Mara", "the Fox"}));
    // Folded matching: case and accents do not matter.
    EXPECT_EQ(askSearchTerms({entity(u(u"Zo\u00eb"))}, "what about zoe", ""), QStringList({u(u"Zo\u00eb")}));
    // A one-letter name never matches ("k" is in "Kept").
    EXPECT_EQ(askSearchTerms(entities, "What did the Captain say to Ilse?", ""), QStringList({"Captain", "Ilse"}));
    EXPECT_EQ(askSearchTerms({}, "Why did he leave?", " the tower "), QStringList({"the tower"}));
    // A long or multi-line quote is never a term by itself; the question's words then are.
    EXPECT_EQ(askSearchTerms({}, "Where is Vell going now", QString(41, QLatin1Char('x'))), QStringList({"Vell"}));
    EXPECT_EQ(askSearchTerms({}, "Is this about Ash?", "one\ntwo"), QStringList({}));
    QList<DigestEntity> many;
    for (const char *n : {"Aa", "Bb", "Cc", "Dd", "Ee"})
        many.append(entity(n, "character", {QString(n) + "x"}));
    EXPECT_EQ(askSearchTerms(many, "aa bb cc dd ee", "").size(), 4);
}

TEST(AskAnswer, CitationsInsideTheHorizonAreCollectedAndStripped)
{
    const StoryHorizon h = horizonAt(9, 0.5);
    const struct {
        QString reply;
        QString text;
        QList<int> cited;
    } cases[] = {
        {u(u"She fled [ch 3\u20135]."), "She fled.", {2, 3, 4}},
        {"She fled [ch 3-9].", "She fled.", {2}},
        {"Both [chapters 2 and 7] say so.", "Both say so.", {1, 6}},
        {"Yes (Ch. 4) , really", "Yes, really", {3}},
        {"No [ch 9-5] and [ch 0].", "No and.", {}},
        {"Mara left the city [ch 3].", "Mara left the city.", {2}},
        {"Later [ch 11], sooner [chs 10; 2]", "Later, sooner", {1, 9}},
        {"[ch 1] [ch 2]", "", {0, 1}},
        {u(u"\u5979\u79bb\u5f00\u4e86 [ch 2]\u3002"), u(u"\u5979\u79bb\u5f00\u4e86\u3002"), {1}},
    };
    for (const auto &c : cases) {
        const StoryAnswer a = parseAskAnswer(c.reply, h);
        EXPECT_EQ(a.text, c.text) << c.reply.toStdString();
        EXPECT_EQ(a.cited, c.cited) << c.reply.toStdString();
    }
}

TEST(AskAnswer, ChaptersAboutTheNamedEntitiesAreSpreadToFourteen)
{
    QMap<int, ChapterDigest> digests;
    for (int i = 0; i < 20; ++i)
        digests.insert(i * 2, digest("s", {entity(i % 2 ? "Mara Venn" : "Vell", "character", {i % 2 ? "" : "mara"})}));
    digests.insert(99, digest("s", {entity("Ash")}));
    const QList<int> picked = askAboutChapters(digests, {entity("Mara Venn", "character", {"Mara"})});
    QList<int> expected;
    for (int p : {0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16, 18, 19})
        expected.append(p * 2);
    EXPECT_EQ(picked, expected);
    EXPECT_TRUE(askAboutChapters(digests, {entity("X")}).isEmpty());
    EXPECT_EQ(askAboutChapters(digests, {entity("Ash")}), QList<int>({99}));
}

TEST(AskPassages, FirstMentionThenTheLastMentionOfTheLastFiveChapters)
{
    QTemporaryDir dir;
    QList<AskSearchFile> files;
    for (int i = 0; i <= 12; ++i) {
        const QString path = dir.filePath(QString::number(i) + ".txt");
        QString text = "Plain words of chapter " + QString::number(i) + ".";
        if (QList<int>{2, 4, 5, 7, 9, 10, 12}.contains(i))
            text = "Early VELL" + QString::number(i) + "a here. " + QString(800, QLatin1Char('x')) + " late vell"
                + QString::number(i) + "b end";
        writeFile(path, text);
        files.append({i, path, std::nullopt});
    }
    files.insert(3, {99, dir.filePath("missing.txt"), std::nullopt}); // unreadable: skipped
    {
        // Not UTF-8 (a Latin-1 file) although it names the term: it cannot be decoded, so it is skipped too.
        QFile latin(dir.filePath("latin.txt"));
        ASSERT_TRUE(latin.open(QIODevice::WriteOnly));
        latin.write("Vell caf\xe9 na\xefve");
        files.insert(1, {1, latin.fileName(), std::nullopt});
    }

    const QList<AskPassage> found = findAskPassages(files, {"Vell", "nothing", "Plain words of chapter 0"});
    QList<int> chapters;
    for (const AskPassage &p : found)
        chapters.append(p.chapterIdx);
    EXPECT_EQ(chapters, QList<int>({2, 5, 7, 9, 10, 12, 0}));
    EXPECT_TRUE(found[0].text.startsWith("Early VELL2a")) << found[0].text.toStdString();
    EXPECT_TRUE(found[0].text.endsWith(QChar(0x2026)));
    EXPECT_TRUE(found[1].text.startsWith(QChar(0x2026)));
    EXPECT_TRUE(found[1].text.endsWith("vell5b end"));
    // Found once in one chapter: its first and recent passages are one.
    EXPECT_EQ(found[6].text, "Plain words of chapter 0.");

    EXPECT_TRUE(findAskPassages(files, {}).isEmpty());
    EXPECT_TRUE(findAskPassages({}, {"Vell"}).isEmpty());
}

TEST(AskPassages, TranslationsAreSearchedInPlaceOfTheDownloadedTextAndAStrayPathIsSkipped)
{
    StoryDbFixture f;
    ChapterStorage::setRootForTests(f.data.filePath(QStringLiteral("chapters")));
    struct RootReset {
        ~RootReset() { ChapterStorage::setRootForTests(QString()); }
    } rootReset;
    const QString key = QStringLiteral("rr:ask");
    AppDatabase &db = DatabaseService::instance().db();
    for (int i = 0; i <= 2; ++i) {
        const QString stored = runTask(ChapterStorage::write(key, i, "Vell original " + QString::number(i)));
        runTask(db.run([&](SqlConnection &conn) {
            conn.execute(QStringLiteral("INSERT INTO chapters(novel_key, idx, title, content_path, is_downloaded, "
                                        "cached_at) VALUES(?, ?, ?, ?, 1, 0)"),
                         {sqlText(key), sqlInt(i), sqlText("Ch"), sqlText(stored)});
        }));
    }
    const QString translation = runTask(ChapterStorage::write(key + "~de", 1, "Vell übersetzt 1"));
    for (const auto &[idx, path] : QList<std::pair<int, QString>>{{0, "../../outside.txt"}, {1, translation}}) {
        runTask(db.run([&](SqlConnection &conn) {
            conn.execute(QStringLiteral("INSERT INTO ai_chapter_artifacts(novel_key, chapter_idx, kind, lang, "
                                        "content_path, created_at) VALUES(?, ?, 'translation', 'de', ?, 0)"),
                         {sqlText(key), sqlInt(idx), sqlText(path)});
        }));
    }

    // Up to chapter 1 read to its end: chapter 2 is past the horizon.
    const QList<AskPassage> found = runTask(askSearchFor(key, horizonAt(1), QStringLiteral("de"))({"Vell"}));
    QStringList texts;
    for (const AskPassage &p : found)
        texts.append(QString::number(p.chapterIdx) + ":" + p.text);
    EXPECT_EQ(texts, QStringList({"0:Vell original 0", "1:Vell übersetzt 1"}));
}

TEST(AskPassages, OnlyTheReadPartOfTheChapterBeingReadIsSearched)
{
    QTemporaryDir dir;
    QList<std::pair<int, QString>> downloaded;
    for (int i = 0; i <= 9; ++i) {
        const QString path = dir.filePath(QString::number(i) + ".txt");
        writeFile(path, i == 8 ? "First line read.\nSecond line SECRET.\nThird line SECRET." : "SECRET " + QString::number(i));
        downloaded.append({i, path});
    }
    const QString translatedPath = dir.filePath("1.ai.de.txt");
    writeFile(translatedPath, "GEHEIM eins");
    const QList<AskSearchFile> files = askSearchFiles(downloaded, {{1, translatedPath}, {12, translatedPath}}, horizonAt(8, 0.4));
    ASSERT_EQ(files.size(), 9);
    EXPECT_EQ(files[1].path, translatedPath);
    EXPECT_FALSE(files[7].share.has_value());
    EXPECT_EQ(files[8].share, 0.4);

    QList<int> chapters;
    for (const AskPassage &p : findAskPassages(files, {"secret", "geheim"}))
        chapters.append(p.chapterIdx);
    EXPECT_EQ(chapters, QList<int>({0, 3, 4, 5, 6, 7, 1}));
    EXPECT_TRUE(askSearchFiles(downloaded, {}, horizonAt(-1, 0.0)).isEmpty());
}

TEST(AskPassages, ExcerptsCutAtWordEdgesNearTheirEnds)
{
    const QString words = QString("word ").repeated(300); // 1,500 characters
    const QString start = askExcerptAround(words, 100);
    EXPECT_FALSE(start.startsWith(QChar(0x2026)));
    EXPECT_TRUE(start.endsWith(QStringLiteral("word") + QChar(0x2026)));
    const QString end = askExcerptAround(words, int(words.size()) - 1);
    EXPECT_TRUE(end.startsWith(QChar(0x2026) + QStringLiteral("word")));
    EXPECT_FALSE(end.endsWith(QChar(0x2026)));
    // No white space near the cut: the cut is exact, and runs of white space become one blank.
    const QString solid = QString(1000, QLatin1Char('a')) + "\n\n b";
    EXPECT_EQ(askExcerptAround(solid, 500), QChar(0x2026) + QString(700, QLatin1Char('a')) + QChar(0x2026));
}

TEST(AskContext, SectionsInOrderUnderTheBudget)
{
    QMap<int, ChapterDigest> digests{{1, digest("One happens.")}, {3, digest("Three happens.")},
                                     {4, digest("Four happens.")}, {7, digest("Past the horizon.")}};
    const StoryHorizon h = horizonAt(4, 0.0);
    const QList<AskPassage> passages{{3, "p3"}, {1, "p1"}, {9, "beyond"}};
    const QString current = QString(7000, QLatin1Char('r'));
    const QString text = buildAskContext({entity("Mara", "character", {"Fox"}, "a smuggler"), entity("Vell")}, digests, h,
                                         passages, {4, 7}, {1}, 3, current);
    const QString expected = "CHAPTER 4, UP TO WHERE THE READER IS:\n" + QString(6000, QLatin1Char('r'))
        + "\n\nPASSAGES:\n[ch 2] p1\n[ch 4] p3\n\nCHAPTER SUMMARIES:\n[ch 2] One happens.\n[ch 4] Three happens.\n"
          "[ch 5] Four happens.\n\nPEOPLE AND PLACES:\n- Mara (Fox): a smuggler\n- Vell:";
    EXPECT_EQ(text, expected);

    // Passages fill what the chapter being read leaves: the first that does not fit ends them.
    QList<AskPassage> many;
    for (int i = 0; i < 60; ++i)
        many.append({1, QString(600, QLatin1Char('p'))});
    const QString filled = buildAskContext({entity("Mara")}, digests, h, many, {}, {}, 3, "read");
    EXPECT_LE(filled.size(), kAskContextBudget);
    const int header = 38 + 5 + 1 + 10; // chapter header, the read text, a blank line, "PASSAGES:"
    EXPECT_EQ(filled.count("[ch 2] ppp"), (kAskContextBudget - header) / 608);
    EXPECT_TRUE(filled.contains("CHAPTER SUMMARIES:\n[ch 2] One happens."));
    // A passage that takes the rest leaves no room for summaries or people.
    const QList<AskPassage> huge{{1, QString(kAskContextBudget - header - 13, QLatin1Char('p'))}, {3, "small"}};
    const QString cut = buildAskContext({entity("Mara")}, digests, h, huge, {}, {}, 3, "read");
    EXPECT_FALSE(cut.contains("small"));
    EXPECT_FALSE(cut.contains("CHAPTER SUMMARIES:"));
    EXPECT_FALSE(cut.contains("PEOPLE AND PLACES:"));

    EXPECT_EQ(buildAskContext({}, {}, horizonAt(-1, 0.0), {}, {}), "");
}

TEST(AskPrompt, ChapterNumberLanguageAndQuote)
{
    const QString with = askPrompt("EX", 5, "English", " Who is she? ", " “the fox” ");
    EXPECT_TRUE(with.startsWith("A reader of a novel asks about the story. They have read up to chapter 5. Answer from "
                                "the excerpts below only, in English.\n\nRules:\n"));
    EXPECT_TRUE(with.contains("cite the chapter it comes from as [ch N], using"));
    EXPECT_TRUE(with.contains("you only know up to chapter 5. When they do answer it"));
    EXPECT_TRUE(with.endsWith("The reader selected this passage:\n\"“the fox”\"\n\nQUESTION: Who is she?\n\nEXCERPTS:\nEX"));
    EXPECT_FALSE(askPrompt("EX", 0, "English", "Q", "  ").contains("selected this passage"));
}

TEST(StoryEntities, MergedInChapterOrderWithCounts)
{
    const QMap<int, ChapterDigest> digests{
        {5, digest("s", {entity("mara", "character", {"Fox"}, "newer")})},
        {2, digest("s", {entity("Mara", "other", {"Fox", "Fox"}, "older"), entity("Vell", "place"), entity("MARA", "character")})},
    };
    QMap<QString, int> counts;
    const QList<DigestEntity> merged = mergeStoryEntities(digests, &counts);
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[0].name, "Mara");
    EXPECT_EQ(merged[0].kind, "character");
    EXPECT_EQ(merged[0].aliases, QStringList({"Fox"}));
    EXPECT_EQ(merged[0].note, "newer");
    EXPECT_EQ(counts.value("mara"), 3);
    EXPECT_EQ(counts.value("vell"), 1);
}

namespace {


QList<QString> questionsOf(const QList<StoryQuestionLocal> &rows)
{
    QList<QString> out;
    for (const StoryQuestionLocal &r : rows)
        out.append(r.question);
    return out;
}

} // namespace

TEST(StoryQuestionHistory, KeepsTheNewestThirtyPerNovelInOrder)
{
    StoryDbFixture f;
    StoryQuestionsRepository repo;
    runTask(repo.add("other novel", {}, "n2", 0, "en", "q-other", ""));
    auto watcher = repo.watch("n1");
    for (int i = 0; i < 31; ++i) {
        // Pairs of questions share a time stamp: the id orders them.
        if (i % 2 == 0)
            f.clock->advance(1s);
        runTask(repo.add("a", {2, 5}, "n1", 4, i % 3 ? "en" : "de", "q" + QString::number(i), i == 30 ? "quote" : ""));
    }
    ASSERT_TRUE(waitUntil([&] { return watcher->value().size() == 30 && watcher->value().last().question == "q30"; }));
    const QList<StoryQuestionLocal> rows = watcher->value();
    EXPECT_EQ(rows.first().question, "q1");
    EXPECT_EQ(rows.last().quote, "quote");
    EXPECT_EQ(rows.last().citedJson, "[2,5]");
    EXPECT_EQ(storyQuestionCited(rows.last()), QList<int>({2, 5}));
    QList<QString> expected;
    for (int i = 1; i <= 30; ++i)
        expected.append("q" + QString::number(i));
    EXPECT_EQ(questionsOf(rows), expected);

    runTask(repo.clear("n1"));
    ASSERT_TRUE(waitUntil([&] { return watcher->value().isEmpty(); }));
    auto other = repo.watch("n2");
    ASSERT_TRUE(waitUntil([&] { return other->value().size() == 1; }));
}

TEST(StoryQuestionHistory, CitedChaptersReadLeniently)
{
    const struct {
        QString json;
        QList<int> cited;
    } cases[] = {
        {"[3,\"x\",5.0,7]", {3, 7}},
        {"[1, [2], {\"a\":3}, 4e0, 8]", {1, 8}},
        {"{\"a\":1}", {}},
        {"not json", {}},
        {"[]", {}},
        {"[\"a,b\", 2]", {2}},
    };
    for (const auto &c : cases) {
        StoryQuestionLocal row;
        row.citedJson = c.json;
        EXPECT_EQ(storyQuestionCited(row), c.cited) << c.json.toStdString();
    }
}
