// The story sheet and the welcome-back card as a reader meets them: the timeline with its gaps and boxes, a
// catch-up running and stopping, the automatic catch-up of one missing chapter, the card without and with a
// recap. With VELMORA_STORY_SHOTS_DIR set, screenshots at three widths in the sepia and dark looks (under
// xvfb-run).
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/sql_connection.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "core/remote_config/remote_config_manager.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/presentation/sheets/reader_sheets_qml.h"
#include "features/reader/screen/reader_screen_qml.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/story/data/story_ai_provider.h"
#include "features/story/data/story_cache.h"
#include "features/story/presentation/last_time_card_model.h"
#include "features/story/presentation/story_qml.h"
#include "features/story/presentation/story_recap_speaker.h"
#include "features/story/presentation/story_sheet_model.h"
#include "features/story/presentation/story_ui_hooks.h"
#include "shared/components/ui_switches.h"
#include "support/database_closer.h"
#include "support/design_system_qml.h"
#include "support/qml_fixture.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"

#include <QCoro/QCoroTimer>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The key is also written out as 'src:veyl' in the SQL and QML strings of the tests below; a
// change here has to be made there too.
const QString kNovel = QStringLiteral("src:veyl");

struct ViewAi {
    // Chapter texts by index counted from zero, filled by readTo. An index that is not in here
    // reads as a chapter without text.
    QHash<int, QString> chapters;
    // Prompts in the order they were asked, including those that go on to fail, so its size counts
    // requests and not answers.
    QStringList prompts;
    // While true, requests stay unanswered. That freezes a run in the middle, so its progress row
    // can be examined and its stop button pressed.
    bool hold = false;
    bool failRecap = false;
    bool failDigest = false;
    int spoken = 0;
};

// The arguments are taken by value because the coroutine suspends: its frame then owns them, where
// a reference could outlive the caller's object.
QCoro::Task<QString> viewGenerate(std::shared_ptr<ViewAi> ai, AiTask task, QString prompt)
{
    // Recorded before the wait, so a test can count the requests in flight while hold is set.
    ai->prompts << prompt;
    while (ai->hold) {
        auto pause = QCoro::sleepFor(10ms);
        co_await pause;
    }
    // The failure flags are read after the hold ends, so they may still be changed while a request
    // is waiting.
    if (task == AiTask::recap && ai->failRecap)
        throw std::runtime_error("network");
    if (task == AiTask::digest && ai->failDigest)
        throw std::runtime_error("network");
    if (task == AiTask::recap)
        co_return QStringLiteral("Mara slipped past the watch at Veyl and found the ledger, but Ilse saw her go. "
                                 "You stopped as the bells began.");
    // The 7 skips the marker " TEXT:\n" itself. What follows is the chapter, whose first line goes
    // into the summary, so the digests of different chapters differ.
    const QString body = prompt.mid(prompt.indexOf(QStringLiteral(" TEXT:\n")) + 7);
    // Shaped like a model's reply: the summary, the marker line, then one entity a line as kind,
    // name, aliases and note.
    co_return QStringLiteral("Mara follows the trail of ") + body.section(u'\n', 0, 0)
        + QStringLiteral(" and learns who kept the ledger.\n<<<ENTITIES>>>\ncharacter|Mara||");
}

// A missing chapter gives no value at all, which keeps it distinct from a chapter whose text is
// empty.
QCoro::Task<std::optional<QString>> viewChapter(std::shared_ptr<ViewAi> ai, int idx)
{
    co_return ai->chapters.contains(idx) ? std::optional<QString>(ai->chapters.value(idx)) : std::nullopt;
}

// Speech that ends at once. A test that needs it to last, such as NotNowStopsTheRecapFirst, puts
// its own hook in place.
QCoro::Task<> viewSpeak(std::shared_ptr<ViewAi> ai)
{
    ++ai->spoken;
    co_return;
}

