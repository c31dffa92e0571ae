/*
 * Exercises the store that keeps chapter texts, AI side files and metadata as files below one root
 * directory, together with the path helper it uses and the eviction that trims it. The fixture
 * points the store's static root into a fresh data folder and clears it afterwards, because that
 * state would otherwise carry over to the next test. Tests write through the store or place sparse
 * files directly, then compare returned paths, exact log lines and what exists on disk. Stored
 * paths are relative to the root, and much of the checking is about keeping reads, writes and
 * deletes below it, also when symbolic links are involved.
 */
#include "core/database/app_database.h"
#include "core/database/chapter_cache_eviction.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "support/temp_data_dir.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace {

// Creates a file of a given size along with its missing parent folders. An existing file is
// emptied first and then resized. Without a valid date the access time stays as the system set it.
void writeSized(const QString &path, qint64 size, const QDateTime &accessed = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size)); // sparse: the size is what the eviction counts
    file.close();
    if (accessed.isValid()) {
        // setFileTime needs an open file. ReadWrite keeps the size just set, whereas opening with
        // WriteOnly again would cut the file to 0 bytes.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(accessed, QFileDevice::FileAccessTime));
    }
}

// The root is only named here, not created, so a test starts without a cache directory unless it
// writes something.
class ChapterStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // AppPaths remembers the base directory it found, so it has to forget the one of an
        // earlier test.
        AppPaths::resetForTests();
        m_root = m_data.filePath(QStringLiteral("chapters"));
        ChapterStorage::setRootForTests(m_root);
    }
    void TearDown() override
    {
        // An empty string means that no root is set.
        ChapterStorage::setRootForTests(QString());
        AppPaths::resetForTests();
    }
    QString path(const QString &rel) const { return m_root + QLatin1Char('/') + rel; }

    TempDataDir m_data;
    QString m_root;
};

} // namespace

TEST(AppPaths, DirNameReplacesReservedCharactersAndNeverNamesADotDirectory)
{
    // Each reserved character becomes one underscore, so the nine in the fourth case give nine.
    // Two keys can therefore share a name: "a:b" and "a/b" both become "a_b". The names "." and
    // ".." are changed because they would mean a directory itself or its parent; three dots are an
    // ordinary name. An empty key stays empty, which callers have to handle themselves.
    const QList<QPair<QString, QString>> cases = {
        {"local:welcome", "local_welcome"},
        {"a/b?c*", "a_b_c_"},
        {"CON", "CON"},
        {"<>:\"/\\|?*", "_________"},
        {"", ""},
        {".", "_"},
        {"..", "__"},
        {"...", "..."},
        {"a..b", "a..b"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(AppPaths::dirName(input), expected) << input.toStdString();
}

TEST(AppPaths, DocumentsIsTheDataDirectoryAndAFailedLookupIsNotRemembered)
{
    TempDataDir data;
    AppPaths::resetForTests();
    const QString sub = data.filePath(QStringLiteral("nested/base"));
    // The variable is read again only after the reset on the next line, so the two belong
    // together.
    qputenv(kDataDirEnvVar, sub.toUtf8());
    resetAppDataDirectoryForTests();
    EXPECT_EQ(runTask(AppPaths::documents()), sub);
    // Neither "nested" nor "base" existed before, so the lookup itself creates the directories.
    EXPECT_TRUE(QFileInfo(sub).isDir());

    // A base below a regular file cannot be created: the lookup fails, and the next one tries again.
    AppPaths::resetForTests();
    // A path below a regular file fails for every user, root included, which a folder without
    // write permission would not.
    QFile blocker(data.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv(kDataDirEnvVar, data.filePath(QStringLiteral("blocker/base")).toUtf8());
    resetAppDataDirectoryForTests();
    EXPECT_THROW(runTask(AppPaths::documents()), StorageError);
    // AppPaths is deliberately not reset before the retry. If it had remembered the failure, the
    // lookup below would fail again.
    qputenv(kDataDirEnvVar, sub.toUtf8());
    resetAppDataDirectoryForTests();
    EXPECT_EQ(runTask(AppPaths::documents()), sub);
    // The data folder is about to be deleted, so its path must not stay remembered.
    AppPaths::resetForTests();
}

TEST_F(ChapterStorageTest, InitStoresTheRootBelowTheBaseAndLogsIt)
{
    // Undoes the fixture's root, so that the value seen below can only come from init().
    ChapterStorage::setRootForTests(QString());
    LogCapture log;
    runTask(ChapterStorage::init());
    EXPECT_EQ(ChapterStorage::root(), m_data.path() + QStringLiteral("/chapters"));
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("[ChapterStorage] base=") + m_data.path() + "/chapters"});
    EXPECT_FALSE(QFileInfo::exists(ChapterStorage::root())); // created by the first write
}

TEST_F(ChapterStorageTest, WriteReplacesThroughATemporaryFileAndReadsBack)
{
    // The returned path is relative: the key with ":" replaced, then the chapter index as the file
    // name. Callers pass it back to read and remove.
    const QString rel = runTask(ChapterStorage::write(QStringLiteral("src:novel"), 3, QStringLiteral("first")));
    EXPECT_EQ(rel, QStringLiteral("src_novel/3.txt"));
    // The second write goes to the same path. Its "ü" also shows that text beyond ASCII survives
    // the round trip.
    EXPECT_EQ(runTask(ChapterStorage::write(QStringLiteral("src:novel"), 3, QStringLiteral("zweite Fassung ü"))),
              rel);
    EXPECT_EQ(runTask(ChapterStorage::read(rel)), std::optional<QString>(QStringLiteral("zweite Fassung ü")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("src_novel/3.txt.tmp"))));
    // An empty path and a file that does not exist both read as no value; neither is an error.
    EXPECT_EQ(runTask(ChapterStorage::read(QString())), std::nullopt);
    EXPECT_EQ(runTask(ChapterStorage::read(QStringLiteral("src_novel/4.txt"))), std::nullopt);

    runTask(ChapterStorage::remove(rel));
    EXPECT_EQ(runTask(ChapterStorage::read(rel)), std::nullopt);
}

