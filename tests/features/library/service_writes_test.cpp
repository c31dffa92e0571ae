/*
 * Covers the library service's writes: reading status, removal, custom metadata and catching up to
 * the last chapter. Each kind is checked by reading the rows back with plain SQL, and where files
 * or the server are involved, by looking at the disk and at the requests received. Timestamps come
 * from the fixture's fake clock, which these tests leave standing, so a second write within the
 * same second has to show as one second later. Removal works in two stages, a local transaction
 * and then deletes sent to the server, and the tests wait for the second before counting what is
 * still queued.
 */
#include "library_fixture.h"

#include "core/database/tables/generated/chapter_reads_table.h"
#include "core/network/http_client.h"
#include "support/fake_http_server.h"
#include "support/wait_until.h"

#include <QFile>
#include <QTest>

namespace {

class ServiceWritesTest : public LibraryFixture
{
protected:
    // Table and column names are put into the text because SQL placeholders can stand only for
    // values; the key itself is bound.
    std::optional<QString> statusOf(const QString &table, const QString &keyColumn, const QString &key)
    {
        const SqlValue v = value(QStringLiteral("SELECT reading_status FROM %1 WHERE %2 = ?").arg(table, keyColumn),
                                 {sqlText(key)});
        return isSqlNull(v) ? std::nullopt : std::optional<QString>(std::get<QString>(v));
    }
    // Returns -1 for a NULL stamp, which keeps it apart from a real stamp of 0.
    qint64 stampOf(const QString &key)
    {
        const SqlValue v = value("SELECT reading_status_at FROM novels WHERE novel_key = ?", {sqlText(key)});
        return isSqlNull(v) ? -1 : std::get<qint64>(v);
    }
    void addBook(const QString &key)
    {
        const auto c = UserBooksCompanion::insert(key, "Book", "epub", at(0));
        runTask(db().run([st = db().userBooks().insert(c)](SqlConnection &conn) { conn.execute(st); }));
    }
    // Server deletes go on after removeNovels() has returned, so the queue is stable only once
    // none are pending. A failed ASSERT here leaves this helper, not the test that called it.
    void waitForDeletes()
    {
        settleUntil([&] { return service().pendingServerDeletes() == 0; });
        ASSERT_EQ(service().pendingServerDeletes(), 0);
    }
    // Creates a file under the test's data folder, with any missing folders, and returns its full
    // path. Its content does not matter, since the tests look only at whether it still exists.
    QString writeFile(const QString &relative)
    {
        const QString path = m_data.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return path;
    }
};

} // namespace

TEST(ReadingStatusTest, ParsingAndFilterKeys)
{
    // Spaces around an id are ignored but its case is not, so "Plan" is unknown.
    EXPECT_EQ(ReadingStatuses::fromId(QStringLiteral(" plan ")), ReadingStatus::plan);
    EXPECT_FALSE(ReadingStatuses::fromId(QStringLiteral("Plan")));
    EXPECT_FALSE(ReadingStatuses::fromId(std::nullopt));
    EXPECT_EQ(ReadingStatuses::filterKey(std::nullopt), QStringLiteral("none"));
    // An unrecognised text is filtered like a missing status, so such a novel stays visible under
    // "none".
    EXPECT_EQ(ReadingStatuses::filterKey(QStringLiteral("paused")), QStringLiteral("none"));
    EXPECT_EQ(ReadingStatuses::filterKey(QStringLiteral("dropped")), QStringLiteral("dropped"));
}

