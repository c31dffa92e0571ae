/*
 * Drives the search controller without QML, from typed or submitted text to its rows, recent
 * searches and navigation signals. Entry matches appear as soon as text is typed, chapter titles
 * follow after a debounce on the fixture's fake clock, and downloaded text is searched
 * asynchronously. Tests that read text results or the closing note therefore wait for the progress
 * to be done first. The last part covers the small rules for title fonts and highlights, and term
 * rule lookups that hang or fail.
 */
#include "library_fixture.h"

#include "core/config/preference_store.h"
#include "core/storage/cover_storage.h"
#include "features/library/presentation/screens/library_search_controller.h"
#include "shared/navigation/reader_location.h"
#include "support/wait_until.h"
#include "l10n/localizations.h"

#include <QSignalSpy>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

class SearchScreenTest : public LibraryFixture
{
protected:
    // Lets about 200 ms of real time pass (40 rounds of 5 ms) while events are handled. It serves
    // checks that something has not happened, where there is no condition to wait for.
    void settle()
    {
        for (int i = 0; i < 40; ++i)
            QTest::qWait(5);
    }
    void waitDone(LibrarySearchController &c)
    {
        // The progress is empty until a text search has started, so it is tested before it is
        // read. This also covers the time between a submit and the first progress.
        settleUntil([&] { return c.textProgress() && c.textProgress()->done; });
    }
    // Writes a chapter's text where ChapterStorage looks for it and returns the relative path,
    // which is the form a chapter row stores. The folder is made first because opening a file for
    // writing does not create it.
    QString file(const QString &key, int idx, const QString &text)
    {
        const QString relative = ChapterStorage::relPathFor(key, idx);
        const QString path = ChapterStorage::resolve(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        return relative;
    }
    // Reduces the rows to their kinds, so that a whole page layout can be compared with one list.
    static QStringList kinds(const LibrarySearchController &c)
    {
        QStringList out;
        for (const QVariant &row : c.rows())
            out << row.toMap().value("kind").toString();
        return out;
    }
};

} // namespace

TEST_F(SearchScreenTest, InitialQueryRunsAfterLoadingAndIsRemembered)
{
    addNovel("n", "Dragon Harbor", 5);
    addChapter("n", 0, false, "The dragon wakes");
    LibrarySearchController controller(db());
    // The padding is trimmed before the query is used, so the text and the remembered search below
    // both hold "dragon".
    runTask(controller.open(QStringLiteral("  dragon ")));
    EXPECT_EQ(controller.text(), QStringLiteral("dragon"));
    EXPECT_EQ(controller.entryMatches().size(), 1);
    EXPECT_EQ(controller.chapterMatches().size(), 1);
    EXPECT_EQ(controller.recents(), QStringList{"dragon"});
    waitDone(controller);
    // Titles matched and nothing is downloaded: the note says so under the results.
    EXPECT_EQ(kinds(controller), (QStringList{"section", "entry", "section", "chapter", "note"}));
    EXPECT_EQ(controller.rows().last().toMap().value("text").toString(),
              QStringLiteral("Nothing is downloaded yet, so only titles were searched."));
}