TEST_F(ChapterStorageTest, ResolveReRootsStoredPathsAndRefusesPathsOutsideTheRoot)
{
    EXPECT_EQ(ChapterStorage::resolve(QString()), QString());
    EXPECT_EQ(ChapterStorage::resolve(QStringLiteral("n/1.txt")), path(QStringLiteral("n/1.txt")));
    // For an absolute path from another installation, what follows "/chapters/" is kept and placed
    // below the current root: ".../chapters/n/1.txt" becomes "n/1.txt".
    EXPECT_EQ(ChapterStorage::resolve(QStringLiteral("/home/other/app/chapters/n/1.txt")), path(QStringLiteral("n/1.txt")));
    // A backslash does not separate directories here, so the whole Windows path counts as one file
    // name below the root.
    EXPECT_EQ(ChapterStorage::resolve(QStringLiteral("C:\\Users\\x\\1.txt")), path(QStringLiteral("C:\\Users\\x\\1.txt")));

    // The dots count after they are worked out: "n/../../secrets.txt" climbs one level above the
    // root, and "/x/chapters/../../etc/passwd" leaves "../../etc/passwd" once its prefix is cut.
    // "/x/chapters/" and "." would name the root itself, which is refused as well.
    const QStringList outside = {
        "/etc/passwd", "../secrets.txt", "n/../../secrets.txt", "/x/chapters/../../etc/passwd", "/x/chapters/", ".",
    };
    for (const QString &stored : outside) {
        try {
            ChapterStorage::resolve(stored);
            ADD_FAILURE() << "resolved " << stored.toStdString();
        } catch (const StorageError &error) {
            EXPECT_EQ(error.kind(), StorageErrorKind::OutsideRoot) << stored.toStdString();
        }
    }

    // A refused path is never touched.
    const QString victim = m_data.filePath(QStringLiteral("victim.txt"));
    // Lies directly beside the root, exactly where "../victim.txt" leads.
    writeSized(victim, 10);
    EXPECT_THROW(runTask(ChapterStorage::remove(QStringLiteral("../victim.txt"))), StorageError);
    EXPECT_THROW(runTask(ChapterStorage::read(QStringLiteral("../victim.txt"))), StorageError);
    EXPECT_TRUE(QFileInfo::exists(victim));
}