// Runs the real sheet, card, cache and database, with only the AI and the speech replaced. The
// replacements sit in process-wide hooks, so TearDown must undo whatever SetUp or a test has put
// there.
class StoryViews : public QmlFixture
{
protected:
    void registerModules() override
    {
        registerDesignSystemQml();
        registerReaderSheetsQml();
        registerStoryQml();
    }
    void SetUp() override
    {
        QmlFixture::SetUp();
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        ChapterStorage::setRootForTests(dataDir.filePath(QStringLiteral("chapters")));
        UiSwitches::instance().setAnimationsDisabled(true);
        runTask(ReaderPrefsNotifier::instance().whenLoaded());
        // The lambdas capture this copy and not the fixture, so the state stays alive as long as a
        // hook or a running coroutine holds it.
        auto shared = ai;
        // The lambda is no coroutine itself; it passes its capture on to makeEngine as an
        // argument. A coroutine lambda would reach its captures through the lambda object, which
        // may be gone when it resumes.
        setStoryAiFactory([shared](QString key, StoryHorizon horizon) -> QCoro::Task<std::shared_ptr<StoryAi>> {
            return makeEngine(shared, key, horizon);
        });
        StoryUiHooks &hooks = StoryUiHooks::instance();
        hooks.aiReady = [] { return true; };
        hooks.speak = [shared](QString, QString) { return viewSpeak(shared); };
        hooks.stopSpeaking = []() -> QCoro::Task<> { co_return; };
    }
    void TearDown() override
    {
        setStoryAiFactory({});
        StoryUiHooks::instance() = StoryUiHooks();
        // todayKeyOverride returns a reference to a value that outlives the test, so a day set by
        // one test would otherwise still hold in the next.
        LastTimeCardModel::todayKeyOverride() = 0;
        QmlFixture::TearDown();
        ChapterStorage::setRootForTests(QString());
        closeAppDatabase();
    }
    // Builds a real StoryAi whose model calls and chapter texts come from the shared ViewAi.
    // Language and model are the same "en" and "m" that digest() stores its rows under, so keep
    // the two in step.
    static QCoro::Task<std::shared_ptr<StoryAi>> makeEngine(std::shared_ptr<ViewAi> shared, QString key,
                                                             StoryHorizon horizon)
    {
        StoryAiParts parts;
        parts.generate = [shared](AiTask task, QString prompt) { return viewGenerate(shared, task, prompt); };
        parts.chapterText = [shared](int idx) { return viewChapter(shared, idx); };
        parts.novelKey = key;
        parts.lang = QStringLiteral("en");
        parts.langLabel = QStringLiteral("English");
        parts.model = QStringLiteral("m");
        co_return std::make_shared<StoryAi>(DatabaseService::instance().db(), std::move(parts), horizon);
    }
    void exec(const QString &sql) { runTask(DatabaseService::instance().db().execute(sql)); }
    // Chapters 0..last downloaded, the reader at `at` with `fraction` read.
    void readTo(int last, int at, double fraction)
    {
        for (int idx = 0; idx <= last; ++idx) {
            // The part number is the index plus one, and tests recognise a chapter's prompt by it:
            // "part 11." is index 10. The full stop matters, since "part 1" alone would also match
            // parts 10 to 14.
            const QString text = QStringLiteral("the road to Veyl, part %1.\nMara walks on.\nThe bells ring.").arg(idx + 1);
            ai->chapters.insert(idx, text);
            const QString path = runTask(ChapterStorage::write(kNovel, idx, text));
            runTask(DatabaseService::instance().db().run([idx, path](SqlConnection &c) {
                c.execute(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, cached_at, content_path, is_downloaded) "
                                         "VALUES (?, ?, '', 0, ?, 1)"),
                          {kNovel, qint64(idx), path});
            }));
        }
        // Despite its name, scroll_percent receives a share from 0 to 1 here: a chapter read to
        // its end is stored as 1.
        exec(QStringLiteral("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at) VALUES "
                            "('%1', %2, %3, 0)").arg(kNovel).arg(at).arg(fraction));
    }
    // Writes the digest straight to the cache without asking the AI, so ai->prompts holds only
    // what the views requested.
    void digest(int idx, const QString &summary)
    {
        StoryCache cache(DatabaseService::instance().db());
        runTask(cache.putDigest(ChapterDigest{summary, {}, false}, kNovel, idx, "en", "m", QString()));
    }
    // Opens a window that can show the sheet but does not open it; tests call openSheet themselves
    // once their data is in place. The jump callback writes the chosen index to jumped, which
    // starts at -1 so that a jump to chapter 0 would be noticed too.
    QQuickWindow *show(int width, int height = 900)
    {
        auto *window = qobject_cast<QQuickWindow *>(loadObject(
            "import QtQuick\nimport Velmora.Story\n"
            "Window { id: w; width: " + QByteArray::number(width) + "; height: " + QByteArray::number(height)
            + "; visible: true; color: '#808080'\n"
              "  property int jumped: -1\n"
              "  function openSheet() { StorySheets.showStorySoFarSheet(contentItem, '" + kNovel.toUtf8()
            + "', { jump: idx => w.jumped = idx }) }\n"
              "}"));
        // ASSERT macros need a function returning void, so a failure is only recorded here. The
        // null pointer is returned, and the caller's own ASSERT ends the test.
        EXPECT_TRUE(window);
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
        }
        return window;
    }
    // Clicks the middle of the item. The ASSERT leaves just this helper: the test is marked as
    // failed but carries on with its next line.
    static void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        // Lets pending layout and scrolling finish first, because the position is computed once,
        // right before the click.
        QTest::qWait(80);
        QTest::mouseClick(item->window(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    // Scrolls the timeline so the item is in view.
    static QQuickItem *reveal(QQuickItem *item)
    {
        // Null is passed through, so in click(reveal(x)) it is click that reports the missing
        // item.
        if (!item)
            return nullptr;
        QQuickItem *timeline = findItemByName(sceneRootOf(item->window()), "recapTimeline");
        if (timeline) {
            // Measured against the content and not the window, y does not depend on the current
            // scroll position. The item lands 40 below the top edge: y = 300 scrolls to 260, while
            // y = 20 stays at 0.
            const qreal y = item->mapToItem(timeline->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y();
            timeline->setProperty("contentY", std::max(0.0, y - 40));
            QTest::qWait(50);
        }
        return item;
    }
    // Reads the row labels from top to bottom. Before the rows exist the list is empty, so it can
    // be polled with waitUntil.
    static QStringList labels(QQuickWindow *window)
    {
        QStringList out;
        QQuickItem *nodes = findItemByName(sceneRootOf(window), "storyNodes");
        if (!nodes)
            return out;
        // Children without a "node" property are not timeline rows and are skipped.
        for (QQuickItem *child : nodes->childItems())
            if (QObject *node = child; node->property("node").isValid())
                out << node->property("node").toMap().value("label").toString();
        return out;
    }
    // A timeline of 13 finished chapters with digests for some, two gaps among the recent ones.
    void gappedNovel()
    {
        // Chapters 0 to 13 exist and 12 is finished, so 13 lies ahead of the reader. Without
        // digests are 10, 4 to 7 and 0 to 2; the four of them that count as recent are 5, 6, 7 and
        // 10.
        readTo(13, 12, 1.0);
        for (int idx : {12, 11, 9, 8, 3})
            digest(idx, QStringLiteral("Mara reaches the %1th gate of Veyl and bargains with the keeper for passage.").arg(idx + 1));
    }
    std::shared_ptr<ViewAi> ai = std::make_shared<ViewAi>();
};

} // namespace

// The size a text is drawn at, in logical pixels (a pixel size, or a point size at 96 dpi).
static double drawnSize(const QQuickItem *text)
{
    // QFont keeps pixel sizes as whole numbers, so a half-pixel size has to be set in points. One
    // point is 96/72 pixels: 9.375 points divided by 0.75 gives 12.5.
    const QFont font = text->property("font").value<QFont>();
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() / 0.75;
}

TEST_F(StoryViews, TimelineShowsGapsOffersAndARunThatCanStop)
{
    gappedNovel();
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "openSheet");
    ASSERT_TRUE(waitForShownItem(window, "storyNodes"));
    ASSERT_TRUE(waitUntil([&] { return labels(window).size() > 1; }));
    // Labels count from one, newest first. Index 10 is the lone gap "ch. 11" and indexes 4 to 7
    // fold into "ch. 5–8"; index 13 is absent because it has not been read.
    EXPECT_EQ(labels(window), (QStringList{"You are here · ch. 13", "ch. 13", "ch. 12", "ch. 11", "ch. 10", "ch. 9",
                                           "ch. 5–8", "ch. 4", "ch. 1–3"}))
        << labels(window).join(" | ").toStdString();
    EXPECT_TRUE(ai->prompts.isEmpty()) << "four recent chapters missing: no automatic run";
    QQuickItem *upTo = waitForShownItem(window, "storyUpTo");
    ASSERT_TRUE(upTo);
    EXPECT_EQ(upTo->property("text").toString(), "Up to chapter 13 · nothing past where you are");
    // The half-pixel sizes are drawn as given, not rounded to whole pixels.
    EXPECT_DOUBLE_EQ(drawnSize(upTo), 12.5);
    // Object names count from zero while labels count from one: ch11 is the row labelled "ch. 12",
    // and its go-to button must report 11 at the end of this test.
    QQuickItem *label = findItemByName(waitForShownItem(window, "ch11"), "storyNodeLabel");
    ASSERT_TRUE(label);
    EXPECT_DOUBLE_EQ(drawnSize(label), 11.5);
    ASSERT_TRUE(waitForShownItem(window, "storyRecentBox"));
    ASSERT_TRUE(waitForShownItem(window, "storyOlderBox"));
    // The recent recap can be listened to only once no recent chapter lacks a digest.
    EXPECT_FALSE(findItemByName(sceneRootOf(window), "storyListenRow")->isVisible());

    // The whole text column takes the tap, its label as much as its summary: once to show the go-to button,
    // again to hide it.
    const auto part11 = [&](const char *name) { return findItemByName(waitForShownItem(window, "ch11"), name); };
    // Finds the row afresh on each call, so no pointer is kept to an item that a refresh of the
    // timeline might replace.
    const auto goToShown = [&] { QQuickItem *goTo = part11("storyGoTo"); return goTo && goTo->isVisible(); };
    click(reveal(part11("storyNodeLabel")));
    EXPECT_TRUE(waitUntil(goToShown)) << "a tap on the label did nothing";
    click(reveal(part11("storyNodeLabel")));
    EXPECT_TRUE(waitUntil([&] { return !goToShown(); }));

    // Tapping a summary shows its go-to button, which closes the sheet and jumps.
    click(reveal(waitForShownItem(window, "ch11")));
    // The catch-up runs newest first; while it runs the boxes give way to the progress row.
    ai->hold = true;
    click(reveal(waitForShownItem(window, "storyRecentCatchUp")));
    ASSERT_TRUE(waitForShownItem(window, "storyProgressRow"));
    EXPECT_FALSE(findItemByName(sceneRootOf(window), "storyRecentBox")->isVisible());
    // With hold set neither request can finish, so the count stays at two for as long as the test
    // needs.
    ASSERT_TRUE(waitUntil([&] { return ai->prompts.size() == 2; })); // two at once on a keyed provider
    EXPECT_TRUE(ai->prompts.first().contains("part 11.")); // chapter index 10
    // Stop is pressed before hold is released. The other way round, a finished request could let a
    // third chapter start before the stop arrives.
    click(reveal(waitForShownItem(window, "storyStopButton")));
    ai->hold = false;
    ASSERT_TRUE(waitUntil([&] { return !findItemByName(sceneRootOf(window), "storyProgressRow")->isVisible(); }));
    EXPECT_EQ(ai->prompts.size(), 2) << "the stop took no further chapter";
    QTest::qWait(100);
    settleUntil([&] { return labels(window).contains("ch. 11"); });
    EXPECT_TRUE(labels(window).contains("ch. 11"));
    // Before the run, index 7 was folded into "ch. 5–8". A row of its own appears once its digest
    // is stored, which shows that a stop keeps the answers already on their way.
    EXPECT_TRUE(labels(window).contains("ch. 8")); // chapter index 7, newly summarised

    // A lookup by name could return the hidden button of another row, so the whole tree is walked
    // for the one that is on screen.
    QQuickItem *goTo = nullptr;
    // A std::function, because the lambda has to call itself by name.
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (item->objectName() == "storyGoTo" && shownOnScreen(item))
            goTo = item;
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(sceneRootOf(window));
    click(reveal(goTo));
    ASSERT_TRUE(waitUntil([&] { return window->property("jumped").toInt() == 11; }));
}

