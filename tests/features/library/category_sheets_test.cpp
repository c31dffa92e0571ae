#include "core/logging/log.h"
#include "features/library/data/category_queries.h"
#include "features/library/presentation/providers/library_shelf_preferences.h"
#include "features/library/presentation/providers/library_view_options.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/library/presentation/screens/category_sheets.h"
#include "library_fixture.h"
#include "support/wait_until.h"

#include <QTest>

namespace {

class CategorySheets : public LibraryFixture
{
protected:
    QSet<QString> liveOf(const QString &key)
    {
        CategoryService categories(db());
        return runTask(categories.categoriesForNovel(key));
    }
    void waitLoaded(CategorySheet &sheet)
    {
        EXPECT_TRUE(waitUntil([&] { return sheet.loaded() || !sheet.loadError().isEmpty(); }));
    }
};

TEST_F(CategorySheets, bulkMoveLeavesEachNovelOnlyInTheTickedCategory)
{
    addCategory("V", false, 0);
    addCategory("H", true, 1);
    addCategory("T", false, 2);
    addMember("a", "V");
    addMember("a", "H");
    addMember("b", "H");
    std::unique_ptr<CategorySheet> sheet(CategorySheet::forNovels(db(), {"a", "b"}));
    waitLoaded(*sheet);
    EXPECT_FALSE(sheet->canSave()); // nothing ticked yet
    sheet->setMode("move");
    sheet->toggle("T");
    QSignalSpy saved(sheet.get(), &CategorySheet::saved);
    sheet->save();
    sheet->save(); // a second press while saving does nothing
    ASSERT_TRUE(saved.wait(kPatienceMs));
    EXPECT_EQ(saved.size(), 1);
    EXPECT_EQ(liveOf("a"), QSet<QString>{"T"});
    EXPECT_EQ(liveOf("b"), QSet<QString>{"T"});
    EXPECT_FALSE(sheet->canSave()); // closed: Done saves once
}

TEST_F(CategorySheets, assignStartsFromTheNovelsCategoriesAndDismissingWritesNothing)
{
    addCategory("V", false, 0);
    addCategory("H", true, 1);
    addMember("a", "H");
    {
        std::unique_ptr<CategorySheet> dismissed(CategorySheet::forNovel(db(), "a"));
        waitLoaded(*dismissed);
        EXPECT_EQ(dismissed->ticked(), QSet<QString>{"H"});
        dismissed->toggle("V");
    }
    EXPECT_EQ(liveOf("a"), QSet<QString>{"H"});
    std::unique_ptr<CategorySheet> sheet(CategorySheet::forNovel(db(), "a"));
    waitLoaded(*sheet);
    sheet->toggle("V");
    QSignalSpy saved(sheet.get(), &CategorySheet::saved);
    sheet->save();
    ASSERT_TRUE(saved.wait(kPatienceMs));
    EXPECT_EQ(liveOf("a"), (QSet<QString>{"H", "V"})); // the hidden membership stays while ticked
}

TEST_F(CategorySheets, aFailedLoadOffersRetryAndAFailedSaveEnablesDoneAgain)
{
    addCategory("V", false, 0);
    runTask(db().execute("ALTER TABLE library_categories RENAME TO parked"));
    std::unique_ptr<CategorySheet> sheet(CategorySheet::forNovels(db(), {"a"}));
    waitLoaded(*sheet);
    EXPECT_FALSE(sheet->loaded());
    EXPECT_FALSE(sheet->loadError().isEmpty());
    runTask(db().execute("ALTER TABLE parked RENAME TO library_categories"));
    sheet->retryLoad();
    waitLoaded(*sheet);
    ASSERT_TRUE(sheet->loaded());

    sheet->toggle("V");
    runTask(db().execute("CREATE TRIGGER refuse BEFORE INSERT ON novel_categories BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QSignalSpy failed(sheet.get(), &CategorySheet::failed);
    sheet->save();
    ASSERT_TRUE(failed.wait(kPatienceMs));
    EXPECT_TRUE(sheet->canSave());
}

TEST_F(CategorySheets, managerWritesAndReorders)
{
    CategoryManager manager(db());
    QSignalSpy changed(&manager, &CategoryManager::changed);
    // Beside the categories stands the Uncategorized row. The sheet hands the service the trimmed name.
    LogCapture log;
    manager.create("  Cosy ", "#7FB77E");
    ASSERT_TRUE(waitUntil([&] { return manager.rows().size() == 2; }));
    EXPECT_TRUE(log.contains("[CategoryService] created category \"Cosy\" uuid=")) << log.lines().join('\n').toStdString();
    manager.create("Epic", "#D4A574");
    ASSERT_TRUE(waitUntil([&] { return manager.rows().size() == 3; }));
    // Row 0 is Uncategorized (no place stored yet): the categories follow it.
    manager.move(2, 1);
    CategoryService categories(db());
    ASSERT_TRUE(waitUntil([&] { return runTask(categories.getCategories()).value(0).name == "Epic"; }));
    const auto list = runTask(categories.getCategories());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, "Epic");
    EXPECT_EQ(list[1].name, "Cosy");
    manager.remove(list[0].uuid);
    ASSERT_TRUE(waitUntil([&] { return manager.rows().size() == 2; }));
}

QStringList rowIds(const CategoryManager &manager)
{
    QStringList ids;
    for (const QVariant &row : manager.rows())
        ids << row.toMap().value("uuid").toString();
    return ids;
}

// The sheet keeps the library's opening category and its selection in step with what it changes, and places the
// Uncategorized row among the categories.
TEST_F(CategorySheets, managerKeepsTheDefaultTheSelectionAndTheUncategorizedPlace)
{
    AppScope::instance().set<ReaderPrefsNotifier>(std::make_unique<ReaderPrefsNotifier>(&db()));
    const auto storedDefault = [&] {
        const SqlValue v = value("SELECT library_default_category FROM reader_prefs WHERE id = 1");
        return std::holds_alternative<QString>(v) ? std::get<QString>(v) : QString();
    };
    addNovel("a", "Alpha");
    addNovel("b", "Beta");
    addCategory("cosy", false, 0);
    addCategory("epic", false, 1);
    addMember("a", "cosy");
    CategoryManager manager(db());
    LibraryViewOptions &options = LibraryViewOptions::shared(db());
    ASSERT_TRUE(waitUntil([&] { return manager.rows().size() == 3; }));
    EXPECT_EQ(rowIds(manager), (QStringList{"__uncategorized__", "cosy", "epic"}));
    EXPECT_EQ(manager.rows()[0].toMap().value("count").toInt(), 1); // b
    EXPECT_EQ(manager.rows()[1].toMap().value("count").toInt(), 1); // a
    EXPECT_EQ(manager.rows()[2].toMap().value("count").toInt(), 0);

    // Moving the Uncategorized row stores only its place.
    manager.move(0, 1);
    EXPECT_EQ(LibraryShelfPreferences::instance().uncategorizedAnchor(), std::optional<QString>("cosy"));
    EXPECT_EQ(rowIds(manager), (QStringList{"cosy", "__uncategorized__", "epic"}));
    manager.move(1, 0);
    EXPECT_EQ(LibraryShelfPreferences::instance().uncategorizedAnchor(), std::nullopt);

    // Hiding the category the library opens on (and shows) clears both.
    manager.toggleDefault("epic");
    ASSERT_TRUE(waitUntil([&] { return storedDefault() == "epic"; }));
    ASSERT_TRUE(waitUntil([&] { return manager.rows()[2].toMap().value("isDefault").toBool(); }));
    options.selectCategory(QStringLiteral("epic"));
    manager.setHidden("epic", true);
    ASSERT_TRUE(waitUntil([&] { return manager.anyHidden() && storedDefault().isEmpty(); })) << storedDefault().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !options.selectedCategory(); }));

    // Revealed, a hidden category can stay selected; concealing it again goes back to All.
    manager.toggleReveal();
    EXPECT_TRUE(manager.hiddenRevealed());
    options.selectCategory(QStringLiteral("epic"));
    manager.toggleReveal();
    EXPECT_FALSE(options.selectedCategory());

    // Deleting the selected default category: All at once, then the default cleared and the category gone.
    manager.toggleDefault("cosy");
    ASSERT_TRUE(waitUntil([&] { return storedDefault() == "cosy"; }));
    options.selectCategory(QStringLiteral("cosy"));
    manager.remove("cosy");
    EXPECT_FALSE(options.selectedCategory());
    ASSERT_TRUE(waitUntil([&] { return rowIds(manager) == QStringList{"__uncategorized__", "epic"}; }));
    EXPECT_EQ(storedDefault(), QString());
    EXPECT_EQ(count("SELECT COUNT(*) FROM novel_categories WHERE category_uuid = 'cosy' AND deleted_at IS NULL"), 0);
}