TEST_F(ChapterStorageTest, UnsetRootFailsWritesButEvictionDoesNothing)
{
    ChapterStorage::setRootForTests(QString());
    try {
        runTask(ChapterStorage::write(QStringLiteral("n"), 0, QStringLiteral("x")));
        ADD_FAILURE() << "write without a root";
    } catch (const StorageError &error) {
        // A write without a root throws an error with a kind of its own, while the eviction below
        // returns an empty list and logs nothing.
        EXPECT_EQ(error.kind(), StorageErrorKind::RootUnset);
    }
    LogCapture log;
    EXPECT_TRUE(runTask(ChapterStorage::evictIfNeeded()).isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(ChapterStorageTest, DeleteNovelRemovesTheNovelAndAiDirectoriesOnly)
{
    runTask(ChapterStorage::write(QStringLiteral("local:welcome"), 0, QStringLiteral("x")));
    {
        LogCapture log;
        runTask(ChapterStorage::deleteNovel(QStringLiteral("local:welcome")));
        // Only the chapter directory exists for this key, so there is a single line.
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("[ChapterStorage] deleted novel dir: local_welcome")});
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("local_welcome"))));

    // A key with "?" has a chapter directory and an AI directory of its own.
    runTask(ChapterStorage::write(QStringLiteral("q:a?b"), 0, QStringLiteral("x")));
    // The two kinds of directory replace different characters: "q:a?b" gives "q_a_b" for chapters
    // but "q_a?b" for AI files. A delete has to work out both names.
    runTask(ChapterStorage::writeAi(QStringLiteral("q:a?b"), 0, QStringLiteral("es"), QStringLiteral("y")));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("q_a?b/0.ai.es.txt"))).isFile());
    {
        LogCapture log;
        runTask(ChapterStorage::deleteNovel(QStringLiteral("q:a?b")));
        // One line for each of the two directories.
        EXPECT_EQ(log.lines().size(), 2);
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("q_a_b"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("q_a?b"))));

    // Keys that would name the root, its parent or a path elsewhere stay one directory below the root.
    writeSized(path(QStringLiteral("keep/0.txt")), 1);
    writeSized(m_data.filePath(QStringLiteral("outside/0.txt")), 1);
    // With the characters replaced, ".." becomes "__" and "../outside" becomes ".._outside", so
    // these calls look for directories that do not exist and remove nothing.
    for (const QString &key : {QStringLiteral(".."), QStringLiteral("../outside"), QStringLiteral(".")})
        runTask(ChapterStorage::deleteNovel(key));
    // An empty key has no directory name and would leave the root itself as the target, so it
    // throws.
    EXPECT_THROW(runTask(ChapterStorage::deleteNovel(QString())), StorageError);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("keep/0.txt"))));
    EXPECT_TRUE(QFileInfo::exists(m_data.filePath(QStringLiteral("outside/0.txt"))));
}

