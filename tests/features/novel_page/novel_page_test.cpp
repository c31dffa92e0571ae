// The novel page's rules and state: layout, labels, chips, synopsis, variants, menu, the badge, the web-view
// hold, a reused state, the warm-up paths, the variant switch and removal.
#include "alternate_of.h"
#include "../novel_chapters/chapters_fixture.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/network/needs_client_html.h"
#include "features/ai/data/ai_keys.h"
#include "features/byo/data/byo_keep_alive.h"
#include "features/downloads/data/chapter_listing_service.h"
#include "features/library/domain/shelf_facts.h"
#include "features/library/presentation/providers/pending_novel_removals.h"
#include "features/novel/chapters/data/novel_update_checker.h"
#include "features/novel/page/data/novel_quick_links.h"
#include "features/novel/page/data/novel_warm_up.h"
#include "features/novel/page/domain/novel_page_rules.h"
#include "features/novel/page/presentation/novel_detail_state.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "support/fake_api_server.h"
#include "support/fake_clock.h"
#include "support/shared_client_setup.h"
#include "support/wait_until.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <algorithm>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds an unsaved row for tests that pass a NovelLocal straight to a rule. The count of 20
// matters to the label cases, where index 1 gives 1/20, or 5%. Fields not set here keep their
// defaults, so a test must set custom texts, variants or a source address itself.
NovelLocal novel(const QString &key = QStringLiteral("k"))
{
    NovelLocal n;
    n.novelKey = key;
    n.title = QStringLiteral("The Lantern Keeper");
    n.author = QStringLiteral("Ada Veyl");
    n.chapterCount = 20;
    return n;
}

// Records what the warm-up asks of the update checker.
class RecordingChecker : public NovelUpdateChecker
{
public:
    QStringList backfilled;
    int captures = 0;
    bool lastHadHint = false;
    // While this is true, a capture calls onSeeded at once, as if chapters had arrived. The
    // warm-up cases rely on it when they expect as many chaptersReloaded signals as captures.
    bool seed = true;
    // Notes the key and leaves the database alone, so tests with this checker must look at the
    // list, not at is_byo_html. The inherited version, which does write the row, is covered by
    // DefaultBackfillMarksTheRow.
    QCoro::Task<> backfillIsByoHtml(QString novelKey) override
    {
        backfilled << novelKey;
        co_return;
    }
    // Counts the call and keeps just whether a hint came with it. A hint tells the road that began
    // with the listing's needs-client-html answer from the one that began with the novel's own
    // key.
    QCoro::Task<> captureAndSeedByoChapters(std::optional<NeedsClientHtmlException> hint, NovelLocal,
                                            std::function<void()> onSeeded) override
    {
        ++captures;
        lastHadHint = hint.has_value();
        if (seed && onSeeded)
            onSeeded();
        co_return;
    }
};

} // namespace

TEST(NovelPageRules, LayoutAndRoute)
{
    EXPECT_TRUE(NovelPage::twoPanes(1000, 1000, 800));
    EXPECT_DOUBLE_EQ(NovelPage::leftPaneWidth(1000), 460);
    // 384 is 48% of 800, while the same share of 1000 would be 480 and the line above expects 460.
    // The pane therefore does not grow in step with the page width.
    EXPECT_DOUBLE_EQ(NovelPage::leftPaneWidth(800), 384);
    EXPECT_FALSE(NovelPage::twoPanes(900, 900, 1200));
    // The first argument is held to its own minimum: 759 is refused although 1200 by 800 is
    // landscape. The case before it is the reverse, wide enough at 900 but taller than wide.
    EXPECT_FALSE(NovelPage::twoPanes(759, 1200, 800));
    EXPECT_FALSE(NovelPage::twoPanes(1000, 1000, 1000)); // square is not landscape
    EXPECT_TRUE(NovelPage::scrollToFirstNewFrom(QStringLiteral("1")));
    EXPECT_FALSE(NovelPage::scrollToFirstNewFrom(QStringLiteral("true")));
    EXPECT_FALSE(NovelPage::scrollToFirstNewFrom(std::nullopt));
}

