/*
 * Runs the file stores against real temporary directories and compares paths, bytes, error kinds
 * and log lines with literal expectations. The first tests pin the path rules in AppPaths and the
 * job order in StorageIo; the later ones drive the stores, whose tasks runTask finishes before the
 * next line runs. StoresTest points six static store roots into one temporary directory and plants
 * a file beside them that has to survive. Because those roots are static, they outlive a test
 * object and must be cleared again. Steps inside a test build on the files and remembered look-ups
 * left by earlier steps, so their order matters.
 */
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/character_portrait_storage.h"
#include "core/storage/cover_storage.h"
#include "core/storage/custom_font.h"
#include "core/storage/reader_background_storage.h"
#include "core/storage/reader_font_storage.h"
#include "core/storage/storage_io.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates missing parent directories and truncates an existing file, so a second call with the
// same path replaces the bytes. The ASSERT returns from this helper alone: after a failed open the
// calling test carries on, with the failure recorded. The file is flushed and closed when the
// QFile goes out of scope, before the caller looks at it.
void put(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// The marker text keeps a missing file distinct from an empty one, so comparing with expected
// bytes also proves that the file exists.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The target comes first, then the place of the link. The target need not exist, which is how the
// dangling links below are made. QString arguments pick this function over the POSIX link declared
// in unistd.h.
void link(const QString &target, const QString &at)
{
    QDir().mkpath(QFileInfo(at).absolutePath());
    ASSERT_TRUE(QFile::link(target, at)) << at.toStdString();
}

// Turns a thrown StorageError into its kind so that it can be compared in one expression. An
// exception of another type passes through and fails the test. If nothing is thrown, the recorded
// failure is what counts: the returned Io just satisfies the return type, and a caller that
// expects Io still fails.
template <class F>
StorageErrorKind errorOf(F &&call)
{
    try {
        call();
    } catch (const StorageError &error) {
        return error.kind();
    }
    ADD_FAILURE() << "no StorageError";
    return StorageErrorKind::Io;
}

// A data directory with every root set below it, a fake clock, and a directory "outside" beside the roots
// that no store may touch.
class StoresTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The raw pointer is taken before the move, since the scope owns the clock afterwards.
        // Tests advance time through it, and it stays usable as long as the scope holds the clock.
        auto fake = std::make_unique<FakeClock>(QDateTime::currentDateTimeUtc());
        clock = fake.get();
        scoped.scope().set<Clock>(std::move(fake));
        BookStorage::setRootForTests(at("books"));
        NovelCoverStorage::setRootForTests(at("novel_covers"));
        RemoteBookCoverStorage::setRootForTests(at("remote_covers"));
        ReaderFontStorage::setRootForTests(at("reader_fonts"));
        ReaderBackgroundStorage::setRootForTests(at("reader_bg"));
        CharacterPortraitStorage::setRootForTests(at("character_portraits"));
        // Lies one level above each store root, so "../outside/victim.txt" taken from a root
        // really reaches an existing file. An escape would then show as changed contents and not
        // merely as a failed open.
        put(at("outside/victim.txt"), "keep me");
    }
    // The roots are static and would otherwise still name this test's temporary directory after it
    // is gone. Clearing them also undoes what a test body did to them itself.
    void TearDown() override
    {
        BookStorage::setRootForTests(QString());
        NovelCoverStorage::setRootForTests(QString());
        RemoteBookCoverStorage::setRootForTests(QString());
        ReaderFontStorage::setRootForTests(QString());
        ReaderBackgroundStorage::setRootForTests(QString());
        CharacterPortraitStorage::setRootForTests(QString());
    }
    QString at(const QString &rel) const { return data.filePath(rel); }
    // Makes a file to import, under "picked" and so outside the store roots, and returns its
    // absolute path. Calling it again with the same name rewrites the file, which matters after a
    // store has moved the earlier one away.
    QString source(const QString &name, const QByteArray &bytes)
    {
        put(at("picked/" + name), bytes);
        return at("picked/" + name);
    }
    void expectOutsideUntouched() { EXPECT_EQ(contents(at("outside/victim.txt")), "keep me"); }

    // Declared before the scope, so it is destroyed after it: the scope and its clock go first,
    // then the directory.
    TempDataDir data;
    ScopedAppScope scoped;
    FakeClock *clock = nullptr;
};

// Builds a family with one face per file name. The face values are fixed at weight 400, not
// italic, not variable and 4 bytes, whatever the real file holds. The order of the names matters,
// because save pairs the first name with the first source file, the second with the second.
CustomFont font(const QString &id, const QDateTime &addedAt, QStringList files)
{
    CustomFont f;
    f.id = id;
    f.family = "Fam " + id;
    f.displayName = "Shown " + id;
    f.addedAt = addedAt;
    for (const QString &file : files)
        f.faces << CustomFontFace{file, 400, false, false, 4};
    f.scripts = {FontScript::Latin, FontScript::Cyrillic};
    return f;
}

} // namespace

// ---- Shared rules ----

TEST(StorageRules, ConfineKeepsPathsBelowTheRootAndFollowsNoLinkLeadingOut)
{
    TempDataDir data;
    const QString root = data.filePath("root");
    put(root + "/in/a.txt");
    put(data.filePath("out/b.txt"));
    // Three links with different answers: "away" leads out of the root, "alias" leads back into it
    // by an absolute target, and "dangling" names a target that does not exist.
    link(data.filePath("out"), root + "/away");
    link(root + "/in", root + "/alias");
    link(data.filePath("nowhere"), root + "/dangling");
    link(root, data.filePath("rootlink")); // the root itself reached through a link (data on another disk)

    // A path is judged by where it ends up, not by how it is spelled. "in/../in/a.txt" returns
    // into the root and passes, while "in/../../out/b.txt" climbs from root/in to root, then to
    // its parent, and ends in out. A tail that does not exist yet is accepted, since files about
    // to be written need it. The root does not count as being below itself.
    const QList<QPair<QString, bool>> cases = {
        {root + "/in/a.txt", true},
        {root + "/new/deeper/c.txt", true},
        {root + "/alias/a.txt", true},
        {root + "/in/../in/a.txt", true},
        {root, false},
        {root + "/", false},
        {root + "/../out/b.txt", false},
        {root + "/in/../../out/b.txt", false},
        {data.filePath("out/b.txt"), false},
        {root + "/away", false},
        {root + "/away/b.txt", false},
        {root + "/away/new.txt", false},
        {root + "/dangling", false},
    };
    for (const auto &[path, inside] : cases)
        EXPECT_EQ(AppPaths::isConfined(root, path), inside) << path.toStdString();
    // Here root and path both go through the same link. Resolving the path alone would give a
    // location that no longer starts with the root as spelled, so the root has to be resolved as
    // well.
    EXPECT_TRUE(AppPaths::isConfined(data.filePath("rootlink"), data.filePath("rootlink/in/a.txt")));
    // Where isConfined answers false, confine throws.
    EXPECT_EQ(errorOf([&] { AppPaths::confine(root, root + "/away/b.txt"); }), StorageErrorKind::OutsideRoot);
}