TEST_F(StoryViews, OneMissingRecentChapterIsCaughtUpOnOpening)
{
    readTo(4, 4, 1.0);
    // Only index 3 is left out, the chapter whose text says "part 4.".
    for (int idx : {0, 1, 2, 4})
        digest(idx, QStringLiteral("Chapter %1 happens.").arg(idx + 1));
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "openSheet");
    // Nothing was clicked after opening, so this single prompt comes from the automatic catch-up.
    ASSERT_TRUE(waitUntil([&] { return ai->prompts.size() == 1; }));
    EXPECT_TRUE(ai->prompts.first().contains("part 4."));
    // Appears when the missing digest has arrived and the recent recap is complete.
    ASSERT_TRUE(waitForShownItem(window, "storyListenRow"));
    click(waitForShownItem(window, "storyListenButton"));
    ASSERT_TRUE(waitUntil([&] { return ai->spoken == 1; }));
}

// A failed run or recap shows its one line at the size the views give it, 12.5, not rounded to 13.
TEST_F(StoryViews, FailureLinesAreDrawnAtTheirHalfPixelSize)
{
    readTo(4, 4, 1.0);
    for (int idx : {0, 1, 2, 4})
        digest(idx, QStringLiteral("Chapter %1 happens.").arg(idx + 1));
    // Must be set before the sheet opens, since opening it starts the run that is meant to fail.
    ai->failDigest = true;
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "openSheet");
    QQuickItem *error = waitForShownItem(window, "storyError");
    ASSERT_TRUE(error);
    EXPECT_DOUBLE_EQ(drawnSize(error), 12.5);
    window->close();

    LastTimeCardModel::todayKeyOverride() = 20261219;
    // Digests succeed again, so the card's catch-up gets as far as the recap request and fails
    // there.
    ai->failDigest = false;
    ai->failRecap = true;
    exec("INSERT INTO cultivation_credits (novel_key, idx, credited_words, day_key, dirty) VALUES "
         "('src:veyl', 3, 0, 20261218, 0), ('src:veyl', 4, 0, 20261218, 0)");
    auto *cardWindow = qobject_cast<QQuickWindow *>(loadObject(
        "import QtQuick\nimport Velmora.Story\n"
        "Window { width: 800; height: 600; visible: true; color: '#f4ecd8'\n"
        "  LastTimeCard { width: parent.width; familyKey: 'src:veyl'; chapterIdx: 4; scrollShare: 0.5\n"
        "    content: 'Chapter five opens.'\n"
        "    colors: ({ bg: '#f4ecd8', text: '#3b2f20', textSecondary: '#7a6a55', divider: '#d8ccb4', accent: '#b5651d' })\n"
        "    openStory: function () {} }\n}"));
    ASSERT_TRUE(cardWindow);
    QQuickItem *card = waitForShownItem(cardWindow, "lastTimeCard");
    ASSERT_TRUE(card);
    // Calls the model directly: this test is about the error line, and the button is covered by
    // LastTimeCardWithoutThenWithARecap.
    card->findChild<LastTimeCardModel *>()->catchUp();
    QQuickItem *cardError = waitForShownItem(cardWindow, "lastTimeError");
    ASSERT_TRUE(cardError);
    EXPECT_DOUBLE_EQ(drawnSize(cardError), 12.5);
}

