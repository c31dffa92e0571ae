/*
 * Runs comic imports end to end: archives are built in memory, written as picked files and
 * imported through ImportFixture, and the tests then check the returned Book, the files below the
 * book root and the database rows. For refused and cancelled imports the book root is the
 * evidence, as rootEntries() and tempFiles() show whatever was left there. Locked comics go
 * through LocalImportQueue, where each retry is a new task. Two tests read and save pages through
 * ComicRepository on the same database. The manifest's JSON rules are tested on text alone,
 * without a fixture.
 */
#include "features/books/data/comic/comic_manifest.h"
#include "features/books/data/comic/comic_repository.h"
#include "features/books/domain/local_import_queue.h"
#include "import_fixture.h"
#include "support/books/comic_fixtures.h"
#include "support/wait_until.h"

#include "core/state/app_scope.h"
#include "features/books/seams/book_reader_links.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <algorithm>

namespace {

class ComicImport : public ImportFixture
{
protected:
    // The kept copies and temporary files left in the book root.
    QStringList tempFiles() const { return rootEntries().filter(LocalBookImporter::tempFilePrefix()); }

    // Both pages carry the encrypted flag, so without the password the archive has no page to fall
    // back on.
    static QByteArray lockedCbz(const QByteArray &password)
    {
        QList<ComicEntry> entries{pageEntry("1.png", comicPage(60, 90)), pageEntry("2.png", comicPage(60, 90))};
        // Taken by reference, so that the flag lands in the list handed to buildCbz().
        for (ComicEntry &e : entries)
            e.encrypted = true;
        return buildCbz(entries, password);
    }
};

// Text that is not a JSON object gives an empty object, so a typing slip in a literal would read
// as a manifest without pages, not as a parse error.
QJsonObject parseJson(const char *text) { return QJsonDocument::fromJson(text).object(); }

}  // namespace

TEST_F(ComicImport, StoresPagesCoverManifestMetaAndRow)
{
    // Three times as wide as high and first in reading order, so the cover choice has to pass over
    // it.
    const QByteArray wide = comicPage(300, 100);
    // JPEG bytes under a .png name: the stored page and the cover must take their extension from
    // the content, hence 1.jpg and cover.jpg below.
    const QByteArray tall = comicPage(60, 90, "JPEG");
    QList<double> progress;
    const Book book = importPicked("My_Comic__01.cbz",
                                   buildCbz({pageEntry("a/1.png", wide), pageEntry("a/2.png", tall),
                                             pageEntry("b/1.png", comicPage(60, 90)), pageEntry("b/2.jpg", "junk")}),
                                   {}, [&](double p) { progress << p; });
    // Underscores become spaces and a run of them becomes one: My_Comic__01 gives "My Comic 01".
    EXPECT_EQ(book.title, QStringLiteral("My Comic 01"));
    EXPECT_EQ(book.format, QStringLiteral("cbz"));
    // Four image names went in, but b/2.jpg holds no image and is dropped without failing the
    // import.
    EXPECT_EQ(book.sectionCount, 3);
    // The cover is the first page that is not wide, stored with its own kind.
    ASSERT_TRUE(book.coverUrl);
    EXPECT_TRUE(book.coverUrl->endsWith(QStringLiteral("/cover.jpg")));
    // contains() compares doubles exactly, so the importer has to report these very values.
    EXPECT_TRUE(progress.contains(0.85) && progress.contains(0.9) && progress.last() == 1.0);

    const QString key = book.bookKey;
    const QJsonObject manifest = jsonFile(key + QStringLiteral("/comic.json"));
    // Pages are renumbered from 0 across the folders, and each path is relative to the book root,
    // beginning with the book's key.
    EXPECT_EQ(manifest.value("pages").toArray(),
              QJsonArray({key + "/pages/0.png", key + "/pages/1.jpg", key + "/pages/2.png"}));
    // Width comes first: page 1 is the 60 by 90 one.
    EXPECT_EQ(manifest.value("sizes").toArray().at(1).toArray(), QJsonArray({60, 90}));
    // One chapter for each folder that holds pages, here a and b.
    EXPECT_EQ(manifest.value("chapters").toArray().size(), 2);
    EXPECT_EQ(manifest.value("mode").toString(), QStringLiteral("ltr"));
    EXPECT_FALSE(manifest.contains("summary"));
    const QJsonObject meta = jsonFile(key + QStringLiteral("/meta.json"));
    EXPECT_EQ(meta.value("format").toString(), QStringLiteral("cbz"));
    EXPECT_EQ(meta.value("pages").toInt(), 3);
    // toArray() also gives an empty array for a missing field; the order check below is what
    // proves that "sections" was written.
    EXPECT_EQ(meta.value("sections").toArray(), QJsonArray());
    EXPECT_EQ(meta.value("source").toString(), QStringLiteral("local"));
    // The stored text keeps its fields in their fixed order, not sorted.
    QFile metaFile(booksRoot() + u'/' + key + QStringLiteral("/meta.json"));
    // Read as raw text because QJsonObject sorts its keys, so a parsed object could not show the
    // stored order.
    ASSERT_TRUE(metaFile.open(QIODevice::ReadOnly));
    const QByteArray metaText = metaFile.readAll();
    QList<qsizetype> at;
    for (const char *field : {"book_key", "source", "format", "sections", "pages", "last_updated"})
        at << metaText.indexOf(QByteArray("\"") + field + "\":");
    // Position 1 is right after the opening brace. A missing field gives -1, which fails here for
    // the first one and breaks the ascending order for a later one.
    EXPECT_EQ(at.first(), 1) << metaText.constData();
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << metaText.constData();

    const QList<UserBookLocal> rows = bookRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].sectionCount, 3);
    EXPECT_EQ(rows[0].textRev, QString());
    // A comic's sectionCount counts its pages; it has no rows in book_sections.
    EXPECT_TRUE(sectionRows(key).isEmpty());
    EXPECT_TRUE(tempFiles().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(booksRoot() + u'/' + key + QStringLiteral("/pages/1.jpg")));
}