TEST(NovelPageRules, LabelsFollowTheReadingPosition)
{
    NovelLocal n = novel();
    struct Case {
        std::optional<int> index;
        qint64 count;
        const char *label;
        const char *subtitle;
        bool story;
    };
    // The index counts from zero and the labels from one, so index 1 reads "Ch.2". Index 0 is
    // treated like no position at all. The percentage is index over count, 2/20 giving 10%; with a
    // count of 0 there is nothing to divide by and the subtitle falls back to the author. The
    // story button first appears at index 2.
    const Case cases[] = {
        {std::nullopt, 20, "Read", "Ada Veyl", false},
        {0, 20, "Read", "Ada Veyl", false},
        {1, 20, "Continue Ch.2", "Chapter 2 · 5%", false},
        {2, 20, "Continue Ch.3", "Chapter 3 · 10%", true},
        {5, 0, "Continue Ch.6", "Ada Veyl", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        n.chapterCount = c.count;
        EXPECT_EQ(NovelPage::primaryActionLabel(c.index), QString::fromUtf8(c.label));
        EXPECT_EQ(NovelPage::capsuleSubtitle(n, c.index), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(NovelPage::showsStoryButton(c.index), c.story);
    }
    // With no saved position the primary action opens index 0, which matches the plain "Read"
    // label above.
    EXPECT_EQ(NovelPage::primaryChapterIndex(std::nullopt), 0);
    EXPECT_EQ(NovelPage::primaryChapterIndex(7), 7);
}

TEST(NovelPageRules, HeroChipsStatusAndSynopsis)
{
    NovelLocal n = novel();
    // Nine tags go in and eight come out, in their original order: the hero row stops at eight and
    // drops the ninth.
    n.tags = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    EXPECT_EQ(NovelPage::heroTags(n), (QStringList{"a", "b", "c", "d", "e", "f", "g", "h"}));
    // An empty custom list is still a set value. It replaces the source's tags with none instead
    // of falling back to them, which is how a reader can clear all tags.
    n.customTags = QStringList();
    EXPECT_TRUE(NovelPage::heroTags(n).isEmpty());

    EXPECT_EQ(NovelPage::statusWordKey("completed"), "libraryStatusComplete");
    // The match is case-sensitive. "Completed" is not recognised and gets the ongoing word, the
    // same fallback as an empty status.
    EXPECT_EQ(NovelPage::statusWordKey("Completed"), "libraryStatusOngoing");
    EXPECT_EQ(NovelPage::statusWordKey("hiatus"), "libraryStatusHiatus");
    EXPECT_EQ(NovelPage::statusWordKey(""), "libraryStatusOngoing");

    // Either of two limits brings up the toggle: more than 280 characters, or more than four
    // lines. The five-line text below is nine characters long, so its line breaks alone decide it.
    EXPECT_FALSE(NovelPage::synopsisNeedsToggle(QString(280, QLatin1Char('x'))));
    EXPECT_TRUE(NovelPage::synopsisNeedsToggle(QString(281, QLatin1Char('x'))));
    EXPECT_TRUE(NovelPage::synopsisNeedsToggle(QStringLiteral("a\nb\nc\nd\ne")));
    EXPECT_FALSE(NovelPage::synopsisNeedsToggle(QStringLiteral("a\nb\nc\nd")));
}

TEST(NovelPageRules, ReadCountCountsMarksAroundThePosition)
{
    // Position 9 covers indexes 0 to 9, which is ten chapters. The mark on 15 lies beyond the
    // position and adds one, and the false mark on 3 takes one away, so the result is 10 + 1 - 1 =
    // 10.
    EXPECT_EQ(readChapterCount(20, 9, {{15, true}, {3, false}}), 10);
}

TEST(NovelPageRules, TranslationSourceLeavesCustomValuesOut)
{
    NovelLocal n = novel();
    // The markup is stripped before the text goes to translation, so the source holds "Once"
    // without its paragraph tags.
    n.synopsis = QStringLiteral("<p>Once</p>");
    auto source = NovelPage::translationSource(n);
    EXPECT_EQ(source.title, n.title);
    EXPECT_EQ(source.synopsis, QStringLiteral("Once"));
    // Title and synopsis are left out independently. A custom title empties the title and leaves
    // the synopsis to be translated; both are empty once each has a custom value.
    n.customTitle = QStringLiteral("Mine");
    source = NovelPage::translationSource(n);
    EXPECT_EQ(source.title, QString());
    EXPECT_EQ(source.synopsis, QStringLiteral("Once"));
    n.customSynopsis = QStringLiteral("Also mine");
    source = NovelPage::translationSource(n);
    EXPECT_TRUE(source.title.isEmpty() && source.synopsis.isEmpty());
    n.customTitle = QStringLiteral("   "); // blank is no custom title
    EXPECT_EQ(NovelPage::translationSource(n).title, n.title);
}

TEST(NovelPageRules, VariantPicker)
{
    NovelLocal n = novel();
    EXPECT_TRUE(NovelPage::offeredVariants(n).isEmpty());
    // The unknown name is dropped, which leaves "web" alone. One variant is no choice, so nothing
    // is offered, just as for a novel that lists no variants.
    n.sourceVariants = QStringList{"web", "bogus"};
    EXPECT_TRUE(NovelPage::offeredVariants(n).isEmpty());
    n.sourceVariants = QStringList{"web", "webplus", "ai"};
    // Switching AI off does not take "ai" out of the picker. The variant stays on offer, and
    // aiUnavailable and the note tell the reader why it cannot be used.
    n.aiEnabled = false;
    EXPECT_EQ(NovelPage::offeredVariants(n), (QStringList{"web", "webplus", "ai"}));
    EXPECT_TRUE(NovelPage::aiUnavailable(n));
    n.contentVariant = QStringLiteral("ai");
    EXPECT_EQ(NovelPage::variantNoteKey(n), "variantAiUnavailable");
    // An unset aiEnabled is not the same as false. With the flag unknown the note turns to the
    // counts: 80 unlocked of 100 chapters means the AI text covers part of the novel.
    n.aiEnabled.reset();
    n.chapterCount = 100;
    n.unlockCount = 80;
    EXPECT_EQ(NovelPage::variantNoteKey(n), "variantAiPartial");
    // The counts still say 80 of 100 here, yet "web" has no note and "webplus" has the switch
    // note. The partial-AI note depends on the chosen variant as well as on the counts.
    n.contentVariant = QStringLiteral("web");
    EXPECT_EQ(NovelPage::variantNoteKey(n), "");
    n.contentVariant = QStringLiteral("webplus");
    EXPECT_EQ(NovelPage::variantNoteKey(n), "variantSwitchNote");
}

TEST(NovelPageRules, MenuAndSourceAddress)
{
    NovelLocal n = novel();
    // Entries without an id are left out of the count, so the numbers below cover those that carry
    // an action id. Adding or removing an entry that has no id does not disturb them.
    const auto items = [](const QList<NovelPage::MenuEntry> &entries) {
        return std::count_if(entries.begin(), entries.end(), [](const auto &e) { return !e.id.isEmpty(); });
    };
    EXPECT_EQ(items(NovelPage::actionMenuEntries(n, false)), 10);
    n.sourceUrl = QStringLiteral("https://site.example/n/1");
    // Passing true here is what the check mark on translateMetadata reflects. The destructive
    // entry has to stay last, so new entries belong before it.
    const auto entries = NovelPage::actionMenuEntries(n, true);
    EXPECT_EQ(items(entries), 11);
    EXPECT_TRUE(std::find_if(entries.begin(), entries.end(), [](const auto &e) { return e.id == "translateMetadata"; })->checked);
    EXPECT_TRUE(entries.last().destructive);

    EXPECT_EQ(NovelPage::openableSourceUrl("https://site.example/n/1"), QStringLiteral("https://site.example/n/1"));
    EXPECT_EQ(NovelPage::openableSourceUrl("www.site.example/a"), QStringLiteral("https://www.site.example/a"));
    // Only a lower-case "www." is taken for a web address, as everywhere else a link is opened.
    for (const char *bad : {"javascript:alert(1)", "file:///etc/passwd", "ftp://site.example/x", "https://", "no host",
                            "WWW.site.example/a"})
        EXPECT_FALSE(NovelPage::openableSourceUrl(QString::fromUtf8(bad))) << bad;
}

// Runs a real NovelDetailState against a fake server and the test database, with the update
// checker replaced by a recorder. A test adds rows and sets the listing reply first, then calls
// open(), and calls pageShown() itself when it wants the work that follows the first frame.
class NovelPageState : public ChaptersFixture
{
protected:
    void SetUp() override
    {
        startSharedClientAgainst(m_api, {}, std::chrono::milliseconds(1500));
        m_api.on("GET", "/novels/k/chapters", [](const FakeHttpRequest &) {
            return FakeHttpReply::json(QJsonObject{{"chapter_count", 0}, {"chapters", QJsonArray{}}});
        });
        m_api.on("GET", "/novels/other/chapters", [](const FakeHttpRequest &) {
            return FakeHttpReply::json(QJsonObject{{"chapter_count", 0}, {"chapters", QJsonArray{}}});
        });
        // The key is captured by value because the handler outlives the loop. The reply is looked
        // up when a request arrives, so listingAnswers can be called after SetUp and can change
        // the answer between rounds. A key with no reply set gets a 404.
        for (const QString key : {QStringLiteral("k"), QStringLiteral("other")})
            m_api.on("GET", QStringLiteral("/novels/%1/chapter-listing").arg(key), [this, key](const FakeHttpRequest &) {
                return m_listingReplies.value(key, FakeHttpReply::json(QJsonObject{{"detail", "none"}}, 404));
            });
    }
    // Returns once the phase has left "loading", whether the novel was found or not, so callers
    // check the phase themselves. It does not call pageShown(), so neither the badge clearing nor
    // the warm-up has begun. The caller owns the state, and destroying it stands for leaving the
    // page.
    std::unique_ptr<NovelDetailState> open(const QString &key)
    {
        auto state = std::make_unique<NovelDetailState>(&db(), &m_listing, &m_checker, &m_keepAlive);
        state->setNovelKey(key);
        EXPECT_TRUE(waitUntil([&] { return state->phase() != QLatin1String("loading"); }));
        return state;
    }
    // Counts requests by exact path, so the plain chapters route is not included. The total builds
    // up until clearRequests() is called.
    int listingRequests(const QString &key) const
    {
        int n = 0;
        for (const FakeHttpRequest &r : m_api.requests(0))
            if (r.path == QStringLiteral("/novels/%1/chapter-listing").arg(key))
                ++n;
        return n;
    }
    void listingAnswers(const QString &key, FakeHttpReply reply) { m_listingReplies.insert(key, std::move(reply)); }

    FakeApiServer m_api{1};
    QHash<QString, FakeHttpReply> m_listingReplies;
    ChapterListingService m_listing;
    RecordingChecker m_checker;
    ByoWebviewKeepAlive m_keepAlive{std::chrono::milliseconds(10)};
};

TEST_F(NovelPageState, OpeningClearsTheBadgeAfterDecidingItHadNewChapters)
{
    // The third argument is SQL text of column assignments for the new row. A value of 3 gives the
    // state something to notice before pageShown() sets it to 0.
    addNovel("k", 5, "new_chapter_count = 3");
    listingAnswers("k", FakeHttpReply::json(QJsonObject{{"novel_key", "k"}, {"chapter_count", 5}, {"chapters", QJsonArray{}}}));
    auto state = open("k");
    EXPECT_EQ(state->phase(), "shown");
    EXPECT_TRUE(state->hadNewChapters());
    EXPECT_EQ(one("SELECT new_chapter_count FROM novels WHERE novel_key = 'k'"), "3"); // not before the first frame
    state->pageShown();
    ASSERT_TRUE(waitUntil([&] { return one("SELECT new_chapter_count FROM novels WHERE novel_key = 'k'") == "0"; }));
    // Leaves time for the row's own change to reach the state. Checking at once could pass merely
    // because the update had not yet arrived.
    QTest::qWait(50);
    settleUntil([&] { return state->hadNewChapters(); });
    EXPECT_TRUE(state->hadNewChapters()); // the cleared badge does not change the decision
}

// The share action recommends the novel as the app recommends itself: the title, "by" and the author, the source,
// and the line naming Velmora.
TEST_F(NovelPageState, ShareCopiesTheRecommendation)
{
    // The spaces around the author show that the name is trimmed before it goes after "by". The
    // last expectation covers a key with no row, where share() copies nothing it could recommend
    // and returns false.
    addNovel("k", 5, "author = '  Wen Lin ', source_url = 'https://site.example/n/1'");
    auto state = open("k");
    ASSERT_TRUE(state->share());
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("T\nby Wen Lin\n\nhttps://site.example/n/1\n\nRead it on Velmora: https://velmora.app"));
    EXPECT_FALSE(open("nobody")->share());
}

TEST_F(NovelPageState, MissingRowAndLocalNovel)
{
    auto missing = open("nobody");
    EXPECT_EQ(missing->phase(), "missing");
    addNovel("local:welcome", 3);
    auto local = open("local:welcome");
    EXPECT_TRUE(local->isLocal());
    // "k2" has no row, so this also shows that a missing novel is not taken for a local one.
    EXPECT_FALSE(open("k2")->isLocal());
}

// Turning the title translation on opens the AI settings only when no AI can run at all (a provider that needs a
// key and has none); a key with a blank model does not send the user there, and switching off never does.
TEST_F(NovelPageState, TurningTheTitleTranslationOnAsksForAiSettingsOnlyWhenNoAiCanRun)
{
    addNovel("k", 5);
    auto state = open("k");
    // The spy's count is cumulative. It stays at 1 through the later switches, which means that
    // neither switching off nor switching on with a key asked again.
    QSignalSpy asked(state.get(), &NovelDetailState::aiSettingsNeeded);
    runTask(state->switchMetadataTranslation(true));
    EXPECT_EQ(asked.count(), 1);
    runTask(state->switchMetadataTranslation(false));
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(one("SELECT translate_metadata FROM novel_ai_prefs WHERE novel_key = 'k'"), "0");

    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
    // Loading has to finish before the update, so that the blank model is applied on top of the
    // stored preferences and is not overtaken by them.
    runTask(prefs.whenLoaded());
    runTask(prefs.updatePrefs([](const ReaderPrefs &p) { return p.copyWith({.aiModel = QStringLiteral(" ")}); }));
    runTask(AiServices::instance().keys().save(QStringLiteral("secret")));
    runTask(state->switchMetadataTranslation(true));
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(one("SELECT translate_metadata FROM novel_ai_prefs WHERE novel_key = 'k'"), "1");
}

TEST_F(NovelPageState, WebViewHoldFollowsTheRowAndEndsWithThePage)
{
    addNovel("k", 5);
    listingAnswers("k", FakeHttpReply::json(QJsonObject{{"novel_key", "k"}, {"chapter_count", 5}, {"chapters", QJsonArray{}}}));
    auto state = open("k");
    EXPECT_FALSE(state->holdsWebView());
    // The row is changed behind the state's back, with no call on the state. The hold must follow
    // from watching the row, which is why the test waits for it.
    exec("UPDATE novels SET is_byo_html = 1 WHERE novel_key = 'k'");
    ASSERT_TRUE(waitUntil([&] { return state->holdsWebView(); }));
    EXPECT_EQ(m_keepAlive.holderCount(), 1);
    // Destroying the state has to give up its hold at once: the count is read on the next line
    // without waiting.
    state.reset();
    EXPECT_EQ(m_keepAlive.holderCount(), 0);

    addNovel("novelupdates:x", 1);
    // This row has no is_byo_html mark. The hold comes from the "novelupdates:" key alone.
    auto nu = open("novelupdates:x");
    EXPECT_TRUE(nu->holdsWebView());
}

TEST_F(NovelPageState, AReusedStateFollowsTheNewKeyWithoutWarmingUpAgain)
{
    addNovel("k", 5);
    addNovel("other", 5, "new_chapter_count = 2");
    listingAnswers("k", FakeHttpReply::json(QJsonObject{{"novel_key", "k"}, {"chapter_count", 5}, {"chapters", QJsonArray{}}}));
    listingAnswers("other", FakeHttpReply::json(QJsonObject{{"novel_key", "other"}, {"chapter_count", 5}, {"chapters", QJsonArray{}}}));
    auto state = open("k");
    state->pageShown();
    // The warm-up for "k" must have sent its request before the key changes; otherwise the zero
    // requests for "other" would prove nothing about a second warm-up.
    ASSERT_TRUE(waitUntil([&] { return listingRequests("k") == 1; }));
    EXPECT_FALSE(state->hadNewChapters());
    state->setNovelKey("other");
    // The badge of the new novel is cleared without another pageShown(), because the page is
    // already on screen. Its count of 2 does not alter hadNewChapters() either, which keeps the
    // answer made for "k".
    ASSERT_TRUE(waitUntil([&] { return one("SELECT new_chapter_count FROM novels WHERE novel_key = 'other'") == "0"; }));
    QTest::qWait(100);
    EXPECT_EQ(listingRequests("other"), 0);
    EXPECT_FALSE(state->hadNewChapters()); // decided once, at creation
    EXPECT_EQ(m_checker.captures, 0);
}

TEST_F(NovelPageState, WarmUpPaths)
{
    struct Case {
        const char *name;
        FakeHttpReply reply;
        int captures;
        bool marked;
    };
    // An answer asking for client HTML leads to a mark, a capture and a reload. A listing that
    // arrives needs none of these, and a plain failure such as the 404 is left alone, without a
    // capture.
    const Case cases[] = {
        {"listed", FakeHttpReply::json(QJsonObject{{"novel_key", "k"}, {"chapter_count", 5}, {"chapters", QJsonArray{}}}), 0, false},
        {"needs client html", FakeApiServer::needsClientHtml(QJsonObject{{"code", "needs_client_html"}, {"source_url", "https://site/n"}}), 1, true},
        {"failed", FakeHttpReply::json(QJsonObject{{"detail", "boom"}}, 404), 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds share one fixture, so the row, the request log, the recorder and the held
        // listing are all reset. Without invalidate() a listing held from the round before could
        // answer with no request, and the wait below would fail.
        exec("DELETE FROM novels");
        m_api.clearRequests();
        m_checker.backfilled.clear();
        m_checker.captures = 0;
        m_listing.invalidate("k");
        addNovel("k", 5);
        listingAnswers("k", c.reply);
        auto state = open("k");
        // The spy has to be attached before pageShown(), which starts the warm-up, or an early
        // reload would be missed.
        QSignalSpy reloads(state.get(), &NovelDetailState::chaptersReloaded);
        state->pageShown();
        ASSERT_TRUE(waitUntil([&] { return listingRequests("k") >= 1; }));
        // The first request has already been seen. This pause gives a second one, or a late
        // capture, the chance to show up before the exact counts are checked.
        QTest::qWait(150);
        settleUntil([&] { return listingRequests("k") == 1; });
        EXPECT_EQ(listingRequests("k"), 1);
        EXPECT_EQ(m_checker.captures, c.captures);
        EXPECT_EQ(m_checker.backfilled.size(), c.marked ? 1 : 0);
        EXPECT_EQ(reloads.count(), c.captures);
        if (c.captures)
            EXPECT_TRUE(m_checker.lastHadHint);
    }
}

TEST_F(NovelPageState, WarmUpOfAMarkedOrNovelUpdatesNovelCapturesWithoutAHint)
{
    addNovel("novelupdates:x", 1); // its listing request fails (no such route)
    // Calls the warm-up directly, with callbacks in place of a page. currentRow gives no row, yet
    // a capture is still expected, so the row passed in is enough for this road.
    NovelWarmUpPage page;
    page.shown = [] { return true; };
    page.currentRow = [] { return std::optional<NovelLocal>(); };
    NovelLocal row = novel(QStringLiteral("novelupdates:x"));
    runTask(warmUpNovelPage(row, m_listing, m_checker, page));
    EXPECT_EQ(m_checker.captures, 1);
    EXPECT_FALSE(m_checker.lastHadHint);
    EXPECT_TRUE(m_checker.backfilled.isEmpty());

    // Leaving the page before the listing answers: nothing further.
    page.shown = [] { return false; };
    // The listing must be asked afresh for the second run. The capture count is not reset, so
    // staying at 1 means the run stopped once shown() said the page was gone.
    m_listing.invalidate("novelupdates:x");
    runTask(warmUpNovelPage(row, m_listing, m_checker, page));
    EXPECT_EQ(m_checker.captures, 1);
}

TEST_F(NovelPageState, DefaultBackfillMarksTheRow)
{
    addNovel("k", 1);
    NovelUpdateChecker plain;
    runTask(plain.backfillIsByoHtml("k"));
    EXPECT_EQ(one("SELECT is_byo_html FROM novels WHERE novel_key = 'k'"), "1");
}

// The page closes as it removes; the batch and its Undo belong to the application, so they outlive the page.
// Undo of a status picked on the page hands the texts the row held back to the restoring road: the row gets its
// old text again without a second status change being recorded.
TEST_F(NovelPageState, UndoingAStatusRestoresTheTextTheRowHeld)
{
    addNovel("k", 2, "reading_status = 'plan'");
    auto state = open("k");
    QSignalSpy changed(state.get(), &NovelDetailState::statusChanged);
    // Capturing starts before the status is set, so the log covers both the change and its undo.
    // Exactly one setReadingStatus() line then shows that the undo took another road.
    LogCapture log;
    state->setReadingStatus(QStringLiteral("dropped"));
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 1; }));
    EXPECT_EQ(one("SELECT reading_status FROM novels WHERE novel_key = 'k'"), "dropped");
    state->undoReadingStatus();
    ASSERT_TRUE(waitUntil([&] { return one("SELECT reading_status FROM novels WHERE novel_key = 'k'") == "plan"; }));
    // The lines are kept in one list because the begin and end iterators below must belong to the
    // same container.
    const QStringList lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QString &l) { return l.contains(QLatin1String("setReadingStatus()")); }),
              1)
        << lines.join(u'\n').toStdString();
}

