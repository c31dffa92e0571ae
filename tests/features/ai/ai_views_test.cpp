// The AI sheet, the language picker, the instructions and translation sheets loaded and driven as a user would,
// against loopback stand-ins for the provider and the free web translator. With VELMORA_AI_SHOTS_DIR set, the
// last test writes screenshots of every sheet at three widths in the sepia and dark reader themes.
#include "core/config/secure_store.h"
#include "core/database/database_service.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "core/theme/theme_qml.h"
#include "features/ai/data/ai_keys.h"
#include "features/ai/data/basic_translators.h"
#include "features/ai/data/novel_ai_settings_store.h"
#include "features/ai/domain/ai_error.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/ai/presentation/ai_sheet_model.h"
#include "features/ai/presentation/ai_sheets_qml.h"
#include "features/ai/presentation/ai_translation.h"
#include "features/ai/presentation/ai_wait.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/presentation/sheets/reader_sheets_qml.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "l10n/localizations.h"
#include "l10n/app_localizations.h"
#include "shared/components/ui_switches.h"
#include "support/database_closer.h"
#include "support/fake_clock.h"
#include "support/fake_ai_providers.h"
#include "support/qml_fixture.h"
#include "support/quick_items.h"
#include "support/reader_sheet_fill.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"

#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <functional>

void qml_register_types_Velmora_Reader_Screen();

namespace {

// The key for stored chapters, cached translations and the novel's settings. It is also pasted
// into QML source between single quotes, so it must not contain a quote, a backslash or a line
// break.
const QString kNovel = QStringLiteral("src:veyl");
const QString kChapter = QStringLiteral("The lanterns of Veyl were lit one by one.\n\nMara counted them under her breath.");

class AiViews : public QmlFixture
{
protected:
    // The modules have to be registered before any QML is loaded, because `import Velmora.Ai` and
    // the types it uses are resolved when the source is compiled.
    void registerModules() override
    {
        registerThemeQml();
        registerL10nQml();
        registerComponentsQml();
        registerReaderSheetsQml();
        // Declared by hand above the anonymous namespace: a declaration inside it would name a
        // different function, local to this file, and the link would fail.
        qml_register_types_Velmora_Reader_Screen();
        registerAiQml();
    }
    void SetUp() override
    {
        QmlFixture::SetUp();
        AppPaths::resetForTests();
        // runTask returns only when the task has finished, so the database is open before anything
        // below reads from it.
        runTask(DatabaseService::instance().init());
        ChapterStorage::setRootForTests(dataDir.filePath(QStringLiteral("chapters")));
        // The memory backend keeps the key that makeReady saves out of any lasting store, and a
        // test that saves none starts without a key.
        scope.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
        // Waiting for the load first makes the edit on the next line apply to the loaded prefs.
        runTask(ReaderPrefsNotifier::instance().whenLoaded());
        // The tests save translations, check claims and expect texts under "fr". With another
        // target language a saved translation would not be found and the claim checks would look
        // at the wrong entry.
        setPrefs([](ReaderPrefs &p) { p.translateTargetLang = QStringLiteral("fr"); });
        // controller() takes AiTranslations from the scope and casts it to this family by
        // reference, so without the install it could not return a controller.
        AiTranslationFamily::install();
        // click() measures an item's position once and then sends the mouse there, so a sheet
        // still sliding in would be missed. The fades of the waiting view are chosen separately,
        // through its `mode`.
        UiSwitches::instance().setAnimationsDisabled(true);
    }
    void TearDown() override
    {
        // The views go first, then the database closes, as at the application's exit.
        QmlFixture::TearDown();
        closeAppDatabase();
        ChapterStorage::setRootForTests(QString());
        // The origin is static and outlasts the test, while the servers are locals of the test
        // body and already destroyed when TearDown runs. Left as it was, the next test's sheet
        // would ask a port that nobody serves.
        TranslationSheetModel::setSharedOrigin(QString());
    }
    // Applies an edit to a copy of the current prefs, so fields the edit does not name keep their
    // values. It returns once the update is done, and the next statement already reads the new
    // prefs.
    static void setPrefs(const std::function<void(ReaderPrefs &)> &edit)
    {
        runTask(ReaderPrefsNotifier::instance().updatePrefs([edit](const ReaderPrefs &p) {
            ReaderPrefs next = p;
            edit(next);
            return next;
        }));
    }
    // The custom provider at the loopback stand-in, with a key: AI is ready.
    void makeReady(FakeAiProvider &fake)
    {
        // The key is saved under "custom", the same provider name the prefs below select; under
        // any other name the selected provider would have no key.
        runTask(AiServices::instance().keyStorage().save(QStringLiteral("custom"), QStringLiteral("sk-1")));
        const QString base = fake.base();
        setPrefs([base](ReaderPrefs &p) {
            p.aiProvider = QStringLiteral("custom");
            p.aiBaseUrl = base;
            p.aiModel = QStringLiteral("m");
        });
        AiServices::instance().keysChanged(); // the key is read again, as after the settings page stores one
        // Readiness follows from the stored key and is polled. A failed ASSERT in a helper leaves
        // only the helper, so the calling test goes on and stops at its own first assertion about
        // the sheet.
        ASSERT_TRUE(waitUntil([] { return AiServices::instance().ready(); }));
    }
    // Downloaded chapters of the novel at those indexes.
    void storeChapters(const QList<int> &indexes)
    {
        // The text file is written first, because the row needs its path. Index 4 gives a file
        // reading "Chapter text 4." and a row with is_downloaded 1; such rows are what the range
        // sheet fills its fields from.
        for (int idx : indexes) {
            const QString path = runTask(ChapterStorage::write(kNovel, idx, QStringLiteral("Chapter text %1.").arg(idx)));
            runTask(DatabaseService::instance().db().run([idx, path](SqlConnection &c) {
                c.execute(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, cached_at, content_path, is_downloaded) "
                                         "VALUES (?, ?, '', 0, ?, 1)"),
                          {kNovel, qint64(idx), path});
            }));
        }
    }
    // Builds the window whose QML functions open each sheet. Openers that report an answer first
    // set `result` to 'open' and replace it when `finished` fires, which is how closed() tells
    // waiting from answered. openInstructions, openTranslation and openFromReader leave `result`
    // alone, so after them a test has to watch the items themselves. `reader` is the smallest
    // object that can pass for the reader's controller: it has a chapterIdx and nothing else.
    QQuickWindow *show(int width = 800)
    {
        auto *window = qobject_cast<QQuickWindow *>(loadObject(
            "import QtQuick\nimport Velmora.Ai\n"
            "Window { id: w; width: " + QByteArray::number(width) + "; height: 900; visible: true; color: 'white'\n"
            "  property var result: 'open'\n"
            "  function openAi(content) {\n"
            "    result = 'open'\n"
            "    const p = AiSheets.showAiSheet(contentItem, 0, 'One', content, '" + kNovel.toUtf8() + "', null)\n"
            "    p.finished.connect(r => w.result = r)\n  }\n"
            "  function openFromReader(controller) {\n"
            "    AiSheets.showAiSheetFromReader(contentItem, { chapterIdx: 0, chapterTitle: 'One', content: '"
            + QByteArray(kChapter.toUtf8()).replace("\n", "\\n") + "', familyKey: '" + kNovel.toUtf8()
            + "', controller: controller })\n  }\n"
            "  function openPicker(auto, code) {\n"
            "    result = 'open'\n"
            "    const p = AiSheets.showLanguagePicker(contentItem, auto, code)\n"
            "    p.finished.connect(r => w.result = r)\n  }\n"
            "  function openInstructions() { AiSheets.showInstructionsSheet(contentItem, '" + kNovel.toUtf8() + "') }\n"
            "  function openTranslation(text) { AiSheets.showTranslationSheet(contentItem, text) }\n"
            "  property var quick: null\n"
            "  function openQuick(text) {\n"
            "    quick = Qt.createComponent('qrc:/qt/qml/Velmora/Ai/QuickTranslationCard.qml').createObject(contentItem,\n"
            "      { text: text, maxWidth: Math.min(width - 24, 560), x: 12, y: 120 })\n  }\n"
            "  function closeQuick() { if (quick) quick.destroy(); quick = null }\n"
            "  function openRange(current) {\n"
            "    result = 'open'\n"
            "    const p = AiSheets.showBulkRangeSheet(contentItem, current, '" + kNovel.toUtf8() + "')\n"
            "    p.finished.connect(r => w.result = r)\n  }\n"
            "  property QtObject reader: QtObject { property int chapterIdx: 0 }\n"
            "}"));
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. The window may
        // therefore be null, and each caller asserts it before use.
        EXPECT_TRUE(window);
        if (window)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
        return window;
    }
    // Climbs to the top of the item tree, so that a search by name covers the whole window and not
    // one branch of it.
    static QQuickItem *rootOf(QQuickWindow *window)
    {
        QQuickItem *root = window->contentItem();
        while (root->parentItem())
            root = root->parentItem();
        return root;
    }
    // The item of that name once it is shown (popups included), or null.
    static QQuickItem *waitFor(QQuickWindow *window, const QString &name, int ms = kPatienceMs)
    {
        QQuickItem *found = nullptr;
        // The name is looked up again on every pass: the item may not exist yet, or an earlier one
        // may have been replaced by the next sheet. A hidden match keeps the wait going.
        const bool came = QTest::qWaitFor([&] {
            found = findItemByName(rootOf(window), name);
            return found && shownOnScreen(found);
        }, ms);
        // After a timeout `found` can still point at an item that exists but is hidden, so only
        // the outcome of the wait decides, and the caller gets null.
        return came ? found : nullptr;
    }
    // Answers at once, without waiting, and treats a missing item like a hidden one. A false
    // therefore means something only after waitFor has seen another item of the same sheet; before
    // that it may just mean the sheet has not loaded.
    static bool shown(QQuickWindow *window, const QString &name)
    {
        QQuickItem *item = findItemByName(rootOf(window), name);
        return item && shownOnScreen(item);
    }
    // Accepts null so that the result of waitFor can be passed straight in; the failure is then
    // recorded here, though the calling test runs on. The click goes to the item's centre in scene
    // coordinates: an item of 100 by 40 at (20, 300) is clicked at (70, 320). It is sent to the
    // window, not to the item, so disabled or covered items behave as they would for a user.
    static void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        QTest::qWait(80); // the sheet has settled where it opened
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, at.toPoint());
    }
    // The number of arguments follows from which variants are null. False is not null, so
    // openPicker with false and "de" sends two, openRange with 7 sends one, and openInstructions
    // sends none. QML functions take their parameters as QVariant, hence the wrapping. The outcome
    // of invokeMethod is dropped, so a misspelt function name shows up only as a sheet that never
    // appears.
    static void call(QQuickWindow *window, const char *function, const QVariant &a = {}, const QVariant &b = {})
    {
        if (!b.isNull())
            QMetaObject::invokeMethod(window, function, Q_ARG(QVariant, a), Q_ARG(QVariant, b));
        else if (!a.isNull())
            QMetaObject::invokeMethod(window, function, Q_ARG(QVariant, a));
        else
            QMetaObject::invokeMethod(window, function);
    }
    static QVariant result(QQuickWindow *window) { return window->property("result"); }
    // Waits for the answer and not for the sheet to vanish. A null answer counts too, since it
    // differs from 'open'. It must follow an opener that resets `result`; otherwise an older
    // answer would end the wait at once.
    static bool closed(QQuickWindow *window)
    {
        return waitUntil([window] { return result(window) != QVariant(QStringLiteral("open")); });
    }
    // The novel's controller from the installed family. A test that follows the state over several
    // steps keeps one pointer in a local for that time, and the calls made meanwhile read the
    // state of the same novel.
    static std::shared_ptr<AiTranslation> controller()
    {
        return dynamic_cast<AiTranslationFamily &>(AppScope::instance().get<AiTranslations>()).acquire(kNovel);
    }
};

} // namespace