TEST(StorageRules, ReadingBelowARootServesFilesOnlyAndRefusesWhatConfineRefuses)
{
    TempDataDir data;
    const QString root = data.filePath("root");
    put(root + "/in/a.txt", "text ü");
    put(root + "/in/empty.txt", "");
    put(data.filePath("out/b.txt"), "secret");
    link(data.filePath("out"), root + "/away");
    link(root + "/in", root + "/alias");                // absolute target inside the root
    // Made with symlink directly because these targets are relative, and a relative target is read
    // from the directory of the link. From root, "in/a.txt" stays inside, while "../out/b.txt" in
    // the next link climbs to the directory beside root.
    ASSERT_EQ(symlink("in/a.txt", QFile::encodeName(root + "/near").constData()), 0); // relative, inside
    ASSERT_EQ(symlink("../out/b.txt", QFile::encodeName(root + "/climb").constData()), 0);
    link(data.filePath("nowhere"), root + "/dangling");
    link(root, data.filePath("rootlink"));
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that opened
    // this one the plain way would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(QFile::encodeName(root + "/pipe").constData(), 0600), 0); // never opened for a read that blocks

    const std::optional<QString> text(QStringLiteral("text ü"));
    // The table separates an empty file, which yields an empty string, from things that are no
    // readable file: a missing path, a directory and a pipe all yield nullopt. None of these
    // throws.
    const QList<QPair<QString, std::optional<QString>>> served = {
        {root + "/in/a.txt", text},
        {root + "/alias/a.txt", text},
        {root + "/near", text},
        {root + "/in/../in/a.txt", text},
        {root + "/in/empty.txt", QString()},
        {root + "/in/missing.txt", std::nullopt},
        {root + "/new/deeper/c.txt", std::nullopt},
        {root + "/in", std::nullopt},
        {root + "/pipe", std::nullopt},
    };
    for (const auto &[path, expected] : served)
        EXPECT_EQ(AppPaths::readTextBelow(root, path), expected) << path.toStdString();
    EXPECT_EQ(AppPaths::readTextBelow(data.filePath("rootlink"), data.filePath("rootlink/in/a.txt")), text);

    // A dangling link is refused with an error, although a plain missing file above gives nullopt.
    // A caller can therefore take nullopt as "nothing stored" and an exception as "not allowed".
    for (const QString &path : {root + "/away/b.txt", root + "/climb", root + "/dangling", root + "/../out/b.txt",
                                data.filePath("out/b.txt")})
        EXPECT_EQ(errorOf([&] { AppPaths::readTextBelow(root, path); }), StorageErrorKind::OutsideRoot)
            << path.toStdString();

    // The read that never waits for the device gives the same text or nothing (the caller then takes the usual
    // read): never a file the usual read refuses, never what is not a non-empty regular file, nothing over its cap.
    for (const auto &[path, expected] : served) {
        const std::optional<QString> now = AppPaths::readTextBelowNow(root, path, 1024);
        // A nullopt is accepted even where the usual read has text, since this call may decline.
        // What it may not do is return a different text.
        if (now)
            EXPECT_EQ(now, expected) << path.toStdString();
        if (!expected || expected->isEmpty())
            EXPECT_EQ(now, std::nullopt) << path.toStdString();
    }
    // The file holds 7 bytes in UTF-8, as "ü" takes two, so a cap of 3 is exceeded. The answer is
    // then nothing at all, not the first 3 bytes.
    EXPECT_EQ(AppPaths::readTextBelowNow(root, root + "/in/a.txt", 3), std::nullopt);
    // The paths that make readTextBelow throw give nullopt here, and so does the root itself.
    for (const QString &path : {root + "/away/b.txt", root + "/climb", root + "/dangling", root + "/../out/b.txt",
                                data.filePath("out/b.txt"), root})
        EXPECT_EQ(AppPaths::readTextBelowNow(root, path, 1024), std::nullopt) << path.toStdString();
}

TEST(StorageRules, FileNamesAndFileKeys)
{
    // Refused are the empty name, the two directory entries "." and "..", names with a slash, and
    // names with an embedded NUL. The NUL matters because system calls take C strings: "a", NUL,
    // "b" would reach them as plain "a".
    for (const QString &bad : {QString(), QString("."), QString(".."), QString("a/b"), QString("../x"),
                               QString("/abs"), QString("a") + QChar(0) + "b"})
        EXPECT_EQ(errorOf([&] { AppPaths::requireFileName(bad, "name"); }), StorageErrorKind::InvalidName)
            << bad.toStdString();
    // Dots are refused just when they make up the whole of "." or "..", so "a..b" and "..." are
    // ordinary names. A backslash is no separator on this platform.
    for (const QString &good : {QString("a..b"), QString("..."), QString(" "), QString("a\\b"),
                                QString::fromUtf8("Bücher 📚.png")})
        EXPECT_EQ(AppPaths::requireFileName(good, "name"), good);

    // Characters such as ":", "/", "." and non-ASCII letters become "_", while ASCII letters,
    // digits, "-" and "_" stay. The result is not unique: the two Japanese characters and the
    // single emoji below, a surrogate pair, both give "__". Names that must differ need something
    // more, such as the number that buildFilename adds.
    EXPECT_EQ(AppPaths::fileKey("site:1234/x"), "site_1234_x");
    EXPECT_EQ(AppPaths::fileKey("local-abc_1"), "local-abc_1");
    EXPECT_EQ(AppPaths::fileKey(QString::fromUtf8("日本")), "__");
    EXPECT_EQ(AppPaths::fileKey(QString::fromUtf8("📚")), "__"); // one per UTF-16 unit, like the stored names
    EXPECT_EQ(AppPaths::fileKey("../.."), "_____");
}

TEST(StorageRules, RemovingAFileGivesTheSystemsReasonWhenItCannot)
{
    TempDataDir data;
    // An empty answer means success, and a file that was already absent counts as removed.
    EXPECT_EQ(AppPaths::removeFile(data.filePath("absent")), std::nullopt);
    put(data.filePath("f.txt"), "x");
    EXPECT_EQ(AppPaths::removeFile(data.filePath("f.txt")), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(data.filePath("f.txt")));
    put(data.filePath("target"), "keep me");
    link(data.filePath("target"), data.filePath("link"));
    // Removing a link takes away the link and leaves its target. The check below uses isSymLink
    // because it looks at the link itself, whereas exists would follow it.
    EXPECT_EQ(AppPaths::removeFile(data.filePath("link")), std::nullopt);
    EXPECT_FALSE(QFileInfo(data.filePath("link")).isSymLink());
    EXPECT_EQ(contents(data.filePath("target")), "keep me");
    // A directory is not a file: it stays, and the answer is the reason (not the path) for the log line.
    QDir().mkpath(data.filePath("dir/inner"));
    const std::optional<QString> reason = AppPaths::removeFile(data.filePath("dir"));
    // An ASSERT, because the next lines dereference the optional.
    ASSERT_TRUE(reason.has_value());
    EXPECT_FALSE(reason->isEmpty());
    EXPECT_FALSE(reason->contains(data.filePath("dir")));
    EXPECT_TRUE(QFileInfo(data.filePath("dir/inner")).isDir());
}

TEST(StorageRules, AWriteNeverGoesThroughALinkPlantedAtItsTemporaryName)
{
    TempDataDir data;
    put(data.filePath("victim"), "keep me");
    // The temporary name is the final name plus ".tmp". A writer that opened it without care would
    // follow the link and overwrite victim.
    link(data.filePath("victim"), data.filePath("root/f.txt.tmp"));
    AppPaths::writeFileAtomically(data.filePath("root/f.txt"), "new");
    EXPECT_EQ(contents(data.filePath("root/f.txt")), "new");
    // The contents of f.txt do not settle the matter alone: writing through the link and then
    // renaming the link into place would also read back as "new". Just the unchanged victim tells
    // the two apart.
    EXPECT_EQ(contents(data.filePath("victim")), "keep me");
    EXPECT_FALSE(QFileInfo(data.filePath("root/f.txt.tmp")).isSymLink());
}

