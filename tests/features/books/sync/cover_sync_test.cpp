/*
 * Checks the two directions of cover traffic: local covers are reduced to thumbnails and uploaded,
 * and covers of cloud-only books are downloaded into their own store. Uploads are driven from
 * database rows, where cover_uploaded_at records success or a deletion still owed. Downloads start
 * from notes held in memory and end with a file and a row that names it. The tests set the
 * service's replies or the image host's contents first, run one pass, then compare requests, rows
 * and files.
 */
#include "book_sync_fixture.h"

#include "core/logging/log.h"
#include "features/books/data/book_repository.h"

#include <QRandomGenerator>

namespace {

// Noise hardly compresses, so the encoded thumbnail stays heavy whatever its width; the fixed seed
// gives the same picture on each run.
QByteArray noisePng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // The top byte is alpha; setting it makes each pixel opaque while the other 24 bits stay
        // random.
        for (int x = 0; x < width; ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    return BookSyncTest::pngBytes(image);
}

} // namespace

TEST(BookCoverThumbnail, IsAtMost240WideAndSmallElseRefused)
{
    // Scaled by 240/1000, so the height becomes 1500 × 0.24 = 360. The 200-wide picture below is
    // already under the bound and is not enlarged.
    const auto big = BookCoverSync::bookCoverThumbnailOf(BookSyncTest::pngOf(1000, 1500));
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(QImage::fromData(*big).size(), QSize(240, 360));
    EXPECT_EQ(QImage::fromData(*BookCoverSync::bookCoverThumbnailOf(BookSyncTest::pngOf(200, 300))).size(), QSize(200, 300));
    // At 180 wide the width bound does not shrink it, which leaves 540,000 pixels of noise; a
    // picture that decodes well can still be refused for its weight.
    EXPECT_FALSE(BookCoverSync::bookCoverThumbnailOf(noisePng(180, 3000)).has_value());
    EXPECT_FALSE(BookCoverSync::bookCoverThumbnailOf("not a picture").has_value());
}

TEST_F(BookSyncTest, CoverFilesAreOnlyThoseInsideTheBooksRoot)
{
    // A real, readable picture next to the books root, so that the refusals below come from its
    // place and not from a missing or broken file.
    const QString outside = data.filePath("secret.png");
    QFile secret(outside);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write(pngOf(10, 10));
    secret.close();
    UserBookLocal row;
    row.bookKey = "k";
    row.customCoverPath = outside;
    EXPECT_FALSE(BookCoverSync::coverFileOf(row).has_value());
    // Relative to the books root this climbs to the very same file.
    row.customCoverPath = "../secret.png";
    EXPECT_FALSE(BookCoverSync::coverFileOf(row).has_value());
    // A link inside the root that leads out, also as the book's own cover.
    QDir().mkpath(BookStorage::dirFor("k"));
    // By its text the path lies inside the root; following the link is what shows that it leads
    // out.
    ASSERT_TRUE(QFile::link(outside, BookStorage::dirFor("k") + "/cover.png"));
    row.customCoverPath = "k/cover.png";
    EXPECT_FALSE(BookCoverSync::coverFileOf(row).has_value());
    // Without a custom cover the book's own cover is considered, and it has to pass the same
    // check.
    row.customCoverPath.reset();
    row.coverUrl = "k/cover.png";
    EXPECT_FALSE(BookCoverSync::coverFileOf(row).has_value());
    QFile::remove(BookStorage::dirFor("k") + "/cover.png");
    // The counterpart to the refusals: a plain file in the book's folder is accepted and comes
    // back as a clean absolute path.
    QFile inside(BookStorage::dirFor("k") + "/custom.png");
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write(pngOf(10, 10));
    inside.close();
    row.customCoverPath = "k/custom.png";
    EXPECT_EQ(BookCoverSync::coverFileOf(row), QDir::cleanPath(BookStorage::dirFor("k") + "/custom.png"));
}