// Pure functions, so neither fixture nor window is needed. A row matches when the query occurs
// anywhere in its name or in its code, whatever the letter case: "EN" finds Armenian (hy) and
// Bengali (bn) by name as well as English by both.
TEST(LanguagePickerFilter, MatchesNamesThenCodesInTableOrderWithTheQueryAsTyped)
{
    // Keeps only the codes, in the order of the rows, so that both membership and order can be
    // compared.
    const auto codes = [](const QList<TranslationLanguage> &rows) {
        QStringList out;
        for (const auto &r : rows)
            out << r.code;
        return out;
    };
    const auto &targets = translationLanguages();
    const auto &sources = translationSourceLanguages();
    // An empty query filters nothing out, so 133 is the size of the whole target table. The picker
    // test counts the same 133 rows after clearing its search; a language added to the table
    // changes both.
    EXPECT_EQ(filterTranslationLanguages(targets, "").size(), 133);
    EXPECT_EQ(sources.first().code, "auto");
    EXPECT_EQ(targets.first().code, "af");
    const QStringList en = codes(filterTranslationLanguages(targets, "EN"));
    EXPECT_TRUE(en.contains("hy") && en.contains("bn") && en.contains("en")) << en.join(',').toStdString();
    EXPECT_LT(en.indexOf("hy"), en.indexOf("bn")) << "table order";
    // Found through the codes: both variants start with "zh".
    EXPECT_EQ(codes(filterTranslationLanguages(targets, "zh")), (QStringList{"zh-cn", "zh-tw"}));
    EXPECT_FALSE(codes(filterTranslationLanguages(targets, " en")).contains("en")) << "a blank is matched as typed";
    EXPECT_EQ(codes(filterTranslationLanguages(sources, "auto")), QStringList{"auto"});
    // Detection makes sense only for a source, so "auto" leads the source list and is absent from
    // the targets.
    EXPECT_TRUE(filterTranslationLanguages(targets, "auto").isEmpty());
}

// Chapters are zero-based indexes here, as in the database. Each quick range is a key with its
// first and last index, both included, and may run over chapters that are not downloaded.
TEST(BulkRange, QuickRangesFollowTheDownloadsAndTheChapterOnScreen)
{
    // The rules take and return variant lists, so each map is flattened to text such as "all 4-9".
    // One comparison then covers the keys, the bounds and the order.
    const auto ranges = [](QList<int> downloaded, int current) {
        QVariantList list;
        for (int d : downloaded)
            list << d;
        QStringList out;
        for (const QVariant &r : BulkRangeRules::quickRanges(list, current)) {
            const QVariantMap m = r.toMap();
            out << QStringLiteral("%1 %2-%3").arg(m["key"].toString()).arg(m["from"].toInt()).arg(m["to"].toInt());
        }
        return out;
    };
    // Index 7 lies in the gap between the downloads 5 and 9, yet the ranges start at 7 itself and
    // not at the next downloaded chapter. Both end at 9, the last download.
    EXPECT_EQ(ranges({4, 5, 9}, 7), (QStringList{"all 4-9", "fromHere 7-9", "next 7-9"}));
    // Past the last download nothing is left ahead, so the two ranges that start from the current
    // chapter are dropped instead of being offered empty.
    EXPECT_EQ(ranges({4, 5, 9}, 12), QStringList{"all 4-9"});
    QList<int> many;
    for (int i = 4; i <= 50; ++i)
        many << i;
    // The current index 2 is before the first download, so the starts move up to 4. The end 31 is
    // the thirtieth chapter counted from index 2 itself, which leaves 28 in the range.
    EXPECT_EQ(ranges(many, 2), (QStringList{"all 4-50", "fromHere 4-50", "next 4-31"}));
    EXPECT_TRUE(ranges({}, 0).isEmpty());
    // Fields hold chapter numbers from 1, the rules use indexes from 0: "5" gives 4, and blanks
    // around " 12 " are ignored. The result -1 stands for unusable input, and "0" belongs there as
    // well as empty or non-numeric text.
    for (const auto &[field, idx] : QList<std::pair<QString, int>>{{"5", 4}, {" 12 ", 11}, {"0", -1}, {"", -1}, {"x", -1}})
        EXPECT_EQ(BulkRangeRules::parse(field), idx) << field.toStdString();
}

TEST_F(AiViews, TheRangeSheetPreviewsWhatIsLeftAndAnswersTheRangeTheAllChaptersTileStarts)
{
    // Indexes 4, 5 and 9 appear to the user as chapters 5, 6 and 10.
    storeChapters({4, 5, 9});
    // Index 5 already has a French translation, so of the three downloads only 4 and 9 are left to
    // do. That is the 2 on the button and the reason the sheet mentions skipping.
    runTask(AiCacheService::instance().putTranslation(kNovel, 5, "fr", "m", "déjà"));
    QQuickWindow *window = show();
    ASSERT_TRUE(window);
    call(window, "openRange", 7);
    QQuickItem *from = waitFor(window, "fromField");
    ASSERT_TRUE(from);
    QQuickItem *to = findItemByName(rootOf(window), "toField");
    // The fields are filled after the sheet has opened, once the downloads have been read, so
    // their texts are polled.
    ASSERT_TRUE(waitUntil([&] { return from->property("text") == QVariant("5") && to->property("text") == QVariant("10"); }))
        << "filled with the downloaded range";
    // A filled field still shows its label inside the outline.
    for (auto [field, label] : {std::pair{from, "From chapter"}, std::pair{to, "To chapter"}}) {
        // Any visible descendant with the label's text will do, so the check does not depend on
        // how the field is built inside.
        const QList<QQuickItem *> inside = field->findChildren<QQuickItem *>();
        EXPECT_TRUE(std::any_of(inside.begin(), inside.end(), [&](QQuickItem *i) {
            return i->isVisible() && i->property("text").toString() == QLatin1String(label);
        })) << label;
    }
    EXPECT_TRUE(shown(window, "range-fromHere"));
    QQuickItem *start = findItemByName(rootOf(window), "startBulk");
    ASSERT_TRUE(waitUntil([&] { return start->isEnabled(); }));
    EXPECT_EQ(start->property("text").toString(), "Translate 2 chapters");
    EXPECT_TRUE(shown(window, "skipping"));
    // Chapter 3 is index 2, before the start at index 4.
    to->setProperty("text", "3");
    EXPECT_FALSE(start->isEnabled()) << "an inverted range";
    to->setProperty("text", "");
    EXPECT_FALSE(start->isEnabled());
    click(findItemByName(rootOf(window), "range-fromHere"));
    // The sheet was opened for index 7, shown as chapter 8. Between 7 and 9 only index 9 is
    // downloaded and untranslated, so the button changes to the singular.
    ASSERT_TRUE(waitUntil([&] { return from->property("text") == QVariant("8") && start->isEnabled(); }));
    EXPECT_EQ(start->property("text").toString(), "Translate 1 chapter");
    click(start);
    ASSERT_TRUE(closed(window));
    const QVariantMap range = result(window).toMap();
    // The answer is in indexes again: the fields read 8 and 10, the range is 7 to 9.
    EXPECT_EQ(range.value("fromIdx").toInt(), 7);
    EXPECT_EQ(range.value("toIdx").toInt(), 9);
}