TEST_F(ServiceWritesTest, SetStatusWritesOnlyChangedRowsAndUndoRestoresThem)
{
    for (const char *key : {"a", "b", "c"})
        addNovel(key, key);
    // The old stamp of 5 will show whether this row is written again, since it already has the
    // status about to be set.
    runTask(db().execute("UPDATE novels SET reading_status = 'finished', reading_status_at = 5 WHERE novel_key = 'c'"));
    runTask(db().execute("UPDATE novels SET reading_status = 'weird' WHERE novel_key = 'b'"));

    // One key is given twice and one has no row. The result has one entry for each row found,
    // holding the text stored before the call, even when it is unrecognised or did not change.
    const auto previous = runTask(service().setReadingStatus({"a", "b", "c", "a", "missing"}, ReadingStatus::finished));
    const QHash<QString, std::optional<QString>> expected{{"a", std::nullopt}, {"b", QStringLiteral("weird")},
                                                          {"c", QStringLiteral("finished")}};
    EXPECT_EQ(previous, expected);
    const qint64 now = m_clock->nowUtc().toSecsSinceEpoch();
    EXPECT_EQ(stampOf("a"), now);
    EXPECT_EQ(stampOf("b"), now);
    EXPECT_EQ(stampOf("c"), 5); // unchanged row not written

    // Undo within the same second: each changed row gets one second after its previous stamp.
    const auto undone = runTask(service().restoreReadingStatuses(previous, ReadingStatusShelf::novels));
    // Restoring returns what it replaced in the same form, so an undo could itself be undone.
    EXPECT_EQ(undone.value("a"), QStringLiteral("finished"));
    EXPECT_EQ(statusOf("novels", "novel_key", "a"), std::nullopt);
    EXPECT_EQ(statusOf("novels", "novel_key", "b"), std::nullopt); // an unrecognised text reads as no status
    EXPECT_EQ(stampOf("a"), now + 1);
    EXPECT_EQ(stampOf("c"), 5);

    // Clearing a row that holds an unrecognised text writes nothing: both sides read as no status.
    runTask(db().execute("UPDATE novels SET reading_status = 'weird' WHERE novel_key = 'b'"));
    runTask(service().setReadingStatus({"b"}, std::nullopt));
    EXPECT_EQ(statusOf("novels", "novel_key", "b"), QStringLiteral("weird"));

    // An empty map is accepted and gives an empty result.
    EXPECT_TRUE(runTask(service().restoreReadingStatuses({}, ReadingStatusShelf::books)).isEmpty());
}

TEST_F(ServiceWritesTest, BooksShelfTouchesOnlyBooks)
{
    // The same key is used in both tables, so only the shelf argument decides which row is
    // written.
    addNovel("same", "N");
    addBook("same");
    runTask(service().setReadingStatus({"same"}, ReadingStatus::plan, ReadingStatusShelf::books));
    EXPECT_EQ(statusOf("user_books", "book_key", "same"), QStringLiteral("plan"));
    EXPECT_EQ(statusOf("novels", "novel_key", "same"), std::nullopt);
}

TEST_F(ServiceWritesTest, RemovalDeletesLocallyQueuesAndTellsTheServer)
{
    FakeHttpServer server;
    QStringList deleted;
    // Answers each request by its path: 500 if it contains "fail", otherwise 204. The paths are
    // recorded as they arrive, still encoded.
    server.setFallback([&](const FakeHttpRequest &request) {
        if (request.method == "DELETE")
            deleted << request.path;
        return request.path.contains("fail") ? FakeHttpReply::empty(500) : FakeHttpReply::empty(204);
    });
    BaseOptions options;
    options.baseUrl = server.origin();
    HttpClient client(options);
    // The fixture gets a pointer to a local client, so it has to be cleared before this test ends
    // and the client is destroyed.
    m_api = &client;

    const QString odd = QStringLiteral("site:a/b?c%20\"q\" 📚");
    for (const QString &key : {odd, QStringLiteral("local:x"), QStringLiteral("site:fail"), QStringLiteral("keep")})
        addNovel(key, key);
    NovelsCompanion cover = novel("covered", "C");
    cover.customCoverPath = QStringLiteral("covered.png");
    insert(cover);
    const QString coverFile = writeFile("covers/covered.png");
    const QString chapterDir = writeFile(QStringLiteral("chapters/%1/0.txt").arg(ChapterStorage::aiDirName("covered")));
    addChapter(odd, 0, true);
    setProgress(odd, 3);
    // The removed novel has one ended job and one waiting, and a third job belongs to a novel that
    // stays, so each outcome can be told apart below.
    runTask(db().execute("INSERT INTO download_jobs (job_id, novel_key, ch_start, ch_end, status) "
                         "VALUES ('j1', ?, 0, 1, 'done'), ('j2', ?, 0, 1, 'queued'), ('j3', 'keep', 0, 1, 'running')",
                         {sqlText(odd), sqlText(odd)}));

    // The odd key is given twice but must be sent once. Together with "site:fail" and "covered"
    // that makes three requests, as "local:x" is not sent.
    runTask(service().removeNovels({odd, "local:x", "site:fail", "covered", odd}, true));
    waitForDeletes();

    EXPECT_EQ(count("SELECT COUNT(*) FROM novels"), 1); // "keep"
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters"), 0);
    EXPECT_FALSE(QFile::exists(coverFile));
    // What the removal leaves: progress, and the removed novel's unfinished job (the downloader ends it when it
    // finds the novel gone); its ended job goes, and another novel's job stays.
    EXPECT_EQ(count("SELECT COUNT(*) FROM reading_progress"), 1);
    EXPECT_EQ(std::get<QString>(value("SELECT group_concat(job_id, ',') FROM (SELECT job_id FROM download_jobs ORDER BY job_id)")),
              QStringLiteral("j2,j3"));
    // The local novel is never sent; the odd key travels as one encoded segment; the failed one stays queued.
    EXPECT_EQ(deleted.size(), 3);
    // The whole key is encoded, slash and question mark included; left as they are, they would
    // change the path or begin a query.
    EXPECT_TRUE(deleted.contains(QStringLiteral("/library/") + QString::fromLatin1(QUrl::toPercentEncoding(odd))));
    // A queued removal is dropped only when its request succeeds, so the one answered with 500 is
    // still there to be sent again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_library_removals"), 1);
    EXPECT_EQ(std::get<QString>(value("SELECT novel_key FROM pending_library_removals")), QStringLiteral("site:fail"));
    m_api = nullptr;
}

