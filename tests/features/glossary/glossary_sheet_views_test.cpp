// The glossary sheets driven as a reader would: from the AI sheet's row (with its count of new terms) to the
// list, the term sheet's save, ignore and restore, and the badges cleared on closing. With
// VELMORA_GLOSSARY_SHOTS_DIR set, screenshots at three widths in the light and dark looks (under xvfb-run).
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/sql_connection.h"
#include "core/storage/app_paths.h"
#include "core/theme/active_theme.h"
#include "core/theme/theme_mode.h"
#include "features/ai/data/novel_ai_settings_store.h"
#include "features/ai/presentation/ai_sheet_model.h"
#include "features/glossary/data/glossary_repository.h"
#include "features/glossary/presentation/glossary_qml.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/presentation/sheets/reader_sheets_qml.h"
#include "shared/components/ui_switches.h"
#include "support/database_closer.h"
#include "support/design_system_qml.h"
#include "support/kept_place.h"
#include "support/qml_fixture.h"
#include "support/quick_items.h"
#include "support/reader_sheet_fill.h"
#include "support/run_task.h"
#include "support/sheet_sizes.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"

#include <QQuickWindow>
#include <QTest>

namespace {

GlossaryTerm proposal(const QString &source, const QString &target, GlossaryKind kind)
{
    GlossaryTerm t;
    t.source = source;
    t.target = target;
    t.kind = kind;
    return t;
}

class GlossarySheetViews : public QmlFixture
{
protected:
    void registerModules() override
    {
        registerDesignSystemQml();
        registerReaderSheetsQml();
        registerGlossaryQml();
    }
    void SetUp() override
    {
        QmlFixture::SetUp();
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        UiSwitches::instance().setAnimationsDisabled(true);
        runTask(ReaderPrefsNotifier::instance().whenLoaded());
        installGlossarySheets();
        lang = ReaderPrefsNotifier::instance().state().translateTargetLang;
        // Six names the model met in chapters 1 to 3, one of them renamed by the reader, and one ignored.
        GlossaryRepository repo(DatabaseService::instance().db());
        runTask(repo.absorb(kNovel, lang,
                            {proposal("Mara", "Mira", GlossaryKind::character), proposal("Veyl", "Vale", GlossaryKind::place),
                             proposal("Ilse", "Ilsa", GlossaryKind::character), proposal("Tor", "Tower", GlossaryKind::place)},
                            {}, 0));
        runTask(repo.absorb(kNovel, lang,
                            {proposal("Sect of Ash", "Ash Sect", GlossaryKind::org), proposal("Lune", "Moon", GlossaryKind::item),
                             proposal("Quill", "Pen", GlossaryKind::item)},
                            {}, 2));
        runTask(repo.setIgnored(kNovel, lang, "Quill", true));
        runTask(repo.save(kNovel, lang, proposal("Veyl", "Vael", GlossaryKind::place), std::nullopt));
    }
    void TearDown() override
    {
        AiSheetGlossaryRow::instance() = {};
        QmlFixture::TearDown();
        closeAppDatabase();
    }
    QQuickWindow *show(int width, int height = 760)
    {
        auto *window = qobject_cast<QQuickWindow *>(loadObject(
            "import QtQuick\nimport Velmora.Glossary\n"
            "Window { id: w; width: " + QByteArray::number(width) + "; height: " + QByteArray::number(height) +
            "; visible: true; color: '#808080'\n"
            "  function openList() { GlossarySheets.showGlossarySheet(contentItem, 'src:veyl') }\n"
            "  function openTerm() { GlossarySheets.showGlossaryTermSheet(contentItem, null) }\n"
            "}"));
        EXPECT_TRUE(window);
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
        }
        return window;
    }
    static void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        QTest::qWait(80);
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    std::optional<GlossaryTerm> stored(const QString &source)
    {
        GlossaryRepository repo(DatabaseService::instance().db());
        const QList<GlossaryTerm> all = runTask([&]() -> QCoro::Task<QList<GlossaryTerm>> {
            auto watching = repo.active(kNovel, lang);
            co_return co_await watching;
        }());
        for (const GlossaryTerm &t : all)
            if (t.source == source)
                return t;
        return std::nullopt;
    }
    static constexpr const char *kNovel = "src:veyl";
    QString lang;
};

} // namespace

