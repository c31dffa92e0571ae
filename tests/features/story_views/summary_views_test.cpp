// The chapter summary sheet: a stored summary shown without a request, one written and stored when there is
// none, a blank chapter left alone, made again on request, and the no-key failure with its way to the settings.
#include "story_views_fixture.h"

#include "core/logging/log.h"
#include "core/storage/chapter_storage.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/ai/presentation/ai_sheet_model.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/story/notes/presentation/story_notes_wiring.h"
#include "features/story/summary/ai_summary.h"
#include "features/story/summary/story_summary_wiring.h"
#include "support/fake_ai_providers.h"
#include "support/reader_sheet_fill.h"
#include "support/wait_until.h"

void qml_register_types_Velmora_Story_Summary();
void qml_register_types_Velmora_Reader_Screen();

namespace {

// Runs the real AiServices and cache against a local fake provider, so a test can tell a stored
// summary from a requested one by counting the requests that reach the server.
class SummaryViews : public StoryViewsFixture
{
protected:
    void registerModules() override
    {
        StoryViewsFixture::registerModules();
        qml_register_types_Velmora_Story_Summary();
        qml_register_types_Velmora_Reader_Screen();
    }
    // The custom provider at the loopback stand-in, with a key.
    void makeReady()
    {
        // The key and the prefs are both in place before keysChanged() is sent, so the services
        // see a complete setup when they look again. Being ready can come later than that call,
        // hence the wait at the end.
        runTask(AiServices::instance().keyStorage().save(QStringLiteral("custom"), QStringLiteral("sk-1")));
        const QString base = fake.base();
        runTask(ReaderPrefsNotifier::instance().updatePrefs([base](const ReaderPrefs &p) {
            ReaderPrefs next = p;
            next.aiProvider = QStringLiteral("custom");
            next.aiBaseUrl = base;
            next.aiModel = QStringLiteral("m");
            return next;
        }));
        AiServices::instance().keysChanged();
        ASSERT_TRUE(waitUntil([] { return AiServices::instance().ready(); }));
    }
    // Opens the sheet in a new window for chapter 3 of kNovel, titled 'The Gate', so a stored
    // summary must be put under that chapter to be found. `window` is replaced on each call.
    // Returns the sheet's model, or null when the window or the sheet does not appear.
    AiSummary *openSummary(QQuickWindow *&window, const QString &text, int width = 800)
    {
        window = qobject_cast<QQuickWindow *>(loadObject(
            "import QtQuick\nimport Velmora.Story.Summary\n"
            "Window { id: w; width: " + QByteArray::number(width) + "; height: 760; visible: true; color: '#808080'\n"
            "  function open(text) { StorySummarySheets.showAiSummarySheet(contentItem, 3, 'The Gate', text, '"
            + QByteArray(kNovel) + "') }\n}"));
        if (!window || !QTest::qWaitForWindowExposed(window, kPatienceMs))
            return nullptr;
        // The text goes in as an argument and not as pasted source, so it may hold quotes and line
        // breaks.
        QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, text));
        QQuickItem *sheet = waitForShownItem(window, "aiSummarySheet");
        // The model is a child of the sheet, so each newly opened window needs its own lookup.
        return sheet ? sheet->findChild<AiSummary *>() : nullptr;
    }
    // The language summaries are stored and looked up under when the novel is not read in
    // translation.
    QString uiLang() const { return QStringLiteral("en"); }
    // A member, so each test starts with its own server and a request count of zero.
    FakeAiProvider fake;
};

} // namespace