TEST_F(AiViews, WithoutAReadyProviderOnlyTheKeyCardIsOffered)
{
    QQuickWindow *window = show();
    ASSERT_TRUE(window);
    call(window, "openAi", kChapter);
    ASSERT_TRUE(waitFor(window, "noKeyCard"));
    // The key card is on screen by now, so these items are absent by decision and not because the
    // sheet is still loading.
    EXPECT_FALSE(shown(window, "modeSwitch"));
    EXPECT_FALSE(shown(window, "translateButton"));
    EXPECT_TRUE(shown(window, "engineSwitch")) << "the free web engine needs no key";
}

TEST_F(AiViews, TranslatingClosesTheSheetOnceTheJobRunsAndTheTranslationThenOffersItsViews)
{
    FakeAiProvider fake;
    FakeHttpReply slow = FakeAiProvider::chatText("Les lanternes de Veyl.\n\nMara les comptait.");
    // The delay keeps the job running after the sheet has closed. With an immediate reply it could
    // be over before the check of `running` below.
    slow.delayMs = 300;
    fake.answer("/chat/completions", {slow});
    makeReady(fake);
    const auto reader = controller(); // held as an open reader holds it
    QQuickWindow *window = show();
    ASSERT_TRUE(window);
    call(window, "openAi", kChapter);
    QQuickItem *button = waitFor(window, "translateButton");
    ASSERT_TRUE(button);
    EXPECT_TRUE(shown(window, "modeSwitch"));
    EXPECT_TRUE(shown(window, "languagePill"));
    click(button);
    ASSERT_TRUE(closed(window));
    // True means the sheet closed for a job; closing without one answers null, as the later steps
    // show.
    EXPECT_EQ(result(window), QVariant(true)) << "closed as soon as the job was published";
    EXPECT_TRUE(controller()->state().job.running);
    // Two things have to end: the run itself, and its claim on this chapter and language. The
    // reopened sheet offers its controls for a finished translation only when the chapter is free
    // again.
    ASSERT_TRUE(waitUntil([] {
        return !controller()->state().job.running && !TranslationInFlight::instance().isClaimed(kNovel, 0, "fr");
    }));
    EXPECT_EQ(controller()->state().byChapter.value(0), "Les lanternes de Veyl.\n\nMara les comptait.");
    // Both paragraphs went out in a single request.
    EXPECT_EQ(fake.server.requestCount(), 1);

    // Opened again: the chapter has its translation; "Original" switches the view and closes the sheet.
    call(window, "openAi", kChapter);
    // openAi has set `result` back to 'open', so the closed() further down waits for this second
    // sheet and does not see the first one's answer.
    ASSERT_TRUE(waitFor(window, "translatedControls"));
    EXPECT_TRUE(shown(window, "chapterMenu"));
    EXPECT_FALSE(shown(window, "translateButton"));
    click(findItemByName(rootOf(window), "viewOriginal"));
    ASSERT_TRUE(closed(window));
    EXPECT_TRUE(result(window).isNull());
    EXPECT_FALSE(controller()->state().viewTranslated);
}

TEST_F(AiViews, ASavedTranslationIsShownWithoutARequestAndTheSheetClosesWithoutAJob)
{
    FakeAiProvider fake;
    makeReady(fake);
    // The language and the model have to be those in the prefs, "fr" and the "m" set by makeReady,
    // for the sheet to regard this as the saved translation of its settings.
    runTask(AiCacheService::instance().putTranslation(kNovel, 0, "fr", "m", "Les lanternes.\n\nMara."));
    const auto reader = controller();
    QQuickWindow *window = show();
    ASSERT_TRUE(window);
    call(window, "openAi", kChapter);
    QQuickItem *button = waitFor(window, "translateButton");
    ASSERT_TRUE(button);
    // The model is a plain QObject and not an item, so it is reached through the sheet's object
    // children and not by the item search.
    auto *model = findItemByName(rootOf(window), "aiSheet")->findChild<AiSheetModel *>();
    ASSERT_TRUE(model);
    // The saved text is looked up after the sheet opens. Waiting for it makes sure the click meets
    // a sheet that knows about it, so that the zero requests below do not depend on timing.
    ASSERT_TRUE(waitUntil([model] { return model->cached(); })) << "the button carries the saved badge";
    click(button);
    ASSERT_TRUE(closed(window));
    EXPECT_TRUE(result(window).isNull());
    EXPECT_EQ(controller()->state().byChapter.value(0), "Les lanternes.\n\nMara.");
    EXPECT_TRUE(controller()->state().viewTranslated);
    EXPECT_EQ(fake.server.requestCount(), 0);
}

// Every switch of the open AI sheet in the sheet's own colours, on or off: the thumb in the accent when on and
// in the muted text colour when off, over a track of the dim accent or the hairline; `atLeast` switches shown.
static void expectSheetSwitches(QQuickItem *root, int atLeast)
{
    QQuickItem *sheet = findItemByName(root, QStringLiteral("aiSheet"));
    ASSERT_TRUE(sheet);
    // The expected colours come from the sheet itself, so the check holds in whichever reader
    // theme the sheet is drawn.
    const QVariantMap c = sheet->property("c").toMap();
    int seen = 0;
    // A std::function, because the lambda calls itself and one held in `auto` could not name
    // itself.
    const std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        // Compared by class name, which needs no private Qt header and also accepts types derived
        // from the switch in QML.
        if (item->inherits("QQuickSwitch") && item->isVisible()) {
            ++seen;
            const bool on = item->property("checked").toBool();
            QQuickItem *thumb = findItemByName(item, QStringLiteral("switchThumb"));
            QQuickItem *track = findItemByName(item, QStringLiteral("switchTrack"));
            // Inside the lambda this ends only the current visit; the walk goes on with the next
            // sibling.
            ASSERT_TRUE(thumb && track) << "a switch drawn by the control style";
            const QColor accent = c.value("accent").value<QColor>();
            EXPECT_EQ(thumb->property("color").value<QColor>(), on ? accent : c.value("textTertiary").value<QColor>());
            QColor dim = accent;
            // 38 of 255 is an opacity of about 15 percent.
            dim.setAlpha(38);
            // Compared as 8-bit values: QColor keeps 16 bits a channel, and an alpha set as a
            // fraction in QML need not equal one set as 38 at that precision.
            EXPECT_EQ(track->property("color").value<QColor>().rgba(), (on ? dim : c.value("divider").value<QColor>()).rgba());
        }
        // Follows the visual tree, which also holds items created by repeaters and loaders.
        for (QQuickItem *child : item->childItems())
            visit(child);
    };
    visit(sheet);
    // Without a minimum the check would pass on a sheet that shows no switch at all.
    EXPECT_GE(seen, atLeast);
}