// An open sheet follows the categories as they change elsewhere (by sync, or on another screen): the assign
// sheet shows a new or renamed category and keeps its own ticks; the manage sheet shows new rows and counts.
TEST_F(CategorySheets, openSheetsFollowCategoriesChangedElsewhere)
{
    addNovel("a", "Ash");
    addCategory("V", false, 0);
    std::unique_ptr<CategorySheet> sheet(CategorySheet::forNovel(db(), "a"));
    waitLoaded(*sheet);
    ASSERT_EQ(sheet->rows().size(), 1);
    sheet->toggle("V");
    CategoryManager manager(db());
    ASSERT_TRUE(waitUntil([&] { return manager.rows().size() == 2; })); // V and Uncategorized

    CategoryService elsewhere(db());
    const QString made = runTask(elsewhere.createCategory("Late", "#7FB77E"));
    runTask(elsewhere.renameCategory("V", "Vivid"));
    EXPECT_TRUE(waitUntil([&] {
        const QVariantList rows = sheet->rows();
        return rows.size() == 2 && rows.value(0).toMap().value("name") == "Vivid"
               && rows.value(1).toMap().value("uuid") == made;
    }));
    EXPECT_EQ(sheet->ticked(), QSet<QString>{"V"}); // the ticks are the user's, not reloaded
    EXPECT_TRUE(waitUntil([&] { return manager.rows().size() == 3; }));

    runTask(elsewhere.setNovelCategories("a", {made}));
    EXPECT_TRUE(waitUntil([&] {
        for (const QVariant &row : manager.rows())
            if (row.toMap().value("uuid") == made)
                return row.toMap().value("count").toInt() == 1;
        return false;
    }));
}

} // namespace
