/*
 * Runs the category service against the fixture's database and checks what it leaves in the
 * tables. Service calls return tasks, and runTask finishes one before the next step starts.
 * Results are often read back with plain SQL, because positions, stamps and tombstoned rows do not
 * show in the lists the service returns. The tests move the fixture's m_clock forward where two
 * writes need different stamps, and some write rows directly to set up states such as a stamp from
 * the future.
 */
#include "features/library/data/category_queries.h"
#include "library_fixture.h"

namespace {

class Categories : public LibraryFixture
{
protected:
    CategoryService categories{db()};

    // std::get throws when the value holds another type, so a NULL column fails the test instead
    // of passing as 0.
    qint64 integer(const QString &sql, const QString &arg)
    {
        return std::get<qint64>(value(sql, {sqlText(arg)}));
    }
    // There is no filter on deleted_at, so the place of a deleted category can still be read.
    qint64 positionOf(const QString &uuid)
    {
        return integer(QStringLiteral("SELECT position FROM library_categories WHERE uuid = ?"), uuid);
    }
    qint64 stampOf(const QString &uuid)
    {
        return integer(QStringLiteral("SELECT client_updated_at FROM library_categories WHERE uuid = ?"), uuid);
    }
    // Returns tombstoned rows as well as live ones. Ordering by id keeps a row at the same index
    // between calls, which lets a test see whether it was revived or inserted anew. The key is
    // captured by value so that the task has its own copy.
    QList<SqlRow> memberships(const QString &key)
    {
        return runTask(db().run([key](SqlConnection &c) {
            return c.select(QStringLiteral("SELECT id, category_uuid, client_updated_at, deleted_at FROM novel_categories "
                                           "WHERE novel_key = ? ORDER BY id"),
                            {sqlText(key)});
        }));
    }
};

// The three categories get places 0, 1 and 2. Deleting the second leaves its row at 1, so the
// third takes 2 although one live category remains. The quote and semicolon in the third name must
// come back unchanged, as text and not as SQL.
TEST_F(Categories, positionsNeverReuseADeletedCategorysPlaceAndNamesAreTrimmed)
{
    LogCapture log;
    const QString a = runTask(categories.createCategory(QStringLiteral("  Fantasy "), QStringLiteral("#D4A574")));
    const QString b = runTask(categories.createCategory(QStringLiteral("B"), QStringLiteral("#fff")));
    runTask(categories.deleteCategory(b));
    const QString c = runTask(categories.createCategory(QStringLiteral("C'); DROP TABLE novels; --"), QStringLiteral("#000")));
    EXPECT_EQ(positionOf(a), 0);
    EXPECT_EQ(positionOf(b), 1);
    EXPECT_EQ(positionOf(c), 2);
    const auto live = runTask(categories.getCategories());
    ASSERT_EQ(live.size(), 2);
    EXPECT_EQ(live.at(0).name, QStringLiteral("Fantasy"));
    EXPECT_EQ(live.at(1).name, QStringLiteral("C'); DROP TABLE novels; --"));
    // The log line carries the name as it was passed in, spaces included, while the stored name is
    // trimmed.
    EXPECT_TRUE(log.contains(QStringLiteral("[CategoryService] created category \"  Fantasy \" uuid=") + a));
    EXPECT_TRUE(log.contains(QStringLiteral("[CategoryService] deleted category uuid=") + b));
}

// The listed categories take their index in the list as position: c gets 0 and a gets 1. The
// unlisted b keeps its 1, so a and b now share a place.
TEST_F(Categories, reorderGivesOneCommonLaterStamp)
{
    const QString a = runTask(categories.createCategory(QStringLiteral("A"), QStringLiteral("#1")));
    m_clock->advance(std::chrono::seconds(5));
    const QString b = runTask(categories.createCategory(QStringLiteral("B"), QStringLiteral("#1")));
    const QString c = runTask(categories.createCategory(QStringLiteral("C"), QStringLiteral("#1")));
    // The clock was moved between creating a and c, so they start with different stamps. It is not
    // advanced again before the reorder, so the common stamp has to pass the later of the two
    // without that help.
    const qint64 before = std::max(stampOf(a), stampOf(c));
    runTask(categories.reorderCategories({c, a}));
    EXPECT_EQ(positionOf(c), 0);
    EXPECT_EQ(positionOf(a), 1);
    EXPECT_EQ(positionOf(b), 1); // untouched
    EXPECT_EQ(stampOf(c), stampOf(a));
    EXPECT_GT(stampOf(c), before);
}

// With the clock at N and a stored stamp of N + 3600, the rename writes N + 3601. Taking the
// clock's own time would move the stamp backwards and make the newer edit look older.
TEST_F(Categories, aClockBehindTheLatestStampGivesThatStampPlusOneSecond)
{
    const QString a = runTask(categories.createCategory(QStringLiteral("A"), QStringLiteral("#1")));
    const qint64 ahead = m_clock->nowUtc().toSecsSinceEpoch() + 3600; // written by a faster clock
    runTask(db().run([a, ahead](SqlConnection &c) {
        c.execute(QStringLiteral("UPDATE library_categories SET client_updated_at = ? WHERE uuid = ?"),
                  {sqlInt(ahead), sqlText(a)});
    }));
    runTask(categories.renameCategory(a, QStringLiteral(" Renamed ")));
    EXPECT_EQ(stampOf(a), ahead + 1);
    EXPECT_EQ(runTask(categories.getCategories()).first().name, QStringLiteral("Renamed"));
    runTask(categories.setColor(QStringLiteral("no-such-uuid"), QStringLiteral("#000"))); // writes nothing, no error
}

// Leaving X out of the second call sets deleted_at on its row and keeps the row. Naming X again
// clears deleted_at under the same id, so the pair still has one row. The checks take row 0 to be
// X.
TEST_F(Categories, membershipsAreTombstonedAndRevivedInPlace)
{
    runTask(categories.setNovelCategories(QStringLiteral("n"), {QStringLiteral("X"), QStringLiteral("Y")}));
    runTask(categories.setNovelCategories(QStringLiteral("n"), {QStringLiteral("Y")}));
    auto rows = memberships(QStringLiteral("n"));
    ASSERT_EQ(rows.size(), 2);
    const qint64 xId = std::get<qint64>(rows.at(0).value(u"id"));
    EXPECT_FALSE(isSqlNull(rows.at(0).value(u"deleted_at")));
    EXPECT_TRUE(isSqlNull(rows.at(1).value(u"deleted_at")));

    m_clock->advance(std::chrono::seconds(3));
    runTask(categories.setNovelCategories(QStringLiteral("n"), {QStringLiteral("X"), QStringLiteral("Y")}));
    rows = memberships(QStringLiteral("n"));
    ASSERT_EQ(rows.size(), 2); // revived, not inserted again
    EXPECT_EQ(std::get<qint64>(rows.at(0).value(u"id")), xId);
    EXPECT_TRUE(isSqlNull(rows.at(0).value(u"deleted_at")));
    EXPECT_EQ(runTask(categories.categoriesForNovel(QStringLiteral("n"))),
              (QSet<QString>{QStringLiteral("X"), QStringLiteral("Y")}));
}

// The two empty arguments mean different things. No novels, or nothing to add, writes no row and
// logs nothing, but setting existing novels to an empty list tombstones all their memberships.
TEST_F(Categories, bulkWritesAndTheirEmptyForms)
{
    LogCapture log;
    const QStringList keys{QStringLiteral("a"), QStringLiteral("b")};
    runTask(categories.addNovelsToCategories(keys, {}));
    runTask(categories.setNovelsCategories({}, {QStringLiteral("X")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM novel_categories")), 0);
    EXPECT_TRUE(log.lines().isEmpty());

    runTask(categories.addNovelsToCategories(keys, {QStringLiteral("X")}));
    runTask(categories.addNovelsToCategories(keys, {QStringLiteral("Y")}));
    // Two novels times two categories gives 4. The second add must leave X in place; replacing it
    // would give 2.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM novel_categories WHERE deleted_at IS NULL")), 4);
    EXPECT_TRUE(log.contains(QStringLiteral("[CategoryService] addNovelsToCategories 2 novels += 1 categories")));

    runTask(categories.setNovelsCategories(keys, {}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM novel_categories WHERE deleted_at IS NULL")), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("[CategoryService] setNovelsCategories 2 novels → 0 categories")));
}

TEST_F(Categories, deletingStampsTheCategoryAndItsLiveMembershipsAlike)
{
    const QString x = runTask(categories.createCategory(QStringLiteral("X"), QStringLiteral("#1")));
    runTask(categories.setNovelCategories(QStringLiteral("a"), {x}));
    runTask(categories.setNovelCategories(QStringLiteral("b"), {x}));
    runTask(categories.setNovelCategories(QStringLiteral("b"), {})); // tombstoned earlier
    const SqlValue earlier = value(QStringLiteral("SELECT deleted_at FROM novel_categories WHERE novel_key = 'b'"));
    // Without this step the deletion could get the same stamp as b's earlier tombstone, and the
    // last comparison would not notice an overwrite.
    m_clock->advance(std::chrono::seconds(10));
    runTask(categories.deleteCategory(x));
    // Counts 1 when the category and a's membership carry one value in all four columns,
    // deleted_at and client_updated_at on both sides.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_categories c JOIN novel_categories m ON m.category_uuid = c.uuid "
                                   "WHERE m.novel_key = 'a' AND c.deleted_at = m.deleted_at AND c.client_updated_at = m.client_updated_at "
                                   "AND c.deleted_at = c.client_updated_at")),
              1);
    EXPECT_EQ(value(QStringLiteral("SELECT deleted_at FROM novel_categories WHERE novel_key = 'b'")), earlier);
    EXPECT_TRUE(runTask(categories.getCategories()).isEmpty());
}

// Novel n is in visible V and hidden H and counts for H alone, so V is absent from the map rather
// than present with 0. The ghost membership has no novel behind it and adds nothing. Novel m has
// no category at first, which gives the uncategorized count of 1.
TEST_F(Categories, countsPutANovelInAHiddenCategoryOnlyThere)
{
    addNovel("n", "N");
    addNovel("m", "M");
    addCategory("V", false);
    addCategory("H", true, 1);
    addMember("n", "V");
    addMember("n", "H");
    addMember("ghost", "V");
    EXPECT_EQ(runTask(categories.categoryCounts()), (QHash<QString, int>{{QStringLiteral("H"), 1}}));
    EXPECT_EQ(runTask(categories.uncategorizedNovelCount()), 1);
    runTask(categories.setNovelCategories(QStringLiteral("m"), {QStringLiteral("H")}));
    EXPECT_EQ(runTask(categories.uncategorizedNovelCount()), 0); // only hidden: still categorised
}

TEST_F(Categories, defaultCategoryResolvesOnlyWhileLiveAndVisible)
{
    addCategory("V", false);
    addCategory("H", true, 1);
    // Writes the preference straight into row 1, so the service meets values it did not choose
    // itself, such as a hidden category.
    auto setDefault = [this](const QString &uuid) {
        runTask(db().run([uuid](SqlConnection &c) {
            c.execute(QStringLiteral("UPDATE reader_prefs SET library_default_category = ? WHERE id = 1"), {sqlText(uuid)});
        }));
    };
    LogCapture log;
    setDefault(QString());
    EXPECT_EQ(runTask(categories.resolveDefaultCategory()), std::nullopt);
    // An unset default is a normal state and stays silent, while a default that is set but hidden
    // gives the same nullopt and a log line.
    EXPECT_TRUE(log.lines().isEmpty());
    setDefault(QStringLiteral("V"));
    EXPECT_EQ(runTask(categories.resolveDefaultCategory()), std::optional<QString>(QStringLiteral("V")));
    setDefault(QStringLiteral("H"));
    EXPECT_EQ(runTask(categories.resolveDefaultCategory()), std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("[CategoryService] default category H no longer resolves — opening on All")));
}

} // namespace
