/*
 * Checks how a hand-made shelf order is worked out, stored and shown. The plan tests run on
 * entries in memory. The ShelfOrderWrite tests send positions through ShelfOrderService and read
 * them back with plain SQL, and the Arrange tests drive ShelfArrangeModel by taps, drops and
 * picks. The model loads and writes asynchronously, so tests that depend on a load or a write wait
 * for its result before the next step.
 */
#include "core/database/query_watcher.h"
#include "features/library/data/shelf_order_service.h"
#include "library_fixture.h"
#include "support/wait_until.h"

#include <QTest>

namespace {

// An entry without members stands for a single row, so its own key becomes the member. The offset
// counts seconds from a fixed base: a larger number means a newer entry.
ShelfOrderEntry entry(const QString &key, std::optional<double> position, int added = 0,
                      QStringList members = {})
{
    ShelfOrderEntry e;
    e.key = key;
    e.memberKeys = members.isEmpty() ? QStringList{key} : members;
    e.position = position;
    e.addedAt = QDateTime::fromSecsSinceEpoch(1700000000 + added, Qt::UTC);
    return e;
}

// Here to is the index the entry has after the move, so 0 to 2 in A, B, C gives B, C, A. The plan
// holds only the positions to store.
struct MoveCase
{
    const char *name;
    QList<ShelfOrderEntry> entries;
    int from;
    int to;
    std::optional<double> lowest;
    ShelfOrderPlan plan;
};

TEST(ShelfOrderPlan, movesWriteTheFewestRows)
{
    const QList<ShelfOrderEntry> abc{entry("A", 1), entry("B", 2), entry("C", 3)};
    const QList<ShelfOrderEntry> flat{entry("A", 1), entry("B", 1), entry("C", 1)};
    const QList<ShelfOrderEntry> unplaced{entry("X", {}), entry("Y", {}), entry("A", 5)};
    // Ends step by one: after C at 3 comes 4, before A at 1 comes 0. Between B at 2 and C at 3 the
    // middle is 2.5. Unplaced entries ahead of the target get positions first: X and Y go below A
    // at 5 as 3 and 4, then A lands at 2. With a lowest of 2 they become 0 and 1, and B gets (1 +
    // 10) / 2 = 5.5. Equal or unordered neighbours leave no usable middle, so the list is numbered
    // again from 1.
    const QList<MoveCase> cases{
        {"to the end", abc, 0, 2, {}, {{"A", 4}}},
        {"to the front", abc, 2, 0, {}, {{"C", 0}}},
        {"between two", abc, 0, 1, {}, {{"A", 2.5}}},
        {"same index", abc, 1, 1, {}, {}},
        {"unplaced get positions below", unplaced, 2, 0, {}, {{"X", 3}, {"Y", 4}, {"A", 2}}},
        {"unplaced below the shelf's lowest", {entry("X", {}), entry("Y", {}), entry("A", 10), entry("B", 11)}, 3, 2, 2.0,
         {{"X", 0}, {"Y", 1}, {"B", 5.5}}},
        {"no room between equal neighbours", flat, 2, 1, {}, {{"A", 1}, {"C", 2}, {"B", 3}}},
        {"equal neighbours at the front", flat, 1, 0, {}, {{"B", 0}}},
        {"out of order lays out", {entry("A", 5), entry("B", 1)}, 0, 1, {}, {{"B", 1}, {"A", 2}}},
        {"series members share one position", {entry("S", 1, 0, {"s1", "s2"}), entry("B", 2)}, 0, 1, {},
         {{"s1", 3}, {"s2", 3}}},
    };
    for (const MoveCase &c : cases)
        EXPECT_EQ(planShelfMove(c.entries, c.from, c.to, c.lowest), c.plan) << c.name;
}

TEST(ShelfOrderPlan, swapsExchangeOrLayOutAgain)
{
    // The two ends trade values and B stays out of the plan.
    EXPECT_EQ(planShelfSwap({entry("A", 1), entry("B", 2), entry("C", 3)}, 0, 2, {}),
              (ShelfOrderPlan{{"A", 3}, {"C", 1}}));
    // Trading 1 for 1 would change nothing, so the swapped order is numbered 1, 2 instead.
    EXPECT_EQ(planShelfSwap({entry("A", 1), entry("B", 1)}, 0, 1, {}), (ShelfOrderPlan{{"B", 1}, {"A", 2}}));
    EXPECT_TRUE(planShelfSwap({entry("A", 1), entry("B", 2)}, 1, 1, {}).isEmpty());
    // An index equal to the list size, or a negative one below, gives an empty plan rather than a
    // read outside the list.
    EXPECT_TRUE(planShelfSwap({entry("A", 1), entry("B", 2)}, 0, 2, {}).isEmpty());
    EXPECT_TRUE(planShelfSwap({entry("A", 1), entry("B", 2)}, -1, 0, {}).isEmpty());
}

TEST(ShelfOrderPlan, customOrderPutsUnplacedNewestFirstThenPositions)
{
    // Three entries share position 1, so the add time decides next: a and b (5) come before P1
    // (0). The key then settles a against b, although b was passed first.
    const QList<ShelfOrderEntry> sorted =
        sortShelfEntries({entry("P2", 2), entry("old", {}, 1), entry("P1", 1), entry("new", {}, 9), entry("b", 1, 5),
                          entry("a", 1, 5)});
    QStringList keys;
    for (const auto &e : sorted)
        keys << e.key;
    EXPECT_EQ(keys, (QStringList{"new", "old", "a", "b", "P1", "P2"}));
}

class ShelfOrderWrite : public LibraryFixture
{
protected:
    // Anything but a double, such as SQL NULL, reads as no position.
    std::optional<double> position(const QString &key)
    {
        const SqlValue v = value(QStringLiteral("SELECT shelf_position FROM novels WHERE novel_key = ?"), {sqlText(key)});
        if (const auto *d = std::get_if<double>(&v))
            return *d;
        return std::nullopt;
    }
    SqlValue stamp(const QString &key)
    {
        return value(QStringLiteral("SELECT shelf_position_at FROM novels WHERE novel_key = ?"), {sqlText(key)});
    }
};

TEST_F(ShelfOrderWrite, writesOnlyChangedRowsAndIgnoresMissingKeys)
{
    addNovel("a", "A");
    addNovel("b", "B");
    ShelfOrderService order(db());
    // The key without a row must not stop the other two from being stored.
    runTask(order.write(ReadingStatusShelf::novels, {{"a", 1.0}, {"b", 2.0}, {"gone", 3.0}}));
    EXPECT_EQ(position("a"), 1.0);
    EXPECT_EQ(position("b"), 2.0);
    const SqlValue bStamp = stamp("b");
    EXPECT_FALSE(isSqlNull(bStamp));

    // Without this step a rewritten b would carry the same stamp as before, and the check below
    // could not tell a skipped write from a repeated one.
    m_clock->advance(std::chrono::seconds(30));
    runTask(order.write(ReadingStatusShelf::novels, {{"a", 1.5}, {"b", 2.0}}));
    EXPECT_EQ(position("a"), 1.5);
    EXPECT_EQ(stamp("b"), bStamp); // unchanged value: not written
    EXPECT_GT(std::get<qint64>(stamp("a")), std::get<qint64>(bStamp));
}

TEST_F(ShelfOrderWrite, placesFollowTheTable)
{
    addNovel("a", "A", 0, 7);
    ShelfOrderService order(db());
    auto watcher = order.watchPlaces(ReadingStatusShelf::novels);
    QSignalSpy spy(watcher.get(), &QueryWatcherBase::updated);
    // QSignalSpy::wait counts only signals that arrive after the call, so the first result has to
    // come through the event loop.
    ASSERT_TRUE(spy.wait(kPatienceMs));
    // A novel without a position is still listed, with its add time for sorting.
    EXPECT_EQ(watcher->value().value("a"), (ShelfPlace{std::nullopt, at(7)}));
    runTask(order.write(ReadingStatusShelf::novels, {{"a", 4.0}}));
    ASSERT_TRUE(spy.wait(kPatienceMs));
    EXPECT_EQ(watcher->value().value("a").position, 4.0);
}

} // namespace

