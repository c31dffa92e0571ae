/*
 * Checks what reaches the shared NowPlayingHub while a NowReadingFeed is alive, and how
 * nowReadingInfo picks a pill's cover. The feed tests write rows first, then build a feed over the
 * same database and poll the hub, because the answers come back through the event loop. The hub is
 * one instance for the process, so these tests read it rather than the feed itself. The cover test
 * needs no feed or hub: it calls nowReadingInfo directly on hand-built reads, with book files in a
 * temporary folder.
 */
#include "library_fixture.h"

#include "features/library/presentation/providers/now_reading_feed.h"
#include "features/library/presentation/providers/pending_novel_removals.h"
#include "core/network/http_client.h"
#include "features/reader/data/chapter_service.h"
#include "shared/components/now_playing.h"
#include "core/storage/book_storage.h"
#include "features/library/domain/current_read.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Adds a removal queue whose callback answers true every time, so a test can hide and restore a
// novel without setting up an account state.
class NowReadingFeedTest : public LibraryFixture
{
protected:
    PendingNovelRemovals pending{service(), [] { return std::optional<bool>(true); }};
};
} // namespace

TEST_F(NowReadingFeedTest, PillsGetTheCurrentReadAndItsTranslatedTitle)
{
    NowPlayingHub &hub = NowPlayingHub::instance();
    NovelsCompanion n = novel("n", "Source", 50);
    n.chapterCount = 10;
    n.coverUrl = QStringLiteral("https://covers.example/n.jpg");
    insert(n);
    setProgress("n", 2, 0.5);
    // The title translation needs both this per-novel switch and a stored text in the reader's
    // target language, which the next two writes supply.
    runTask(db().execute("INSERT INTO novel_ai_prefs (novel_key, auto_translate, updated_at) VALUES ('n', 1, 0)"));
    runTask(db().execute("INSERT INTO ai_chapter_artifacts (novel_key, chapter_idx, kind, lang, content_text, source_hash, "
                         "created_at) VALUES ('n', -1, 'novel_title', 'de', 'Quelle', '', 0)"));
    runTask(db().execute("UPDATE reader_prefs SET translate_target_lang = 'de' WHERE id = 1"));

    NowReadingFeed feed(db(), pending, hub);
    // The read and the translated titles are separate values on the hub, so the wait covers both
    // before either is looked at.
    ASSERT_TRUE(waitUntil([&] { return hub.currentRead() && !hub.translatedTitles().isEmpty(); }));
    const CurrentReadInfo read = *hub.currentRead();
    EXPECT_FALSE(read.isBook);
    EXPECT_EQ(read.key, QStringLiteral("n"));
    EXPECT_EQ(read.position, 2);
    EXPECT_EQ(read.total, 10);
    // Chapter index 2 with half of it read, out of 10 chapters: (2 + 0.5) / 10 = 0.25.
    EXPECT_DOUBLE_EQ(read.overallFraction, 0.25);
    EXPECT_DOUBLE_EQ(read.chapterProgress, 0.5);
    EXPECT_EQ(read.coverUrl, QStringLiteral("https://covers.example/n.jpg"));
    EXPECT_EQ(readingTitle(read, hub.translatedTitles()), QStringLiteral("Quelle"));

    // A removal waiting for its undo window takes the novel off the pills at once; undo brings it back.
    const int batch = pending.schedule({"n"});
    settleUntil([&] { return !hub.currentRead(); });
    EXPECT_FALSE(hub.currentRead());
    pending.undo(batch);
    settleUntil([&] { return bool(hub.currentRead()); });
    EXPECT_TRUE(hub.currentRead());
}

TEST_F(NowReadingFeedTest, PillsAskTheChapterStoreWhetherAChapterIsOnTheDevice)
{
    NowPlayingHub &hub = NowPlayingHub::instance();
    insert(novel("n", "Source", 50));
    // The body is written to the chapter store first because the chapter row carries the path that
    // write returns.
    const QString path = runTask(ChapterStorage::write(QStringLiteral("n"), 2, QStringLiteral("Stored body.")));
    addChapter("n", 2, true, QStringLiteral("Two"), path);
    addChapter("n", 3, false);
    HttpClient api;
    ChapterService chapters(api, &db());
    {
        // The feed lives in an inner block so that its destruction can be observed: the same
        // question about chapter 2 is asked again after the block ends.
        NowReadingFeed feed(db(), pending, hub, &chapters);
        EXPECT_TRUE(runTask(hub.hasLocalContent(QStringLiteral("n"), 2)));
        EXPECT_FALSE(runTask(hub.hasLocalContent(QStringLiteral("n"), 3)));
        // A novel with no rows gives a plain false, just like the known chapter 3 that is not
        // downloaded.
        EXPECT_FALSE(runTask(hub.hasLocalContent(QStringLiteral("other"), 0)));
    }
    EXPECT_FALSE(runTask(hub.hasLocalContent(QStringLiteral("n"), 2))) << "the check goes with the feed";
}

// An imported book's row names its cover by file path: the pill gets the stored cover as a file, never the path as
// an address; a custom picture comes first and a web cover stays an address.
TEST_F(NowReadingFeedTest, ABooksPillShowsItsStoredCoverAsAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The storage root is static state shared with other tests, so it points into the temporary
    // folder here and is set again on the last line.
    BookStorage::setRootForTests(dir.filePath(QStringLiteral("books")));
    const QString key = QStringLiteral("local-cover");
    const QString stored = runTask(BookStorage::writeCover(key, QByteArray("jpeg"), QStringLiteral("jpg")));

    CurrentRead read;
    read.isBook = true;
    read.key = key;
    read.source = QStringLiteral("local");
    read.coverUrl = stored;
    CurrentReadInfo info = nowReadingInfo(read);
    EXPECT_EQ(info.bookCustomCoverPath, stored);
    EXPECT_TRUE(info.coverUrl.isEmpty()) << info.coverUrl.toStdString();

    // This builds a path and writes no file, which gives the missing-picture case before the
    // picture is created below.
    const QString custom = BookStorage::relCustomCoverPathFor(key, 7, QStringLiteral("png"));
    read.customCoverPath = custom;
    // A custom picture whose file is gone is passed over for the stored cover.
    info = nowReadingInfo(read);
    EXPECT_EQ(info.bookCustomCoverPath, stored);
    QFile picture(BookStorage::resolve(custom));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(picture).absolutePath()));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("png");
    picture.close();
    info = nowReadingInfo(read);
    // The custom path is kept relative to the storage root, so the pill must receive it resolved,
    // and it now wins over the stored cover.
    EXPECT_EQ(info.bookCustomCoverPath, BookStorage::resolve(custom));

    // For a web cover the two fields swap roles: the address goes in coverUrl and the file path
    // stays empty.
    CurrentRead remote;
    remote.isBook = true;
    remote.key = QStringLiteral("remote-book");
    remote.source = QStringLiteral("server");
    remote.coverUrl = QStringLiteral("https://books.example/c.jpg");
    info = nowReadingInfo(remote);
    EXPECT_EQ(info.coverUrl, QStringLiteral("https://books.example/c.jpg"));
    EXPECT_TRUE(info.bookCustomCoverPath.isEmpty());
    BookStorage::setRootForTests(QString());
}