TEST_F(GlossarySheetViews, TheAiSheetRowCountsNewTermsUntilTheGlossaryWasSeen)
{
    AiSheetModel ai;
    ai.setNovelKey(kNovel);
    EXPECT_TRUE(ai.glossaryOffered());
    // Five of the seven are new: the one the reader saved and the ignored one are not.
    ASSERT_TRUE(waitUntil([&] { return ai.glossaryNewCount() == 5; })) << ai.glossaryNewCount();

    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    // The row's tap, once the AI sheet has closed; the reader hosts it in an item made in C++.
    auto *surface = new QQuickItem(window->contentItem());
    AiGlossaryDoorQml::open(surface, kNovel);
    ASSERT_TRUE(waitForShownItem(window, "glossaryRow_Mara"));
    // Seven terms in this language (the ignored one counted): the search shows; two kinds at least: the chips.
    EXPECT_TRUE(waitForShownItem(window, "glossarySearch"));
    EXPECT_TRUE(waitForShownItem(window, "glossaryKind_all"));
    EXPECT_TRUE(waitForShownItem(window, "glossaryNewBadge"));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return ai.glossaryNewCount() == 0; }));
    EXPECT_FALSE(waitForShownItem(window, "glossarySheet", 500));
}

TEST_F(GlossarySheetViews, TermsAreRenamedIgnoredAndRestoredThroughTheStore)
{
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "openList");

    // Rename Mara's source and rendering: the old row goes, the history moves with it.
    click(waitForShownItem(window, "glossaryRow_Mara"));
    QQuickItem *source = waitForShownItem(window, "glossarySourceField");
    ASSERT_TRUE(source);
    source->setProperty("text", QStringLiteral("Marra"));
    waitForShownItem(window, "glossaryTargetField")->setProperty("text", QStringLiteral("  "));
    EXPECT_FALSE(waitForShownItem(window, "glossaryTermSave")->isEnabled());
    waitForShownItem(window, "glossaryTargetField")->setProperty("text", QStringLiteral("Myra "));
    click(waitForShownItem(window, "glossaryTermSave"));
    ASSERT_TRUE(waitUntil([&] { return stored("Marra").has_value(); }));
    EXPECT_FALSE(stored("Mara"));
    EXPECT_EQ(stored("Marra")->target, QStringLiteral("Myra"));
    EXPECT_EQ(stored("Marra")->previous, QStringList{"Mira"});
    EXPECT_TRUE(stored("Marra")->locked);

    // Ignore Ilse; it moves to the ignored section, which expands and restores it.
    click(waitForShownItem(window, "glossaryRow_Ilse"));
    click(waitForShownItem(window, "glossaryTermIgnore"));
    ASSERT_TRUE(waitUntil([&] { return !stored("Ilse"); }));
    QQuickItem *header = waitForShownItem(window, "glossaryIgnoredHeader");
    ASSERT_TRUE(header);
    QQuickItem *count = findItemByName(header, "glossaryIgnoredCount");
    EXPECT_TRUE(waitUntil([&] { return count->property("text").toString() == QStringLiteral("Ignored · 2"); }));
    click(header);
    QQuickItem *ignoredRow = waitForShownItem(window, "glossaryIgnored_Ilse");
    ASSERT_TRUE(ignoredRow);
    // Expanding scrolls the section into view.
    QQuickItem *list = waitForShownItem(window, "glossaryList");
    EXPECT_TRUE(waitUntil([&] { return list->property("contentY").toReal() > 0 && !list->property("moving").toBool(); }));
    QTest::qWait(300);
    click(findItemByName(ignoredRow, "glossaryRestore"));
    ASSERT_TRUE(waitUntil([&] { return stored("Ilse").has_value(); }));
    EXPECT_FALSE(stored("Ilse")->unseen);

    // A search without results says so with the text as typed.
    waitForShownItem(window, "glossarySearch")->setProperty("text", QStringLiteral(" zzz "));
    QQuickItem *empty = waitForShownItem(window, "glossaryEmpty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->property("text").toString(), QStringLiteral("No terms match “ zzz ”."));
}