// The page's "mark all read" is the library list's command, as the shelf's menu is: one logged road to the
// catch-up, which moves the position to the last chapter and clears the new-chapter count.
TEST_F(NovelPageState, MarkAllReadTakesTheLibraryListsRoad)
{
    addNovel("k", 5, "new_chapter_count = 2");
    auto state = open("k");
    LogCapture log;
    state->markAllRead();
    // Indexes count from zero, so the last of five chapters is 4. markAllRead() hands back nothing
    // to await, hence the wait on the database.
    ASSERT_TRUE(waitUntil([&] { return one("SELECT chapter_idx FROM reading_progress WHERE novel_key = 'k'") == "4"; }));
    EXPECT_EQ(one("SELECT new_chapter_count FROM novels WHERE novel_key = 'k'"), "0");
    EXPECT_TRUE(log.contains(QStringLiteral("[LibraryNotifier] markAllRead() novelKey=k"))) << log.lines().join(u'\n').toStdString();

    // A catch-up that fails is not swallowed by the page: it reaches the application's report of uncaught
    // errors, and the novel is left as it was.
    exec("UPDATE novels SET new_chapter_count = 3 WHERE novel_key = 'k'");
    // The trigger refuses any update of new_chapter_count, so it has to come after the statement
    // that sets the count to 3. Its message is what the test later looks for in the log.
    exec("CREATE TRIGGER no_catch_up BEFORE UPDATE OF new_chapter_count ON novels "
         "BEGIN SELECT RAISE(ABORT, 'catch-up refused'); END");
    log.clear();
    state->markAllRead();
    EXPECT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("[main] uncaught error: ")); }))
        << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("catch-up refused")));
    EXPECT_EQ(one("SELECT new_chapter_count FROM novels WHERE novel_key = 'k'"), "3");
    exec("DROP TRIGGER no_catch_up");
}