TEST_F(ServiceWritesTest, GuestRemovalSendsNothingAndQueuesNothing)
{
    addNovel("site:1", "A");
    // The last argument is false here and true in the test above. With false the local rows go
    // just the same, but nothing is queued for the server.
    runTask(service().removeNovels({"site:1"}, false));
    EXPECT_EQ(count("SELECT COUNT(*) FROM novels"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_library_removals"), 0);
}

TEST_F(ServiceWritesTest, FailedRemovalLeavesEveryRowAndFileInPlace)
{
    addNovel("site:1", "A");
    addChapter("site:1", 0, true);
    // The chapter's folder name is taken from the path the storage builds: in ".../folder/0.txt"
    // the second part from the end is the folder.
    const QString chapterFile =
        writeFile(QStringLiteral("chapters/%1/0.txt").arg(ChapterStorage::pathFor("site:1", 0).section('/', -2, -2)));
    // A trigger makes the transaction fail half-way (after novels and chapters were deleted).
    runTask(db().execute("CREATE TRIGGER boom BEFORE DELETE ON novel_download_prefs BEGIN SELECT RAISE(ABORT, 'boom'); END"));
    // The trigger fires once for each row deleted, so without a row in this table the removal
    // would go through.
    runTask(db().execute("INSERT INTO novel_download_prefs (novel_key, updated_at) VALUES ('site:1', 0)"));
    LogCapture logs;
    EXPECT_THROW(runTask(service().removeNovels({"site:1"}, true)), std::exception);
    EXPECT_TRUE(logs.contains("[LibraryService] removeNovels() error: "));
    // The error line ends with where the failure was thrown, not a placeholder.
    const QStringList failed = logs.lines().filter("[LibraryService] removeNovels() error: ");
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed.first().contains("\n#0 ") && !failed.first().contains("no stack trace")) << failed.first().toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM novels"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapters"), 1);
    // A removal left in the queue would later delete from the server a novel that is still in the
    // local library.
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_library_removals"), 0);
    EXPECT_TRUE(QFile::exists(chapterFile)); // no half-removed novel: its chapter files are still there
}