TEST_F(ChapterStorageTest, AiSideFilesAreScannedByKindAndDeletedByKind)
{
    const QString key = QStringLiteral("src:n");
    // A novel without a directory has no files to count, which is not an error.
    EXPECT_TRUE(runTask(ChapterStorage::scanAiFiles(key)).isEmpty());
    EXPECT_EQ(runTask(ChapterStorage::writeAi(key, 7, QStringLiteral("es"), QString(100, 'a'))),
              QStringLiteral("src_n/7.ai.es.txt"));
    runTask(ChapterStorage::writeAi(key, 8, QStringLiteral("es"), QString(50, 'b')));
    // A kind may contain a dot: everything between ".ai." and the final ".txt" belongs to it.
    runTask(ChapterStorage::writeAi(key, 3, QStringLiteral("x.y"), QStringLiteral("z")));
    // A side file without a kind in its name; the scan passes over it, as it does over the chapter
    // body written next.
    writeSized(path(QStringLiteral("src_n/7.ai.txt")), 5);
    runTask(ChapterStorage::write(key, 7, QStringLiteral("body")));

    const auto totals = runTask(ChapterStorage::scanAiFiles(key));
    EXPECT_EQ(totals.size(), 2);
    // 100 + 50 bytes in two files.
    EXPECT_EQ(totals.value(QStringLiteral("es")), (ChapterStorage::AiTotals{150, 2}));
    EXPECT_EQ(totals.value(QStringLiteral("x.y")), (ChapterStorage::AiTotals{1, 1}));

    runTask(ChapterStorage::deleteAiFiles(key, QStringLiteral("es")));
    EXPECT_EQ(runTask(ChapterStorage::scanAiFiles(key)).keys(), QStringList{QStringLiteral("x.y")});
    // Chapter 7 had a side file of the deleted kind, yet its own text stays.
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("src_n/7.txt"))));

    // A kind is part of a file name, never a path.
    EXPECT_THROW(runTask(ChapterStorage::writeAi(key, 1, QStringLiteral("../../x"), QStringLiteral("z"))),
                 StorageError);
}

TEST_F(ChapterStorageTest, MetaRoundTripsAndUnreadableMetaIsLoggedAsNothing)
{
    const QString key = QStringLiteral("src:n");
    EXPECT_EQ(runTask(ChapterStorage::readMeta(key)), std::nullopt);
    const QJsonObject meta{{"novel_key", key}, {"total_chapters", 2}};
    runTask(ChapterStorage::writeMeta(key, meta));
    EXPECT_EQ(runTask(ChapterStorage::readMeta(key)), std::optional<QJsonObject>(meta));

    // The file keeps its members in their own order, not sorted, at both levels.
    const QJsonObject full{{"novel_key", key},
                           {"total_chapters", 1},
                           {"chapters", QJsonArray{QJsonObject{{"idx", 1}, {"title", "One"}}}},
                           {"last_updated", "2026-01-02T03:04:05.006"}};
    runTask(ChapterStorage::writeMeta(key, full));
    QFile written(ChapterStorage::metaPathFor(key));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // QJsonObject sorts its members by key, which would put "chapters" first. The order expected
    // here has to be imposed while writing.
    EXPECT_EQ(written.readAll(), QByteArray(R"({"novel_key":"src:n","total_chapters":1,"chapters":[{"idx":1,"title":"One"}],)"
                                            R"("last_updated":"2026-01-02T03:04:05.006"})"));
    written.close();

    // One text is not JSON at all; the other is valid JSON but an array instead of an object. Both
    // are treated alike.
    for (const QByteArray &bad : {QByteArray("{broken"), QByteArray("[1,2]")}) {
        QFile file(ChapterStorage::metaPathFor(key));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bad);
        file.close();
        LogCapture log;
        EXPECT_EQ(runTask(ChapterStorage::readMeta(key)), std::nullopt);
        // Exactly one line per failed read, unlike the missing file at the start, which is simply
        // no value.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("[ChapterStorage] readMeta error: ")));
    }
}

TEST_F(ChapterStorageTest, EvictionReportsForAMissingOrEmptyCache)
{
    // The fixture has not created the root, so there is no directory to look into.
    EXPECT_EQ(ChapterStorage::evict(m_root).report, QStringLiteral("[ChapterStorage] no cache dir"));
    // This creates the root but puts no directory in it. A loose file does not make a cache.
    writeSized(path(QStringLiteral("loose.txt")), 10);
    EXPECT_EQ(ChapterStorage::evict(m_root).report, QStringLiteral("[ChapterStorage] cache empty"));
}