TEST_F(ComicImport, MangaTarAndRarFormats)
{
    // The title in ComicInfo wins over the file name, which would have given "m".
    const QByteArray info = "<ComicInfo><Title>Manga</Title><Manga>YesAndRightToLeft</Manga>"
                            "<Summary>Short</Summary></ComicInfo>";
    const Book cbt = importPicked("m.cbt", buildCbt({pageEntry("1.png", comicPage(60, 90)), pageEntry("ComicInfo.xml", info)}));
    EXPECT_EQ(cbt.format, QStringLiteral("cbt"));
    EXPECT_EQ(cbt.title, QStringLiteral("Manga"));
    const std::optional<ComicManifest> manifest = runTask(ComicManifest::load(cbt.bookKey));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->mode, ComicReadingMode::rightToLeft);
    EXPECT_EQ(manifest->summary, QStringLiteral("Short"));

    // The page heights come to 94 and 95, so the two archives differ in their pages as well as in
    // their RAR version.
    for (const int version : {4, 5}) {
        const Book cbr = importPicked(QStringLiteral("r%1.cbr").arg(version),
                                      buildCbr({pageEntry("1.png", comicPage(60, 90 + version))}, version));
        EXPECT_EQ(cbr.format, QStringLiteral("cbr"));
        EXPECT_EQ(cbr.sectionCount, 1);
    }
}