TEST_F(StoryViews, NothingReadShowsTheEmptyText)
{
    // No readTo comes first, so the novel has neither chapters nor a reading position.
    QQuickWindow *window = show(420);
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "openSheet");
    ASSERT_TRUE(waitForShownItem(window, "storyEmpty"));
}

TEST_F(StoryViews, LastTimeCardWithoutThenWithARecap)
{
    readTo(6, 5, 0.0);
    LastTimeCardModel::todayKeyOverride() = 20261219;
    // Chapters 3 and 4 are credited to the day before the overridden today; they form the last
    // session the card looks back on.
    exec("INSERT INTO cultivation_credits (novel_key, idx, credited_words, day_key, dirty) VALUES "
         "('src:veyl', 3, 0, 20261218, 0), ('src:veyl', 4, 0, 20261218, 0)");
    // The spaces around the snippet are deliberate: the card is expected to trim it before adding
    // quotation marks.
    exec("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, created_at, snippet, uuid) "
         "VALUES ('src:veyl', 4, 0, 10, 'yellow', 5, ' The bells ring. ', 'u1')");
    // Hidden has by far the most lines, so its absence from the cast text can only come from the
    // hidden flag.
    exec("INSERT INTO novel_cast_members (novel_key, character_id, name, hidden, line_count, last_seen_chapter, updated_at) "
         "VALUES ('src:veyl', 'm', 'Mara', 0, 9, 4, 0), ('src:veyl', 'i', 'Ilse', 0, 3, 4, 0), "
         "('src:veyl', 'h', 'Hidden', 1, 99, 4, 0)");
    // A scrollShare of 0.01 counts as the start of chapter index 5, which is why the paragraphs
    // come from the end of index 4.
    auto *window = qobject_cast<QQuickWindow *>(loadObject(
        "import QtQuick\nimport Velmora.Story\n"
        "Window { width: 800; height: 600; visible: true; color: '#f4ecd8'\n"
        "  LastTimeCard { width: parent.width; familyKey: 'src:veyl'; chapterIdx: 5; scrollShare: 0.01\n"
        "    content: 'Chapter six opens.'\n"
        "    colors: ({ bg: '#f4ecd8', text: '#3b2f20', textSecondary: '#7a6a55', divider: '#d8ccb4', accent: '#b5651d' })\n"
        "    openStory: function () {} }\n}"));
    ASSERT_TRUE(window);
    QQuickItem *card = waitForShownItem(window, "lastTimeCard");
    ASSERT_TRUE(card);
    auto *model = card->findChild<LastTimeCardModel *>();
    ASSERT_TRUE(model);
    // Resumed at the start of chapter 6: the end of chapter 5, the session's highlight and cast.
    EXPECT_EQ(model->paragraphs(), (QStringList{"Mara walks on.", "The bells ring."}));
    // The index 5 is shown to the reader as chapter 6.
    EXPECT_EQ(model->stoppedText(), "You stopped in chapter 6.");
    EXPECT_EQ(model->highlight(), QStringLiteral("“The bells ring.”"));
    EXPECT_EQ(model->castText(), "With Mara, Ilse.");
    EXPECT_TRUE(model->offersCatchUp());
    EXPECT_FALSE(model->offersStory()); // only beside a recap
    EXPECT_EQ(model->mood(), "idle");
    {
        // The bubble points at the mascot with a corner of radius 4 (its other corners 18): the very corner pixel
        // is the page, a pixel three in from it already the bubble.
        QQuickItem *bubble = waitForShownItem(window, "lastTimeBubble");
        ASSERT_TRUE(bubble);
        QTest::qWait(100);
        const QImage picture = window->grabWindow();
        // grabWindow returns device pixels while item positions are logical, hence the factor
        // devicePixelRatio.
        const QPointF at = bubble->mapToScene(QPointF(0, 0)) * window->devicePixelRatio();
        const QColor page("#f4ecd8");
        const auto pixel = [&](int dx, int dy) { return picture.pixelColor(int(at.x()) + dx, int(at.y()) + dy); };
        EXPECT_EQ(pixel(0, 0).rgb(), page.rgb()) << "the corner is square";
        // At a ratio of 1, pixel (3, 3) is about 1.4 from the centre (4, 4) of a radius-4 corner,
        // well inside it. With radius 18 it would be about 21 from (18, 18), outside the curve,
        // and would show the page.
        EXPECT_NE(pixel(3, 3).rgb(), page.rgb()) << "the corner is rounded wider than 4";
    }
    {
        // The reader page stays in the stack while the language is changed: the card's words follow.
        QSignalSpy changed(model, &LastTimeCardModel::changed);
        const QString was = CurrentLocalizations::instance().chosenLanguage();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("vi"));
        // Both texts are read while Vietnamese is active, and the language is put back before
        // anything is checked, because the setting is shared by the whole process.
        const QString stopped = model->stoppedText();
        const QString cast = model->castText();
        CurrentLocalizations::instance().setChosenLanguage(was);
        // QML reads the texts again only when changed is emitted; without the signal the card
        // would keep its old words.
        EXPECT_GE(changed.count(), 1);
        EXPECT_NE(stopped, "You stopped in chapter 6.");
        EXPECT_TRUE(stopped.contains("6")) << stopped.toStdString();
        EXPECT_NE(cast, "With Mara, Ilse.");
    }

    click(waitForShownItem(window, "lastTimeCatchUp"));
    ASSERT_TRUE(waitUntil([&] { return !model->recapText().isEmpty(); }));
    // Neither chapter 3 nor 4 has a digest yet, and the recap is built from digests, so those have
    // to be made first.
    EXPECT_EQ(ai->prompts.size(), 3); // two digests, then the recap
    EXPECT_EQ(model->mood(), "hello");
    EXPECT_DOUBLE_EQ(drawnSize(waitForShownItem(window, "lastTimeRecap")), 14.5);
    EXPECT_TRUE(model->offersStory());
    EXPECT_FALSE(model->offersCatchUp());
    // On the light page the mascot keeps its own colours over a halo in the text colour at 25 %; the round
    // listen button names itself in a tooltip.
    QQuickItem *mascot = nullptr;
    for (QQuickItem *item : card->findChildren<QQuickItem *>())
        if (item->inherits("OndrelMascotItem"))
            mascot = item;
    ASSERT_TRUE(mascot);
    EXPECT_DOUBLE_EQ(mascot->opacity(), 1.0);
    const QColor glow = mascot->property("glow").value<QColor>();
    EXPECT_EQ(glow.rgb(), QColor("#3b2f20").rgb());
    // QColor stores alpha as an integer, so 0.25 is not held exactly and needs a tolerance.
    EXPECT_NEAR(glow.alphaF(), 0.25, 0.01);
    QQuickItem *listen = findItemByName(card, "lastTimeListen");
    ASSERT_TRUE(listen);
    // ToolTip.text is an attached property. Its name can only be resolved with the item's QML
    // context, where the import is known.
    EXPECT_EQ(QQmlProperty::read(listen, "ToolTip.text", qmlContext(listen)).toString(), "Listen to the recap");

    // The next card finds the stored recap without asking again.
    LastTimeCardModel again;
    again.setProperty("familyKey", kNovel);
    again.setProperty("chapterIdx", 5);
    again.load();
    ASSERT_TRUE(waitUntil([&] { return again.shown(); }));
    EXPECT_EQ(again.recapText(), model->recapText());
    // The count is still three, so the text was read from the store and not generated again.
    EXPECT_EQ(ai->prompts.size(), 3);

    click(waitForShownItem(window, "lastTimeNotNow"));
    ASSERT_TRUE(waitUntil([&] { return !card->isVisible(); }));
}

