#include "core/database/database_service.h"
#include "features/library/domain/translated_titles.h"
#include "features/story/ask/story_ask.h"
#include "features/story/codex/story_codex_source.h"
#include "story_fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kMarker = QStringLiteral("ZEPHYRINE");

// Five chapters; the reader is in the middle of chapter index 3. The marker stands in the unread rest of that
// chapter and throughout chapter 4, in text, in a digest of the whole chapter 3 and in a digest of chapter 4.
struct GatedNovel {
    StoryDbFixture f;
    QTemporaryDir dir;
    StoryHorizon horizon = horizonAt(3, 0.5);
    QList<std::pair<int, QString>> files;
    QStringList prompts;
    QString reply = QStringLiteral("Mara runs the docks [ch 2] and hides [ch 5].");
    std::shared_ptr<StoryAi> ai;

    QString textOf(int idx) const
    {
        if (idx == 3)
            return "Mara waits by the gate.\nMara counts the ships.\n" + kMarker + " meets Mara at night. "
                   + QString("Mara sleeps. ").repeated(16);
        if (idx == 4)
            return "Mara and " + kMarker + " sail away.";
        return "Mara works the docks in chapter " + QString::number(idx + 1) + ".";
    }

    GatedNovel()
    {
        for (int i = 0; i <= 4; ++i) {
            const QString path = dir.filePath(QString::number(i) + ".txt");
            QFile out(path);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(textOf(i).toUtf8());
            files.append({i, path});
        }
        StoryAiParts parts;
        parts.novelKey = QStringLiteral("n1");
        parts.lang = QStringLiteral("en");
        parts.langLabel = QStringLiteral("English");
        parts.model = QStringLiteral("fake");
        parts.generate = [this](AiTask, QString prompt) -> QCoro::Task<QString> {
            prompts.append(prompt);
            co_return reply;
        };
        parts.chapterText = [this](int idx) -> QCoro::Task<std::optional<QString>> { co_return textOf(idx); };
        parts.chapterTitle = [](int) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        ai = std::make_shared<StoryAi>(DatabaseService::instance().db(), parts, horizon);

        StoryCache &cache = ai->cache();
        for (int i = 0; i <= 2; ++i)
            runTask(cache.putDigest(digest("Mara works chapter " + QString::number(i + 1) + ".",
                                           {entity("Mara", "character", {"the Fox"}, "a dock boss"), entity("Harbor", "place")}),
                                    "n1", i, "en", "fake", aiSourceHash(textOf(i))));
        runTask(cache.putDigest(digest("Mara meets " + kMarker + ".", {entity("Mara"), entity(kMarker)}), "n1", 3, "en",
                                "fake", aiSourceHash(textOf(3))));
        runTask(cache.putDigest(digest("Mara sails with " + kMarker + ".", {entity("Mara"), entity(kMarker)}), "n1", 4,
                                "en", "fake", aiSourceHash(textOf(4))));
    }

    AskSearch search() const
    {
        const auto listed = askSearchFiles(files, {}, horizon);
        return [listed](QStringList terms) { return runAskSearch(listed, terms); };
    }
};

} // namespace

TEST(StoryHorizonGate, QuestionsProfilesAndTheCodexNeverReachPastTheReader)
{
    GatedNovel novel;

    const StoryAnswer answer = runTask(askStory(*novel.ai, "Who is Mara?", "", novel.search()));
    EXPECT_EQ(answer.text, "Mara runs the docks and hides.");
    EXPECT_EQ(answer.cited, QList<int>({1})); // chapter 5 lies past the horizon
    ASSERT_EQ(novel.prompts.size(), 1);
    EXPECT_TRUE(novel.prompts[0].contains("CHAPTER 4, UP TO WHERE THE READER IS:\nMara waits by the gate.\nMara counts the ships."));
    EXPECT_TRUE(novel.prompts[0].contains("[ch 1] Mara works the docks in chapter 1."));
    EXPECT_TRUE(novel.prompts[0].contains("- Mara (the Fox): a dock boss"));

    const StoryCodex codex = runTask(storyCodexOf(*novel.ai, {}, {}, {}));
    ASSERT_FALSE(codex.entries.isEmpty());
    EXPECT_FALSE(codex.digests.contains(3)); // made from the whole chapter 3, not the part read
    for (const CodexEntry &e : codex.entries)
        EXPECT_NE(e.name, kMarker);
    const CodexEntry mara = codex.entries.first();
    novel.reply = "  A dock boss.  ";
    EXPECT_EQ(runTask(storyProfile(*novel.ai, mara, novel.search())), "A dock boss.");
    ASSERT_EQ(novel.prompts.size(), 2);
    EXPECT_TRUE(novel.prompts[1].contains("profile of Mara (also called the Fox) for them"));
    EXPECT_TRUE(novel.prompts[1].contains("read up to chapter 4."));

    EXPECT_EQ(runTask(storyRecentPeople(*novel.ai)), QStringList({"Mara"}));

    for (const QString &prompt : novel.prompts)
        EXPECT_FALSE(prompt.contains(kMarker, Qt::CaseInsensitive)) << prompt.toStdString();

    novel.reply = "[ch 1] [ch 2]";
    EXPECT_THROW(runTask(askStory(*novel.ai, "Who is Mara?", "", novel.search())), StoryReplyUnreadable);
    novel.reply = " \n ";
    EXPECT_THROW(runTask(storyProfile(*novel.ai, mara, novel.search())), StoryReplyUnreadable);
}

TEST(StoryHorizonGate, ThePreviousChapterStandsInWhenNothingOfTheCurrentOneIsRead)
{
    GatedNovel novel;
    novel.horizon = horizonAt(3, 0.0);
    StoryAiParts parts = novel.ai->parts();
    novel.ai = std::make_shared<StoryAi>(DatabaseService::instance().db(), parts, novel.horizon);
    runTask(askStory(*novel.ai, "What happened at the docks", "", novel.search()));
    ASSERT_EQ(novel.prompts.size(), 1);
    EXPECT_TRUE(novel.prompts[0].contains("read up to chapter 4. Answer"));
    EXPECT_TRUE(novel.prompts[0].contains("CHAPTER 3, UP TO WHERE THE READER IS:\nMara works the docks in chapter 3."));
    EXPECT_FALSE(novel.prompts[0].contains(kMarker));
}