TEST_F(ChapterStorageTest, EvictionKeepsACacheAtTheLimitAndTrimsOldestFirstAboveIt)
{
    const qint64 limit = ChapterStorage::kEvictionLimitBytes;
    const QDateTime t0 = QDateTime(QDate(2025, 3, 1), QTime(18, 4, 11, 250));
    // The limit is 102400 KB, so this half and the next fill it exactly, and a cache at the limit
    // is still accepted.
    writeSized(path(QStringLiteral("old/0.txt")), limit / 2, t0);
    writeSized(path(QStringLiteral("new/0.txt")), limit / 2, t0.addDays(2));
    // Metadata and temporary files are not counted; if they were, these 2 x 4096 bytes would push
    // the total above the limit.
    writeSized(path(QStringLiteral("new/meta.json")), 4096, t0);
    writeSized(path(QStringLiteral("new/1.txt.tmp")), 4096, t0);
    writeSized(path(QStringLiteral("huge-loose.txt")), limit, t0); // files in the root do not count
    EXPECT_EQ(ChapterStorage::evict(m_root).report, QStringLiteral("[ChapterStorage] cache OK: 102400KB / 102400KB"));

    // One byte over: the meta-only directory (0 bytes, epoch) goes first, then the least recently accessed.
    writeSized(path(QStringLiteral("mid/0.txt")), 1, t0.addDays(1));
    writeSized(path(QStringLiteral("metaonly/meta.json")), 100);
    writeSized(path(QStringLiteral("old/sub/x.txt")), 7, t0); // not counted, deleted with its novel
    const auto result = ChapterStorage::evict(m_root);
    // Removing "metaonly" frees nothing, so the total is still one byte over. Removing "old" takes
    // away 52428800 bytes and leaves 52428801, below the limit, so the eviction stops before
    // "mid".
    EXPECT_EQ(result.evictedDirs, (QStringList{"metaonly", "old"}));
    const QStringList lines = result.report.split('\n');
    // One line for each evicted directory and one for the result; the indexing below depends on
    // all three.
    ASSERT_EQ(lines.size(), 3) << result.report.toStdString();
    // The epoch is printed as a date that depends on the time zone, so the comparison stops before
    // it.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[ChapterStorage] evicting ") + path("metaonly") + " (0KB, last accessed "));
    EXPECT_EQ(lines[1], QStringLiteral("[ChapterStorage] evicting %1 (51200KB, last accessed %2)")
                            .arg(path("old"), t0.toString("yyyy-MM-dd HH:mm:ss.zzz")));
    // 52428801 bytes are 51200 KB and one byte; the rest is dropped.
    EXPECT_EQ(lines[2], QStringLiteral("[ChapterStorage] after eviction: 51200KB"));
    EXPECT_FALSE(QFileInfo::exists(path("old")));
    EXPECT_TRUE(QFileInfo::exists(path("mid/0.txt")));
    EXPECT_TRUE(QFileInfo::exists(path("new/0.txt")));
    EXPECT_TRUE(QFileInfo::exists(path("huge-loose.txt")));
}

TEST_F(ChapterStorageTest, EvictionReportsADirectoryItCouldNotDeleteAndGoesOn)
{
    const qint64 limit = ChapterStorage::kEvictionLimitBytes;
    const QDateTime t0 = QDateTime(QDate(2025, 3, 1), QTime(8, 0));
    writeSized(path("a/0.txt"), limit / 2, t0);
    writeSized(path("b/0.txt"), limit / 2, t0.addDays(1));
    writeSized(path("c/0.txt"), 10, t0.addDays(2));
    // The callback gets the name of the directory about to be deleted, and throwing from it stands
    // for a delete that fails.
    const auto result = ChapterStorage::evict(m_root, [](const QString &dir) {
        if (dir == QLatin1String("a"))
            throw StorageError(StorageErrorKind::Io, QStringLiteral("busy"));
    });
    // The size of "a" stays in the total after the failure. Had it been subtracted, the cache
    // would have been under the limit and "b" would have been kept. What remains is "a" plus the
    // 10 bytes of "c", again 51200 KB.
    EXPECT_EQ(result.evictedDirs, QStringList{"b"});
    EXPECT_TRUE(result.report.contains(QStringLiteral("[ChapterStorage] evict error: busy\n")));
    EXPECT_TRUE(result.report.endsWith(QStringLiteral("[ChapterStorage] after eviction: 51200KB")));
    EXPECT_TRUE(QFileInfo::exists(path("a/0.txt")));
}