// The glossary's search and the term sheet's fields are filled fields in the reader's sheet colours, whatever
// the application's theme.
TEST_F(GlossarySheetViews, TheFieldsAreFilledInTheSheetsOwnColours)
{
    useReaderTheme("dark");
    const ReaderSheetColors dark = ReaderTheme::sheetColorsForPrefs(ReaderPrefsNotifier::instance().state());
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "openList");
    QQuickItem *search = waitForShownItem(window, "glossarySearch");
    ASSERT_TRUE(search);
    EXPECT_EQ(offPaletteFieldReason(search, dark.surface, dark.divider).toStdString(), "");
    click(waitForShownItem(window, "glossaryRow_Mara"));
    for (const char *name : {"glossarySourceField", "glossaryTargetField", "glossaryNoteField"}) {
        QQuickItem *field = waitForShownItem(window, name);
        ASSERT_TRUE(field) << name;
        EXPECT_EQ(offPaletteFieldReason(field, dark.surface, dark.divider).toStdString(), "") << name;
    }
}

// The sheet's fill follows a new reader theme while it is open, as its content does.
TEST_F(GlossarySheetViews, TheSheetTakesANewReaderThemeWhileOpen)
{
    const QColor light = useReaderTheme("light");
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "openList");
    QObject *popup = sheetShowing(waitForShownItem(window, "glossarySheet"));
    ASSERT_TRUE(popup);
    EXPECT_TRUE(fillFollowsTheReaderTheme(popup, light));
}

TEST_F(GlossarySheetViews, ANovelInPolishingKeepsAnotherEmptyGlossary)
{
    auto settings = NovelAiSettingsFamily::instance().acquire(kNovel);
    runTask(settings->setTextMode(AiTextMode::polish));
    EXPECT_TRUE(waitUntil([&] { return settings->value().textMode == AiTextMode::polish; }));
    QQuickWindow *window = show(420);
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "openList");
    QQuickItem *line = waitForShownItem(window, "glossaryLanguageLine");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->property("text").toString(), QStringLiteral("For polished text"));
    QQuickItem *empty = waitForShownItem(window, "glossaryEmpty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->property("text").toString().startsWith(QStringLiteral("No terms yet.")));
    EXPECT_FALSE(findItemByName(sceneRootOf(window), "glossarySearch")->isVisible());

    // A term added here goes into the polishing glossary only.
    click(waitForShownItem(window, "glossaryAddTerm"));
    waitForShownItem(window, "glossarySourceField")->setProperty("text", QStringLiteral("Orrin"));
    QQuickItem *target = waitForShownItem(window, "glossaryTargetField");
    target->setProperty("text", QStringLiteral("Orin"));
    // Enter in the note field only ends the typing; Enter in the rendering's field saves.
    QQuickItem *note = waitForShownItem(window, "glossaryNoteField");
    note->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    QTest::qWait(150);
    EXPECT_TRUE(shownOnScreen(findItemByName(sceneRootOf(window), "glossaryTermSheet")));
    target->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitForShownItem(window, "glossaryRow_Orrin"));
    EXPECT_FALSE(stored("Orrin"));
}

TEST_F(GlossarySheetViews, Screenshots)
{
    if (!qEnvironmentVariableIsSet("VELMORA_GLOSSARY_SHOTS_DIR"))
        GTEST_SKIP() << "VELMORA_GLOSSARY_SHOTS_DIR not set";
    const QString dir = shotDirectory("VELMORA_GLOSSARY_SHOTS_DIR", QStringLiteral("glossary-shots"));
    const auto grab = [&](QQuickWindow *window, const QString &name, const char *look) {
        QTest::qWait(250);
        saveShot(*window, QStringLiteral("%1/glossary-%2-%3-%4.png").arg(dir, name).arg(window->width()).arg(look));
    };
    for (const char *look : {"sepia", "dark"}) {
        runTask(ReaderPrefsNotifier::instance().updatePrefs([look](const ReaderPrefs &p) {
            ReaderPrefs next = p;
            next.theme = QString::fromLatin1(look);
            return next;
        }));
        for (int width : {420, 800, 1400}) {
            QQuickWindow *window = show(width);
            ASSERT_TRUE(window);
            QMetaObject::invokeMethod(window, "openList");
            ASSERT_TRUE(waitForShownItem(window, "glossaryRow_Mara"));
            grab(window, "list", look);
            // The ignored section is below the fold on narrow windows.
            QMetaObject::invokeMethod(waitForShownItem(window, "glossaryList"), "positionViewAtEnd");
            click(waitForShownItem(window, "glossaryIgnoredHeader"));
            ASSERT_TRUE(waitForShownItem(window, "glossaryIgnored_Quill"));
            QTest::qWait(400);
            grab(window, "list-ignored", look);
            click(waitForShownItem(window, "glossaryIgnored_Quill"));
            QTest::qWait(200);
            ASSERT_FALSE(findItemByName(sceneRootOf(window), "glossaryTermSheet")) << "an ignored row opens nothing";
            click(waitForShownItem(window, "glossaryRow_Veyl"));
            ASSERT_TRUE(waitForShownItem(window, "glossaryTermSheet"));
            grab(window, "term", look);
            window->close();
        }
    }
}