TEST_F(BookSyncTest, UploadRunSkipsRefusesAndStopsByTheServersAnswer)
{
    BookCoverSync::thumbnailer = [](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return QByteArray("jpeg"); };
    // The digits in a key choose the reply in the filter below, and the expected counts rely on
    // the run taking the books in this order.
    for (const QString key : {"a404", "b413", "c500", "d"}) {
        addSyncedBook(key);
        exec("UPDATE user_books SET custom_cover_path = ? WHERE book_key = ?", {key + "/c.png", key});
        QDir().mkpath(BookStorage::dirFor(key));
        QFile file(BookStorage::dirFor(key) + "/c.png");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    addBook("never"); // never pushed: not uploaded whatever its cover
    exec("UPDATE user_books SET custom_cover_path = 'a404/c.png' WHERE book_key = 'never'");
    // Matches the status number within the request path, so "b413" gets 413 while "d" falls
    // through to the fake's normal answer.
    library.filter = [](const FakeHttpRequest &request) -> std::optional<FakeHttpReply> {
        for (const int status : {404, 413, 500}) {
            if (request.path.contains(QString::number(status)))
                return FakeHttpReply::json(QJsonObject{}, status);
        }
        return std::nullopt;
    };
    BookCoverSync covers(*database);
    // 404 passes over one book, 413 refuses its cover, and 500 ends the run before "d" is tried;
    // none of the three counts as uploaded.
    EXPECT_EQ(runTask(covers.uploadPending(*api)), 0);
    EXPECT_EQ(library.count("PUT", "/library/books/"), 3); // a404, b413, c500; the run stops there
    EXPECT_EQ(library.count("PUT", "/library/books/never"), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM user_books WHERE cover_uploaded_at IS NOT NULL"), "0");

    library.filter = nullptr;
    // Empties the request log so the counts below cover the second run alone.
    library.server().clearRequests();
    // a404, c500 and d go out now. The skipped and the interrupted book had stayed pending, unlike
    // the refused one.
    EXPECT_EQ(runTask(covers.uploadPending(*api)), 3);
    EXPECT_EQ(library.count("PUT", "/library/books/b413"), 0); // refused until restart
    // The upload time comes from the fake clock, which has not moved.
    EXPECT_EQ(value("SELECT cover_uploaded_at FROM user_books WHERE book_key = 'd'"), QString::number(secs()));
    EXPECT_EQ(library.requests().first().header("content-type"), "image/jpeg");
}

// A server failure ends the run at once: the count of covers sent so far is returned, and the run's closing
// line is not written.
TEST_F(BookSyncTest, AServerFailureEndsTheUploadRunWithoutItsClosingLine)
{
    BookCoverSync::thumbnailer = [](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return QByteArray("jpeg"); };
    // The failing book sits in the middle: "a" before it is counted as sent, and "d" after it must
    // not be asked for.
    for (const QString key : {"a", "c500", "d"}) {
        addSyncedBook(key);
        exec("UPDATE user_books SET custom_cover_path = ? WHERE book_key = ?", {key + "/c.png", key});
        QDir().mkpath(BookStorage::dirFor(key));
        QFile file(BookStorage::dirFor(key) + "/c.png");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    library.filter = [](const FakeHttpRequest &request) -> std::optional<FakeHttpReply> {
        if (request.path.contains(QStringLiteral("c500")))
            return FakeHttpReply::json(QJsonObject{}, 500);
        return std::nullopt;
    };
    // Has to exist before the run, since it can show only lines written while it is capturing.
    LogCapture log;
    BookCoverSync covers(*database);
    EXPECT_EQ(runTask(covers.uploadPending(*api)), 1);
    EXPECT_EQ(library.count("PUT", "/library/books/d"), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("[BookCoverSync] PUT cover stopped status=500")));
    EXPECT_FALSE(log.contains(QStringLiteral("thumbnails ×"))) << log.lines().join('\n').toStdString();
}

TEST_F(BookSyncTest, AGoneCoverIsDeletedAndA404StopsTheRun)
{
    addSyncedBook("gone");
    // A reserved time value kept in cover_uploaded_at: it says the server still holds a cover that
    // this device no longer has.
    const qint64 marker = BookCoverSync::coverNeedsDelete().toSecsSinceEpoch();
    // Has no WHERE clause, so it must come before "plain" is added, or that book would carry the
    // marker too.
    exec("UPDATE user_books SET cover_uploaded_at = ?", {marker});
    addSyncedBook("plain"); // no cover, no marker: no request
    BookCoverSync covers(*database);
    runTask(covers.uploadPending(*api));
    EXPECT_EQ(library.count("DELETE", "/library/books/gone/cover"), 1);
    // quote() tells a real NULL from a stored text; NULL means nothing is left to delete.
    EXPECT_EQ(value("SELECT quote(cover_uploaded_at) FROM user_books WHERE book_key = 'gone'"), "NULL");
    EXPECT_EQ(library.requests().size(), 1);

    exec("UPDATE user_books SET cover_uploaded_at = ? WHERE book_key = 'gone'", {marker});
    library.faults << FakeHttpReply::json(QJsonObject{}, 404);
    runTask(covers.uploadPending(*api));
    // The failed deletion leaves the marker in place, so a later run can try again.
    EXPECT_EQ(value("SELECT cover_uploaded_at FROM user_books WHERE book_key = 'gone'"), QString::number(marker));
}

TEST_F(BookSyncTest, RemoteCoversAreFetchedCheckedAndFiledOnlyWhenNewer)
{
    FakeCdnServer cdn;
    // The pictures differ in width, so the stored file's width later tells which of the two was
    // filed.
    cdn.put("/old.jpg", pngOf(20, 30), "image/png");
    cdn.put("/new.jpg", pngOf(40, 60), "image/png");
    // Two kinds of content that must not be filed: a body of 300,000 bytes, and a small one
    // labelled as an image that does not decode.
    cdn.put("/huge.jpg", QByteArray(300'000, 'x'), "image/jpeg");
    cdn.put("/text.jpg", "not a picture", "image/jpeg");
    for (const QString key : {"r", "huge", "text", "ftp", "late"})
        addRemote(key);
    // This row already holds a cover with the same stamp that its note will carry, so the note is
    // not newer.
    exec("UPDATE remote_books SET cover_path = 'late_1.jpg', cover_updated_at = ? WHERE book_key = 'late'", {secs()});
    QDir().mkpath(RemoteBookCoverStorage::root());
    QFile kept(RemoteBookCoverStorage::pathFor("late_1.jpg"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write(pngOf(5, 5));
    kept.close();
    BookCoverSync::noteRemote("r", cdn.base() + "/old.jpg", clock->nowUtc());
    BookCoverSync::noteRemote("r", cdn.base() + "/new.jpg", clock->nowUtc());
    BookCoverSync::noteRemote("huge", cdn.base() + "/huge.jpg", clock->nowUtc());
    BookCoverSync::noteRemote("text", cdn.base() + "/text.jpg", clock->nowUtc());
    BookCoverSync::noteRemote("ftp", "ftp://127.0.0.1/x.jpg", clock->nowUtc());
    BookCoverSync::noteRemote("late", cdn.base() + "/old.jpg", clock->nowUtc());
    // No row exists for this key, so the fetched picture has nowhere to be filed and must not stay
    // behind as a loose file.
    BookCoverSync::noteRemote("orphan", cdn.base() + "/old.jpg", clock->nowUtc());

    // "r" is asked for once, at the address of its second note, since a later note replaces the
    // earlier one. The ftp address is never requested.
    runTask(BookCoverSync(*database).fetchPending());
    QStringList paths;
    for (const FakeHttpRequest &request : cdn.requests())
        paths << request.path;
    paths.sort();
    // /old.jpg appears twice, for "late" and "orphan": both are downloaded, and the newer-stamp
    // and missing-row checks then keep them from being filed.
    EXPECT_EQ(paths, (QStringList{"/huge.jpg", "/new.jpg", "/old.jpg", "/old.jpg", "/text.jpg"}));
    // Covers may sit on another host, so the account's credentials must not travel with these
    // requests.
    for (const FakeHttpRequest &request : cdn.requests())
        EXPECT_FALSE(request.hasHeader("authorization"));
    const QString filed = value("SELECT cover_path FROM remote_books WHERE book_key = 'r'");
    EXPECT_TRUE(filed.startsWith("r_"));
    // A width of 40 shows that /new.jpg was stored, not /old.jpg at 20.
    EXPECT_EQ(QImage(RemoteBookCoverStorage::pathFor(filed)).width(), 40);
    // Grouping folds the three equal results into one row, which matters because value() reads the
    // first row alone.
    EXPECT_EQ(value("SELECT quote(cover_path) FROM remote_books WHERE book_key IN ('huge', 'text', 'ftp') GROUP BY 1"), "NULL");
    EXPECT_EQ(value("SELECT cover_path FROM remote_books WHERE book_key = 'late'"), "late_1.jpg");
    // Only the two files the rows name are left.
    EXPECT_EQ(QDir(RemoteBookCoverStorage::root()).entryList(QDir::Files).size(), 2);

    // Before the store is set up, notes are dropped.
    RemoteBookCoverStorage::setRootForTests(QString());
    // The stamp is a minute newer than the filed cover, so its age cannot be what keeps this note
    // from being fetched.
    BookCoverSync::noteRemote("r", cdn.base() + "/new.jpg", clock->nowUtc().addSecs(60));
    runTask(BookCoverSync(*database).fetchPending());
    EXPECT_EQ(BookCoverSync::pendingCount(), 0);
}