// A CBR in volumes is imported from its first volume with the others beside it, also when a later volume is the
// one picked; with one gone, the import is refused by that volume's name and nothing is kept.
TEST_F(ComicImport, AVolumeSetIsImportedWholeAndAMissingVolumeIsNamed)
{
    const QByteArray big = comicPage(200, 300, "BMP");
    const QList<QByteArray> volumes =
        buildCbrVolumes({pageEntry("1.bmp", big), pageEntry("2.bmp", big), pageEntry("3.bmp", big)}, {1});
    ASSERT_EQ(volumes.size(), 2);
    // Only written to disk, not imported: picked() puts both volumes in one directory, where the
    // import of part2 has to find it.
    const QString first = picked("Saga.part1.cbr", volumes[0]);
    const Book book = importPicked("Saga.part2.cbr", volumes[1]);
    EXPECT_EQ(book.format, QStringLiteral("cbr"));
    EXPECT_EQ(book.sectionCount, 3) << "the later volume stands for its set";
    EXPECT_EQ(book.title, QStringLiteral("Saga")) << "named as the work, not as its first volume";
    // The set counts as the same book whichever volume is picked: it went in through part2 and is
    // refused through part1.
    EXPECT_THROW(importPicked("Saga.part1.cbr", volumes[0]), DuplicateBookError) << "the set is in once";
    EXPECT_TRUE(QFileInfo::exists(first) && QFileInfo::exists(QFileInfo(first).path() + QStringLiteral("/Saga.part2.cbr")))
        << "the user's volumes are left where they are";

    // Another work, so that its first volume is no duplicate of the first's.
    const QList<QByteArray> epic =
        buildCbrVolumes({pageEntry("a.bmp", big), pageEntry("b.bmp", big), pageEntry("c.bmp", big)}, {1});
    // Gives the name of the volume reported missing, or an empty string if the import went
    // through. Another exception type is not caught and fails the test.
    const auto refused = [&] {
        try {
            importPicked("Epic.part1.cbr", epic[0]);
        } catch (const ComicMissingVolumeError &e) {
            return e.volume;
        }
        return QString();
    };
    EXPECT_EQ(refused(), QStringLiteral("Epic.part2.cbr"));
    // The one row is Saga's; the refused Epic added none.
    EXPECT_EQ(bookRows().size(), 1);
    EXPECT_TRUE(tempFiles().isEmpty());
}

TEST_F(ComicImport, AFailedOrCancelledImportLeavesNothing)
{
    // Pages are written before the refusal comes: the book's directory goes with them.
    QList<ComicEntry> pagesThenBroken{pageEntry("1.png", comicPage(60, 90))};
    for (int i = 0; i < 3; ++i)
        pagesThenBroken.append(pageEntry(QString::number(i + 2) + ".png", comicPage(60, 90)));
    QByteArray broken = buildCbr(pagesThenBroken, 4);
    // The cut takes only the tail, so the pages at the front can still be read before the damage
    // is met.
    broken.truncate(broken.size() - 300);
    EXPECT_THROW(importPicked("broken.cbr", broken), ComicMalformedError);
    // The archive itself reads well, but neither entry is an image: having no pages is a different
    // error from being damaged.
    EXPECT_THROW(importPicked("empty.cbz", buildCbz({pageEntry("a.txt", "x"), pageEntry("b.png", "not a png")})),
                 ComicEmptyError);
    EXPECT_THROW(importPicked("x.cb7", QByteArray("7z\xBC\xAF\x27\x1C", 6) + QByteArray(64, '\0')),
                 ComicUnsupportedContainerError);
    // The progress callback sets the flag that the cancel check reads. The import thus runs
    // undisturbed up to 0.85 and stops at its next check, late enough to have files to remove.
    bool late = false;
    EXPECT_THROW(importPicked("c.cbz", buildCbz({pageEntry("1.png", comicPage(60, 90))}), [&] { return late; },
                              [&](double p) { late = p >= 0.85; }),
                 ImportCancelledError);
    // Nothing is cleared between the four attempts, so these two checks speak for all of them.
    EXPECT_TRUE(bookRows().isEmpty());
    EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(' ').toStdString();
}