// A found novel's own cover is its file in the cover folder; a stored name leading outside it gives none.
TEST_F(SearchScreenTest, AFoundNovelsOwnCoverIsItsFileInTheCoverFolder)
{
    QTemporaryDir covers;
    // The cover root is shared by the whole process, so the test sets it back at its end.
    NovelCoverStorage::setRootForTests(covers.path() + QStringLiteral("/novel_covers"));
    QDir().mkpath(NovelCoverStorage::root());
    // Both files exist on disk. The second novel's missing cover can then only come from where its
    // path leads, not from an absent file.
    for (const QString &path : {NovelCoverStorage::root() + QStringLiteral("/a_1.png"), covers.path() + QStringLiteral("/outside.png")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    addNovel("a", "Dragon Harbor");
    addNovel("b", "Dragon Reef");
    runTask(db().execute("UPDATE novels SET custom_cover_path = 'a_1.png' WHERE novel_key = 'a'"));
    // Seen from the novel_covers folder this name leads one level up, to the outside.png created
    // above.
    runTask(db().execute("UPDATE novels SET custom_cover_path = '../outside.png' WHERE novel_key = 'b'"));
    LibrarySearchController controller(db());
    runTask(controller.open(QStringLiteral("dragon")));
    QHash<QString, QString> paths;
    for (const QVariant &row : controller.rows()) {
        // Rows without a cover, such as section labels, give an empty map here and are passed
        // over.
        const QVariantMap cover = row.toMap().value("cover").toMap();
        if (!cover.isEmpty())
            paths.insert(cover.value("title").toString(), cover.value("localPath").toString());
    }
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(paths.value("Dragon Harbor"), NovelCoverStorage::root() + QStringLiteral("/a_1.png"));
    EXPECT_EQ(paths.value("Dragon Reef"), QString());
    NovelCoverStorage::setRootForTests(QString());
}

TEST_F(SearchScreenTest, TypingShowsTitlesAtOnceAndTheRestAfterTheDebounce)
{
    addNovel("n", "Dragon Harbor", 5);
    addChapter("n", 0, false, "Dragons everywhere");
    LibrarySearchController controller(db());
    runTask(controller.open());
    // One Latin letter is too short to be a query, so the controller stays idle and keeps the
    // introduction.
    controller.textEdited("d");
    EXPECT_TRUE(controller.idle());
    EXPECT_EQ(kinds(controller).first(), QStringLiteral("intro"));
    {
        // A language chosen while the search page stays in the stack: its rows are worded again.
        const QString was = CurrentLocalizations::instance().chosenLanguage();
        // The language is shared by the whole process. The old choice is put back before the
        // check, so a failed expectation does not carry French into later tests.
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
        const QString french = controller.rows().first().toMap().value("text").toString();
        CurrentLocalizations::instance().setChosenLanguage(was);
        EXPECT_TRUE(french.startsWith(QStringLiteral("Titres, auteurs"))) << french.toStdString();
    }
    controller.textEdited("dr");
    EXPECT_FALSE(controller.idle());
    // Entry matches are there without the clock having moved, while chapter titles still wait for
    // the debounce.
    EXPECT_EQ(controller.entryMatches().size(), 1);
    EXPECT_TRUE(controller.chapterMatches().isEmpty());
    // The two steps pin the debounce to 500 ms exactly: nothing at 499, the result at 499 + 1.
    m_clock->advance(std::chrono::milliseconds(499));
    EXPECT_TRUE(controller.chapterMatches().isEmpty());
    m_clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(controller.chapterMatches().size(), 1);
    EXPECT_EQ(controller.lastRunQuery(), QStringLiteral("dr"));
    EXPECT_TRUE(controller.recents().isEmpty()); // typing alone remembers nothing

    // The same query submitted twice does not start the text search again.
    waitDone(controller);
    const int runs = controller.runs();
    // "dr " is trimmed to "dr", which equals the query that already ran, so the run counter stays
    // where it was for both calls.
    controller.submit("dr");
    controller.submit("dr ");
    EXPECT_EQ(controller.runs(), runs);
    // Clearing drops the text progress as well as the query, so no old results remain under the
    // introduction.
    controller.clearField();
    EXPECT_TRUE(controller.idle());
    EXPECT_FALSE(controller.textProgress());
}

TEST_F(SearchScreenTest, RecentSearchesKeepFiveNewestFirst)
{
    LibrarySearchController controller(db());
    runTask(controller.open());
    for (const char *q : {"one", "two", "three", "four", "five", "six"})
        controller.submit(q);
    // Six searches go in and the list holds five, so "one", the oldest, falls out.
    EXPECT_EQ(controller.recents(), (QStringList{"six", "five", "four", "three", "two"}));
    controller.useRecent("four");
    // Using a recent search moves it to the front and does not add it twice: "four" goes from
    // third place to first and the other four keep their order.
    EXPECT_EQ(controller.recents(), (QStringList{"four", "six", "five", "three", "two"}));
    EXPECT_EQ(controller.text(), QStringLiteral("four"));
    controller.clearRecents();
    // Clearing removes the stored key itself and does not leave an empty list behind.
    EXPECT_FALSE(AppScope::instance().prefs().containsKey(LibrarySearchRecent::kKey));
}

TEST_F(SearchScreenTest, TextGroupsShowThreeHitsAndSeeAllBeyond)
{
    // The numbers set how recent each novel is, and with them the order of the groups: "three"
    // comes before "four".
    addNovel("three", "Alpha", 5);
    addNovel("four", "Beta", 4);
    for (int i = 0; i < 3; ++i)
        addChapter("three", i, true, "c", file("three", i, "a word here"));
    for (int i = 0; i < 4; ++i)
        addChapter("four", i, true, "c", file("four", i, "a word here"));
    LibrarySearchController controller(db());
    runTask(controller.open());
    controller.submit("word");
    waitDone(controller);
    // A group shows at most three hits. The first novel has exactly three and needs no further
    // row, while the second has four, so three are shown and a seeAll row follows.
    EXPECT_EQ(kinds(controller), (QStringList{"section", "groupHeader", "hit", "hit", "hit", "groupHeader", "hit", "hit",
                                              "hit", "seeAll"}));
    // Row 0 is the section label and row 1 the group header, so row 2 is the first hit. Its
    // chapter index 0 is shown as "Ch. 1".
    QVariantMap hit = controller.rows()[2].toMap();
    EXPECT_EQ(hit.value("chapter").toString(), QStringLiteral("Ch. 1"));
    // The snippet comes in three parts, before, match and after, so the marked word is at index 1.
    EXPECT_EQ(hit.value("snippet").toStringList()[1], QStringLiteral("word"));
}

TEST_F(SearchScreenTest, OpeningResults)
{
    // The slash, question-free quotes, space and emoji all have to survive as one path segment; an
    // unencoded slash would split the key in two.
    const QString key = QStringLiteral("site:a/b \"q\" 📚");
    addNovel(key, "Harbor", 5);
    addChapter(key, 2, true, "Harbor lights", file(key, 2, "the harbor at night"));
    LibrarySearchController controller(db());
    runTask(controller.open());
    controller.submit("harbor");
    waitDone(controller);
    // The spies are connected before the first result is opened, since they record only what is
    // emitted afterwards.
    QSignalSpy closed(&controller, &LibrarySearchController::closeRequested);
    QSignalSpy page(&controller, &LibrarySearchController::openItemPage);
    QSignalSpy pushed(&controller, &LibrarySearchController::navigate);
    QSignalSpy adopted(&controller, &LibrarySearchController::hitsAdopted);

    // The same chapter is reached in two ways, by its title "Harbor lights" and by a hit in its
    // text, and both give a reader location.
    controller.openChapter(0);
    controller.openHit(0, 0);
    EXPECT_EQ(closed.count(), 0); // the reader opens over the search screen
    ASSERT_EQ(pushed.count(), 2);
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(key));
    EXPECT_EQ(pushed[0][0].toString(), QStringLiteral("/novel/%1/reader/2").arg(encoded));
    // A hit also carries its place in the text: in "the harbor at night" the match starts at
    // offset 4, after "the" and a space.
    EXPECT_EQ(pushed[1][0].toString(), QStringLiteral("/novel/%1/reader/2?hl=4").arg(encoded));
    EXPECT_EQ(adopted.count(), 1);

    // An entry leads to the item's page and asks for the search to be closed, unlike the two
    // reader locations above.
    controller.openEntry(0);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(page[0][0].toString(), QStringLiteral("/novel/") + encoded);
    // The "book:" prefix selects the book route and is left out of the path, the rest is encoded,
    // and the chapter travels as idx.
    EXPECT_EQ(ReaderRoutes::readerLocation("book:x/y", 3), QStringLiteral("/book/x%2Fy?idx=3"));
    // A scroll fraction above the end is held to 1.0, so 1.7 does not reach the location.
    EXPECT_EQ(ReaderRoutes::readerLocation("n", 1, std::nullopt, 1.7), QStringLiteral("/novel/n/reader/1?pct=1.0"));
}

TEST(SearchScreenRulesTest, TitleFaceAndHighlightParts)
{
    // Vietnamese accents, the long dash and curly quotes are within the face. A single character
    // outside it, as in the next two lines, rules it out for the whole title.
    EXPECT_TRUE(serifFaceDraws(QStringLiteral("Tiếng Việt — “Café”")));
    EXPECT_FALSE(serifFaceDraws(QStringLiteral("Café 東")));
    EXPECT_FALSE(serifFaceDraws(QStringLiteral("a😀")));
    // The range includes its start and excludes its end, so {2, 4} marks "cd".
    EXPECT_EQ(markedParts("abcdef", TextRange{2, 4}), (QStringList{"ab", "cd", "ef"}));
    // An end beyond the text is cut to its length, so {2, 9} marks only "c". A range that starts
    // past the end marks nothing and leaves the text whole, as the next line shows.
    EXPECT_EQ(markedParts("abc", TextRange{2, 9}), (QStringList{"ab", "c", ""}));
    EXPECT_EQ(markedParts("abc", TextRange{5, 1}), (QStringList{"abc", "", ""}));
    EXPECT_EQ(markedParts("abc", std::nullopt), (QStringList{"abc", "", ""}));
}

TEST_F(SearchScreenTest, TermRulesThatNeverArriveCountAsNoneAfterThreeSeconds)
{
    addNovel("n", "N", 5);
    addChapter("n", 0, true, "c", file("n", 0, "the Hero speaks"));
    // A lookup that never completes (its provider hangs), and one that fails.
    auto never = std::make_shared<FakeClock>();
    // The lookup waits on a clock of its own. Moving the fixture's clock can then run out the
    // controller's deadline while the lookup itself is still hanging.
    const TermRulesLookup hanging = [never](QString) -> QCoro::Task<QList<TermRule>> {
        auto wait = never->delay(std::chrono::hours(1));
        co_await wait;
        // If this rule were applied, "the Hero speaks" would become "the needle speaks" and a
        // search for "hero" would find nothing. The one group found below proves that the search
        // ran without it.
        co_return QList<TermRule>{{"Hero", "needle", true}};
    };
    LibrarySearchController controller(db(), hanging);
    runTask(controller.open());
    controller.submit("hero");
    // Gives the search real time in which it could end too early; until the fake clock moves, it
    // has to keep waiting for the rules.
    settle();
    settleUntil([&] { return !(controller.textProgress()->done); });
    EXPECT_FALSE(controller.textProgress()->done);
    m_clock->advance(std::chrono::seconds(3));
    waitDone(controller);
    ASSERT_TRUE(controller.textProgress()->done);
    ASSERT_EQ(controller.textProgress()->groups.size(), 1); // searched without the rule

    const TermRulesLookup failing = [](QString) -> QCoro::Task<QList<TermRule>> {
        throw std::runtime_error("rules unreadable");
        // This line is not reached, but co_return makes the lambda a coroutine. Without it the
        // exception would leave the call itself and not arrive through the awaited task.
        co_return {};
    };
    LibrarySearchController second(db(), failing);
    runTask(second.open());
    second.submit("hero");
    // A failed lookup needs no clock movement: the search goes on without rules as soon as the
    // error arrives.
    waitDone(second);
    EXPECT_EQ(second.textProgress()->groups.size(), 1);

    // The hung lookup answering long after its deadline changes nothing (and its wait ends with the test).
    never->advance(std::chrono::hours(1));
    settle();
    settleUntil([&] { return controller.textProgress()->groups.size() == 1; });
    EXPECT_EQ(controller.textProgress()->groups.size(), 1);
}