TEST_F(NovelPageState, RemovalOutlivesThePageThatStartedIt)
{
    // The cast is unchecked: it holds only while the application scope's clock is a FakeClock.
    // That clock lets the undo window pass without real waiting.
    FakeClock &clock = static_cast<FakeClock &>(AppScope::instance().clock());
    for (const bool undo : {false, true}) {
        SCOPED_TRACE(undo ? "undone" : "carried out");
        addNovel("k", 2);
        addChapters("k", 2);
        QSignalSpy notices(&AppNotices::instance(), &AppNotices::shown);
        {
            auto state = open("k");
            QSignalSpy closes(state.get(), &NovelDetailState::closeRequested);
            state->removeWithUndo();
            EXPECT_EQ(closes.count(), 1);
        } // the page is gone
        // The notice's arguments are read by position: 0 is the id that runAction needs and 2 is
        // the action's label. A change to the signal's argument order has to be carried over here.
        ASSERT_EQ(notices.count(), 1);
        EXPECT_EQ(notices.last().at(2).toString(), "Undo");
        EXPECT_TRUE(PendingNovelRemovals::instance().state().contains("k"));
        // The novel is pending but its row must still be there. The pause gives a removal that ran
        // too early time to show itself.
        QTest::qWait(50);
        settleUntil([&] { return one("SELECT COUNT(*) FROM novels WHERE novel_key = 'k'") == "1"; });
        EXPECT_EQ(one("SELECT COUNT(*) FROM novels WHERE novel_key = 'k'"), "1");
        // Undo has to run before the clock moves, since advancing by kWindow ends the time in
        // which the batch can still be taken back.
        if (undo)
            AppNotices::instance().runAction(notices.last().at(0).toInt());
        clock.advance(PendingNovelRemovals::kWindow);
        // The shelf shows the novel again once the batch is carried out or undone.
        EXPECT_TRUE(waitUntil([] { return !PendingNovelRemovals::instance().state().contains("k"); }));
        // Removal takes the chapters along with the novel, leaving 0 of 2, and undo keeps both.
        // The tables are then emptied because the next round adds the same key.
        EXPECT_EQ(one("SELECT COUNT(*) FROM chapters WHERE novel_key = 'k'"), undo ? "2" : "0");
        EXPECT_EQ(one("SELECT COUNT(*) FROM novels WHERE novel_key = 'k'"), undo ? "1" : "0");
        exec("DELETE FROM novels");
        exec("DELETE FROM chapters");
    }
}