TEST_F(AiViews, AFailedRunReopensTheSheetOnTheSameChapterWithItsMessage)
{
    FakeAiProvider fake;
    // A 401 from the provider is what becomes the invalidKey error expected below. The key itself
    // is accepted when stored, so the sheet looks ready until the run.
    fake.answer("/chat/completions", {FakeAiProvider::providerError(401, "bad key")});
    makeReady(fake);
    QQuickWindow *window = show();
    ASSERT_TRUE(window);
    // The reader stays at index 0 throughout, the chapter the failed run was for.
    QObject *reader = window->property("reader").value<QObject *>();
    call(window, "openFromReader", QVariant::fromValue(reader));
    QQuickItem *button = waitFor(window, "translateButton");
    ASSERT_TRUE(button);
    click(button);
    // The sheet closes for the job, the run fails, and the reader opens it again showing why.
    ASSERT_TRUE(waitUntil([&] {
        // Looked up anew on each pass, because the line belongs to the second sheet and the first
        // one goes away in between. The text is checked too, since the line can exist before it
        // has a message.
        QQuickItem *line = findItemByName(rootOf(window), "errorLine");
        return line && shownOnScreen(line) && !line->property("text").toString().isEmpty();
    }));
    // The expected text is built from the catalogue, so a reworded message does not break the
    // test.
    const QString expected = aiErrorMessage(CurrentLocalizations::instance().catalogue(),
                                            AiException(AiErrorKind::invalidKey), true);
    EXPECT_EQ(findItemByName(rootOf(window), "errorLine")->property("text").toString(), expected);
    EXPECT_TRUE(shown(window, "translateButton")) << "a retry is offered";
    // The novel's switches after the failure, both off, and then one on.
    expectSheetSwitches(rootOf(window), 2);
    click(waitFor(window, "autoRow"));
    // The setting is stored and the switch redrawn after the click; this leaves time for both
    // before the colours are read.
    QTest::qWait(200);
    expectSheetSwitches(rootOf(window), 2);
}

// The free web engine's block keeps the novel's auto-translate switch in the sheet's colours too.
TEST_F(AiViews, TheFreeEnginesSwitchTakesTheSheetColours)
{
    FakeAiProvider fake;
    makeReady(fake);
    const auto reader = controller();
    auto settings = NovelAiSettingsFamily::instance().acquire(kNovel);
    runTask(settings->setTextMode(AiTextMode::google));
    // The controller is told about the change only after the new mode can be read from the
    // settings, since it is from there that it has to learn the engine.
    ASSERT_TRUE(waitUntil([&] { return settings->value().textMode == AiTextMode::google; }));
    runTask(reader->targetChanged());
    QQuickWindow *window = show();
    ASSERT_TRUE(window);
    call(window, "openAi", kChapter);
    ASSERT_TRUE(waitFor(window, "engineSwitch"));
    QTest::qWait(200);
    expectSheetSwitches(rootOf(window), 1);
    runTask(settings->setTextMode(AiTextMode::translate));
}

// The reader's AI sheet offers the story so far while the reader has a story action; its tile closes the sheet
// and runs that action for the chapter. Without one, or opened without an opener, the tile is absent.
TEST_F(AiViews, TheStoryTileOpensTheReadersStorySoFar)
{
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    QList<QVariantMap> asked;
    // The handler refers to a local list, so it has to be removed before the test returns; the
    // null handler near the end does that.
    hooks.setActionHandler(QStringLiteral("story"), [&asked](const QVariantMap &c) { asked << c; });
    // Summaries can be written (the summary sheet is installed).
    AiSheetSummaryRow::instance().open = [](QQuickItem *, const QString &, int, const QString &, const QString &) {};
    FakeAiProvider fake;
    makeReady(fake);
    QQuickWindow *window = show();
    ASSERT_TRUE(window);
    QObject *reader = window->property("reader").value<QObject *>();
    // The same entries that openFromReader passes in QML, here handed to the reader's own action.
    // This way of opening leaves `result` untouched, so the end of the test watches the sheet and
    // not closed().
    const QVariantMap context{{QStringLiteral("controller"), QVariant::fromValue(reader)}, {QStringLiteral("chapterIdx"), 0},
                              {QStringLiteral("chapterTitle"), QStringLiteral("One")}, {QStringLiteral("content"), kChapter},
                              {QStringLiteral("familyKey"), kNovel}};
    ASSERT_TRUE(hooks.runAction(QStringLiteral("ai"), context));
    QQuickItem *tile = waitFor(window, "storyTile");
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->property("subtitle").toString(), QString::fromUtf8("Recap · Ask Ondrel · People & places"));
    // Its neighbour summarises the chapter on screen (offered only where summaries can be written).
    QQuickItem *summary = findItemByName(rootOf(window), "summaryTile");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->property("title").toString(), QStringLiteral("Summarize"));
    EXPECT_EQ(summary->property("subtitle").toString(), QStringLiteral("This chapter"));
    // The summary tile comes first, "All chapters" beside it in the same row, both as wide.
    QQuickItem *all = findItemByName(rootOf(window), "bulkAllChapters");
    ASSERT_TRUE(all);
    // The row is laid out after its tiles exist, so the positions are polled until "All chapters"
    // has moved to the right.
    ASSERT_TRUE(waitUntil([&] { return all->isVisible() && summary->isVisible() && all->x() > summary->x(); }));
    EXPECT_DOUBLE_EQ(summary->mapToScene({0, 0}).y(), all->mapToScene({0, 0}).y());
    EXPECT_NEAR(summary->width(), all->width(), 0.5);
    click(tile);
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 1; }));
    EXPECT_EQ(asked[0].value(QStringLiteral("familyKey")).toString(), kNovel);
    EXPECT_EQ(asked[0].value(QStringLiteral("chapterIdx")).toInt(), 0);
    // The very same object has to come through the variant map, not merely one with the same
    // chapter index.
    EXPECT_EQ(asked[0].value(QStringLiteral("controller")).value<QObject *>(), reader);
    EXPECT_TRUE(waitUntil([&] { return !shown(window, "aiSheet"); })) << "the sheet closed first";

    // A sheet opened without the reader's opener has no tile.
    call(window, "openAi", kChapter);
    ASSERT_TRUE(waitFor(window, "aiSheet"));
    // Proving an absence needs some time for the tile to appear if it were going to.
    QTest::qWait(100);
    settleUntil([&] { return !(shown(window, "storyTile")); });
    EXPECT_FALSE(shown(window, "storyTile"));
    auto *model = findItemByName(rootOf(window), "aiSheet")->findChild<AiSheetModel *>();
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->storyOffered());
    hooks.setActionHandler(QStringLiteral("story"), nullptr);
    // The sheet is still open and its model alive, so this reads the change of the hook without
    // opening another one.
    EXPECT_FALSE(model->storyOffered()) << "no story companion installed";
    AiSheetSummaryRow::instance().open = nullptr;
}

// While a job of the novel runs, the controls that would change it or start a summary stay drawn but do
// nothing; once its text is in and the chapter is free again, the open sheet offers the chapter menu, whose
// redo and delete entries carry their icons.
TEST_F(AiViews, WhileAJobRunsTheSummaryTileAndTheLanguagePillDoNothing)
{
    int summaries = 0;
    AiSheetSummaryRow::instance().open = [&summaries](QQuickItem *, const QString &, int, const QString &,
                                                      const QString &) { ++summaries; };
    FakeAiProvider fake;
    FakeHttpReply slow = FakeAiProvider::chatText("Les lanternes de Veyl.\n\nMara les comptait.");
    // The job must outlast the loading of the sheet, two clicks that wait 80 ms each and the pause
    // of 200 ms, 360 ms without the loading.
    slow.delayMs = 1500;
    fake.answer("/chat/completions", {slow});
    makeReady(fake);
    const auto reader = controller();
    // The task is kept in a local so that the test can finish it later; until then the job runs
    // while the events are processed.
    auto job = reader->translateChapter(0, kChapter, false, true);
    ASSERT_TRUE(waitUntil([&] { return reader->state().job.running; }));
    QQuickWindow *window = show();
    ASSERT_TRUE(window);
    call(window, "openAi", kChapter);
    ASSERT_TRUE(waitFor(window, "runProgress"));
    QQuickItem *summary = findItemByName(rootOf(window), "summaryTile");
    ASSERT_TRUE(summary);
    EXPECT_TRUE(shownOnScreen(summary)) << "drawn, as disabled";
    click(summary);
    click(findItemByName(rootOf(window), "languagePill"));
    // Gives a wrongly accepted click the time to open the picker or count a summary.
    QTest::qWait(200);
    EXPECT_EQ(summaries, 0);
    EXPECT_FALSE(shown(window, "languagePicker"));
    EXPECT_TRUE(shown(window, "aiSheet")) << "nothing closed the sheet";

    // The text arrives while the sheet is open: the menu comes once the job has let go of the chapter.
    runTask(std::move(job));
    // runTask has taken the job and returned at its end, but the menu also waits for the chapter's
    // claim to go, hence another wait.
    QQuickItem *menuButton = waitFor(window, "chapterMenu");
    ASSERT_TRUE(menuButton);
    click(menuButton);
    QQuickItem *redo = waitFor(window, "redoEntry");
    QQuickItem *remove = waitFor(window, "deleteEntry");
    ASSERT_TRUE(redo && remove);
    EXPECT_EQ(findItemByName(redo, "entryIcon")->property("name").toString(), QStringLiteral("refresh"));
    EXPECT_EQ(findItemByName(remove, "entryIcon")->property("name").toString(), QStringLiteral("delete"));
    // Read from the sheet's own colours, so the entry is held to the reader theme and not to the
    // application's.
    const QColor danger = findItemByName(rootOf(window), "aiSheet")->property("c").toMap().value("danger").value<QColor>();
    EXPECT_EQ(findItemByName(remove, "entryText")->property("color").value<QColor>(), danger)
        << "the delete entry is in the error colour";
    // The free engines' text buttons carry theirs too.
    EXPECT_EQ(findItemByName(rootOf(window), "carryOnButton")->property("glyph").toString(), QStringLiteral("refresh"));
    // Only a property is read, so the button has to exist but need not be on screen while another
    // engine is chosen.
    EXPECT_EQ(findItemByName(rootOf(window), "deviceLanguagesButton")->property("glyph").toString(),
              QStringLiteral("download_done"));
    AiSheetSummaryRow::instance().open = nullptr;
}