// A recap that failed keeps its reason, not its words: a language chosen meanwhile rewords the line.
TEST_F(StoryViews, TheFailureLineFollowsTheLanguage)
{
    readTo(6, 5, 0.0);
    LastTimeCardModel::todayKeyOverride() = 20261219;
    ai->failRecap = true;
    // The model is used without a card here, since only its texts and its signal matter.
    LastTimeCardModel card;
    card.setProperty("familyKey", kNovel);
    card.setProperty("chapterIdx", 5);
    card.load();
    ASSERT_TRUE(waitUntil([&] { return card.shown(); }));
    card.catchUp();
    ASSERT_TRUE(waitUntil([&] { return !card.errorText().isEmpty(); }));
    const QString english = card.errorText();
    QSignalSpy changed(&card, &LastTimeCardModel::changed);
    const QString was = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("vi"));
    const QString vietnamese = card.errorText();
    CurrentLocalizations::instance().setChosenLanguage(was);
    EXPECT_GE(changed.count(), 1);
    EXPECT_FALSE(vietnamese.isEmpty());
    EXPECT_NE(vietnamese, english) << english.toStdString();
    // Going back to the first language restores the first wording, so the line is made from the
    // stored reason each time it is read.
    EXPECT_EQ(card.errorText(), english);
}