TEST_F(StoresTest, BatchWritesFromWorkersStayBelowTheRootAndSyncExactlyTheirFiles)
{
    // The "In" variants take the root as an argument and do their work directly on the calling
    // thread, returning absolute paths. BookStorage::write, in contrast, returns a task and a path
    // relative to the root.
    const QString base = BookStorage::root();
    const QString section = BookStorage::writeSectionIn(base, "local:b2", 4, "text");
    const QString image = BookStorage::writeImageIn(base, "local:b2", 4, 0, "PNG", "png");
    EXPECT_EQ(section, at("books/local_b2/sections/4.txt"));
    EXPECT_EQ(image, at("books/local_b2/images/4_0.png"));
    EXPECT_EQ(runTask(BookStorage::read("local_b2/sections/4.txt")), std::optional<QString>("text"));
    EXPECT_EQ(contents(image), "PNG");
    // The extension becomes part of the file name, so a slash in it is refused as a bad name
    // before any path is built from it.
    EXPECT_EQ(errorOf([&] { BookStorage::writeImageIn(base, "local:b2", 0, 0, "x", "../../x"); }),
              StorageErrorKind::InvalidName);

    // A link planted as the book's directory leads outside: nothing is written through it.
    link(at("outside"), at("books/local_b3"));
    EXPECT_EQ(errorOf([&] { BookStorage::writeSectionIn(base, "local:b3", 0, "x"); }), StorageErrorKind::OutsideRoot);
    // Compares the directory listing and not just victim.txt, so a new file written through the
    // link would show too.
    EXPECT_EQ(QDir(at("outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"victim.txt"});

    // Directories may be listed beside files, and an empty list does nothing. One missing path
    // makes the whole call fail with Io, even next to a path that exists.
    AppPaths::syncFiles({section, image, at("books/local_b2/sections"), at("books/local_b2")});
    AppPaths::syncFiles({});
    EXPECT_EQ(errorOf([&] { AppPaths::syncFiles({section, at("books/missing.txt")}); }), StorageErrorKind::Io);
}

TEST(StorageIo, JobsRunOffTheCallingThreadInArrivalOrderAndCarryTheirErrors)
{
    std::mutex mutex;
    QList<int> order;
    QList<QThread *> threads;
    std::vector<QCoro::Task<int>> tasks;
    // The jobs hold references to the locals above, which is sound because each task is awaited
    // before the test ends. The index is captured by value, as the loop variable changes while
    // jobs are still queued.
    for (int i = 0; i < 20; ++i)
        tasks.push_back(StorageIo::run([&, i] {
            // Jobs 0, 3, 6 and so on sleep for 2 ms and the others do not. If several jobs ran at
            // once, the short ones would overtake and the recorded order would differ from 0 to
            // 19.
            QThread::usleep(i % 3 == 0 ? 2000 : 0);
            // Keeps the two lists intact even if jobs did overlap, so that a broken order shows as
            // a failed comparison and not as a data race.
            std::lock_guard lock(mutex);
            order << i;
            threads << QThread::currentThread();
            return i * 2;
        }));
    // Awaiting all the tasks comes before the lists are read. From here on no job touches them, so
    // the comparison below needs no lock.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(runTask(std::move(tasks[size_t(i)])), i * 2);
    QList<int> expected;
    for (int i = 0; i < 20; ++i)
        expected << i;
    EXPECT_EQ(order, expected);
    for (QThread *thread : threads)
        EXPECT_NE(thread, QThread::currentThread());

    // The exception is thrown on the storage thread and travels in the task. awaitTask hands it
    // over as part of an outcome, where runTask would let it surface as a throw.
    auto failing = StorageIo::run([] { throw StorageError(StorageErrorKind::Io, "disk full"); });
    const auto outcome = awaitTask(std::move(failing));
    ASSERT_TRUE(outcome.errorAs<StorageError>().has_value());
    EXPECT_EQ(outcome.errorAs<StorageError>()->message(), "disk full");
    EXPECT_TRUE(StorageIo::waitForIdle(std::chrono::milliseconds(1000)));
}

TEST(StorageIo, StoredTextsReadInPlaceOrOnTheStorageThreadAlwaysFollowEarlierWrites)
{
    TempDataDir data;
    const QString root = data.filePath("root");
    const QString small = root + "/small.txt";
    const QString large = root + "/large.txt";
    put(small, "first");
    put(large, QByteArray(3 * 1024 * 1024, 'a')); // over what is decoded on the calling thread
    EXPECT_EQ(runTask(StorageIo::readTextBelow(root, small)), std::optional<QString>("first"));
    EXPECT_EQ(runTask(StorageIo::readTextBelow(root, large)), std::optional<QString>(QString(3 * 1024 * 1024, 'a')));
    // The file exists and was just read in full, yet the in-place read declines because of its
    // size. A nullopt here means "ask the storage thread" and not "missing".
    EXPECT_EQ(StorageIo::readTextBelowIfCached(root, large), std::nullopt);
    EXPECT_EQ(runTask(StorageIo::readTextBelow(root, root + "/missing.txt")), std::nullopt);

    // A write still queued (behind a slow job) is seen by a read asked for after it.
    auto slow = StorageIo::run([] { QThread::usleep(20000); });
    // The path is captured by value, so the queued job does not depend on this frame.
    auto writing = StorageIo::run([small] { AppPaths::writeFileAtomically(small, "second"); });
    // With the write still waiting behind the slow job, the file on disk says "first". Answering
    // in place would return that stale text, so the call has to decline.
    EXPECT_EQ(StorageIo::readTextBelowIfCached(root, small), std::nullopt);
    // Awaited before the task of the write itself. That it yields "second" shows that run queues a
    // job when it is called, not when its task is awaited, and that this read lines up behind it.
    EXPECT_EQ(runTask(StorageIo::readTextBelow(root, small)), std::optional<QString>("second"));
    runTask(std::move(slow));
    runTask(std::move(writing));
}

// ---- Book storage ----

TEST_F(StoresTest, BookSectionsWriteReadReplaceAndDelete)
{
    // The returned path is relative to the root and uses the sanitised key. It is the form that
    // read and remove accept below.
    const QString rel = runTask(BookStorage::write("local:b1", 3, "first"));
    EXPECT_EQ(rel, "local_b1/sections/3.txt");
    EXPECT_EQ(runTask(BookStorage::write("local:b1", 3, QString::fromUtf8("zweite 📚 \"Fassung\""))), rel);
    EXPECT_EQ(runTask(BookStorage::read(rel)), std::optional<QString>(QString::fromUtf8("zweite 📚 \"Fassung\"")));
    EXPECT_FALSE(QFileInfo::exists(at("books/local_b1/sections/3.txt.tmp")));
    EXPECT_EQ(BookStorage::pathFor("local:b1", 3), at("books/") + rel);
    // An empty stored path means that nothing was stored: read gives nullopt, and remove further
    // down does nothing.
    EXPECT_EQ(runTask(BookStorage::read(QString())), std::nullopt);
    EXPECT_EQ(runTask(BookStorage::read("local_b1/sections/9.txt")), std::nullopt);
    runTask(BookStorage::remove(rel));
    EXPECT_EQ(runTask(BookStorage::read(rel)), std::nullopt);
    runTask(BookStorage::remove(QString()));

    // Without a root, writing throws RootUnset, while listing reports an empty list.
    BookStorage::setRootForTests(QString());
    EXPECT_EQ(errorOf([] { runTask(BookStorage::write("k", 0, "x")); }), StorageErrorKind::RootUnset);
    EXPECT_TRUE(runTask(BookStorage::listFiles("k")).isEmpty());
}

TEST_F(StoresTest, BookResolveReRootsStoredPathsAndRefusesThoseOutsideTheRoot)
{
    const QString root = BookStorage::root();
    EXPECT_EQ(BookStorage::resolve(QString()), QString());
    EXPECT_EQ(BookStorage::resolve("k/sections/0.txt"), root + "/k/sections/0.txt");
    // An absolute path stored under another location is cut after its "/books/" marker, and the
    // rest, "k/sections/0.txt", is placed below the current root. With several markers the last
    // one decides, as the next line shows.
    EXPECT_EQ(BookStorage::resolve("/old/device/books/k/sections/0.txt"), root + "/k/sections/0.txt");
    EXPECT_EQ(BookStorage::resolve("/a/books/x/books/k/1.txt"), root + "/k/1.txt"); // the last marker counts
    // The check comes after the cut: "/x/books/../../etc/passwd" leaves "../../etc/passwd", which
    // climbs out. "/x/books/" leaves nothing and "." names the root itself, and both are refused.
    // The empty path above is the exception and comes back empty.
    for (const QString &stored : {QString("/etc/passwd"), QString("../outside/victim.txt"),
                                  QString("k/../../outside/victim.txt"), QString("/x/books/../../etc/passwd"),
                                  QString("/x/books/"), QString(".")})
        EXPECT_EQ(errorOf([&] { BookStorage::resolve(stored); }), StorageErrorKind::OutsideRoot) << stored.toStdString();
    EXPECT_THROW(runTask(BookStorage::remove("../outside/victim.txt")), StorageError);
    EXPECT_THROW(runTask(BookStorage::read("../outside/victim.txt")), StorageError);
    expectOutsideUntouched();
}

TEST_F(StoresTest, BookKeysAreSanitisedAndNamesFromOutsideStayOneDirectoryBelowTheRoot)
{
    const QString root = BookStorage::root();
    // A key with ":" keeps its sections under the sanitised name and its comic, audio and staging files under
    // the key itself.
    EXPECT_EQ(BookStorage::relPathFor("a:b", 0), "a_b/sections/0.txt");
    // These files live in a directory with the unchanged key, so "a:b" owns two directories, "a_b"
    // and "a:b". Code that moves or deletes a book's files has to keep both in mind.
    EXPECT_EQ(BookStorage::comicPathFor("a:b"), root + "/a:b/comic.json");
    EXPECT_EQ(BookStorage::comicPagesDirFor("a:b"), root + "/a:b/pages");
    EXPECT_EQ(BookStorage::audioInfoPathFor("a:b"), root + "/a:b/audio.json");
    // The staging directory is the key with a leading dot, so it lies beside the book's directory
    // and not inside it.
    EXPECT_EQ(BookStorage::stagingDirFor("a:b"), root + "/.a:b");
    // No extension yet: section 2 and image 5 give "2_5", and the writer appends the extension.
    EXPECT_EQ(BookStorage::relImagePathFor("a:b", 2, 5), "a_b/images/2_5");
    EXPECT_EQ(BookStorage::relCustomCoverPathFor("k", 77, "jpg"), "k/custom_cover_77.jpg");
    // This cleaning is milder than AppPaths::fileKey. The emoji, the space and the dots in the
    // next line stay and just the slash is replaced, but a key that is exactly ".." becomes "__".
    EXPECT_EQ(BookStorage::relPathFor("..", 0), "__/sections/0.txt");
    EXPECT_EQ(BookStorage::relPathFor(QString::fromUtf8("📚 ../x"), 0), QString::fromUtf8("📚 .._x/sections/0.txt"));

    // dirFor and stagingDirFor take the name as it is and refuse a bad one, whereas relPathFor
    // rewrites ".." and "a/b" into usable names. An empty key is refused by both kinds.
    for (const QString &name : {QString(), QString("."), QString(".."), QString("../outside"), QString("a/b")}) {
        EXPECT_EQ(errorOf([&] { BookStorage::dirFor(name); }), StorageErrorKind::InvalidName) << name.toStdString();
        EXPECT_EQ(errorOf([&] { BookStorage::stagingDirFor(name); }), StorageErrorKind::InvalidName);
    }
    EXPECT_EQ(errorOf([] { BookStorage::relPathFor(QString(), 0); }), StorageErrorKind::InvalidName);
    // Audio names may hold subdirectories, such as "parts/001.mp3" below, so they are checked as
    // paths and fail with OutsideRoot, not InvalidName. From root/k, ".." gives the root itself,
    // which is refused as well.
    EXPECT_EQ(errorOf([] { BookStorage::audioFilePath("k", "../../outside/victim.txt"); }), StorageErrorKind::OutsideRoot);
    EXPECT_EQ(errorOf([] { BookStorage::audioFilePath("k", ".."); }), StorageErrorKind::OutsideRoot);
    EXPECT_EQ(BookStorage::audioFilePath("k", "parts/001.mp3"), root + "/k/parts/001.mp3");
    // The bytes come before the extension in these calls: "png" is the data here, and the last
    // argument is the extension under test.
    EXPECT_EQ(errorOf([] { runTask(BookStorage::writeImage("k", 0, 1, "png", "../../../outside/x")); }),
              StorageErrorKind::InvalidName);
    EXPECT_EQ(errorOf([] { runTask(BookStorage::writeCover("k", "png", "/../../x")); }), StorageErrorKind::InvalidName);
    EXPECT_EQ(errorOf([] { runTask(BookStorage::writeComic("../outside", QJsonObject{})); }),
              StorageErrorKind::InvalidName);
    expectOutsideUntouched();
}

TEST_F(StoresTest, BookJsonDocumentsRoundTripAndUnreadableOnesAreLoggedAsNothing)
{
    // Quotes, non-ASCII text, an empty array and an explicit null are values that a careless
    // writer could drop or change.
    const QJsonObject doc{{"title", QString::fromUtf8("Ü \"quoted\" 📚")}, {"list", QJsonArray{}}, {"none", QJsonValue()}};
    // One row per kind of document, so that all four pass the same steps. logName is the word
    // expected in the log line, and std::function gives the different lambdas one type.
    struct Doc {
        QString logName;
        std::function<QCoro::Task<>(QJsonObject)> write;
        std::function<QCoro::Task<std::optional<QJsonObject>>()> read;
        QString path;
    };
    const QList<Doc> docs = {
        {"readNav", [](QJsonObject o) { return BookStorage::writeNav("k:1", o); }, [] { return BookStorage::readNav("k:1"); },
         BookStorage::navPathFor("k:1")},
        {"readMeta", [](QJsonObject o) { return BookStorage::writeMeta("k:1", o); },
         [] { return BookStorage::readMeta("k:1"); }, BookStorage::metaPathFor("k:1")},
        {"readComic", [](QJsonObject o) { return BookStorage::writeComic("k:1", o); },
         [] { return BookStorage::readComic("k:1"); }, BookStorage::comicPathFor("k:1")},
        {"readAudioInfo", [](QJsonObject o) { return BookStorage::writeAudioInfo("k:1", o); },
         [] { return BookStorage::readAudioInfo("k:1"); }, BookStorage::audioInfoPathFor("k:1")},
    };
    for (const Doc &d : docs) {
        SCOPED_TRACE(d.logName.toStdString());
        EXPECT_EQ(runTask(d.read()), std::nullopt);
        runTask(d.write(doc));
        EXPECT_EQ(runTask(d.read()), std::optional<QJsonObject>(doc));
        EXPECT_FALSE(QFileInfo::exists(d.path + ".tmp"));
        // The first text is malformed. The second is valid JSON but an array, and an object is
        // required. Both read as nothing, with a single log line and no exception.
        for (const QByteArray &bad : {QByteArray("{broken"), QByteArray("[1]")}) {
            put(d.path, bad);
            // Created anew for each bad text, so the expected count of one covers this read alone.
            LogCapture log;
            EXPECT_EQ(runTask(d.read()), std::nullopt);
            // An ASSERT, because the next line indexes the first entry.
            ASSERT_EQ(log.lines().size(), 1);
            EXPECT_TRUE(log.lines()[0].startsWith("[BookStorage] " + d.logName + " error: ")) << log.lines()[0].toStdString();
        }
    }
}

// The book files keep their members in their documented order at every level, whatever order the object had.
TEST_F(StoresTest, BookFilesWriteTheirMembersInTheirOwnOrder)
{
    // Returns the raw bytes, since comparing parsed objects would ignore the order of members. It
    // uses EXPECT because ASSERT needs a function that returns void.
    const auto bytesOf = [](const QString &path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    // QJsonObject keeps its keys sorted, here end_ms, start_ms, title, however they are listed.
    // The expected order title, start_ms, end_ms must therefore come from the writer.
    const QJsonObject chapter{{"end_ms", 10}, {"start_ms", 0}, {"title", "One"}};
    struct Case {
        const char *name;
        std::function<QCoro::Task<>()> write;
        QString path;
        QByteArray expected;
    };
    const QList<Case> cases = {
        {"comic.json",
         [] {
             // Covers order inside nested objects too: a chapter comes out as title, then start.
             // The null entry in sizes has to stay a null and keep its place in the list.
             return BookStorage::writeComic(
                 "k:1", QJsonObject{{"summary", "S"}, {"mode", "rtl"}, {"chapters", QJsonArray{QJsonObject{{"start", 0}, {"title", "A"}}}},
                                    {"sizes", QJsonArray{QJsonArray{800, 1200}, QJsonValue()}}, {"pages", QJsonArray{"k/pages/0.png"}},
                                    {"version", 1}});
         },
         BookStorage::comicPathFor("k:1"),
         R"({"version":1,"pages":["k/pages/0.png"],"sizes":[[800,1200],null],"chapters":[{"title":"A","start":0}],"mode":"rtl","summary":"S"})"},
        {"audio.json, one file",
         [chapter] {
             return BookStorage::writeAudioInfo(
                 "k:1", QJsonObject{{"chapters", QJsonArray{chapter}}, {"duration_ms", 10}, {"file", "audio.m4a"}});
         },
         BookStorage::audioInfoPathFor("k:1"),
         R"({"file":"audio.m4a","duration_ms":10,"chapters":[{"title":"One","start_ms":0,"end_ms":10}]})"},
        {"audio.json, parts",
         [chapter] {
             // The second shape of the document has "parts" in place of "file", and the absent
             // member is left out, not written as null. Inside a part the sorted duration_ms,
             // file, start_ms, url becomes file, url, start_ms, duration_ms.
             return BookStorage::writeAudioInfo(
                 "k:2", QJsonObject{{"chapters", QJsonArray{chapter}}, {"duration_ms", 10},
                                    {"parts", QJsonArray{QJsonObject{{"duration_ms", 10}, {"file", "parts/001.mp3"},
                                                                     {"start_ms", 0}, {"url", "https://h/1.mp3"}}}}});
         },
         BookStorage::audioInfoPathFor("k:2"),
         R"({"parts":[{"file":"parts/001.mp3","url":"https://h/1.mp3","start_ms":0,"duration_ms":10}],"duration_ms":10,"chapters":[{"title":"One","start_ms":0,"end_ms":10}]})"},
        {"meta.json",
         [] {
             return BookStorage::writeMeta(
                 "k:1", QJsonObject{{"last_updated", "2024-01-01T00:00:00.000"}, {"sections", QJsonArray{QJsonObject{{"title", "T"}, {"idx", 0}}}},
                                    {"format", "mp3"}, {"source", "local"}, {"book_key", "k:1"}});
         },
         BookStorage::metaPathFor("k:1"),
         R"({"book_key":"k:1","source":"local","format":"mp3","sections":[{"idx":0,"title":"T"}],"last_updated":"2024-01-01T00:00:00.000"})"},
        {"nav.json",
         [] {
             // The two link entries hold different members, one with s, o and n, the other with u.
             // Each is written in the same overall order with its missing members skipped.
             return BookStorage::writeNav(
                 "k:1", QJsonObject{{"links", QJsonObject{{"1", QJsonArray{QJsonObject{{"o", 4}, {"s", 2}, {"b", 9}, {"a", 3}, {"n", 1}},
                                                                          QJsonObject{{"u", "https://h/"}, {"b", 12}, {"a", 10}}}}}},
                                    {"toc", QJsonArray{QJsonObject{{"o", 0}, {"s", 1}, {"d", 0}, {"t", "One"}}}},
                                    {"v", 1}});
         },
         BookStorage::navPathFor("k:1"),
         R"({"v":1,"toc":[{"t":"One","d":0,"s":1,"o":0}],"links":{"1":[{"a":3,"b":9,"s":2,"o":4,"n":1},{"a":10,"b":12,"u":"https://h/"}]}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        runTask(c.write());
        EXPECT_EQ(bytesOf(c.path), c.expected);
    }
}

TEST_F(StoresTest, BookCoverLookUpPrefersPngRemembersFindsAndForgetsMissesAfterTenSeconds)
{
    const QString dir = BookStorage::root() + "/k_1";
    // This first look-up finds nothing and is remembered from the current fake time. The file
    // added next does not change that answer.
    EXPECT_EQ(BookStorage::coverPathFor("k:1"), std::nullopt);
    put(dir + "/cover.jpg"); // placed by another component (a restore)
    EXPECT_EQ(BookStorage::coverPathFor("k:1"), std::nullopt) << "a miss is remembered";
    // Together the two steps fix the limit: at 9999 ms the miss still stands, and at 10000 ms it
    // has lapsed. The look-up between them must not restart the period, or the last one would
    // still miss.
    clock->advance(std::chrono::milliseconds(9999));
    EXPECT_EQ(BookStorage::coverPathFor("k:1"), std::nullopt);
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(BookStorage::coverPathFor("k:1"), std::optional<QString>(dir + "/cover.jpg"));

    // A cover written through the store is found at once, and png wins over jpg.
    EXPECT_EQ(runTask(BookStorage::writeCover("k:1", "png-bytes", "png")), dir + "/cover.png");
    // The jpg was already remembered as found, so the write has to replace that memory. cover.jpg
    // still lies beside the new file and loses to the png.
    EXPECT_EQ(BookStorage::coverPathFor("k:1"), std::optional<QString>(dir + "/cover.png"));
    // webp is stored but never looked up.
    runTask(BookStorage::writeCover("k:2", "webp", "webp"));
    EXPECT_TRUE(QFileInfo::exists(BookStorage::root() + "/k_2/cover.webp"));
    EXPECT_EQ(BookStorage::coverPathFor("k:2"), std::nullopt);
    // A cover that is a link leading outside the root is not ours.
    link(at("outside/victim.txt"), BookStorage::root() + "/k_3/cover.png");
    // Refused without an exception: to the caller this looks like a book without a cover.
    EXPECT_EQ(BookStorage::coverPathFor("k:3"), std::nullopt);

    // Started here so that the exact list below holds the line of the deletion alone. That line
    // names the key "k:1", though the directory is "k_1".
    LogCapture log;
    runTask(BookStorage::deleteAll("k:1"));
    EXPECT_EQ(log.lines(), QStringList{"[BookStorage] deleted book dir: k:1"});
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_EQ(BookStorage::coverPathFor("k:1"), std::nullopt) << "deleteAll forgets the found cover";
}

TEST_F(StoresTest, BookListingSkipsTemporaryFilesAndLinksAndDeletionNeverFollowsALink)
{
    EXPECT_TRUE(runTask(BookStorage::listFiles("k")).isEmpty());
    runTask(BookStorage::write("k", 0, "s"));
    runTask(BookStorage::writeImage("k", 0, 1, "img", "png"));
    // The leftover temporary file and the two links sit in the listed directory, so the listing
    // has to skip them itself.
    put(BookStorage::root() + "/k/sections/3.txt.tmp");
    link(at("outside"), BookStorage::root() + "/k/linked");
    link(at("outside/victim.txt"), BookStorage::root() + "/k/victim.txt");
    QStringList files = runTask(BookStorage::listFiles("k"));
    // Sorted first, so the test does not rely on the order in which entries are listed.
    files.sort();
    EXPECT_EQ(files, (QStringList{"k/images/0_1.png", "k/sections/0.txt"}));

    // The directory still holds links to the outside, one of them to a directory. Deleting
    // recursively has to unlink them without descending, which the check at the end of the test
    // confirms.
    runTask(BookStorage::deleteAll("k"));
    EXPECT_FALSE(QFileInfo::exists(BookStorage::root() + "/k"));
    // A book directory that is itself a link: the link goes, what it points to stays.
    link(at("outside"), BookStorage::root() + "/evil");
    // Listing answers with nothing, while write, read and remove through the same link throw
    // OutsideRoot.
    EXPECT_TRUE(runTask(BookStorage::listFiles("evil")).isEmpty()) << "nothing behind a link is a stored file";
    EXPECT_EQ(errorOf([] { runTask(BookStorage::write("evil", 0, "x")); }), StorageErrorKind::OutsideRoot);
    EXPECT_EQ(errorOf([] { runTask(BookStorage::read("evil/victim.txt")); }), StorageErrorKind::OutsideRoot);
    EXPECT_EQ(errorOf([] { runTask(BookStorage::remove("evil/victim.txt")); }), StorageErrorKind::OutsideRoot);
    runTask(BookStorage::deleteAll("evil"));
    // exists would follow a link, so isSymLink is the check that the link itself is gone.
    EXPECT_FALSE(QFileInfo(BookStorage::root() + "/evil").isSymLink());
    expectOutsideUntouched();
}

TEST_F(StoresTest, BookAudioAndCustomCovers)
{
    // The format is compared with its case: "mp3" keeps its own extension, while "MP3" and "m4b"
    // both fall to "audio.m4a".
    EXPECT_EQ(BookStorage::audioFileName("mp3"), "audio.mp3");
    EXPECT_EQ(BookStorage::audioFileName("MP3"), "audio.m4a");
    EXPECT_EQ(BookStorage::audioFileName("m4b"), "audio.m4a");
    // Audio is recognised by its place and name: the audio file itself or something under "parts".
    // The last row has no key directory in front and is accepted too, so both forms of path work.
    const QList<QPair<QString, bool>> audio = {{"k/audio.mp3", true},  {"k/audio.m4a", true},
                                               {"k/parts/001.mp3", true}, {"k/audio.json", false},
                                               {"k/custom_cover_1.jpg", false}, {"audio.mp3", true}};
    for (const auto &[path, isAudio] : audio)
        EXPECT_EQ(BookStorage::isAudioFile("k", path), isAudio) << path.toStdString();

    const QString src = source("track.mp3", "mp3 bytes");
    const QString moved = runTask(BookStorage::moveAudioIn("k", "mp3", src));
    EXPECT_EQ(moved, BookStorage::root() + "/k/audio.mp3");
    EXPECT_EQ(contents(moved), "mp3 bytes");
    // The source is gone afterwards, so a caller must not count on using the picked file again.
    EXPECT_FALSE(QFileInfo::exists(src)) << "moved by a rename";
    const QString part = runTask(BookStorage::moveAudioPartIn("k", "parts/002.m4a", source("p2", "part")));
    EXPECT_EQ(contents(part), "part");

    // Custom covers return paths relative to the root, unlike moveAudioIn above, which returns an
    // absolute one. The contents check therefore goes through resolve first.
    EXPECT_EQ(runTask(BookStorage::writeCustomCover("k", "c1", "jpg", 5)), "k/custom_cover_5.jpg");
    EXPECT_EQ(runTask(BookStorage::importCustomCover("k", source("pick.png", "c2"), "png", 6)), "k/custom_cover_6.png");
    EXPECT_EQ(contents(BookStorage::resolve("k/custom_cover_6.png")), "c2");
    EXPECT_THROW(runTask(BookStorage::importCustomCover("k", at("picked/missing.png"), "png", 7)), StorageError);
}

TEST(BookImageLines, PathOfAnImageLine)
{
    // U+FFFC, the object replacement character, marks an image line. It has to be the very first
    // character, the text after it is trimmed, and a line with nothing left after trimming names
    // no image.
    const QString mark(QChar(0xFFFC));
    EXPECT_EQ(bookImagePathFromLine(mark + " k/images/0_1.png \n"), std::optional<QString>("k/images/0_1.png"));
    EXPECT_EQ(bookImagePathFromLine(mark + "   "), std::nullopt);
    EXPECT_EQ(bookImagePathFromLine(mark), std::nullopt);
    EXPECT_EQ(bookImagePathFromLine("x" + mark + "k/images/0_1.png"), std::nullopt);
    EXPECT_EQ(bookImagePathFromLine("plain text"), std::nullopt);
}

// ---- Cover storage ----

TEST_F(StoresTest, NovelCoversWriteImportAndRememberWhetherTheyExist)
{
    // The name is the cleaned key, "_", the number and the extension. In the next line the two
    // Japanese characters give "__", so the result starts with three underscores: "___1.jpg".
    EXPECT_EQ(NovelCoverStorage::buildFilename("site:1234/x", "png", 42), "site_1234_x_42.png");
    EXPECT_EQ(NovelCoverStorage::buildFilename(QString::fromUtf8("日本"), "jpg", 1), "___1.jpg");

    const QString path = NovelCoverStorage::pathFor("c_1.jpg");
    EXPECT_FALSE(NovelCoverStorage::existsAt(path));
    // Dropping a file in by other means does not clear a remembered miss. The store's own write,
    // import and remove keep that memory in step with the disk.
    put(path); // copied in by another component: the remembered miss stands
    EXPECT_FALSE(NovelCoverStorage::existsAt(path));
    EXPECT_EQ(runTask(NovelCoverStorage::writeBytes("bytes", "c_1.jpg")), path);
    EXPECT_TRUE(NovelCoverStorage::existsAt(path));
    EXPECT_EQ(contents(path), "bytes");

    EXPECT_EQ(runTask(NovelCoverStorage::importFrom(source("a.png", "picked"), "c_1.jpg")), path);
    EXPECT_EQ(contents(path), "picked") << "an import under an existing name replaces the file";
    runTask(NovelCoverStorage::remove("c_1.jpg"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(NovelCoverStorage::existsAt(path));
    runTask(NovelCoverStorage::remove(QString()));

    // Names from a synced row or a backup cannot reach outside the root.
    for (const QString &name : {QString("../outside/victim.txt"), QString(".."), QString("a/b")})
        EXPECT_EQ(errorOf([&] { runTask(NovelCoverStorage::writeBytes("x", name)); }), StorageErrorKind::InvalidName);
    // existsAt answers false for a path outside the root where writeBytes throws, so it can be
    // asked about untrusted names without a catch.
    EXPECT_FALSE(NovelCoverStorage::existsAt(at("outside/victim.txt")));
    link(at("outside/victim.txt"), NovelCoverStorage::root() + "/linked.jpg");
    EXPECT_FALSE(NovelCoverStorage::existsAt(NovelCoverStorage::root() + "/linked.jpg"));
    // "linked.jpg" is a fine name, so the refusal comes from the place it leads to and the kind is
    // OutsideRoot, not InvalidName.
    EXPECT_EQ(errorOf([] { runTask(NovelCoverStorage::writeBytes("x", "linked.jpg")); }), StorageErrorKind::OutsideRoot);
    expectOutsideUntouched();

    NovelCoverStorage::setRootForTests(QString());
    runTask(NovelCoverStorage::remove("c_1.jpg")); // nothing without a root
}

TEST_F(StoresTest, RemoteCoversSweepEverythingNotKeptAndNeverFailOnDelete)
{
    EXPECT_EQ(RemoteBookCoverStorage::fileNameFor("local-abc", 987), "local-abc_987.jpg");
    // With nothing on disk yet, the sweep reports zero and does not fail.
    EXPECT_EQ(runTask(RemoteBookCoverStorage::sweep({})), 0) << "no directory yet";

    runTask(RemoteBookCoverStorage::write("a.jpg", "A"));
    runTask(RemoteBookCoverStorage::write("b.jpg", "B"));
    EXPECT_EQ(contents(RemoteBookCoverStorage::pathFor("a.jpg")), "A");
    EXPECT_FALSE(QFileInfo::exists(RemoteBookCoverStorage::pathFor("a.jpg") + ".tmp"));
    put(RemoteBookCoverStorage::root() + "/c.jpg.tmp"); // left by a failed write
    put(RemoteBookCoverStorage::root() + "/sub/d.jpg");
    link(at("outside/victim.txt"), RemoteBookCoverStorage::root() + "/e.jpg");

    // The two deletions are b.jpg and the leftover c.jpg.tmp. The subdirectory and the link are
    // neither deleted nor counted, which is why the later sweep with an empty keep list reports
    // just a.jpg.
    EXPECT_EQ(runTask(RemoteBookCoverStorage::sweep({"a.jpg"})), 2);
    EXPECT_TRUE(QFileInfo::exists(RemoteBookCoverStorage::pathFor("a.jpg")));
    EXPECT_FALSE(QFileInfo::exists(RemoteBookCoverStorage::pathFor("b.jpg")));
    EXPECT_TRUE(QFileInfo::exists(RemoteBookCoverStorage::root() + "/sub/d.jpg"));
    EXPECT_EQ(runTask(RemoteBookCoverStorage::sweep({})), 1);
    expectOutsideUntouched();

    LogCapture log;
    // An empty name and a missing file are quiet successes. A real refusal, as for the outside
    // path below, is logged in one line and not thrown, so callers cannot learn of it from the
    // task.
    runTask(RemoteBookCoverStorage::remove(QString()));
    runTask(RemoteBookCoverStorage::remove("missing.jpg"));
    EXPECT_TRUE(log.lines().isEmpty());
    runTask(RemoteBookCoverStorage::remove("../outside/victim.txt"));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("[RemoteBookCoverStorage] delete failed: "));
    expectOutsideUntouched();

    RemoteBookCoverStorage::setRootForTests(QString());
    EXPECT_EQ(runTask(RemoteBookCoverStorage::sweep({})), 0);
}

// ---- Fonts and backgrounds ----

TEST(CustomFontJson, RoundTripsAndFillsDefaults)
{
    const CustomFont f = font("id-1", QDateTime(QDate(2025, 5, 1), QTime(8, 30, 0, 250), Qt::UTC), {"0.ttf", "1.otf"});
    const QJsonObject json = f.toJson();
    EXPECT_EQ(json.keys().size(), 6);
    EXPECT_EQ(json.value("addedAt").toString(), "2025-05-01T08:30:00.250Z");
    EXPECT_EQ(json.value("scripts").toArray(), (QJsonArray{"latin", "cyrillic"}));
    CustomFont back = CustomFont::fromJson(json);
    // The time is compared as an instant and then copied over, so the full comparison below is
    // about the other members.
    EXPECT_EQ(back.addedAt.toUTC(), f.addedAt);
    back.addedAt = f.addedAt;
    EXPECT_EQ(back, f);

    // Optional members fall back one by one: a blank displayName takes the family, an unreadable
    // time becomes the epoch, a missing weight becomes 400 and missing bytes become 0. The unknown
    // script is dropped, and the remaining ones come back as Latin, Kana although the input had
    // kana first.
    const CustomFont sparse = CustomFont::fromJson(QJsonObject{
        {"id", "i"}, {"family", "F"}, {"displayName", "  "}, {"addedAt", "not a time"},
        {"faces", QJsonArray{QJsonObject{{"file", "0.ttf"}}}}, {"scripts", QJsonArray{"kana", "klingon", "latin"}}});
    EXPECT_EQ(sparse.displayName, "F");
    EXPECT_EQ(sparse.addedAt.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(sparse.faces, (QList<CustomFontFace>{{"0.ttf", 400, false, false, 0}}));
    EXPECT_EQ(sparse.scripts, (QList<FontScript>{FontScript::Latin, FontScript::Kana}));

    // Required members have no fallback: a missing id, an id that is a number, a face that is no
    // object and a face without a file each throw. The type is std::invalid_argument, not
    // StorageError, so errorOf would not catch it.
    for (const QJsonObject &bad : {QJsonObject{{"family", "F"}}, QJsonObject{{"id", 1}, {"family", "F"}},
                                   QJsonObject{{"id", "i"}, {"family", "F"}, {"faces", QJsonArray{1}}},
                                   QJsonObject{{"id", "i"}, {"family", "F"}, {"faces", QJsonArray{QJsonObject{}}}}})
        EXPECT_THROW(CustomFont::fromJson(bad), std::invalid_argument);
}

TEST_F(StoresTest, FontFamiliesSaveListOldestFirstAndSweepUnfinishedOnes)
{
    const QDateTime t0(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    // The newer family is saved first, so the order expected from list cannot be the order of
    // saving.
    runTask(ReaderFontStorage::save(font("new", t0.addDays(2), {"0.ttf", "1.otf"}),
                                    {source("a.ttf", "A"), source("b.otf", "B")}));
    runTask(ReaderFontStorage::save(font("old", t0, {"0.ttf"}), {source("c.ttf", "C")}));
    EXPECT_EQ(contents(ReaderFontStorage::pathFor("new", "1.otf")), "B");
    // The description's members, and each face's, in their documented order.
    EXPECT_EQ(contents(ReaderFontStorage::dirFor("old") + "/meta.json"),
              R"({"id":"old","family":"Fam old","displayName":"Shown old","addedAt":"2025-01-01T00:00:00.000Z",)"
              R"("faces":[{"file":"0.ttf","weight":400,"italic":false,"variable":false,"bytes":4}],"scripts":["latin","cyrillic"]})");

    put(ReaderFontStorage::dirFor("unfinished") + "/0.ttf");                        // no meta.json
    put(ReaderFontStorage::dirFor("broken") + "/meta.json", "{nope");               // unreadable
    // Two faces but one source: the save succeeds and writes a description that names a file which
    // does not exist. list then leaves the family out, but neither sweeps nor logs it.
    runTask(ReaderFontStorage::save(font("gap", t0, {"0.ttf", "1.ttf"}), {source("d.ttf", "D")})); // 1.ttf missing
    put(ReaderFontStorage::dirFor("epoch") + "/0.ttf");
    // The unreadable time counts as 1970, which places this family before those of 2025. The
    // missing displayName and weight do not hinder it either.
    put(ReaderFontStorage::dirFor("epoch") + "/meta.json",
        R"({"id":"epoch","family":"E","addedAt":"garbage","faces":[{"file":"0.ttf"}]})");
    // The description names an id that leads out of the root. It is treated like an unreadable
    // one: logged and left on disk.
    put(ReaderFontStorage::dirFor("sneaky") + "/meta.json",
        R"({"id":"../outside","family":"S","faces":[{"file":"victim.txt"}]})");
    link(at("outside"), ReaderFontStorage::root() + "/linked"); // no meta.json there: still never swept

    LogCapture log;
    // Listing also cleans up: a family directory without meta.json is deleted here. Files for a
    // new family must therefore not be left waiting without a description while list can run.
    const QList<CustomFont> fonts = runTask(ReaderFontStorage::list());
    QStringList ids;
    for (const CustomFont &f : fonts)
        ids << f.id;
    EXPECT_EQ(ids, (QStringList{"epoch", "old", "new"}));
    EXPECT_TRUE(log.contains("[ReaderFontStorage] sweeping unfinished " + ReaderFontStorage::dirFor("unfinished")));
    EXPECT_TRUE(log.contains("[ReaderFontStorage] unreadable " + ReaderFontStorage::dirFor("broken") + "/meta.json: "));
    EXPECT_TRUE(log.contains("[ReaderFontStorage] unreadable " + ReaderFontStorage::dirFor("sneaky") + "/meta.json: "));
    // Exactly three lines: one sweep and two unreadable descriptions. The family with a missing
    // face and the linked directory leave no trace in the log.
    EXPECT_EQ(log.lines().size(), 3) << log.lines().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(ReaderFontStorage::dirFor("unfinished")));
    EXPECT_TRUE(QFileInfo::exists(ReaderFontStorage::dirFor("broken")));
    EXPECT_TRUE(QFileInfo::exists(ReaderFontStorage::dirFor("gap")));
    EXPECT_TRUE(QFileInfo(ReaderFontStorage::root() + "/linked").isSymLink());
    expectOutsideUntouched();

    put(ReaderFontStorage::dirFor("old") + "/meta.json.tmp");
    const QStringList files = runTask(ReaderFontStorage::listFiles());
    EXPECT_TRUE(files.contains("old/0.ttf"));
    // The listing is sorted by path, which puts the numbered faces before the meta.json of their
    // family.
    EXPECT_LT(files.indexOf("new/0.ttf"), files.indexOf("new/meta.json"));
    EXPECT_FALSE(files.contains("old/meta.json.tmp"));
    EXPECT_FALSE(files.contains("linked/victim.txt"));
    QStringList sorted = files;
    sorted.sort();
    EXPECT_EQ(files, sorted);

    // A renamed family's description is rewritten; a deleted family is gone.
    CustomFont renamed = fonts[1];
    // fonts[1] is "old", after "epoch". Its addedAt is unchanged, so it is still found at index 1
    // when listed again.
    renamed.displayName = QString::fromUtf8("Neu 📚");
    runTask(ReaderFontStorage::writeMeta(renamed));
    EXPECT_EQ(runTask(ReaderFontStorage::list())[1].displayName, QString::fromUtf8("Neu 📚"));
    runTask(ReaderFontStorage::remove("old"));
    EXPECT_FALSE(QFileInfo::exists(ReaderFontStorage::dirFor("old")));
    // writeMeta updates a family that exists. It does not create the directory for a new one, but
    // throws.
    EXPECT_THROW(runTask(ReaderFontStorage::writeMeta(font("absent", t0, {"0.ttf"}))), StorageError);
}

TEST_F(StoresTest, AFontSaveThatFailsLeavesNothingAndIdsStayBelowTheRoot)
{
    const QDateTime t0(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    // The first source exists and the second does not, so the failure comes partway through. The
    // directory has to be gone afterwards, including a face that was already stored.
    EXPECT_THROW(runTask(ReaderFontStorage::save(font("f", t0, {"0.ttf", "1.ttf"}),
                                                 {source("a.ttf", "A"), at("picked/missing.ttf")})),
                 StorageError);
    EXPECT_FALSE(QFileInfo::exists(ReaderFontStorage::dirFor("f")));

    // The source is made again for each attempt, so the id is the one thing that can be wrong.
    for (const QString &id : {QString(".."), QString("../outside"), QString()})
        EXPECT_EQ(errorOf([&] { runTask(ReaderFontStorage::save(font(id, t0, {"0.ttf"}), {source("a.ttf", "A")})); }),
                  StorageErrorKind::InvalidName);
    // The file names of the faces are checked as well as the id, since both become parts of the
    // path.
    EXPECT_EQ(errorOf([&] { runTask(ReaderFontStorage::save(font("g", t0, {"../../x"}), {source("a.ttf", "A")})); }),
              StorageErrorKind::InvalidName);
    EXPECT_EQ(errorOf([] { runTask(ReaderFontStorage::remove("..")); }), StorageErrorKind::InvalidName);
    // The family "f" was never kept, so resolve works on the path alone and does not ask whether
    // the file exists.
    EXPECT_EQ(ReaderFontStorage::resolve("f/0.ttf"), ReaderFontStorage::root() + "/f/0.ttf");
    EXPECT_EQ(errorOf([] { ReaderFontStorage::resolve("../outside/victim.txt"); }), StorageErrorKind::OutsideRoot);
    expectOutsideUntouched();
}

TEST_F(StoresTest, BackgroundsImportReplaceListAndDelete)
{
    EXPECT_TRUE(runTask(ReaderBackgroundStorage::list()).isEmpty()) << "missing root";
    const QString path = runTask(ReaderBackgroundStorage::importFrom(source("p.png", "one"), "custom_2.png"));
    EXPECT_EQ(path, ReaderBackgroundStorage::root() + "/custom_2.png");
    // Importing under a name already in use replaces the file and is no error.
    runTask(ReaderBackgroundStorage::importFrom(source("q.png", "two"), "custom_2.png"));
    EXPECT_EQ(contents(path), "two");
    runTask(ReaderBackgroundStorage::importFrom(source("r.jpg", "three"), "custom_1.jpg"));
    // Would sort first if links were listed, so the exact list below also proves that it is
    // skipped. custom_2 was imported before custom_1, so the result is ordered by name.
    link(at("outside/victim.txt"), ReaderBackgroundStorage::root() + "/custom_0.jpg");
    EXPECT_EQ(runTask(ReaderBackgroundStorage::list()), (QStringList{"custom_1.jpg", "custom_2.png"}));
    runTask(ReaderBackgroundStorage::remove("custom_2.png"));
    EXPECT_EQ(runTask(ReaderBackgroundStorage::list()), QStringList{"custom_1.jpg"});
    // Removal through the store refuses a link that leads out, while AppPaths::removeFile would
    // delete the link itself. The kind is OutsideRoot because the name is fine; the next case
    // fails earlier, on its name.
    EXPECT_EQ(errorOf([] { runTask(ReaderBackgroundStorage::remove("custom_0.jpg")); }), StorageErrorKind::OutsideRoot);
    EXPECT_EQ(errorOf([] { runTask(ReaderBackgroundStorage::remove("../outside/victim.txt")); }),
              StorageErrorKind::InvalidName);
    expectOutsideUntouched();
}

// ---- Portraits ----

TEST_F(StoresTest, PortraitSweepKeepsReferencedAndRecentFilesAndDeletesAbandonedOnes)
{
    EXPECT_EQ(CharacterPortraitStorage::buildFilename("site:12", "Ann Lee", "png", 42), "site_12_Ann_Lee_42.png");
    EXPECT_EQ(runTask(CharacterPortraitStorage::sweep({})), 0) << "no directory yet";

    const QString root = CharacterPortraitStorage::root();
    // The age of a file is set relative to the fake clock, which the sweep is expected to measure
    // against.
    const QDateTime now = clock->nowUtc();
    // Writes a file and moves its modification time back: 11 minutes means 660 seconds before now.
    // setFileTime needs an open file, and ReadWrite leaves the contents as they are. The ASSERTs
    // return from the lambda alone.
    const auto aged = [&](const QString &name, int minutes) {
        put(root + "/" + name);
        QFile file(root + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(now.addSecs(-60 * minutes), QFileDevice::FileModificationTime));
    };
    aged("referenced_old.png", 60 * 24);
    // This file at 11 minutes goes and the next at 5 minutes stays, so the age limit lies between
    // them. An unreferenced recent file has to survive because its reference may not be saved yet.
    aged("abandoned.png", 11);
    aged("recent.png", 5);
    put(root + "/sub/old.png");
    link(at("outside/victim.txt"), root + "/linked.png");

    // One deletion: the referenced file is a full day old and stays, so a reference outweighs age.
    // The subdirectory and the link are passed over.
    EXPECT_EQ(runTask(CharacterPortraitStorage::sweep({"referenced_old.png"})), 1);
    EXPECT_FALSE(QFileInfo::exists(root + "/abandoned.png"));
    EXPECT_TRUE(QFileInfo::exists(root + "/referenced_old.png"));
    EXPECT_TRUE(QFileInfo::exists(root + "/recent.png"));
    EXPECT_TRUE(QFileInfo::exists(root + "/sub/old.png"));
    EXPECT_TRUE(QFileInfo(root + "/linked.png").isSymLink());
    expectOutsideUntouched();

    const QString path = runTask(CharacterPortraitStorage::importFrom(source("x.png", "v1"), "recent.png"));
    EXPECT_EQ(contents(path), "v1");
    runTask(CharacterPortraitStorage::remove(QString()));
    runTask(CharacterPortraitStorage::remove("recent.png"));
    EXPECT_FALSE(QFileInfo::exists(path));
    // /dev/null exists and can be read, so the target name is what gets refused.
    EXPECT_EQ(errorOf([] { runTask(CharacterPortraitStorage::importFrom("/dev/null", "../escape.png")); }),
              StorageErrorKind::InvalidName);

    CharacterPortraitStorage::setRootForTests(QString());
    EXPECT_EQ(runTask(CharacterPortraitStorage::sweep({})), 0);
    runTask(CharacterPortraitStorage::remove("x.png"));
}

// ---- Roots ----

TEST_F(StoresTest, InitSetsEveryRootBelowTheBaseAndCreatesThoseThatSaySo)
{
    // Clears the roots that SetUp placed, so that the paths seen below can come from init alone.
    // The list works because all six functions have the same signature.
    for (auto reset : {&BookStorage::setRootForTests, &NovelCoverStorage::setRootForTests,
                       &RemoteBookCoverStorage::setRootForTests, &ReaderFontStorage::setRootForTests,
                       &ReaderBackgroundStorage::setRootForTests, &CharacterPortraitStorage::setRootForTests})
        reset(QString());
    // AppPaths holds state of its own, apart from the stores' roots, so it is reset before the
    // first init asks for the base directory.
    AppPaths::resetForTests();
    LogCapture log;
    runTask(BookStorage::init());
    runTask(ReaderBackgroundStorage::init());
    runTask(ReaderFontStorage::init());
    runTask(NovelCoverStorage::init());
    runTask(CharacterPortraitStorage::init());
    runTask(RemoteBookCoverStorage::init());
    const QString base = data.path();
    // Six calls give four lines, in the order of the calls: the font and portrait stores set their
    // roots without logging. Their directories are checked below instead.
    EXPECT_EQ(log.lines(), (QStringList{"[BookStorage] base=" + base + "/books",
                                        "[ReaderBackgroundStorage] base=" + base + "/reader_bg",
                                        "[NovelCoverStorage] base=" + base + "/novel_covers",
                                        "[RemoteBookCoverStorage] base=" + base + "/remote_covers"}));
    for (const char *created : {"reader_bg", "reader_fonts", "novel_covers", "character_portraits"})
        EXPECT_TRUE(QFileInfo(base + "/" + created).isDir()) << created;
    // Setting a root does not always create it. These two directories are made by the first write,
    // so code that lists or sweeps them has to cope with a missing directory.
    for (const char *later : {"books", "remote_covers"})
        EXPECT_FALSE(QFileInfo::exists(base + "/" + later)) << later;
    // TearDown clears the stores' roots but not the state of AppPaths, so the test resets that
    // itself before the temporary directory goes away.
    AppPaths::resetForTests();
}