TEST_F(ChapterStorageTest, EvictIfNeededRunsInTheBackgroundAndLogsTheReportInOneCall)
{
    writeSized(path("n/0.txt"), 2048);
    LogCapture log;
    // The returned list names what was evicted, so it is empty here although a report is logged.
    EXPECT_TRUE(runTask(ChapterStorage::evictIfNeeded()).isEmpty());
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("[ChapterStorage] cache OK: 2KB / 102400KB")});
}

// Links under the chapter root that lead outside it (planted by another program, or restored from somewhere
// else) are never followed: no read, write or delete of the store or of the eviction reaches their targets.
// Links that stay inside the root, and a root that is itself a link, keep working.
TEST_F(ChapterStorageTest, LinksLeadingOutsideTheRootAreNeverFollowed)
{
    const QString outside = m_data.filePath(QStringLiteral("outside"));
    // The target does not have to exist, which the dangling link below makes use of.
    const auto plant = [](const QString &target, const QString &at) {
        QDir().mkpath(QFileInfo(at).absolutePath());
        ASSERT_TRUE(QFile::link(target, at)) << at.toStdString();
    };
    // The marker tells a deleted file from one that was emptied.
    const auto contents = [](const QString &p) {
        QFile file(p);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    // The first three are names the store itself would form for chapter 0, the metadata and the AI
    // file of a novel, so a call that followed the "evil" link would hit a real file.
    const QStringList victims = {"0.txt", "meta.json", "0.ai.es.txt", "victim.txt", "big.txt"};
    for (const QString &name : victims) {
        QDir().mkpath(outside);
        QFile file(outside + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep " + name.toUtf8());
    }
    writeSized(path("n/1.txt"), 10);
    plant(outside, path("evil"));                              // a novel directory that is a link
    plant(outside + "/victim.txt", path("n/5.txt"));           // a chapter file that is a link
    plant(outside + "/created.txt", path("n/6.txt"));          // a dangling link: writing would create outside
    plant(outside + "/victim.txt", path("n/7.txt.tmp"));       // a link at a write's temporary name
    plant(path("n"), path("alias"));                           // a link inside the root

    // True only for the OutsideRoot kind. A call that succeeds or fails for another reason counts
    // as not refused.
    const auto refused = [](auto &&call) {
        try {
            call();
        } catch (const StorageError &error) {
            return error.kind() == StorageErrorKind::OutsideRoot;
        }
        return false;
    };
    EXPECT_TRUE(refused([] { runTask(ChapterStorage::write(QStringLiteral("evil"), 0, QStringLiteral("x"))); }));
    EXPECT_TRUE(refused([] { runTask(ChapterStorage::read(QStringLiteral("evil/0.txt"))); }));
    EXPECT_TRUE(refused([] { runTask(ChapterStorage::remove(QStringLiteral("evil/0.txt"))); }));
    EXPECT_TRUE(refused([] { runTask(ChapterStorage::writeMeta(QStringLiteral("evil"), QJsonObject{{"a", 1}})); }));
    EXPECT_TRUE(refused([] { runTask(ChapterStorage::readMeta(QStringLiteral("evil"))); }));
    EXPECT_TRUE(refused([] { runTask(ChapterStorage::writeAi(QStringLiteral("evil"), 0, "es", QStringLiteral("x"))); }));
    EXPECT_TRUE(refused([] { runTask(ChapterStorage::scanAiFiles(QStringLiteral("evil"))); }));
    EXPECT_TRUE(refused([] { runTask(ChapterStorage::deleteAiFiles(QStringLiteral("evil"), "es")); }));
    EXPECT_TRUE(refused([] { runTask(ChapterStorage::read(QStringLiteral("n/5.txt"))); }));
    EXPECT_TRUE(refused([] { runTask(ChapterStorage::remove(QStringLiteral("n/5.txt"))); }));
    EXPECT_TRUE(refused([] { runTask(ChapterStorage::write(QStringLiteral("n"), 5, QStringLiteral("x"))); }));
    EXPECT_TRUE(refused([] { runTask(ChapterStorage::write(QStringLiteral("n"), 6, QStringLiteral("x"))); }));
    // This call does not throw, unlike those above. The link is still expected to be there near
    // the end of the test.
    runTask(ChapterStorage::deleteNovel(QStringLiteral("evil")));

    // The temporary name is replaced, not written through; a link inside the root is followed.
    EXPECT_EQ(runTask(ChapterStorage::write(QStringLiteral("n"), 7, QStringLiteral("seven"))), QStringLiteral("n/7.txt"));
    // "alias" leads to "n", which lies below the root, so the chapter just written can be read
    // through it.
    EXPECT_EQ(runTask(ChapterStorage::read(QStringLiteral("alias/7.txt"))), std::optional<QString>(QStringLiteral("seven")));

    // The eviction, over the limit, deletes the novel directory holding a link (the link goes, not its target)
    // and never counts or enters the linked novel directory; with the database, as the app runs it.
    const QDateTime t0(QDate(2025, 1, 1), QTime(9, 0));
    // Both files of "n" get an access time a day older than that of "big", because the calls above
    // have just used them. That makes "n" the first to go.
    writeSized(path("n/1.txt"), 10, t0);
    writeSized(path("n/7.txt"), 5, t0);
    // Alone it fills the limit exactly. The 10 + 5 bytes of "n" push the total over, and removing
    // "n" brings it back to 102400 KB, where the eviction stops.
    writeSized(path("big/0.txt"), ChapterStorage::kEvictionLimitBytes, t0.addDays(1));
    {
        QFile big(outside + "/big.txt");
        ASSERT_TRUE(big.resize(ChapterStorage::kEvictionLimitBytes * 2)); // would push the total up if counted
    }
    ScopedAppScope scope;
    AppDatabase db(m_data.filePath(QStringLiteral("links.sqlite")));
    LogCapture log;
    runTask(evictChapterCache(db));
    EXPECT_TRUE(log.contains(QStringLiteral("[ChapterStorage] evicting ") + path("n"))) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[ChapterStorage] after eviction: 102400KB")));
    EXPECT_FALSE(QFileInfo::exists(path("n")));
    EXPECT_TRUE(QFileInfo::exists(path("big/0.txt")));
    EXPECT_TRUE(QFileInfo(path("evil")).isSymLink());
    // The database is closed explicitly while the scope is still alive.
    runTask(db.close());

    for (const QString &name : victims) {
        // big.txt was resized above and no longer holds its text, so only its existence is
        // checked.
        if (name != QLatin1String("big.txt")) {
            EXPECT_EQ(contents(outside + "/" + name), "keep " + name.toUtf8()) << name.toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo::exists(outside + "/big.txt"));
    // The refused write to chapter 6 must not have created the target of the dangling link.
    EXPECT_FALSE(QFileInfo::exists(outside + "/created.txt"));
}

TEST_F(ChapterStorageTest, ARootThatIsItselfALinkKeepsWorking)
{
    const QString real = m_data.filePath(QStringLiteral("elsewhere/chapters"));
    QDir().mkpath(real);
    // Works because the fixture leaves the root uncreated, so its name is still free for the link.
    ASSERT_TRUE(QFile::link(real, m_root));
    const QString rel = runTask(ChapterStorage::write(QStringLiteral("src:n"), 0, QStringLiteral("body")));
    // Looked up through the real directory, which shows that the write went through the link
    // instead of replacing it.
    EXPECT_TRUE(QFileInfo::exists(real + "/src_n/0.txt"));
    EXPECT_EQ(runTask(ChapterStorage::read(rel)), std::optional<QString>(QStringLiteral("body")));
    runTask(ChapterStorage::deleteNovel(QStringLiteral("src:n")));
    EXPECT_FALSE(QFileInfo::exists(real + "/src_n"));
}