TEST_F(AiViews, ThePickerNarrowsMarksTheCurrentCodeAndAnswersTheTappedOne)
{
    QQuickWindow *window = show();
    ASSERT_TRUE(window);
    call(window, "openPicker", false, "de");
    QQuickItem *list = waitFor(window, "languageList");
    ASSERT_TRUE(list);
    QQuickItem *search = findItemByName(rootOf(window), "languageSearch");
    search->setProperty("text", "zh");
    // The two Chinese variants, matched by their codes.
    ASSERT_TRUE(waitUntil([list] { return list->property("count").toInt() == 2; }));
    QQuickItem *clear = findItemByName(rootOf(window), "clearSearch");
    ASSERT_TRUE(clear && shownOnScreen(clear));
    click(clear);
    ASSERT_TRUE(waitUntil([list] { return list->property("count").toInt() == 133; }));
    EXPECT_FALSE(shownOnScreen(clear));
    search->setProperty("text", "german");
    ASSERT_TRUE(waitUntil([list] { return list->property("count").toInt() == 1; }));
    QQuickItem *row = waitFor(window, "lang-de");
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->property("selected").toBool());
    click(row);
    ASSERT_TRUE(closed(window));
    EXPECT_EQ(result(window), QVariant("de")) << "the selected row answers its code too";

    // This second opening sets `result` back to 'open'; the "de" from the first would otherwise
    // satisfy closed() immediately.
    call(window, "openPicker", false, "de");
    click(waitFor(window, "closeButton"));
    ASSERT_TRUE(closed(window));
    // Closing without a choice answers null, so the caller can tell it from a code and keep its
    // language.
    EXPECT_TRUE(result(window).isNull());
}

TEST_F(AiViews, SheetsOverTheReaderTakeANewReaderThemeWhileOpen)
{
    QQuickWindow *window = show();
    ASSERT_TRUE(window);
    // Each row names the opener, its arguments and an item that proves the sheet is there.
    // Variants left empty are null, so call() sends just as many arguments as the opener takes.
    const struct {
        const char *open;
        QVariant a, b;
        const char *item;
    } sheets[] = {
        {"openPicker", false, "de", "languageList"},
        {"openTranslation", "sea", {}, "translationSheet"},
        {"openInstructions", {}, {}, "instructionsSheet"},
        {"openAi", kChapter, {}, "aiSheet"},
    };
    for (const auto &sheet : sheets) {
        SCOPED_TRACE(sheet.open);
        // Back to light in each round, since the round before ended in another theme and the fill
        // must be seen to change.
        const QColor light = useReaderTheme("light");
        call(window, sheet.open, sheet.a, sheet.b);
        QQuickItem *content = waitFor(window, QString::fromLatin1(sheet.item));
        ASSERT_TRUE(content);
        QObject *popup = sheetShowing(content);
        ASSERT_TRUE(popup);
        EXPECT_TRUE(fillFollowsTheReaderTheme(popup, light));
        QMetaObject::invokeMethod(popup, "close");
        // A popup may be destroyed when it closes. The guarded pointer then turns null, which
        // counts as closed, where a plain one would dangle. The next sheet opens only after this
        // one is gone.
        ASSERT_TRUE(waitUntil([popup = QPointer<QObject>(popup)] { return !popup || !popup->property("visible").toBool(); }));
    }
}

// The field is filled in the reader's sheet colours (here a dark reader theme in a light app).
TEST_F(AiViews, InstructionsSaveOnlyARealChangeAndClearingStoresNone)
{
    auto settings = NovelAiSettingsFamily::instance().acquire(kNovel);
    runTask(settings->setInstructions("Keep a formal tone."));
    ASSERT_TRUE(waitUntil([&] { return settings->value().instructions == "Keep a formal tone."; }));
    useReaderTheme("dark");
    QQuickWindow *window = show();
    ASSERT_TRUE(window);
    call(window, "openInstructions");
    QQuickItem *field = waitFor(window, "instructionsField");
    ASSERT_TRUE(field);
    const ReaderSheetColors dark = ReaderTheme::sheetColorsForPrefs(ReaderPrefsNotifier::instance().state());
    // The helper returns the reason as text, so a failure prints what is wrong and an empty text
    // means the field matches.
    EXPECT_EQ(offPaletteFieldReason(field, dark.surface, dark.divider).toStdString(), "");
    // The stored text reaches the field after the sheet opens. Setting other text earlier could be
    // overwritten by it.
    ASSERT_TRUE(waitUntil([field] { return field->property("text") == QVariant("Keep a formal tone."); }));
    QQuickItem *save = findItemByName(rootOf(window), "saveButton");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(shown(window, "clearButton"));
    field->setProperty("text", "\n  Keep a formal tone.  \n");
    EXPECT_FALSE(save->isEnabled()) << "blanks around it are no change";
    field->setProperty("text", QString(900, u'x'));
    // Of the 900 characters put in, the first check is that no more than 800 stay, even though the
    // text was set from code and not typed.
    EXPECT_EQ(field->property("length").toInt(), 800) << "the field stops at the limit";
    click(findItemByName(rootOf(window), "clearButton"));
    // The empty field differs from the stored instructions, so it counts as a change that can be
    // saved.
    EXPECT_TRUE(save->isEnabled());
    click(save);
    ASSERT_TRUE(waitUntil([&] { return settings->value().instructions.isEmpty(); }));
    EXPECT_FALSE(settings->value().hasInstructions());
    EXPECT_TRUE(waitUntil([window] { return !shown(window, "instructionsSheet"); }));
}

TEST_F(AiViews, TheTranslationSheetSwapsThroughTheDetectedLanguageAndWritesBoth)
{
    FakeHttpServer server;
    QList<FakeHttpRequest> seen;
    server.route("GET", "/translate_a/single", [&](const FakeHttpRequest &r) {
        seen << r;
        // The shape the free web translator answers in: the translated pieces come first, and the
        // third entry is the detected language, here in capitals to show that it is used in lower
        // case.
        return FakeHttpReply::text(R"([[["Hello there",null]],null,"DE"])", 200, "application/json");
    });
    // chopped(1) drops the last character of the origin, because the path that is asked begins
    // with a slash of its own.
    TranslationSheetModel::setSharedOrigin(server.origin().chopped(1));
    setPrefs([](ReaderPrefs &p) {
        p.translateSourceLang = QStringLiteral("auto");
        p.translateTargetLang = QStringLiteral("en");
    });
    QQuickWindow *window = show();
    ASSERT_TRUE(window);
    call(window, "openTranslation", "Guten Tag");
    QQuickItem *translated = waitFor(window, "translatedText");
    ASSERT_TRUE(translated);
    EXPECT_EQ(translated->property("text").toString(), "Hello there");
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].query.queryItemValue("sl"), "auto");
    // Swapping "auto" to "en" cannot use "auto" as a target, so the detected language takes its
    // place: the request goes from auto and en to en and de.
    click(findItemByName(rootOf(window), "swapButton"));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1].query.queryItemValue("sl"), "en");
    EXPECT_EQ(seen[1].query.queryItemValue("tl"), "de");
    ASSERT_TRUE(waitUntil([] { return ReaderPrefsNotifier::instance().state().translateTargetLang == "de"; }));
    // The swap is written to the prefs as a pair, not just used for this one sheet.
    EXPECT_EQ(ReaderPrefsNotifier::instance().state().translateSourceLang, "en");
}