TEST_F(StoryViews, Screenshots)
{
    if (!qEnvironmentVariableIsSet("VELMORA_STORY_SHOTS_DIR"))
        GTEST_SKIP() << "VELMORA_STORY_SHOTS_DIR not set";
    const QString dir = shotDirectory("VELMORA_STORY_SHOTS_DIR", QStringLiteral("story-shots"));
    // Waits for the frame to settle and builds the name from its parts, for instance
    // story-timeline-800-sepia.png.
    const auto grab = [&](QQuickWindow *window, const QString &name, const char *look) {
        QTest::qWait(300);
        saveShot(*window, QStringLiteral("%1/story-%2-%3-%4.png").arg(dir, name).arg(window->width()).arg(look));
    };
    gappedNovel();
    LastTimeCardModel::todayKeyOverride() = 20261219;
    exec("INSERT INTO cultivation_credits (novel_key, idx, credited_words, day_key, dirty) VALUES "
         "('src:veyl', 11, 0, 20261218, 0), ('src:veyl', 12, 0, 20261218, 0)");
    exec("INSERT INTO novel_cast_members (novel_key, character_id, name, hidden, line_count, last_seen_chapter, updated_at) "
         "VALUES ('src:veyl', 'm', 'Mara', 0, 9, 12, 0), ('src:veyl', 'i', 'Ilse', 0, 3, 11, 0)");
    for (const char *look : {"sepia", "dark"}) {
        // The update works on a copy of the current preferences, so everything but the theme stays
        // as it was. The theme sets the look of the sheet; the card is given its colours directly
        // further down.
        runTask(ReaderPrefsNotifier::instance().updatePrefs([look](const ReaderPrefs &p) {
            ReaderPrefs next = p;
            next.theme = QString::fromLatin1(look);
            return next;
        }));
        for (int width : {420, 800, 1400}) {
            QQuickWindow *window = show(width);
            ASSERT_TRUE(window);
            QMetaObject::invokeMethod(window, "openSheet");
            ASSERT_TRUE(waitUntil([&] { return labels(window).size() > 1; }));
            grab(window, "timeline", look);
            ai->hold = true;
            click(reveal(waitForShownItem(window, "storyRecentCatchUp")));
            ASSERT_TRUE(waitUntil([&] { return ai->prompts.size() >= 2; }));
            grab(window, "running", look);
            click(reveal(waitForShownItem(window, "storyStopButton")));
            ai->hold = false;
            // Gives the two released requests time to store their digests. One arriving after the
            // DELETE below would close a gap that the next width needs.
            QTest::qWait(300);
            window->close();
            // These are the gaps of gappedNovel that a catch-up can fill, 4 to 7 and 10, so each
            // width starts from the same timeline.
            exec("DELETE FROM ai_chapter_artifacts WHERE chapter_idx IN (4, 5, 6, 7, 10)");
            // The wait above looks for at least two prompts; leftovers from this round would
            // satisfy it at once in the next.
            ai->prompts.clear();
        }
        for (int width : {420, 800, 1400}) {
            const QByteArray colors = QByteArray(look) == "dark"
                ? "({ bg: '#1c1c1e', text: '#e6e1d6', textSecondary: '#9b968c', divider: '#3a3a3c', accent: '#d9a55b' })"
                : "({ bg: '#f4ecd8', text: '#3b2f20', textSecondary: '#7a6a55', divider: '#d8ccb4', accent: '#b5651d' })";
            auto *window = qobject_cast<QQuickWindow *>(loadObject(
                "import QtQuick\nimport Velmora.Story\n"
                "Window { id: w; width: " + QByteArray::number(width) + "; height: 520; visible: true; color: "
                + (QByteArray(look) == "dark" ? "'#1c1c1e'" : "'#f4ecd8'") + "\n"
                "  LastTimeCard { width: parent.width; familyKey: 'src:veyl'; chapterIdx: 12\n"
                "    scrollShare: 0.6; content: 'Mara crossed the square.\\nIlse waited by the well, counting the bells.\\nThe watch changed.'\n"
                "    colors: " + colors + "; openStory: function () {} }\n}"));
            ASSERT_TRUE(window);
            QQuickItem *card = waitForShownItem(window, "lastTimeCard");
            ASSERT_TRUE(card);
            auto *model = card->findChild<LastTimeCardModel *>();
            grab(window, "card-free", look);
            click(waitForShownItem(window, "lastTimeCatchUp"));
            ASSERT_TRUE(waitUntil([&] { return !model->recapText().isEmpty(); }));
            grab(window, "card-recap", look);
            window->close();
            // A stored recap is shown as soon as a card loads, so it has to go before the next
            // width can photograph the card without one.
            exec("DELETE FROM ai_chapter_artifacts WHERE kind = 'last_time'");
        }
    }
}