#include "features/library/presentation/screens/shelf_arrange.h"

namespace {

class Arrange : public ShelfOrderWrite
{
protected:
    // The rows carry a key and nothing else, so any add time or position the model uses has to
    // come from the database.
    QList<NovelWithProgress> rows(const QStringList &keys)
    {
        QList<NovelWithProgress> out;
        for (const QString &key : keys) {
            NovelWithProgress row;
            row.novel.novelKey = key;
            out << row;
        }
        return out;
    }
    QStringList order(const ShelfArrangeModel &model)
    {
        QStringList keys;
        for (const ShelfOrderEntry &e : model.entries())
            keys << e.key;
        return keys;
    }
};

TEST_F(Arrange, tapsSwapDropsMoveByKeyAndAFailedWriteKeepsWhatWasArranged)
{
    addNovel("a", "A", 0, 3);
    addNovel("b", "B", 0, 2);
    addNovel("c", "C", 0, 1);
    ShelfArrangeModel model(db());
    model.setRows(rows({"a", "b", "c"}));
    ASSERT_TRUE(waitUntil([&] { return model.loaded(); }));
    EXPECT_EQ(order(model), (QStringList{"a", "b", "c"})); // unplaced: newest first

    QSignalSpy arranged(&model, &ShelfArrangeModel::arranged);
    // The first tap picks a tile and the second swaps it with the picked one, which gives one
    // arranged signal for the pair.
    model.tap("a");
    model.tap("c");
    EXPECT_EQ(order(model), (QStringList{"c", "b", "a"}));
    EXPECT_EQ(arranged.size(), 1);
    // The swap has to reach the table before the trigger below exists, or the trigger would refuse
    // it too.
    ASSERT_TRUE(waitUntil([&] { return position("a").has_value(); }));

    model.moveKey("gone", "a"); // an item that left the shelf moves nothing
    EXPECT_EQ(order(model), (QStringList{"c", "b", "a"}));

    // From here SQLite aborts each update of shelf_position on novels, which makes the next write
    // fail while reads go on working.
    runTask(db().execute("CREATE TRIGGER refuse BEFORE UPDATE OF shelf_position ON novels BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QSignalSpy failed(&model, &ShelfArrangeModel::failed);
    const std::optional<double> stored = position("a");
    model.moveKey("a", "c");
    EXPECT_EQ(order(model).first(), "a"); // shown at once
    ASSERT_TRUE(failed.wait(kPatienceMs));
    // Leaves time for a late reload, which would undo the shown order and fail the next check.
    QTest::qWait(50);
    EXPECT_EQ(order(model), (QStringList{"a", "c", "b"})) << "the arranged order stays; nothing is read back";
    EXPECT_EQ(position("a"), stored) << "the table keeps the previous place";
}

// Opened for a series member, the popup picks up the series' tile once the tiles are known.
TEST_F(Arrange, aPickKeyOfASeriesMemberPicksItsSeriesTile)
{
    addNovel("a", "A", 0, 3);
    addNovel("s1", "S1", 0, 2);
    addNovel("s2", "S2", 0, 1);
    ShelfArrangeModel model(db());
    // The pick comes before any rows, so the model has to remember s2 and match it once s1 arrives
    // with s2 as a member.
    model.pick("s2");
    QList<NovelWithProgress> shelf = rows({"a", "s1"});
    shelf[1].members = rows({"s2"});
    model.setRows(shelf);
    EXPECT_EQ(model.selectedKey(), "s1");
    model.tap("s1");
    EXPECT_EQ(model.selectedKey(), "") << "a second tap on the picked tile lets it go";
    model.pick("gone");
    EXPECT_EQ(model.selectedKey(), "") << "no tile holds it";
}

// On the mixed shelf novels and books are ordered together; each keeps its place in its own table.
TEST_F(Arrange, theMixedShelfWritesNovelsAndBooksToTheirOwnTables)
{
    addNovel("a", "A", 0, 3);
    addNovel("b", "B", 0, 2);
    const auto book = UserBooksCompanion::insert("bk", "Book", "epub", at(1));
    runTask(db().run([st = db().userBooks().insert(book)](SqlConnection &conn) { conn.execute(st); }));
    std::unique_ptr<ShelfArrangeModel> model(ShelfArrangeModel::mixed(db()));
    QList<ShelfArrangeRow> rows = ShelfArrangeModel::novelRows(this->rows({"a", "b"}));
    rows << ShelfArrangeModel::bookRow("bk", {{"title", "Book"}}, true);
    model->setArrangeRows(rows);
    ASSERT_TRUE(waitUntil([&] { return model->loaded(); }));
    ASSERT_EQ(model->tiles().size(), 3) << "one novel short of the shelf would read as too few to arrange";
    // The book has the oldest add time and starts last, so this drop carries it across both
    // novels.
    model->moveKey("bk", "a");
    EXPECT_EQ(order(*model).first(), "bk");
    const auto bookPosition = [&] {
        const SqlValue v = value(QStringLiteral("SELECT shelf_position FROM user_books WHERE book_key = 'bk'"));
        const auto *d = std::get_if<double>(&v);
        return d ? std::optional<double>(*d) : std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return bookPosition().has_value(); }));
    EXPECT_FALSE(position("bk").has_value());
    // Lower positions come first, also when the two values are stored in different tables.
    EXPECT_LT(*bookPosition(), position("a").value_or(0));

    // Opened again, the book keeps its new place among the novels.
    std::unique_ptr<ShelfArrangeModel> again(ShelfArrangeModel::mixed(db()));
    // These rows still list the book last, and its add time is the oldest, so only stored
    // positions can bring it to the front.
    again->setArrangeRows(rows);
    ASSERT_TRUE(waitUntil([&] { return again->loaded(); }));
    EXPECT_EQ(order(*again), order(*model));
}

} // namespace