TEST_F(ServiceWritesTest, CustomMetadataStampsAndCleansUp)
{
    NovelsCompanion c = novel("n", "Source");
    c.customCoverPath = QStringLiteral("old.png");
    c.chapterCount = 120;
    insert(c);
    const QString oldCover = writeFile("covers/old.png");
    const qint64 now = m_clock->nowUtc().toSecsSinceEpoch();
    // Both stamps are read by lambdas, so each call sees the row as it is at that moment.
    auto textStamp = [&] { return value("SELECT custom_updated_at FROM novels WHERE novel_key = 'n'"); };
    auto coverStamp = [&] { return value("SELECT custom_cover_updated_at FROM novels WHERE novel_key = 'n'"); };

    // Only the cover: its stamp only; the old file goes.
    runTask(service().setCustomMetadata("n", {}, QStringLiteral("new.png"), {}, {}, {}, {}));
    // Text and cover have separate stamps, so a new cover must not make the untouched text look
    // newly edited.
    EXPECT_TRUE(isSqlNull(textStamp()));
    EXPECT_EQ(std::get<qint64>(coverStamp()), now);
    EXPECT_FALSE(QFile::exists(oldCover));

    // The same cover again deletes nothing and still stamps (one second later, same second on the clock).
    const QString newCover = writeFile("covers/new.png");
    runTask(service().setCustomMetadata("n", {}, QStringLiteral("new.png"), {}, {}, {}, {}));
    EXPECT_TRUE(QFile::exists(newCover));
    EXPECT_EQ(std::get<qint64>(coverStamp()), now + 1);

    // A blank synopsis clears it; a padded " completed " catches the novel up.
    runTask(db().execute("UPDATE novels SET custom_synopsis = 'x' WHERE novel_key = 'n'"));
    // This separate read mark has to be gone after the catch-up, which puts the progress on the
    // last chapter instead.
    runTask(db().execute("INSERT INTO chapter_reads (novel_key, idx, is_read, updated_at) VALUES ('n', 3, 1, 0)"));
    runTask(service().setCustomMetadata("n", {}, {}, QStringLiteral(" completed "), QStringLiteral("   "), {}, {}));
    EXPECT_TRUE(isSqlNull(value("SELECT custom_synopsis FROM novels WHERE novel_key = 'n'")));
    EXPECT_EQ(std::get<QString>(value("SELECT custom_status FROM novels WHERE novel_key = 'n'")), QStringLiteral("completed"));
    // The text stamp was still NULL, so this first text change takes the clock's time as it is;
    // only a stamp already at that second is moved on by one.
    EXPECT_EQ(std::get<qint64>(textStamp()), now);
    // The novel has 120 chapters, counted from 0, so the last one is 119.
    EXPECT_EQ(count("SELECT chapter_idx FROM reading_progress WHERE novel_key = 'n'"), 119);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapter_reads"), 0);

    // "Completed" is not the id: no catch-up.
    runTask(db().execute("DELETE FROM reading_progress"));
    // The progress table has just been emptied, so a row found afterwards could only come from
    // this call.
    runTask(service().setCustomMetadata("n", {}, {}, QStringLiteral("Completed"), {}, {}, {}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM reading_progress"), 0);

    // A key without a row is no failure.
    EXPECT_NO_THROW(runTask(service().setCustomMetadata("ghost", QStringLiteral("t"), {}, {}, {}, {}, {})));
}

TEST_F(ServiceWritesTest, CatchUpMovesToTheLastChapterOrSkips)
{
    NovelsCompanion c = novel("n", "N");
    c.chapterCount = 120;
    c.newChapterCount = 4;
    insert(c);
    // The novel starts early in chapter 3, so the new position has to replace an existing row and
    // not just add one.
    setProgress("n", 3, 0.2);
    // This mark says unread. It is removed too, since it would contradict a novel that is read to
    // its end.
    runTask(db().execute("INSERT INTO chapter_reads (novel_key, idx, is_read, updated_at) VALUES ('n', 1, 0, 0)"));
    runTask(service().markAllRead("n"));
    EXPECT_EQ(count("SELECT chapter_idx FROM reading_progress WHERE novel_key = 'n'"), 119);
    // The position is the end of the last chapter and not its start, so no part of it is left as
    // unread.
    EXPECT_EQ(std::get<double>(value("SELECT scroll_percent FROM reading_progress WHERE novel_key = 'n'")), 1.0);
    EXPECT_EQ(count("SELECT new_chapter_count FROM novels"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chapter_reads"), 0);

    addNovel("empty", "E");
    LogCapture logs;
    // A novel with no chapters would have -1 as its last index, so it is skipped. A key without a
    // row is skipped as well; both cases log their reason and do not throw.
    runTask(catchUpToLastChapter(db(), "empty"));
    runTask(catchUpToLastChapter(db(), "ghost"));
    EXPECT_TRUE(logs.contains("[catchUp] empty — chapterCount=0, skipping"));
    EXPECT_TRUE(logs.contains("[catchUp] ghost — novel not found, skipping"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM reading_progress WHERE novel_key = 'empty'"), 0);
}
