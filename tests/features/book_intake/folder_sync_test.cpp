/*
 * Drives folder linking and syncing end to end: files written to a temporary directory go through
 * the sync service, the import queue and the fixture's database. A test writes files with put,
 * links the directory to get a uuid, syncs that uuid, then checks the returned counts and the rows
 * left behind. A later sync is judged against those rows, so the steps inside a test can't be
 * reordered. The last test needs no fixture and checks how the counts become a sentence for the
 * reader.
 */
#include "core/database/tables/generated/linked_folder_files_table.h"
#include "core/database/tables/generated/linked_folders_table.h"
#include "features/book_intake/data/folder_sync_service.h"
#include "features/books/domain/local_import_queue.h"
#include "features/books/import/import_fixture.h"
#include "l10n/localizations.h"
#include "support/fake_clock.h"

#include <QDateTime>
#include <QTemporaryDir>

namespace {

// The text depends on words alone, so two calls with the same words give identical bytes. The
// first test uses that to make a duplicate book under another file name.
QByteArray story(const QString &words)
{
    return (QStringLiteral("Chapter One\n\n") + words + QStringLiteral("\n")).toUtf8();
}

class FolderSync : public ImportFixture
{
protected:
    FolderSync()
    {
        QDir(m_folder.path()).mkpath(QStringLiteral("sub"));
    }
    // Writing the same bytes again with the default time leaves size and timestamp as they were;
    // passing another time makes unchanged content look touched. The time is set while the file is
    // still open, which setFileTime requires.
    void put(const QString &name, const QByteArray &bytes, qint64 modifiedSecs = 1700000000)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.setFileTime(QDateTime::fromSecsSinceEpoch(modifiedSecs), QFileDevice::FileModificationTime);
    }
    QString root() const { return QDir(m_folder.path()).canonicalPath(); }
    FolderSyncResult syncNow(const QString &uuid) { return runTask(m_service.sync(uuid)); }
    QList<LinkedFolderFileLocal> fileRows()
    {
        return runTask(db().run([table = db().linkedFolderFiles()](SqlConnection &conn) {
            return conn.selectRows(table, QStringLiteral("SELECT * FROM linked_folder_files ORDER BY relative_path"));
        }));
    }
    LinkedFolderLocal folderRow(const QString &uuid)
    {
        return runTask(db().run([table = db().linkedFolders(), uuid](SqlConnection &conn) {
                   return conn.selectRows(table, QStringLiteral("SELECT * FROM linked_folders WHERE uuid = ?"), {SqlValue{uuid}});
               })).first();
    }

    // Members are built in this order and destroyed in reverse. The service is handed the queue,
    // the handler and the clock, so it has to stay below them.
    QTemporaryDir m_folder;
    FakeClock m_clock;
    LocalImportQueue m_queue{importer()};
    LinuxFolderAccessHandler m_handler{[]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, booksRoot()};
    FolderSyncService m_service{db(), m_queue, FolderAccess(&m_handler), m_clock,
                                []() -> QCoro::Task<bool> { co_return true; }};
};

