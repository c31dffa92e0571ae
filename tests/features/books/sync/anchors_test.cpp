/*
 * Checks how a highlight made on another copy of a book finds its place in this copy's text. The
 * first test runs the search alone on made-up sections, where each case fixes one rule for
 * choosing or bounding the result. The second stores sections and highlights in a database and
 * runs the whole pass, checking which rows change and how often text is read. Its calls build on
 * each other, because a failed search is remembered between passes.
 */
#include "book_sync_fixture.h"

#include "features/books/sync/book_mark_anchors.h"

namespace {

// Makes a section of dots and writes each snippet over them at its offset. A snippet that fits
// leaves the length unchanged, so the offsets in the cases are exact.
QString text(int length, const QList<std::pair<int, QString>> &inserts)
{
    QString out(length, QLatin1Char('.'));
    for (const auto &[at, snippet] : inserts)
        out.replace(at, snippet.size(), snippet);
    return out;
}

} // namespace

TEST(ReanchorMark, FindsTheNearestOccurrenceThenTheNeighbouringSections)
{
    const QString snip = QStringLiteral("twelve chars");
    ASSERT_EQ(snip.size(), 12);
    const QList<std::optional<QString>> twice = {text(600, {{100, snip}, {300, snip}})};
    struct Case
    {
        const char *what;
        int section, start, end;
        QList<std::optional<QString>> sections;
        QString snippet;
        std::optional<MarkPlace> expected;
    };
    // From 210, offset 300 is 90 away and 100 is 110 away; from 200 both are 100 away. The span of
    // 30 placed at 495 would end at 525 and is cut to 510. An end before the start gives no span,
    // so the snippet's 12 characters count.
    const QList<Case> cases = {
        {"closer occurrence", 0, 210, 222, twice, snip, MarkPlace{0, 300, 312}},
        {"tie goes to the earlier", 0, 200, 212, twice, snip, MarkPlace{0, 100, 112}},
        {"end clamped to the text", 0, 10, 40, {text(510, {{495, snip}})}, snip, MarkPlace{0, 495, 510}},
        {"no span: the snippet's length", 0, 50, 40, {text(2000, {{500, snip}})}, snip, MarkPlace{0, 500, 512}},
        {"start of the next section", 0, 5, 17, {text(50, {}), text(50, {{0, snip}})}, snip, MarkPlace{1, 0, 12}},
        {"last one in the previous section", 1, 5, 17, {text(90, {{10, snip}, {60, snip}}), text(50, {}), std::nullopt},
         snip, MarkPlace{0, 60, 72}},
        {"blank snippet", 0, 0, 3, {QStringLiteral("   x   ")}, QStringLiteral("   "), std::nullopt},
        {"nowhere", 0, 0, 3, {text(50, {}), std::nullopt}, snip, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reanchorMark(c.section, c.start, c.end, c.snippet, c.sections), c.expected) << c.what;
    EXPECT_EQ(MarkPlace(3, 120, 164).toString(), QStringLiteral("MarkPlace(3, 120–164)"));
}

TEST_F(BookSyncTest, ForeignMarksMoveOntoThisTextAndMissesAreNotSearchedAgain)
{
    LiveBookMarkAnchors::resetForTests();
    addBook("b", "epub", 2);
    exec("UPDATE user_books SET text_rev = 'mine'");
    writeSection("b", 0, "Once upon a time there was a ship.");
    writeSection("b", 1, "The ship sailed.");
    // Every mark gets client_updated_at 77, so the check below can show that moving a mark leaves
    // this time alone.
    auto mark = [this](const QString &uuid, int section, int start, int end, const QString &snippet, const SqlValue &rev,
                       const SqlValue &deleted = SqlValue{}) {
        exec("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, created_at, snippet, uuid, "
             "client_updated_at, deleted_at, text_rev) VALUES ('book:b', ?, ?, ?, 'yellow', 0, ?, ?, 77, ?, ?)",
             {qint64(section), qint64(start), qint64(end), snippet, uuid, deleted, rev});
    };
    mark("same", 0, 1, 4, "nce", QStringLiteral("mine"));
    mark("moved", 0, 0, 4, "sailed", QStringLiteral("theirs"));
    mark("missing", 0, 0, 4, "dragon", QStringLiteral("theirs"));
    mark("deleted", 0, 0, 4, "ship", QStringLiteral("theirs"), qint64(5));
    mark("local", 0, 0, 4, "Once", SqlValue{});

    LiveBookMarkAnchors anchors([this]() -> AppDatabase & { return *database; });
    // The two are "same", which only loses its revision, and "moved", found at 9 to 15 in "The
    // ship sailed." The missing and deleted marks keep theirs.
    EXPECT_EQ(runTask(anchors.reanchorMarks("b")), 2);
    EXPECT_EQ(value("SELECT chapter_idx || ':' || start_offset || '-' || end_offset || ':' || quote(text_rev) || ':' || "
                    "client_updated_at FROM highlights WHERE uuid = 'moved'"),
              "1:9-15:NULL:77");
    EXPECT_EQ(value("SELECT start_offset || '-' || quote(text_rev) FROM highlights WHERE uuid = 'same'"), "1-NULL");
    EXPECT_EQ(value("SELECT text_rev FROM highlights WHERE uuid = 'missing'"), "theirs");
    EXPECT_EQ(value("SELECT text_rev FROM highlights WHERE uuid = 'deleted'"), "theirs");
    // Both "moved" and "missing" needed a search, yet the count rises by one.
    EXPECT_EQ(LiveBookMarkAnchors::sectionReads(), 1);

    // The miss is remembered: no section is read again for it.
    EXPECT_EQ(runTask(anchors.reanchorMarks(QString())), 0);
    EXPECT_EQ(LiveBookMarkAnchors::sectionReads(), 1);
    // A new revision of this copy makes it worth another look.
    exec("UPDATE user_books SET text_rev = 'mine2'");
    // The result is still 0 because "dragon" is nowhere in the text; only the read count shows
    // that a new search took place.
    EXPECT_EQ(runTask(anchors.reanchorMarks(QString())), 0);
    EXPECT_EQ(LiveBookMarkAnchors::sectionReads(), 2);
}