TEST_F(ComicImport, LockedComicsAreUnlockedOrDiscardedThroughTheQueue)
{
    LocalImportQueue queue(importer());
    const QString first = queue.enqueueFile(ImportFile::fromPath(picked("locked.cbz", lockedCbz("open sesame"))));
    LocalImportTask failed = runTask(queue.waitFor(first));
    const ComicEncryptedError *encrypted = failed.errorAs<ComicEncryptedError>();
    ASSERT_NE(encrypted, nullptr) << failed.errorText().toStdString();
    // No password was tried yet. This flag tells a first request for a password from a failed
    // attempt.
    EXPECT_FALSE(encrypted->wrongPassword);
    ASSERT_TRUE(encrypted->locked);
    EXPECT_EQ(encrypted->locked->displayName, QStringLiteral("locked.cbz"));
    // Taken as a string of its own, since failed is assigned anew below while this path is still
    // needed.
    const QString kept = encrypted->locked->path;
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_EQ(rootEntries(), QStringList({QFileInfo(kept).fileName()}));  // no book directory

    // An id the queue does not know starts no task, so no new id comes back.
    EXPECT_FALSE(queue.unlock(QStringLiteral("li-unknown"), QStringLiteral("x")));
    // Each unlock() starts a new task with its own id. The next attempt is made on the latest
    // failed one, so the chain runs first, wrongId, rightId.
    const std::optional<QString> wrongId = queue.unlock(first, QStringLiteral("nope"));
    ASSERT_TRUE(wrongId);
    failed = runTask(queue.waitFor(*wrongId));
    ASSERT_NE(failed.errorAs<ComicEncryptedError>(), nullptr);
    EXPECT_TRUE(failed.errorAs<ComicEncryptedError>()->wrongPassword);
    EXPECT_EQ(failed.displayName, QStringLiteral("locked.cbz"));
    // A wrong password must not cost the user the copy, as the next attempt reads it again.
    EXPECT_TRUE(QFileInfo::exists(kept));

    const std::optional<QString> rightId = queue.unlock(*wrongId, QStringLiteral("open sesame"));
    ASSERT_TRUE(rightId);
    const LocalImportTask done = runTask(queue.waitFor(*rightId));
    ASSERT_EQ(done.status, LocalImportStatus::done) << done.errorText().toStdString();
    // The title comes from the name of the picked file, carried along through both retries, not
    // from the temporary copy's name.
    EXPECT_EQ(done.book->title, QStringLiteral("locked"));
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_TRUE(tempFiles().isEmpty());

    // Dismissing a locked task deletes its copy; a copy already gone by hand is no error.
    const QString second = queue.enqueueFile(ImportFile::fromPath(picked("other.cbz", lockedCbz("pw2"))));
    const LocalImportTask again = runTask(queue.waitFor(second));
    ASSERT_NE(again.errorAs<ComicEncryptedError>(), nullptr);
    ASSERT_EQ(tempFiles().size(), 1);
    queue.dismiss(second);
    // The copy may go only after dismiss() has returned, so the test waits for it before checking.
    settleUntil([&] { return tempFiles().isEmpty(); });
    EXPECT_TRUE(tempFiles().isEmpty());
    const QString third = queue.enqueueFile(ImportFile::fromPath(picked("third.cbz", lockedCbz("pw3"))));
    const LocalImportTask thirdFailed = runTask(queue.waitFor(third));
    QFile::remove(thirdFailed.errorAs<ComicEncryptedError>()->locked->path);
    queue.dismiss(third);
    EXPECT_FALSE(queue.byId(third));
}

TEST_F(ComicImport, AnEncryptedRarKeepsNoCopy)
{
    QList<ComicEntry> entries{pageEntry("1.png", comicPage(60, 90))};
    entries[0].encrypted = true;
    try {
        importPicked("locked.cbr", buildCbr(entries, 4));
        FAIL() << "imported";
    } catch (const ComicEncryptedError &e) {
        EXPECT_FALSE(e.wrongPassword);
        // Unlike a locked CBZ, the error carries no kept copy, so there is nothing to unlock later
        // and the book root stays empty.
        EXPECT_FALSE(e.locked);
    }
    EXPECT_TRUE(rootEntries().isEmpty());
}