// A term sheet taller than the window lets its sheet be: it scrolls on its own, within its sheet, and the wheel
// over it reaches its last row.
TEST_F(GlossarySheetViews, TheWheelReachesTheEndOfATermSheetTallerThanItsSheet)
{
    for (const int height : {420, 520}) {
        SCOPED_TRACE(height);
        QQuickWindow *window = show(800, height);
        ASSERT_TRUE(window);
        QMetaObject::invokeMethod(window, "openTerm");
        QQuickItem *sheet = waitForShownItem(window, "glossaryTermSheet");
        ASSERT_TRUE(sheet);
        QQuickItem *rows = sheet->property("contentItem").value<QQuickItem *>()->childItems().value(0);
        ASSERT_TRUE(rows);
        QTest::qWait(100);
        ASSERT_GT(rows->height(), seenBottom(rows) - sheet->mapToScene(QPointF()).y()) << "the rows overflow";
        // The term sheet takes no more height than its sheet shows: its own scroller alone holds the overflow.
        ASSERT_TRUE(sheetShowing(sheet));
        EXPECT_LE(sheet->height(), sheetShowing(sheet)->property("height").toReal() + 0.5);
        const auto end = [&] { return sheet->mapToScene(QPointF(0, sheet->height())).y(); };
        const auto rowsEnd = [&] { return rows->mapToScene(QPointF(0, rows->height())).y(); };
        for (int i = 0; i < 30; ++i)
            turnWheel(window, sheet->mapToScene(QPointF(sheet->width() / 2, 40)), -120);
        EXPECT_TRUE(waitUntil([&] { return end() <= seenBottom(sheet) + 1 && rowsEnd() <= seenBottom(rows) + 1; }))
            << "the sheet ends at " << end() << ", its rows at " << rowsEnd() << ", seen down to " << seenBottom(sheet);
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_FALSE(waitForShownItem(window, "glossaryTermSheet", 500));
        window->hide();
    }
}

// The terms are rebuilt on every edit: a reader scrolled down the list stays where they were when a term is
// renamed, and a new search starts at the top.
TEST_F(GlossarySheetViews, AScrolledGlossaryKeepsItsPlaceWhenATermIsEdited)
{
    GlossaryRepository repo(DatabaseService::instance().db());
    QList<GlossaryTerm> more;
    for (int i = 10; i < 40; ++i)
        more.append(proposal(QStringLiteral("Name%1").arg(i), QStringLiteral("N%1").arg(i), GlossaryKind::character));
    runTask(repo.absorb(kNovel, lang, more, {}, 0));
    QQuickWindow *window = show(800);
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "openList");
    QQuickItem *list = waitForShownItem(window, "glossaryList");
    ASSERT_TRUE(scrollListDown(list, 300));
    runTask(repo.save(kNovel, lang, proposal("Name20", "Renamed", GlossaryKind::character), std::nullopt));
    ASSERT_TRUE(waitUntil([&] {
        for (const QVariant &row : list->property("model").toList())
            if (row.toMap().value("target") == QStringLiteral("Renamed"))
                return true;
        return false;
    }));
    settleAtPlace(list, 300);
    EXPECT_NEAR(listPlace(list), 300, 1);

    waitForShownItem(window, "glossarySearch")->setProperty("text", QStringLiteral("Name"));
    ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 30; }));
    QTest::qWait(100);
    EXPECT_NEAR(listPlace(list), 0, 1) << "a search is read from its top";
}