TEST_F(NovelPageState, VariantSwitchClearsOnlyThisNovelsFallbackMarks)
{
    addNovel("k", 2, "source_variants = '[\"web\",\"webplus\"]'");
    addNovel("other", 1);
    addChapters("k", 2);
    addChapters("other", 1);
    // There is no WHERE, so the chapters of both novels are marked. The mark on "other" is the
    // control: it must survive the switch made on "k".
    exec("UPDATE chapters SET variant_fallback_from = 'webplus'");
    auto state = open("k");
    EXPECT_EQ(state->currentVariant(), "web");
    runTask(state->switchVariant("webplus"));
    EXPECT_EQ(one("SELECT content_variant FROM novels WHERE novel_key = 'k'"), "webplus");
    EXPECT_EQ(one("SELECT COUNT(*) FROM chapters WHERE novel_key = 'k' AND variant_fallback_from IS NOT NULL"), "0");
    EXPECT_EQ(one("SELECT variant_fallback_from FROM chapters WHERE novel_key = 'other'"), "webplus");
}

TEST(NovelPageRules, QuickLinkBadges)
{
    // Zero comments give no badge even when the flag says there are more. The plus sign appears
    // with a count above zero, as in "20+".
    EXPECT_EQ(NovelPage::commentBadgeText(0, true), QString());
    EXPECT_EQ(NovelPage::commentBadgeText(7, false), QStringLiteral("7"));
    EXPECT_EQ(NovelPage::commentBadgeText(20, true), QStringLiteral("20+"));
    const QList<NovelAlternate> alternates{alternateOf(30, QStringLiteral("broken")), alternateOf(22, QStringLiteral("ok")), alternateOf(0, {})};
    EXPECT_EQ(NovelPage::bestAlternateChapterCount(alternates), 22); // a broken source never counts
    // The comparison is strict: 22 chapters elsewhere beat 21 here but not 22. The broken source's
    // 30 would win both times if it counted.
    EXPECT_TRUE(NovelPage::alternatesBadgeHighlighted(alternates, 21));
    EXPECT_FALSE(NovelPage::alternatesBadgeHighlighted(alternates, 22));
    EXPECT_FALSE(NovelPage::alternatesBadgeHighlighted({alternateOf(40, QStringLiteral("broken"))}, 20));
}