TEST_F(ComicImport, RepositoryOpensSavesAndTellsTheFormat)
{
    QList<ComicEntry> pages;
    for (int i = 0; i < 5; ++i)
        pages.append(pageEntry(QString::number(i) + ".png", comicPage(60, 90)));
    const Book book = importPicked("five.cbz", buildCbz(pages));
    ComicRepository repo(db());
    EXPECT_EQ(runTask(repo.formatOf(book.bookKey)), QStringLiteral("cbz"));
    // An unknown key is an empty result for both formatOf() and open(), not an exception.
    EXPECT_EQ(runTask(repo.formatOf(QStringLiteral("local-none"))), std::nullopt);
    EXPECT_FALSE(runTask(repo.open(QStringLiteral("local-none"))));

    EXPECT_EQ(runTask(repo.open(book.bookKey))->startPage, 0);
    // Pages count from 0, so page 4 of 5 is the last one.
    runTask(repo.savePage(book.bookKey, 4, 5));
    // Written straight to the row to get a custom title of blanks only; open() has to pass over it
    // and give the book's own title.
    runTask(db().run([key = book.bookKey](SqlConnection &conn) {
        conn.execute(QStringLiteral("UPDATE user_books SET custom_title = '   ' WHERE book_key = ?"), {key});
    }));
    // A negative page asks for no page in particular, so the saved page 4 is used; a page within
    // the book, such as 2 below, goes before the saved one.
    const std::optional<ComicSession> saved = runTask(repo.open(book.bookKey, -1));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->startPage, 4);
    EXPECT_EQ(saved->title, QStringLiteral("five"));
    EXPECT_EQ(runTask(repo.open(book.bookKey, 250))->startPage, 4);  // clamped to the last page
    EXPECT_EQ(runTask(repo.open(book.bookKey, 2))->startPage, 2);
    const QList<SqlRow> progress = runTask(db().select(QStringLiteral("SELECT scroll_pct FROM book_progresses"), {}));
    ASSERT_EQ(progress.size(), 1);
    // The last page is stored as 1.0 and page 3 of 5 as 0.0: the column tells whether the end was
    // reached, not the share of pages read.
    EXPECT_EQ(std::get<double>(progress[0].value(QStringLiteral("scroll_pct"))), 1.0);
    runTask(repo.savePage(book.bookKey, 3, 5));
    EXPECT_EQ(std::get<double>(runTask(db().select(QStringLiteral("SELECT scroll_pct FROM book_progresses"), {}))[0]
                                   .value(QStringLiteral("scroll_pct"))),
              0.0);

    // A manifest without pages is no session.
    QFile::remove(booksRoot() + u'/' + book.bookKey + QStringLiteral("/comic.json"));
    EXPECT_FALSE(runTask(repo.open(book.bookKey)));
}

// A saved page is handed to the book sync's own clock (a push some seconds later), never pushed at once: a run of
// page turns sends one request, not one a page.
TEST_F(ComicImport, ASavedPageLeavesItsPushToTheSyncClock)
{
    // Stands in for the book sync and notes its calls in order: flush() is the push at once,
    // progressChanged() the one left to the clock.
    struct Recording : BookSyncScheduler
    {
        QStringList calls;
        QCoro::Task<> flush() override { calls << QStringLiteral("flush"); co_return; }
        void progressChanged(bool urgent) override { calls << (urgent ? QStringLiteral("section") : QStringLiteral("scroll")); }
    };
    ScopedAppScope scoped;
    auto owned = std::make_unique<Recording>();
    // The scope takes ownership below, so this plain pointer is valid only while the scope still
    // holds the scheduler.
    Recording *recording = owned.get();
    scoped.scope().set<BookSyncScheduler>(std::move(owned));
    const Book book = importPicked("two.cbz", buildCbz({pageEntry("1.png", comicPage(60, 90)), pageEntry("2.png", comicPage(60, 90))}));
    // Whatever the import itself reported is dropped, so that the list holds the calls of
    // savePage() alone.
    recording->calls.clear();
    ComicRepository repo(db());
    runTask(repo.savePage(book.bookKey, 1, 2));
    // Comparing the whole list also rules out a "flush" and a second report.
    EXPECT_EQ(recording->calls, QStringList{QStringLiteral("section")});
}