// The timeline rows of chapters 0 to 9 with digests for 9, 8, 5 and 0, a gap the hosted batch is reading, and
// the progress line before and during a run.
TEST(StoryTimelineRows, NodesGapsAndProgressText)
{
    // Built by hand and passed to plain functions, so this test needs neither the fixture nor a
    // database.
    StoryTimeline t;
    t.horizon = {9, 1.0};
    t.recent = {2, 3, 4, 5, 6, 7, 8, 9};
    // The older stretch holds chapters 0 and 1, of which 1 has no digest.
    t.stretches = {StoryStretch{{0, 1}, {1}}};
    for (int idx : {9, 8, 5, 0})
        t.digests.insert(idx, ChapterDigest{QStringLiteral("Summary %1.").arg(idx), {}, false});
    StoryPendingBatch batch;
    batch.id = "b";
    batch.items = {{"c1", {1, "h"}}, {"c3", {3, "h"}}};
    t.pending = batch;
    // The second argument lists the expanded chapters. Index 8 is the row "ch. 9", third from the
    // top, hence nodes[2] below.
    const QVariantList nodes = storyTimelineNodes(t, {8});
    QStringList labels;
    for (const QVariant &n : nodes)
        labels << n.toMap().value("label").toString();
    // Neighbouring chapters without digests share one row, even where recent meets older: indexes
    // 2 to 4 are recent and 1 is older, yet together they make "ch. 2–5".
    EXPECT_EQ(labels, (QStringList{"You are here · ch. 10", "ch. 10", "ch. 9", "ch. 7–8", "ch. 6", "ch. 2–5", "ch. 1"}));
    EXPECT_TRUE(nodes[2].toMap().value("expanded").toBool());
    EXPECT_EQ(nodes[3].toMap().value("text").toString(), "Ondrel hasn't read these with you yet.");
    EXPECT_TRUE(nodes[5].toMap().value("waiting").toBool()); // holds chapter 3 of the batch
    // The range runs from the lowest to the highest chapter of the batch, indexes 1 and 3, so it
    // is narrower than the gap "ch. 2–5" it stands in.
    EXPECT_EQ(nodes[5].toMap().value("text").toString(), "Ondrel is reading ch. 2–4 in the background. Check back in a bit.");
    EXPECT_TRUE(nodes.last().toMap().value("last").toBool());
    EXPECT_FALSE(nodes[5].toMap().value("last").toBool());

    EXPECT_EQ(storyProgressText(0, 0), "Ondrel is reading…");
    EXPECT_EQ(storyProgressText(0, 5), "Ondrel is reading… 0/5");
    // With nothing done yet the value is -1 and not 0; from the first finished chapter on it is
    // the share, 2 of 5 giving 0.4.
    EXPECT_EQ(storyProgressValue(QPair<int, int>(0, 5)), -1);
    EXPECT_DOUBLE_EQ(storyProgressValue(QPair<int, int>(2, 5)), 0.4);
    t.missing = {2, 3, 4, 6, 7};
    EXPECT_TRUE(storyRecentRecapText(t).isEmpty()); // recent chapters still missing digests
    t.recent = {8, 9};
    t.missing.clear();
    // Summaries are joined oldest first, one a line, the reverse of the timeline's order.
    EXPECT_EQ(storyRecentRecapText(t), "Summary 8.\nSummary 9.");
}