// A word or a short phrase is kept with its translation under the detected language, and a second tap removes it;
// a longer text has no toggle, and a failed translation leaves it unusable.
TEST_F(AiViews, TheTranslationSheetKeepsAShortTextInTheVocabulary)
{
    FakeHttpServer server;
    int status = 200;
    server.route("GET", "/translate_a/single", [&](const FakeHttpRequest &) {
        return FakeHttpReply::text(R"([[["Good day",null]],null,"DE"])", status, "application/json");
    });
    TranslationSheetModel::setSharedOrigin(server.origin().chopped(1));
    setPrefs([](ReaderPrefs &p) {
        p.translateSourceLang = QStringLiteral("auto");
        p.translateTargetLang = QStringLiteral("en");
    });
    // Reads the table directly, so the result does not rest on the sheet's own view of it. A
    // removed word can leave its row behind with deleted_at set, which the condition leaves out.
    const auto savedRows = [] {
        return runTask(DatabaseService::instance().db().run([](SqlConnection &c) {
            QStringList out;
            for (const SqlRow &r : c.select("SELECT word, lang, definition FROM saved_words WHERE deleted_at IS NULL"))
                out << std::get<QString>(r.value(u"word")) + "|" + std::get<QString>(r.value(u"lang")) + "|"
                           + std::get<QString>(r.value(u"definition"));
            return out;
        }));
    };
    {
        TranslationSheetModel m;
        // 83 characters as typed, 80 without the blanks. The limit is measured after trimming, and
        // one more letter below takes the offer away.
        m.setProperty("text", QStringLiteral("  ") + QString(80, u'a') + QStringLiteral(" "));
        EXPECT_TRUE(m.wordSaveOffered()) << "80 characters once trimmed";
        m.setProperty("text", QString(81, u'a'));
        EXPECT_FALSE(m.wordSaveOffered());
        EXPECT_FALSE(m.wordSaveEnabled()) << "nothing translated yet";
    }
    QQuickWindow *window = show();
    ASSERT_TRUE(window);
    call(window, "openTranslation", "  Guten Tag ");
    ASSERT_TRUE(waitFor(window, "translatedText"));
    QQuickItem *toggle = waitFor(window, "translationVocabSave");
    ASSERT_TRUE(toggle);
    // The toggle becomes usable only with a finished translation, as that supplies the definition
    // and the language to save.
    ASSERT_TRUE(waitUntil([&] { return toggle->property("active").toBool(); }));
    EXPECT_FALSE(toggle->property("saved").toBool());
    click(toggle);
    ASSERT_TRUE(waitUntil([&] { return toggle->property("saved").toBool(); }));
    // The word is stored trimmed and in lower case, under the detected "DE" written as "de", while
    // the definition keeps its capital.
    EXPECT_EQ(savedRows(), QStringList{"guten tag|de|Good day"});
    click(toggle);
    ASSERT_TRUE(waitUntil([&] { return !toggle->property("saved").toBool(); }));
    EXPECT_TRUE(savedRows().isEmpty());
}

TEST(AiWaitTipsList, ThirtyTipsWithTheirLabelsAndTheMoreMenuMark)
{
    const auto english = lookupAppLocalizations(L10nLocale{QStringLiteral("en"), {}, {}});
    const QStringList plain = aiWaitTips(*english, {});
    ASSERT_EQ(plain.size(), 30);
    EXPECT_EQ(plain[0], "Names the AI meets go into the Glossary, so later chapters translate them the same way. "
                        "Change one, and every chapter follows.");
    EXPECT_TRUE(plain[4].contains("“Dictionary”"));
    // With the default toolbar, dictionary is reached through More; search is on the bar.
    const QSet<SelectionQuickAction> more = selectionActionsUnderMore({}, defaultMainSelectionActions());
    EXPECT_TRUE(more.contains(SelectionQuickAction::dictionary));
    EXPECT_FALSE(more.contains(SelectionQuickAction::search));
    EXPECT_FALSE(more.contains(SelectionQuickAction::highlight));
    const QStringList marked = aiWaitTips(*english, more);
    // The mark shows the way through the menu, so the reader is not sent to look for a button that
    // the bar lacks. Tip 16 carries none.
    EXPECT_TRUE(marked[4].contains("“⋯ › Dictionary”"));
    EXPECT_FALSE(marked[16].contains("⋯"));
    // An action listed in the first argument is left out of the More set even though the empty
    // second one puts nothing on the bar.
    EXPECT_FALSE(selectionActionsUnderMore({SelectionQuickAction::dictionary}, {}).contains(SelectionQuickAction::dictionary));
}

// The waiting view follows the chapter's wait: deep while nothing of the translation shows, tips below, and
// nothing at all in e-ink mode.
TEST_F(AiViews, TheWaitingViewDimsThePageWhileTheTranslationIsAwaited)
{
    FakeAiProvider fake;
    FakeHttpReply slow = FakeAiProvider::chatText("Les lanternes de Veyl.\n\nMara les comptait.");
    // The reply has to stay away for as long as the view is examined. The screenshots alone take 2
    // looks by 3 widths by 2 modes at 500 ms, 6 seconds, so a shot run gets 12.
    slow.delayMs = qEnvironmentVariableIsSet("VELMORA_AI_SHOTS_DIR") ? 12000 : 2500;
    fake.answer("/chat/completions", {slow});
    makeReady(fake);
    // A window of its own, since the view needs a page of text beneath it to dim. The controller
    // object has just the novel key, the chapter index and the chapter flag; its key is that of
    // controller(), which ties the view to the job started below.
    auto *window = qobject_cast<QQuickWindow *>(loadObject(
        "import QtQuick\nimport Velmora.Ai\n"
        "Window { width: 800; height: 900; visible: true; color: '#F4ECD8'\n"
        "  Item { id: area; anchors.fill: parent\n"
        "    Text { id: page; objectName: 'page'; x: 40; y: 40; width: parent.width - 80; wrapMode: Text.Wrap; font.pixelSize: 20\n"
        "           text: 'The lanterns of Veyl were lit one by one. '.repeat(40) }\n"
        "    AiInkWait { id: wait; objectName: 'wait'; surface: page\n"
        "      controller: QtObject { property string familyKey: '" + kNovel.toUtf8() + "'; property int chapterIdx: 0\n"
        "                             property bool hasChapter: true } } } }"));
    ASSERT_TRUE(window);
    QQuickItem *wait = findItemByName(rootOf(window), "wait");
    ASSERT_TRUE(wait);
    EXPECT_FALSE(wait->isVisible());
    const auto reader = controller();
    auto job = reader->translateChapter(0, kChapter);
    // The depth grows gradually, so the opacity of the page is judged only after it has reached
    // its full value.
    ASSERT_TRUE(waitUntil([&] { return wait->property("depth").toDouble() >= 1; }));
    EXPECT_TRUE(wait->isVisible());
    EXPECT_LT(wait->property("pageOpacity").toDouble(), 0.5);
    // A new mood of the mascot cross-fades with the figure it replaces, the new one growing from 0.9; in still
    // mode it simply changes. (The mascot's moods as the figure numbers them: love 5, flustered 8.)
    constexpr int love = 5, flustered = 8;
    QQuickItem *mascot = findItemByName(rootOf(window), "aiWaitMascotBox");
    QQuickItem *figure = findItemByName(rootOf(window), "aiWaitMascot");
    QQuickItem *former = findItemByName(rootOf(window), "aiWaitMascotOld");
    ASSERT_TRUE(mascot && figure && former);
    wait->setProperty("mode", QStringLiteral("full"));
    // Read before the change, so the outgoing figure can be checked against the mood it should
    // still show.
    const int moodBefore = figure->property("mood").toInt();
    mascot->setProperty("reaction", love);
    EXPECT_EQ(figure->property("mood").toInt(), love);
    EXPECT_EQ(former->property("mood").toInt(), moodBefore);
    // The curve overshoots, so the new figure is soon fully in while the old one is still fading out.
    EXPECT_TRUE(waitUntil([&] {
        // Sampled while the fade runs: the old figure is still more than half there and the new
        // one has begun to show.
        return former->property("opacity").toDouble() > 0.5 && figure->property("opacity").toDouble() > 0.05;
    })) << "both figures at once";
    EXPECT_TRUE(waitUntil([&] { return former->property("opacity").toDouble() == 0 && figure->property("opacity").toDouble() == 1; }));
    wait->setProperty("mode", QStringLiteral("still"));
    mascot->setProperty("reaction", flustered);
    EXPECT_EQ(figure->property("mood").toInt(), flustered);
    EXPECT_EQ(former->property("opacity").toDouble(), 0);
    EXPECT_EQ(figure->property("opacity").toDouble(), 1);
    mascot->setProperty("reaction", -1);
    wait->setProperty("mode", QStringLiteral("full"));
    QQuickItem *tip = findItemByName(rootOf(window), "aiWaitTipText");
    ASSERT_TRUE(tip);
    EXPECT_FALSE(tip->property("text").toString().isEmpty());
    // The next tip cross-fades with the one it replaces: for a while both show, one fading out, one in.
    wait->setProperty("mode", QStringLiteral("full"));
    QQuickItem *tips = findItemByName(rootOf(window), "aiWaitTips");
    QQuickItem *old = findItemByName(rootOf(window), "aiWaitTipOldText");
    ASSERT_TRUE(tips && old);
    const QString before = tip->property("text").toString();
    // The text changes together with the index and the old one moves to the second label; only the
    // opacities take time.
    tips->setProperty("index", tips->property("index").toInt() + 1);
    EXPECT_NE(tip->property("text").toString(), before);
    EXPECT_EQ(old->property("text").toString(), before);
    EXPECT_TRUE(waitUntil([&] {
        const double out = old->property("opacity").toDouble(), in = tip->property("opacity").toDouble();
        // The bounds leave out both ends of the fade, so one text at 1 and the other at 0 does not
        // pass as a cross-fade.
        return out > 0.05 && out < 0.95 && in > 0.05 && in < 0.95;
    })) << "both at once";
    EXPECT_TRUE(waitUntil([&] { return old->property("opacity").toDouble() == 0 && tip->property("opacity").toDouble() == 1; }));
    // In still mode the next tip simply replaces it.
    wait->setProperty("mode", QStringLiteral("still"));
    tips->setProperty("index", tips->property("index").toInt() + 1);
    EXPECT_EQ(old->property("opacity").toDouble(), 0);
    EXPECT_EQ(tip->property("opacity").toDouble(), 1);
    wait->setProperty("mode", QStringLiteral("full"));
    if (qEnvironmentVariableIsSet("VELMORA_AI_SHOTS_DIR")) {
        const QString dir = shotDirectory("VELMORA_AI_SHOTS_DIR", QStringLiteral("ai-shots"));
        struct Look {
            const char *name, *paper, *ink;
        } looks[] = {{"sepia", "#F4ECD8", "#3B2F25"}, {"dark", "#121214", "#E6E1D6"}};
        for (const Look &look : looks) {
            // The window, the view and the page text each hold their own colours, so all of them
            // are changed for a look.
            window->setColor(QColor(QLatin1String(look.paper)));
            wait->setProperty("paperColor", QColor(QLatin1String(look.paper)));
            wait->setProperty("inkColor", QColor(QLatin1String(look.ink)));
            findItemByName(rootOf(window), "page")->setProperty("color", QColor(QLatin1String(look.ink)));
            for (int width : {420, 800, 1400}) {
                window->setWidth(width);
                for (const char *mode : {"full", "still"}) {
                    wait->setProperty("mode", QString::fromLatin1(mode));
                    // Time for the resized layout and the change of mode to come to rest before
                    // the picture is taken.
                    QTest::qWait(500);
                    saveShot(*window, QStringLiteral("%1/ai-wait-%2-%3-%4.png").arg(dir, mode).arg(width).arg(look.name));
                }
            }
        }
        wait->setProperty("mode", QStringLiteral("full"));
    }
    // Light or dark paper by relative luminance: a mid grey whose plain channel mean is above one half is dark
    // paper (lighter dimming, the fainter clearing, the mascot in its own colour); sepia is light.
    struct Paper {
        const char *colour;
        bool light;
    } papers[] = {{"#F4ECD8", true}, {"#B4B4B4", false}, {"#121214", false}};
    // #B4B4B4 is 180 of 255 a channel, 0.71 as a plain mean but about 0.46 in relative luminance,
    // so it is dark. Sepia comes to about 0.84. The tint of the mascot is fully transparent on
    // dark paper, which leaves its own colour.
    for (const Paper &paper : papers) {
        wait->setProperty("paperColor", QColor(QLatin1String(paper.colour)));
        EXPECT_EQ(wait->property("light").toBool(), paper.light) << paper.colour;
        EXPECT_EQ(wait->property("mascotColor").value<QColor>().alpha() > 0, paper.light) << paper.colour;
    }
    wait->setProperty("paperColor", QColor(QLatin1String("#F4ECD8")));
    wait->setProperty("mode", QStringLiteral("off"));
    EXPECT_FALSE(wait->isVisible()) << "e-ink: the page as it is";
    wait->setProperty("mode", QStringLiteral("full"));
    // The first text arrives: the page rises back and the view goes.
    ASSERT_TRUE(waitUntil([&] { return job.isReady(); }));
    ASSERT_TRUE(waitUntil([&] { return !wait->isVisible(); }));
    EXPECT_FALSE(wait->property("clearing").toBool());
}

