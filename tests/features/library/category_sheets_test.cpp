#include "features/library/data/category_queries.h"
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
    manager.create("  Cosy ", "#7FB77E");
    ASSERT_TRUE(waitUntil([&] { return manager.rows().size() == 1; }));
    manager.create("Epic", "#D4A574");
    ASSERT_TRUE(waitUntil([&] { return manager.rows().size() == 2; }));
    manager.move(1, 0);
    QTest::qWait(100);
    CategoryService categories(db());
    const auto list = runTask(categories.getCategories());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, "Epic");
    EXPECT_EQ(list[1].name, "Cosy");
    manager.remove(list[0].uuid);
    ASSERT_TRUE(waitUntil([&] { return manager.rows().size() == 1; }));
}

} // namespace