TEST(ComicManifestJson, ReadsToleratesAndRefuses)
{
    // Single bad items are dropped or blanked, and the rest is still read. The number 5 is no
    // page, which leaves four. A size that is null, has a zero side or holds a string becomes
    // nullopt but keeps its place, so later sizes stay with their pages. Chapters need a text
    // title, and an unknown mode word falls back to left to right.
    const std::optional<ComicManifest> m = ComicManifest::fromJson(parseJson(
        R"({"pages": ["k/pages/0.png", 5, "k/pages/1.png", "k/pages/2.png", "k/pages/3.png"],
            "sizes": [[800, 1200], null, [0, 5], [800, "1200"]],
            "chapters": [{"title": "One", "start": 0}, {"title": 2, "start": 5}, {"start": 9}, {"title": "Ten", "start": 10}],
            "mode": "sideways"})"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->pages.size(), 4);
    EXPECT_EQ(m->sizes, (QList<std::optional<ComicPageSize>>{ComicPageSize{800, 1200}, std::nullopt, std::nullopt,
                                                             std::nullopt}));
    // The aspect is height by width, 1200 / 800 = 1.5. Pages without a size and page numbers out
    // of range get 1.54.
    EXPECT_DOUBLE_EQ(m->aspectOf(0), 1.5);
    for (const int page : {-1, 1, 3, 99})
        EXPECT_DOUBLE_EQ(m->aspectOf(page), 1.54) << page;
    EXPECT_EQ(m->chapters, (QList<ComicChapterMark>{{"One", 0}, {"Ten", 10}}));
    // A page belongs to the last chapter that starts at or before it: 9 is still in "One", 10
    // opens "Ten".
    EXPECT_EQ(m->chapterAt(9)->title, QStringLiteral("One"));
    EXPECT_EQ(m->chapterAt(10)->title, QStringLiteral("Ten"));
    EXPECT_EQ(m->mode, ComicReadingMode::leftToRight);
    ComicManifest late;
    late.pages = {"a"};
    late.chapters = {{"Three", 3}};
    // Page 2 comes before the first mark at 3, so it is in no chapter.
    EXPECT_FALSE(late.chapterAt(2));

    // Empty or absent pages mean no manifest, while a field of the wrong JSON type throws. A mode
    // of 3 is therefore an error, though the unknown word "sideways" is not.
    EXPECT_FALSE(ComicManifest::fromJson(parseJson(R"({"pages": []})")));
    EXPECT_FALSE(ComicManifest::fromJson(parseJson(R"({"sizes": []})")));
    for (const char *bad : {R"({"pages": "x"})", R"({"pages": ["a"], "sizes": {}})", R"({"pages": ["a"], "mode": 3})",
                            R"({"pages": ["a"], "summary": []})"})
        EXPECT_THROW(ComicManifest::fromJson(parseJson(bad)), ComicManifestError) << bad;

    // The missing second size is part of the round trip: toJson() has to write something in its
    // place for the lists to compare equal.
    ComicManifest full{{"k/pages/0.png", "k/pages/1.jpg"}, {ComicPageSize{10, 20}, std::nullopt},
                       {{"A", 0}, {"B", 1}}, ComicReadingMode::vertical, QStringLiteral("Sum")};
    EXPECT_EQ(ComicManifest::fromJson(full.toJson()), full);
    EXPECT_EQ(ComicManifest::fromJson(full.copyWith(ComicReadingMode::rightToLeft).toJson())->mode,
              ComicReadingMode::rightToLeft);
}

TEST_F(ComicImport, PagePathsStayInsideTheBook)
{
    const Book book = importPicked("p.cbz", buildCbz({pageEntry("1.png", comicPage(60, 90))}));
    const QString key = book.bookKey;
    // Only entry 0 is a page of this book. Entry 1 climbs out with "..", entry 2 is absolute, and
    // entry 3 lies in the right directory but is a link leading out, which its text alone does not
    // show. Indexes 4 and -1 are outside the list.
    ComicManifest m{{key + "/pages/0.png", key + "/../other/0.png", "/etc/passwd", key + "/pages/link.png"},
                    {}, {}, {}, {}};
    QFile::link(QStringLiteral("/etc/hostname"), booksRoot() + u'/' + key + QStringLiteral("/pages/link.png"));
    EXPECT_EQ(m.pagePath(key, 0), booksRoot() + u'/' + key + QStringLiteral("/pages/0.png"));
    for (const int page : {1, 2, 3, 4, -1})
        EXPECT_FALSE(m.pagePath(key, page)) << page;
}