// The quick translation card translates its text once shown, and a selection still changing once it rests.
TEST_F(AiViews, TheQuickCardTranslatesOnceTheSelectionRests)
{
    auto owned = std::make_unique<FakeClock>();
    // The scope takes ownership of the clock; this pointer only lets the test move it on, and
    // stays valid as long as the scope holds the clock. It is installed before the card is
    // created, so the card's pause runs on it.
    FakeClock *clock = owned.get();
    scope.scope().set<Clock>(std::move(owned));
    FakeHttpServer server;
    QStringList asked;
    bool failing = false;
    server.route("GET", "/translate_a/single", [&](const FakeHttpRequest &r) {
        // Fully decoded, so that the blank in "Hello sea" compares as a blank and not in its
        // encoded form.
        asked << r.query.queryItemValue("q", QUrl::FullyDecoded);
        if (failing)
            return FakeHttpReply::text("busy", 503, "text/plain");
        return FakeHttpReply::text(R"([[["Bonjour <b>la</b> mer",null]],null,"en"])", 200, "application/json");
    });
    TranslationSheetModel::setSharedOrigin(server.origin().chopped(1));
    // Over dark paper: the card draws with the dark sheet set, not with the light colours it would otherwise keep.
    setPrefs([](ReaderPrefs &p) { p.theme = QStringLiteral("dark"); });
    const ReaderSheetColors &sheet = ReaderTheme::sheetColorsForPrefs(ReaderPrefsNotifier::instance().state());
    auto *window = qobject_cast<QQuickWindow *>(loadObject(
        "import QtQuick\nimport Velmora.Ai\n"
        "Window { width: 400; height: 300; visible: true\n"
        "  QuickTranslationCard { objectName: 'card'; text: 'Hello sea'; maxWidth: 376 } }"));
    ASSERT_TRUE(window);
    QQuickItem *card = findItemByName(rootOf(window), "card");
    ASSERT_TRUE(card);
    // The fake clock has not moved yet, so the first text is translated without waiting for any
    // pause.
    ASSERT_TRUE(waitUntil([&] { return shownOnScreen(card); })) << card->property("showsSomething").toBool() << asked.size();
    QQuickItem *text = waitFor(window, "quickTranslationText");
    ASSERT_TRUE(text);
    EXPECT_EQ(asked, QStringList{"Hello sea"});
    EXPECT_EQ(text->property("text").toString(), "Bonjour <b>la</b> mer");
    // The reply contains tags on purpose: they have to appear as characters and not as bold text.
    EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_LE(card->width(), 376);
    EXPECT_EQ(card->property("color").value<QColor>(), sheet.surface);
    EXPECT_EQ(card->property("border").value<QObject *>()->property("color").value<QColor>(), sheet.border);
    EXPECT_EQ(text->property("color").value<QColor>(), sheet.text);

    // Real time for the event loop, in which the fake clock stands still. It lets a change of text
    // start its pause before the clock is moved.
    const auto settle = [] { QTest::qWait(30); };
    // Each change starts the pause afresh. On the fake clock the texts change at 0, 100 and 200
    // ms, so the last one has rested for 340 ms at 540 and for 350 ms at 550, when the single
    // request goes out.
    for (const char *step : {"Hello", "Hello s", "Hello sun"}) {
        card->setProperty("text", QString::fromLatin1(step));
        settle();
        clock->advance(std::chrono::milliseconds(100));
    }
    clock->advance(std::chrono::milliseconds(240));
    settle();
    EXPECT_EQ(asked.size(), 1) << "still changing";
    clock->advance(std::chrono::milliseconds(10));
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 2; }));
    EXPECT_EQ(asked.last(), "Hello sun");
    // Setting the text it already has starts no new pause, so even a full kSettle brings no
    // request.
    card->setProperty("text", QStringLiteral("Hello sun"));
    clock->advance(QuickTranslationModel::kSettle);
    settle();
    EXPECT_EQ(asked.size(), 2) << "the same text again";

    // A failure shows in the card inside the failure message.
    failing = true;
    card->setProperty("text", QStringLiteral("Hello moon"));
    settle();
    clock->advance(QuickTranslationModel::kSettle);
    ASSERT_TRUE(waitUntil([&] { return text->property("text").toString().startsWith("Translation failed: "); }));
    EXPECT_EQ(text->property("color").value<QColor>(), sheet.danger);
}