TEST_F(SummaryViews, AStoredSummaryIsShownWithoutARequest)
{
    makeReady();
    // Stored before the sheet opens, under the same novel, chapter and language that the sheet
    // will look for.
    runTask(AiCacheService::instance().putSummary(kNovel, 3, uiLang(), "m", "Mara shuts the gate."));
    QQuickWindow *window = nullptr;
    AiSummary *s = openSummary(window, "Chapter text.");
    ASSERT_TRUE(s);
    ASSERT_TRUE(waitUntil([&] { return s->hasSummary() && !s->loading(); }));
    EXPECT_EQ(s->summaryText(), "Mara shuts the gate.");
    // Leaves time for an unwanted request to arrive. A count of zero taken at once would prove
    // little.
    QTest::qWait(150);
    EXPECT_EQ(fake.server.requestCount(), 0);
    EXPECT_TRUE(waitForShownItem(window, "aiSummaryRegenerate"));
    EXPECT_TRUE(waitForShownItem(window, "aiSummaryCopy"));

    // Made again: the stored row is replaced.
    fake.answer("/chat/completions", {FakeAiProvider::chatText("Mara bars the gate.")});
    // The new answer is set up before the click, as the click sends the request.
    click(waitForShownItem(window, "aiSummaryRegenerate"));
    // Waits for the new text itself, since hasSummary() is already true from the stored one.
    ASSERT_TRUE(waitUntil([&] { return s->summaryText() == "Mara bars the gate." && !s->loading(); }));
    // Read back from the cache and not from the model, which shows that the new text was also
    // saved.
    EXPECT_EQ(runTask(AiCacheService::instance().getSummary(kNovel, 3, uiLang())), "Mara bars the gate.");
}

// The sheet's fill follows a new reader theme while it is open, as its content does.
TEST_F(SummaryViews, TheSheetTakesANewReaderThemeWhileOpen)
{
    const QColor light = useReaderTheme("light");
    QQuickWindow *window = nullptr;
    // No provider is made ready here, because only the sheet's colour matters and not what becomes
    // of the summary.
    ASSERT_TRUE(openSummary(window, "Chapter text."));
    QObject *popup = sheetShowing(waitForShownItem(window, "aiSummarySheet"));
    ASSERT_TRUE(popup);
    EXPECT_TRUE(fillFollowsTheReaderTheme(popup, light));
}

TEST_F(SummaryViews, NoneStoredIsWrittenOnceAndABlankChapterIsLeftAlone)
{
    makeReady();
    QQuickWindow *window = nullptr;
    // Nothing but spaces and a line break, which counts as blank although the string is not empty.
    AiSummary *s = openSummary(window, "   \n ");
    ASSERT_TRUE(s);
    ASSERT_TRUE(waitUntil([&] { return !s->loading(); }));
    // loading() may also be false before any work has begun, so a request that comes late gets
    // time to show itself.
    QTest::qWait(150);
    settleUntil([&] { return !(s->hasSummary()); });
    EXPECT_FALSE(s->hasSummary());
    EXPECT_EQ(s->errorText(), "");
    // The provider is ready, so the missing request is due to the blank text and not to a lack of
    // settings.
    EXPECT_EQ(fake.server.requestCount(), 0);
    // Looked up by name without waiting for it to be shown: the row of actions exists but must be
    // hidden.
    EXPECT_FALSE(findItemByName(sceneRootOf(window), "aiSummaryActions")->isVisible());
    window->close();

    fake.answer("/chat/completions", {FakeAiProvider::chatText("Ilse comes home.")});
    s = openSummary(window, "Ilse walks home through the rain.");
    ASSERT_TRUE(s);
    ASSERT_TRUE(waitUntil([&] { return s->summaryText() == "Ilse comes home."; }));
    // The count covers both sheets of this test, so one request also means that the blank chapter
    // sent none.
    EXPECT_EQ(fake.server.requestCount(), 1);
    // The request must carry the chapter's own text, not just its title or number.
    EXPECT_TRUE(QString::fromUtf8(fake.server.requests().first().body).contains("Ilse walks home"));
    EXPECT_EQ(runTask(AiCacheService::instance().getSummary(kNovel, 3, uiLang())), "Ilse comes home.");
}