namespace {
// The comments and alternates areas as a test fills them.
class FakeQuickLinks : public NovelQuickLinkSources
{
public:
    // Filled by commentCount alone. A request for alternates leaves no trace here, so the final
    // list shows for which novels the comments were asked.
    QStringList asked;
    QString sheetFrom;
    // Starts at -2 because -1 is a value the page really passes. Reading -1 afterwards therefore
    // proves the sheet was opened.
    int sheetLastIndex = -2;
    QCoro::Task<NovelCommentCount> commentCount(QString key) override
    {
        asked << key;
        co_return NovelCommentCount{20, true};
    }
    QCoro::Task<QList<NovelAlternate>> alternates(QString key) override
    {
        if (key == QLatin1String("fails"))
            throw std::runtime_error("offline");
        // Both sources count towards the number of alternates, which is 2, but the broken one is
        // ignored for the highlight.
        co_return QList<NovelAlternate>{alternateOf(30, QStringLiteral("ok")), alternateOf(10, QStringLiteral("broken"))};
    }
    void showAlternateSourcesSheet(QObject *, int, int lastIndex, const QString &fromHost, const QString &,
                                   const QString &) override
    {
        sheetFrom = fromHost;
        sheetLastIndex = lastIndex;
    }
};
} // namespace

TEST_F(NovelPageState, QuickLinksShowTheCommentCountAndOtherSourcesAfterTheFirstFrame)
{
    auto fake = std::make_unique<FakeQuickLinks>();
    // The plain pointer is taken before ownership moves to the scope, which keeps the fake alive
    // for the test. It must be registered before open() so that the state finds it.
    FakeQuickLinks *links = fake.get();
    m_scope.scope().set<NovelQuickLinkSources>(std::move(fake));
    addNovel("k", 20, "source_url = 'https://www.lantern.example/n/1'");
    auto state = open("k");
    EXPECT_EQ(state->commentBadge(), QString()); // nothing is asked before the first frame
    EXPECT_TRUE(links->asked.isEmpty());
    state->pageShown();
    ASSERT_TRUE(waitUntil([&] { return state->alternateCount() == 2; }));
    EXPECT_EQ(state->commentBadge(), QStringLiteral("20+"));
    EXPECT_TRUE(state->alternatesHighlighted()); // 30 chapters elsewhere against 20 here
    state->openAlternateSources();
    EXPECT_EQ(links->sheetFrom, QStringLiteral("lantern.example"));
    EXPECT_EQ(links->sheetLastIndex, -1);

    // A source that fails shows no other sources; a local novel asks nothing.
    addNovel("fails", 3);
    state->setNovelKey("fails");
    ASSERT_TRUE(waitUntil([&] { return state->commentBadge() == QStringLiteral("20+"); }));
    EXPECT_EQ(state->alternateCount(), 0);
    addNovel("local:mine", 3);
    state->setNovelKey("local:mine");
    QTest::qWait(20);
    settleUntil([&] { return state->commentBadge() == QString(); });
    EXPECT_EQ(state->commentBadge(), QString());
    // The local novel's key is absent, so its empty badge comes from not asking, not from an
    // answer of zero.
    EXPECT_EQ(links->asked, (QStringList{"k", "fails"}));
}