// A tap on the quick card closes it and opens the translation sheet on the same text. The card, going away, clears
// the result the two share; that must not wipe the translation the sheet has started meanwhile.
TEST_F(AiViews, TheSheetOpenedFromTheQuickCardKeepsItsOwnTranslation)
{
    FakeHttpServer server;
    int asked = 0;
    server.route("GET", "/translate_a/single", [&](const FakeHttpRequest &) {
        ++asked;
        return FakeHttpReply::text(R"([[["le bac",null]],null,"en"])", 200, "application/json");
    });
    TranslationSheetModel::setSharedOrigin(server.origin().chopped(1));
    // The Loader lets the card be destroyed by its own `opened` signal: the handler switches the
    // Loader off and opens the sheet in one go, so the card's clean-up and the sheet's request
    // overlap.
    auto *window = qobject_cast<QQuickWindow *>(loadObject(
        "import QtQuick\nimport Velmora.Ai\n"
        "Window { id: w; width: 800; height: 900; visible: true\n"
        "  property bool quick: true\n"
        "  Loader { active: w.quick; sourceComponent: QuickTranslationCard { objectName: 'card'; text: 'the ferry' }\n"
        "    onLoaded: item.opened.connect(() => { w.quick = false; AiSheets.showTranslationSheet(w.contentItem, 'the ferry') }) }\n"
        "}"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
    ASSERT_TRUE(waitFor(window, "quickTranslationText"));
    click(findItemByName(rootOf(window), "card"));
    ASSERT_TRUE(waitFor(window, "translationSheet"));
    // One request came from the card, the second from the sheet, so the sheet does not simply take
    // over the card's result.
    ASSERT_TRUE(waitUntil([&] { return asked == 2; })) << "the sheet asks for its own translation";
    QQuickItem *translated = waitFor(window, "translatedText");
    ASSERT_TRUE(translated) << "the sheet shows nothing";
    EXPECT_EQ(translated->property("text").toString(), "le bac");
    // Leaves time for the card's late clean-up; the text must still be there afterwards.
    QTest::qWait(150);
    EXPECT_TRUE(shown(window, "translatedText")) << "and keeps it";
}

// Screenshots of the sheets in their states, at three widths, in the sepia and dark reader themes (only with
// VELMORA_AI_SHOTS_DIR set; run under xvfb-run).
TEST_F(AiViews, Screenshots)
{
    if (!qEnvironmentVariableIsSet("VELMORA_AI_SHOTS_DIR"))
        GTEST_SKIP() << "VELMORA_AI_SHOTS_DIR not set";
    const QString dir = shotDirectory("VELMORA_AI_SHOTS_DIR", QStringLiteral("ai-shots"));
    FakeAiProvider fake;
    FakeHttpReply slow = FakeAiProvider::chatText("Les lanternes de Veyl.\n\nMara les comptait.");
    // Long enough to close the first sheet, open another on the running job and take its picture
    // after the 250 ms pause in grab.
    slow.delayMs = 1500;
    fake.answer("/chat/completions", {slow});
    FakeHttpServer web;
    web.route("GET", "/translate_a/single", [](const FakeHttpRequest &) {
        return FakeHttpReply::text(R"([[["The lanterns of Veyl were lit one by one.",null]],null,"DE"])", 200,
                                   "application/json");
    });
    TranslationSheetModel::setSharedOrigin(web.origin().chopped(1));
    // The free web engine of the controllers speaks to the stand-in too.
    scope.scope().set(std::make_unique<GoogleBasicTranslator>(GoogleBasicTranslator::Send{}, web.origin().chopped(1)));
    storeChapters({0, 1, 2, 3, 4});
    const auto reader = controller();
    auto settings = NovelAiSettingsFamily::instance().acquire(kNovel);
    // The pause lets the sheet finish drawing. The file name holds state, width and theme, such as
    // ai-picker-420-sepia.png.
    const auto grab = [&](QQuickWindow *window, const QString &name, const QString &theme) {
        QTest::qWait(250);
        saveShot(*window, QStringLiteral("%1/ai-%2-%3-%4.png").arg(dir, name).arg(window->width()).arg(theme));
    };
    const auto closeAll = [&](QQuickWindow *window) {
        QTest::keyClick(window, Qt::Key_Escape);
        QTest::qWait(150);
    };
    for (const char *theme : {"sepia", "dark"}) {
        setPrefs([theme](ReaderPrefs &p) { p.theme = QString::fromLatin1(theme); });
        for (int width : {420, 800, 1400}) {
            // Each pass starts from nothing: the saved translation goes from the cache, the
            // controller drops its own copy, and the key is cleared. What the pass before left
            // behind would otherwise show in the "not-ready" picture.
            runTask(AiCacheService::instance().deleteTranslation(kNovel, 0, "fr"));
            reader->forgetChapter(0);
            runTask(AiServices::instance().keyStorage().clear(QStringLiteral("custom")));
            AiServices::instance().keysChanged();
            ASSERT_TRUE(waitUntil([] { return !AiServices::instance().ready(); }));
            runTask(settings->setTextMode(AiTextMode::translate));
            QQuickWindow *window = show(width);
            ASSERT_TRUE(window);
            window->setHeight(900);
            call(window, "openAi", kChapter);
            ASSERT_TRUE(waitFor(window, "noKeyCard"));
            grab(window, "not-ready", theme);
            closeAll(window);

            makeReady(fake);
            call(window, "openAi", kChapter);
            click(waitFor(window, "translateButton"));
            ASSERT_TRUE(closed(window));
            call(window, "openAi", kChapter);
            ASSERT_TRUE(waitFor(window, "runProgress"));
            grab(window, "running", theme);
            closeAll(window);
            // Waits for the claim as well as the run, so that the next sheet shows the finished
            // translation and not a busy chapter.
            ASSERT_TRUE(waitUntil([&] {
                return !reader->state().job.running && !TranslationInFlight::instance().isClaimed(kNovel, 0, "fr");
            }));
            runTask(settings->setAutoTranslate(true));
            runTask(settings->setLayout(TranslationLayout::bilingual));
            call(window, "openAi", kChapter);
            ASSERT_TRUE(waitFor(window, "translatedControls"));
            grab(window, "translated", theme);
            closeAll(window);
            // Both settings belong to the novel and would carry over into the pictures that
            // follow.
            runTask(settings->setAutoTranslate(false));
            runTask(settings->setLayout(TranslationLayout::replace));

            runTask(settings->setTextMode(AiTextMode::polish));
            ASSERT_TRUE(waitUntil([&] { return settings->value().textMode == AiTextMode::polish; }));
            // The mode was changed behind the controller's back, so it is told to look at its
            // target again before the sheet opens.
            runTask(reader->targetChanged());
            call(window, "openAi", kChapter);
            ASSERT_TRUE(waitFor(window, "translateButton"));
            grab(window, "polishing", theme);
            closeAll(window);
            runTask(settings->setTextMode(AiTextMode::translate));
            ASSERT_TRUE(waitUntil([&] { return settings->value().textMode == AiTextMode::translate; }));
            runTask(reader->targetChanged());

            fake.answer("/chat/completions", {FakeAiProvider::providerError(401, "bad key")});
            // Cache and controller both have to forget the chapter; with either copy left, the
            // translate button clicked below would not lead to a new request and a failure.
            runTask(AiCacheService::instance().deleteTranslation(kNovel, 0, "fr"));
            reader->forgetChapter(0);
            call(window, "openAi", kChapter);
            click(waitFor(window, "translateButton"));
            ASSERT_TRUE(closed(window));
            ASSERT_TRUE(waitUntil([&] { return !reader->state().job.running; }));
            call(window, "openAi", kChapter);
            ASSERT_TRUE(waitFor(window, "errorLine"));
            grab(window, "failed", theme);
            closeAll(window);
            // The slow good reply is put back, as the next width needs a running job again.
            fake.answer("/chat/completions", {slow});

            call(window, "openPicker", false, "fr");
            ASSERT_TRUE(waitFor(window, "languageList"));
            grab(window, "picker", theme);
            closeAll(window);
            call(window, "openRange", 2);
            ASSERT_TRUE(waitFor(window, "startBulk"));
            grab(window, "bulk-range", theme);
            closeAll(window);
            call(window, "openInstructions");
            ASSERT_TRUE(waitFor(window, "instructionsField"));
            grab(window, "instructions", theme);
            closeAll(window);
            call(window, "openTranslation", "Die Laternen von Veyl wurden eine nach der anderen angezündet.");
            ASSERT_TRUE(waitFor(window, "translatedText"));
            grab(window, "translation", theme);
            closeAll(window);

            // The free web engine chosen: its block, and the quick translation card.
            runTask(settings->setTextMode(AiTextMode::google));
            ASSERT_TRUE(waitUntil([&] { return settings->value().textMode == AiTextMode::google; }));
            runTask(reader->targetChanged());
            call(window, "openAi", kChapter);
            ASSERT_TRUE(waitFor(window, "engineSwitch"));
            grab(window, "google", theme);
            closeAll(window);
            runTask(settings->setTextMode(AiTextMode::translate));
            ASSERT_TRUE(waitUntil([&] { return settings->value().textMode == AiTextMode::translate; }));
            runTask(reader->targetChanged());
            QMetaObject::invokeMethod(window, "openQuick", Q_ARG(QVariant, QStringLiteral("Die Laternen von Veyl")));
            ASSERT_TRUE(waitFor(window, "quickTranslationText"));
            grab(window, "quick", theme);
            // The card is created by hand and not opened as a sheet, so it is destroyed
            // explicitly.
            call(window, "closeQuick");
            window->close();
        }
    }
}