TEST_F(SummaryViews, NoKeyShowsItsTextAndTheSettingsButton)
{
    // Picks a provider this test has saved no key for, which makes the summary fail before it is
    // written.
    runTask(ReaderPrefsNotifier::instance().updatePrefs([](const ReaderPrefs &p) {
        ReaderPrefs next = p;
        next.aiProvider = QStringLiteral("gemini");
        return next;
    }));
    AiServices::instance().settingsChanged();
    // Starts before the sheet opens so that the failure line falls within the capture.
    LogCapture log;
    QQuickWindow *window = nullptr;
    AiSummary *s = openSummary(window, "Some text.");
    ASSERT_TRUE(s);
    ASSERT_TRUE(waitUntil([&] { return !s->errorText().isEmpty(); }));
    EXPECT_TRUE(waitForShownItem(window, "aiSummaryError"));
    EXPECT_TRUE(waitForShownItem(window, "aiSummaryRetry"));
    // One failure line: the novel, chapter and language, the error, then a line break and where it was thrown.
    const QStringList failed =
        log.lines().filter("[AiSummary] " + QString::fromLatin1(kNovel) + " ch3 \u2192 " + uiLang() + " failed: ");
    // The filter keeps lines containing "[AiSummary] src:tide ch3 → en failed: ". Exactly one may
    // match, so a failure logged twice is an error too. On a mismatch the whole log is printed.
    ASSERT_EQ(failed.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(failed.first().contains("\n#0 ") && !failed.first().contains("(no stack trace)")) << failed.first().toStdString();
}

TEST_F(SummaryViews, Screenshots)
{
    // The pictures are made to be looked at, so the test is skipped unless a directory for them is
    // named.
    if (!qEnvironmentVariableIsSet("VELMORA_STORY_SHOTS_DIR"))
        GTEST_SKIP() << "VELMORA_STORY_SHOTS_DIR not set";
    // With the summary already stored, the sheets can be drawn without a provider.
    runTask(AiCacheService::instance().putSummary(kNovel, 3, uiLang(), "m",
                                                  "Mara shuts the tower gate before the tide turns and sends the dock "
                                                  "hands home. Ilse arrives too late, finds the Salt Key gone, and "
                                                  "guesses who took it."));
    forEachLook([&](const char *look) {
        // Three widths in two looks make six pictures, from story-summary-420-sepia.png to
        // story-summary-1400-dark.png.
        for (int width : {420, 800, 1400}) {
            QQuickWindow *window = nullptr;
            AiSummary *s = openSummary(window, "Chapter text.", width);
            // Inside the lambda this leaves only the current look; the loop over the looks goes
            // on.
            ASSERT_TRUE(s);
            EXPECT_TRUE(waitUntil([&] { return s->hasSummary(); }));
            saveShot(window, "summary", look);
            window->close();
        }
    });
}

TEST_F(SummaryViews, TheAiSheetTileAndTheSelectionOpenTheirSheets)
{
    installStorySummary();
    installStoryNotes();
    QQuickWindow *window = showWindow(800);
    ASSERT_TRUE(window);
    // installStorySummary() puts the opener here. It is checked before use because the next line
    // calls it directly.
    ASSERT_TRUE(AiSheetSummaryRow::instance().open);
    // The chapter text is empty and no provider is set up, yet the sheet has to open all the same.
    AiSheetSummaryRow::instance().open(window->contentItem(), kNovel, 2, "The Gate", "");
    EXPECT_TRUE(waitForShownItem(window, "aiSummarySheet"));
    QTest::keyClick(window, Qt::Key_Escape);
    // The first sheet has to be gone before the next one opens, so that the note sheet is not
    // looked for behind it.
    ASSERT_TRUE(waitUntil([&] { return !findItemByName(sceneRootOf(window), "aiSummarySheet"); }));

    ASSERT_TRUE(ReaderScreenHooks::instance().characterNoteCandidate);
    // A selection that runs over a line break is not offered as a character's name.
    EXPECT_FALSE(ReaderScreenHooks::instance().characterNoteCandidate("one\ntwo"));
    // The selected "Ilse's" must reach the name field as "Ilse", without its possessive ending.
    EXPECT_TRUE(ReaderScreenHooks::instance().runAction(
        "selectionCharacterNote", {{"controller", QVariant::fromValue<QObject *>(window->contentItem())},
                                   {"familyKey", QString(kNovel)}, {"chapterIdx", 4}, {"text", "Ilse's"}}));
    QQuickItem *name = waitForShownItem(window, "characterNoteName");
    ASSERT_TRUE(name);
    EXPECT_TRUE(waitUntil([&] { return name->property("text").toString() == "Ilse"; }));
    // The row is a singleton, so the installed opener would otherwise still be there for later
    // tests.
    AiSheetSummaryRow::instance() = {};
}

TEST_F(SummaryViews, ANovelReadTranslatedGetsTheTargetLanguage)
{
    makeReady();
    runTask(ReaderPrefsNotifier::instance().updatePrefs([](const ReaderPrefs &p) {
        ReaderPrefs next = p;
        next.translateTargetLang = QStringLiteral("de");
        return next;
    }));
    // The chapter has a summary in both languages, so the text shown tells which language was
    // chosen, and neither choice needs a request.
    runTask(AiCacheService::instance().putSummary(kNovel, 3, "en", "m", "In English."));
    runTask(AiCacheService::instance().putSummary(kNovel, 3, "de", "m", "Auf Deutsch."));
    QQuickWindow *window = nullptr;
    AiSummary *s = openSummary(window, "Text.");
    ASSERT_TRUE(s);
    ASSERT_TRUE(waitUntil([&] { return s->hasSummary(); }));
    EXPECT_EQ(s->summaryText(), "In English."); // read in its own language: the interface language
    window->close();

    // Chapter storage is pointed into this test's data directory before the translation is stored.
    ChapterStorage::setRootForTests(dataDir.filePath(QStringLiteral("chapters")));
    // Stored for chapter 0 while the sheet is for chapter 3: one translated chapter is enough for
    // the whole novel to count as read in translation.
    runTask(AiCacheService::instance().putTranslation(kNovel, 0, "de", "m", "Übersetzt."));
    // The first sheet chose its language before the translation existed, so a new one is opened to
    // choose again.
    s = openSummary(window, "Text.");
    ASSERT_TRUE(s);
    ASSERT_TRUE(waitUntil([&] { return s->hasSummary(); }));
    EXPECT_EQ(s->lang(), "de");
    EXPECT_EQ(s->summaryText(), "Auf Deutsch.");
    EXPECT_EQ(fake.server.requestCount(), 0);
    // The root is static and outlives the test, so it must not go on pointing into this test's
    // directory.
    ChapterStorage::setRootForTests(QString());
}

// The AI sheet's summary tile hands the summary opener the item it stood over, which over the reader is a surface
// made in C++ (no engine of its own): the sheet opens all the same, over the nearest item QML made.
TEST_F(SummaryViews, TheAiSheetsTileOpensTheSummaryOverAnItemMadeInCpp)
{
    makeReady();
    runTask(AiCacheService::instance().putSummary(kNovel, 3, uiLang(), "m", "Mara shuts the gate."));
    installStorySummary();
    auto *window = qobject_cast<QQuickWindow *>(loadObject(
        "import QtQuick\nWindow { width: 800; height: 760; visible: true; color: '#808080' }"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
    // Owned by the window's content item, its parent, and so deleted along with it.
    auto *surface = new QQuickItem(window->contentItem()); // as the reader's surfaces are made
    // An item made with new has no size, so it is stretched over the window by hand to cover it as
    // a surface would.
    surface->setSize(window->contentItem()->size());
    // Checks the premise: if the item had an engine, the test would pass without trying the case
    // it is for.
    ASSERT_FALSE(qmlEngine(surface));
    ASSERT_TRUE(AiSheetSummaryRow::instance().open);
    AiSheetSummaryRow::instance().open(surface, QString::fromLatin1(kNovel), 3, QStringLiteral("The Gate"),
                                       QStringLiteral("Chapter text."));
    QQuickItem *sheet = waitForShownItem(window, "aiSummarySheet");
    ASSERT_TRUE(sheet) << "no summary sheet";
    AiSummary *s = sheet->findChild<AiSummary *>();
    ASSERT_TRUE(s);
    // The stored text on show proves that the sheet came up with a working model and not as an
    // empty frame.
    EXPECT_TRUE(waitUntil([s] { return s->summaryText() == QStringLiteral("Mara shuts the gate."); }));
    // Clears the opener so that it does not stay set in the singleton after this test.
    AiSheetSummaryRow::instance().open = nullptr;
}