// With the companion switched off the sheet offers no catch-up, while what was made stays shown.
TEST_F(StoryViews, SwitchedOffShowsDigestsButOffersNothing)
{
    gappedNovel();
    RemoteConfigManager::instance().setLocalBoolOverride("ai_story_companion_enabled", false);
    StorySheetModel sheet;
    sheet.open(kNovel);
    ASSERT_TRUE(waitUntil([&] { return sheet.loaded(); }));
    EXPECT_TRUE(sheet.recentOffer().isEmpty());
    EXPECT_FALSE(sheet.olderShown());
    EXPECT_GT(sheet.nodes().size(), 5);
    // Passing no value removes the override. The manager is shared by the whole process and
    // TearDown does not touch it, so the test has to do this itself.
    RemoteConfigManager::instance().setLocalBoolOverride("ai_story_companion_enabled", std::nullopt);
}

// "Not now" while the recap is being spoken stops the speech before the card goes.
TEST_F(StoryViews, NotNowStopsTheRecapFirst)
{
    readTo(6, 5, 0.5);
    LastTimeCardModel::todayKeyOverride() = 20261219;
    exec("INSERT INTO cultivation_credits (novel_key, idx, credited_words, day_key, dirty) VALUES ('src:veyl', 4, 0, 20261218, 0)");
    auto speaking = std::make_shared<bool>(false);
    auto order = std::make_shared<QStringList>();
    StoryUiHooks &hooks = StoryUiHooks::instance();
    hooks.speak = [speaking](QString, QString) -> QCoro::Task<> {
        // The inner lambda is the coroutine. It captures nothing and receives the flag as a
        // parameter, so the flag lives in the coroutine's own frame across each pause.
        return [](std::shared_ptr<bool> on) -> QCoro::Task<> {
            *on = true;
            while (*on) {
                auto pause = QCoro::sleepFor(10ms);
                co_await pause;
            }
        }(speaking);
    };
    // Clears the flag and notes the stop right away, before returning a task, so "stopped" marks
    // the moment of the call.
    hooks.stopSpeaking = [speaking, order]() -> QCoro::Task<> {
        *speaking = false;
        *order << "stopped";
        return []() -> QCoro::Task<> { co_return; }();
    };
    LastTimeCardModel card;
    card.setProperty("familyKey", kNovel);
    card.setProperty("chapterIdx", 5);
    card.setProperty("scrollShare", 0.5);
    card.setProperty("content", QStringLiteral("Mara waits.\nThe bells ring."));
    // Writes to the same list as the stop hook, which is what makes the order of the two events
    // comparable.
    QObject::connect(&card, &LastTimeCardModel::dismissed, [order] { *order << "dismissed"; });
    card.load();
    ASSERT_TRUE(waitUntil([&] { return card.shown(); }));
    card.catchUp();
    ASSERT_TRUE(waitUntil([&] { return !card.recapText().isEmpty(); }));
    card.toggleListen();
    ASSERT_TRUE(waitUntil([&] { return card.listening(); }));
    card.notNow();
    // Waits for both entries before comparing, since the dismissal may follow only after the stop
    // has been awaited.
    ASSERT_TRUE(waitUntil([&] { return order->size() == 2; }));
    EXPECT_EQ(*order, (QStringList{"stopped", "dismissed"}));
}

// The reader's story action opens the sheet over the reader, on the recap tab.
TEST_F(StoryViews, TheReaderStoryActionOpensTheSheet)
{
    registerReaderScreenQml();
    // Three chapters are read and none has a digest, so the sheet offers a catch-up box; a single
    // missing one would be caught up without asking.
    readTo(2, 2, 1.0);
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    // The window's own openSheet is not used: the sheet has to come up through the registered
    // action, which gets the novel by the name familyKey.
    ASSERT_TRUE(ReaderScreenHooks::instance().runAction(QStringLiteral("story"), {{QStringLiteral("familyKey"), kNovel}}));
    QQuickItem *sheet = waitForShownItem(window, "storySoFarSheet");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->property("tab").toString(), "recap");
    ASSERT_TRUE(waitForShownItem(window, "storyRecentBox"));
}