TEST_F(FolderSync, ImportsOnceThenOnlyWhatChangedAndKeepsGoneAndBackRows)
{
    put(QStringLiteral("one.txt"), story(QStringLiteral("The first book of the folder.")));
    put(QStringLiteral("sub/two.txt"), story(QStringLiteral("The second book, one folder down.")));
    put(QStringLiteral("cover.jpg"), "not a book");
    const QString uuid = runTask(m_service.link(PickedFolder{root(), QStringLiteral("Books")}));
    EXPECT_EQ(runTask(m_service.link(PickedFolder{root(), QStringLiteral("Books again")})), uuid);

    QList<QPair<int, int>> progress;
    const FolderSyncResult first = runTask(m_service.sync(uuid, [&progress](int done, int total) { progress << qMakePair(done, total); }));
    EXPECT_EQ(first, (FolderSyncResult{2, 0, 0, 0, 2, false, false}));
    // Progress starts at 0 before a file is finished, then rises by one per file. The total is 2,
    // not 3, because cover.jpg isn't counted.
    EXPECT_EQ(progress, (QList<QPair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    EXPECT_EQ(bookRows().size(), 2);
    EXPECT_EQ(folderRow(uuid).lastSyncStatus, QStringLiteral("ok"));

    // Nothing changed: nothing is copied again.
    EXPECT_EQ(syncNow(uuid), (FolderSyncResult{0, 0, 0, 0, 2, false, false}));
    EXPECT_EQ(m_queue.tasks().size(), 2);

    // Touched with the same content: the book is already there and stays "imported" for this file.
    put(QStringLiteral("one.txt"), story(QStringLiteral("The first book of the folder.")), 1700000500);
    // A copy of another file's content under a new name is "linked" to that book.
    put(QStringLiteral("copy.txt"), story(QStringLiteral("The second book, one folder down.")));
    // The result reads imported, already present, failed, waiting, total, then two flags. Here
    // one.txt and copy.txt both match a book that exists, which gives the 2, and sub/two.txt
    // brings the total to 3.
    EXPECT_EQ(syncNow(uuid), (FolderSyncResult{0, 2, 0, 0, 3, false, false}));
    QStringList states;
    for (const LinkedFolderFileLocal &row : fileRows())
        states << row.relativePath + u'=' + row.state;
    EXPECT_EQ(states, (QStringList{"copy.txt=linked", "one.txt=imported", "sub/two.txt=imported"}));
    EXPECT_EQ(m_queue.tasks().size(), 2); // the duplicates left no failed task

    // Subfolders off: the file below counts as gone (once), its book stays; back on: it is back unchanged.
    runTask(m_service.setIncludeSubfolders(uuid, false));
    syncNow(uuid);
    syncNow(uuid);
    // Gives nullopt both for a file that is present and for a path that has no row.
    const auto missingOf = [this](const QString &path) {
        for (const LinkedFolderFileLocal &row : fileRows())
            if (row.relativePath == path)
                return row.missingSince;
        return std::optional<QDateTime>();
    };
    EXPECT_TRUE(missingOf(QStringLiteral("sub/two.txt")).has_value());
    runTask(m_service.setIncludeSubfolders(uuid, true));
    EXPECT_EQ(syncNow(uuid).importedCount, 0);
    EXPECT_FALSE(missingOf(QStringLiteral("sub/two.txt")).has_value());
    EXPECT_EQ(bookRows().size(), 2);
}

TEST_F(FolderSync, FailuresAreRecordedByCodeAndLostAccessAsksForARelink)
{
    put(QStringLiteral("blank.txt"), "   \n\n   \n");
    // The length is passed explicitly because the data begins with a zero byte, at which a plain C
    // string would end.
    put(QStringLiteral("junk.epub"), QByteArray("\x00\x01\x02\x03\xff\xfe", 6));
    const QString uuid = runTask(m_service.link(PickedFolder{root(), QStringLiteral("Books")}));
    const FolderSyncResult result = syncNow(uuid);
    EXPECT_EQ(result.failedCount, 2);
    QStringList codes;
    for (const LinkedFolderFileLocal &row : fileRows())
        codes << row.relativePath + u'=' + row.state + u'/' + row.errorCode.value_or(QString());
    EXPECT_EQ(codes, (QStringList{"blank.txt=failed/empty", "junk.epub=failed/unsupported"}));
    // A failed file is not tried again until it changes.
    EXPECT_EQ(syncNow(uuid).failedCount, 0);

    // With the directory gone, the sync still returns a result, with needsRelink set, instead of
    // throwing, and the state is also stored on the folder row.
    m_folder.remove();
    const FolderSyncResult lost = syncNow(uuid);
    EXPECT_TRUE(lost.needsRelink);
    EXPECT_EQ(folderRow(uuid).lastSyncStatus, QStringLiteral("needs_relink"));

    QTemporaryDir moved;
    runTask(m_service.relink(uuid, PickedFolder{QDir(moved.path()).canonicalPath(), QStringLiteral("Moved")}));
    // Relinking keeps the uuid and clears the status. Unlinking hands back the stored folder path
    // and removes the file rows; a second unlink finds nothing, and syncing the now unknown uuid
    // gives a default result.
    EXPECT_EQ(folderRow(uuid).lastSyncStatus, std::nullopt);
    EXPECT_EQ(runTask(m_service.unlink(uuid)), QDir(moved.path()).canonicalPath());
    EXPECT_TRUE(fileRows().isEmpty());
    EXPECT_EQ(runTask(m_service.unlink(uuid)), std::nullopt);
    EXPECT_EQ(syncNow(uuid), FolderSyncResult{});
}

TEST_F(FolderSync, TwoCallsForOneFolderShareOneSync)
{
    put(QStringLiteral("one.txt"), story(QStringLiteral("Only one book here.")));
    const QString uuid = runTask(m_service.link(PickedFolder{root(), QStringLiteral("Books")}));
    // Both tasks are created before either is run to its end. A separate second sync would find
    // one.txt already recorded and report 0, so 1 from both shows that they got the same result.
    auto first = m_service.sync(uuid);
    auto second = m_service.sync(uuid);
    EXPECT_EQ(runTask(std::move(first)).importedCount, 1);
    EXPECT_EQ(runTask(std::move(second)).importedCount, 1);
    EXPECT_EQ(bookRows().size(), 1);
}

TEST(FolderSyncReport, JoinsTheOutcomeParts)
{
    const auto en = lookupAppLocalizations(L10nLocale{QStringLiteral("en"), {}, {}});
    EXPECT_EQ(folderSyncReport(*en, FolderSyncResult{0, 3, 0, 0, 3, false, false}), QStringLiteral("Nothing new in this folder"));
    // 3 imported, 2 failed and 1 waiting each add a part, worded as singular or plural by count;
    // the total of 6 isn't printed.
    EXPECT_EQ(folderSyncReport(*en, FolderSyncResult{3, 0, 2, 1, 6, false, false}),
              QStringLiteral("Added 3 books · 2 files couldn't be imported · 1 file waits for an unmetered network"));
    EXPECT_EQ(folderSyncReport(*en, FolderSyncResult{}), QStringLiteral("No books found in this folder"));
    EXPECT_TRUE(folderSyncReport(*en, FolderSyncResult{0, 0, 0, 0, 0, true, false}).startsWith(QStringLiteral("Your cloud app")));
    EXPECT_EQ(folderSyncReport(*en, FolderSyncResult{1, 0, 0, 0, 1, false, true}), QStringLiteral("Can't open this folder any more"));
}

} // namespace
