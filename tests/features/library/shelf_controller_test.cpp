/*
 * Drives the library shelf without its screens: a test stores novels, opens a
 * LibraryShelfController on the fixture's database, changes options, feeds or selections and reads
 * back cards, header text and navigation signals. Database changes reach the controller through
 * the event loop, so checks on them wait with waitUntil or settleUntil, while many option and
 * selection changes are expected at once. Kind, selections, notices and several hooks are shared
 * instances or static settings, which is why tests put them back. Fake feeds for books and remote
 * books go into the app scope before the controller is opened. The card text, sheet, menu and
 * arrange grid rules are also tested directly, on rows built in memory or plain numbers.
 */
#include "core/logging/log.h"
#include "core/storage/cover_storage.h"
#include "features/library/presentation/providers/library_remote_books.h"
#include "features/library/presentation/providers/library_shelf_books_feed.h"
#include "features/library/presentation/providers/library_shelf_preferences.h"
#include "features/library/presentation/providers/library_view_options.h"
#include "features/library/presentation/providers/shelf_notifiers.h"
#include "features/library/presentation/screens/library_shelf_controller.h"
#include "features/library/presentation/screens/library_shelf_parts.h"
#include "features/library/presentation/screens/shelf_arrange.h"
#include "features/library/presentation/screens/sort_filter_sheet.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/time.h"
#include "library_fixture.h"
#include "core/storage/chapter_storage.h"
#include "core/state/app_scope.h"
#include "features/reader/data/chapter_service.h"
#include "core/network/http_client.h"
#include "support/wait_until.h"
#include "l10n/localizations.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

class ShelfController : public LibraryFixture
{
protected:
    // Rows stored before this call are there for the first load. Whatever a test changes
    // afterwards comes in later and needs its own wait.
    std::unique_ptr<LibraryShelfController> open()
    {
        auto controller = std::make_unique<LibraryShelfController>(db(), service());
        EXPECT_TRUE(waitUntil([&] { return controller->state() != QLatin1String("loading"); }));
        // Runs the event loop a little longer, so that updates queued just behind the end of
        // loading are handled before the test looks.
        QTest::qWait(30);
        return controller;
    }
    // Gives the keys in shelf order, so comparisons check order as well as content. Books and
    // remote books are included when they stand on the shelf; a featured item that has left the
    // shelf is not.
    QStringList itemKeys(const LibraryShelfController &c)
    {
        QStringList keys;
        for (const QVariant &item : c.items())
            keys << item.toMap().value("key").toString();
        return keys;
    }
};

TEST_F(ShelfController, backClearsASelectionBeforeItPops)
{
    addNovel("a", "Alpha");
    addNovel("b", "Beta");
    auto c = open();
    // A press starts the selection with this novel, so the tap that follows makes it two.
    c->pressNovel("a");
    EXPECT_TRUE(c->selection()->active());
    c->tapNovel("b"); // while selecting a tap toggles instead of opening
    EXPECT_EQ(c->selection()->count(), 2);
    // false means the back press was used up by clearing the selection; true, on the second press,
    // lets the page pop.
    EXPECT_FALSE(c->handleBack());
    EXPECT_FALSE(c->selection()->active());
    EXPECT_TRUE(c->handleBack());
}

// A card shows the user's own cover from its file in the cover folder; a name leading outside that folder, or
// a file no longer there, shows none.
TEST_F(ShelfController, aCardsOwnCoverIsItsFileInTheCoverFolder)
{
    QTemporaryDir covers;
    // The cover folder is placed one level inside the temporary folder, so that "../outside.png"
    // leads to a real file that the test can create.
    NovelCoverStorage::setRootForTests(covers.path() + QStringLiteral("/novel_covers"));
    QDir().mkpath(NovelCoverStorage::root());
    QFile file(NovelCoverStorage::root() + QStringLiteral("/a_1.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();
    // This file exists on purpose. Beta's missing cover must come from the name leaving the
    // folder, not from the file being absent, which is Gamma's case.
    QFile outside(covers.path() + QStringLiteral("/outside.png"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    addNovel("a", "Alpha");
    addNovel("b", "Beta");
    addNovel("c", "Gamma");
    runTask(db().execute("UPDATE novels SET custom_cover_path = 'a_1.png' WHERE novel_key = 'a'"));
    runTask(db().execute("UPDATE novels SET custom_cover_path = '../outside.png' WHERE novel_key = 'b'"));
    runTask(db().execute("UPDATE novels SET custom_cover_path = 'gone.png' WHERE novel_key = 'c'"));
    auto c = open();
    QHash<QString, QString> paths;
    for (const QVariant &item : c->items())
        paths.insert(item.toMap().value("key").toString(), item.toMap().value("coverPath").toString());
    EXPECT_EQ(paths.value("a"), NovelCoverStorage::root() + QStringLiteral("/a_1.png"));
    EXPECT_EQ(paths.value("b"), QString());
    EXPECT_EQ(paths.value("c"), QString());
    // The shelf pick's ring shows the same covers.
    int ownInRing = 0;
    // The same entry can fill several slots of the ring, so Alpha's are counted rather than
    // expected once. Without the count, a ring that lacks Alpha would pass unnoticed.
    for (const QVariant &slot : c->pick()->pickRandom().value("ring").toList()) {
        const QVariantMap cover = slot.toMap();
        if (cover.value("title") == QStringLiteral("Alpha")) {
            EXPECT_EQ(cover.value("coverPath").toString(), NovelCoverStorage::root() + QStringLiteral("/a_1.png"));
            ++ownInRing;
        } else {
            EXPECT_EQ(cover.value("coverPath").toString(), QString());
        }
    }
    EXPECT_GT(ownInRing, 0);
    // And so do the arrange popup's tiles.
    std::unique_ptr<ShelfArrangeModel> arrange(c->sheets()->openArrange(nullptr));
    // Waits for all three tiles, because the loop below would succeed on an empty list.
    ASSERT_TRUE(waitUntil([&] { return arrange->tiles().size() == 3; }));
    for (const QVariant &tile : arrange->tiles())
        EXPECT_EQ(tile.toMap().value("coverPath").toString(), paths.value(tile.toMap().value("key").toString()))
            << tile.toMap().value("key").toString().toStdString();
    // The root is a static setting and the temporary folder is deleted at the end of this test, so
    // the root must not stay pointed at it.
    NovelCoverStorage::setRootForTests(QString());
}

TEST_F(ShelfController, narrowingTheShelfClearsTheSelection)
{
    addNovel("a", "Alpha", 0, 0, "https://one.com/a");
    addNovel("b", "Beta");
    auto c = open();
    const std::function<void()> changes[] = {
        [&] { c->options().selectCategory(QStringLiteral("x")); },
        [&] { c->filters()->focusSource("one.com"); },
        [&] { c->options().setDownloadedOnly(true); },
        [&] { c->options().setStatusFilter({QStringLiteral("plan")}); },
        [&] { LibraryShelfKindNotifier::instance().select(LibraryShelfKind::books); },
    };
    for (const auto &change : changes) {
        // Selects again in each round, directly in the shared selection, as the change before has
        // just cleared it. The changes are not undone in between, so the later ones act on a shelf
        // that is already narrowed; the clearing is expected without a wait.
        LibrarySelections::instance().novels()->selectAll({"a"});
        change();
        EXPECT_FALSE(c->selection()->active());
    }
}

TEST_F(ShelfController, anEmptyLibraryWithAFilterShowsTheShelfWithItsEmptyState)
{
    auto c = open();
    EXPECT_EQ(c->state(), "empty");
    // The library still holds no novel. A set filter alone turns the whole-page "empty" state into
    // a shelf with an empty message, so that the filter can be reached and removed.
    c->options().setStatusFilter({QStringLiteral("plan")});
    ASSERT_TRUE(waitUntil([&] { return c->state() == QStringLiteral("content"); }));
    EXPECT_EQ(c->emptyKind(), "statusFilter");
    // Now two reasons apply at once. The pause below gives the download filter time to take over
    // the message, which it must not do.
    c->options().setDownloadedOnly(true);
    QTest::qWait(30);
    settleUntil([&] { return c->emptyKind() == "statusFilter"; });
    EXPECT_EQ(c->emptyKind(), "statusFilter"); // the status filter wins
}

TEST_F(ShelfController, searchNarrowsAndSelectAllTakesOnlyTheMatches)
{
    addNovel("a", "Dragon Harbor");
    addNovel("b", "Quiet River");
    auto c = open();
    EXPECT_EQ(c->headerTitle(), "Library · 2 titles");
    {
        // The library tab stays alive under Settings: a language chosen there rewords its header at once.
        QSignalSpy changed(c.get(), &LibraryShelfController::changed);
        // The earlier choice is remembered and put back before the expectations, so the header is
        // in English again for the rest of the test. The French text is read while the choice is
        // in force.
        const QString was = CurrentLocalizations::instance().chosenLanguage();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
        const QString french = c->headerTitle();
        CurrentLocalizations::instance().setChosenLanguage(was);
        EXPECT_GE(changed.count(), 1);
        EXPECT_EQ(french, QStringLiteral("Bibliothèque · 2 titres"));
        EXPECT_EQ(c->headerTitle(), "Library · 2 titles");
    }
    c->filters()->toggleSearch();
    // The query is trimmed and compared without regard to case, so it finds "Dragon Harbor" alone.
    // One match also takes the singular form in the header.
    c->filters()->setSearchQuery("  HARBOR ");
    EXPECT_EQ(c->headerTitle(), "Library · 1 match");
    // Select all works on what the search leaves: "b" is in the library but not in the selection.
    c->selection()->selectAll();
    EXPECT_EQ(LibrarySelections::instance().novels()->keys(), QStringList{"a"});
    c->filters()->setSearchQuery("nothing");
    EXPECT_EQ(c->emptyKind(), "noResults");
    c->filters()->toggleSearch(); // closing empties the query
    EXPECT_EQ(c->filters()->searchQuery(), "");
}

TEST_F(ShelfController, featuredCurrentReadLeavesTheShelfAndRemovalWaitsForTheUndoWindow)
{
    addNovel("a", "Alpha", 50);
    addNovel("b", "Beta", 10);
    // Saved chapter indexes start at 0. Index 9 of 10 chapters is shown as chapter 10, and (9 + 1)
    // / 10 gives 100 percent.
    runTask(db().execute("UPDATE novels SET chapter_count = 10"));
    setProgress("a", 9);
    setProgress("b", 1);
    auto c = open();
    ASSERT_TRUE(waitUntil([&] { return c->featured().value("key").toString() == QStringLiteral("a"); }));
    EXPECT_EQ(c->featured().value("featuredChapterText").toString(), "CH 10 / 10");
    EXPECT_EQ(c->featured().value("percent").toInt(), 100);
    EXPECT_EQ(itemKeys(*c), QStringList{"b"});

    // Sorted by source, the grid and the list read in runs of one source: no featured card, every item on the
    // shelf. The status view does not group by source, so the current read stands featured there again.
    c->options().selectSort(QStringLiteral("source"));
    settleUntil([&] { return c->featured().isEmpty(); });
    EXPECT_TRUE(c->featured().isEmpty());
    EXPECT_EQ(itemKeys(*c).size(), 2);
    c->setViewMode(QStringLiteral("status"));
    settleUntil([&] { return !c->featured().isEmpty(); });
    EXPECT_EQ(c->featured().value("key").toString(), QStringLiteral("a"));
    EXPECT_EQ(itemKeys(*c), QStringList{"b"});
    c->setViewMode(QStringLiteral("grid"));
    c->options().selectSort(QStringLiteral("lastRead"));
    // Waits until Alpha is featured again, so that Beta is the only card on the shelf for the
    // removal checks below.
    ASSERT_TRUE(waitUntil([&] { return c->featured().value("key").toString() == QStringLiteral("a"); }));

    QSignalSpy snack(&AppNotices::instance(), &AppNotices::shown);
    c->pressNovel("b");
    // The keys are those selected when the confirmation opened; the selection's snack counts, it names no title.
    const QStringList confirmed = c->selection()->keys();
    // The second press takes "b" out again and empties the selection. The removal must therefore
    // work from the keys it is handed, as it would when the selection changes behind an open
    // confirmation.
    c->pressNovel("b");
    EXPECT_FALSE(c->selection()->active());
    c->selection()->remove(confirmed);
    ASSERT_EQ(snack.size(), 1);
    // The notice carries its id first and its text second; the id is what runs the undo action
    // further down.
    EXPECT_EQ(snack.last().at(1).toString(), L10n::libraryNovelsRemoved(1));
    EXPECT_FALSE(c->selection()->active());
    // The card leaves at once while its row stays in the table. That is what lets the undo bring
    // it back without writing the novel anew.
    ASSERT_TRUE(waitUntil([&] { return bool(itemKeys(*c).isEmpty()); }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM novels WHERE novel_key = 'b'"), 1); // still stored during the window
    AppNotices::instance().runAction(snack.last().at(0).toInt()); // undo
    ASSERT_TRUE(waitUntil([&] { return itemKeys(*c) == QStringList{"b"}; }));
}

// Remote books after the first entry, kept to the titles holding the search text, none while hidden.
class FakeRemoteBooks final : public LibraryRemoteBooks
{
public:
    // Tests change this list directly; the controller learns of it when changed() is emitted.
    QStringList titles;
    // Each library entry becomes a place with its index and no card. A remote book gets index -1
    // and brings its own card, since no entry stands behind it.
    QList<LibraryShelfPlace> place(const QList<ShelfEntry> &entries, bool hide, const QString &search,
                                   const QString &) const override
    {
        QList<LibraryShelfPlace> out;
        for (qsizetype i = 0; i < entries.size(); ++i)
            out.append(LibraryShelfPlace{i, {}});
        // The first remote book goes to position 1, or to 0 when there are no entries. Entries a
        // and b with one title give a, remote, b; at++ keeps several titles in their own order.
        qsizetype at = std::min<qsizetype>(1, out.size());
        for (const QString &title : titles)
            if (!hide && title.contains(search.trimmed(), Qt::CaseInsensitive))
                out.insert(at++, LibraryShelfPlace{-1, {{"remote", true}, {"key", "r-" + title}, {"title", title}}});
        return out;
    }
};

TEST_F(ShelfController, booksOnAnotherDeviceShowUnlessAFilterOtherThanTheSearchNarrowsTheShelf)
{
    auto fake = std::make_unique<FakeRemoteBooks>();
    // The scope takes ownership of the fake in the move below. This plain pointer stays usable
    // only as long as the scope keeps that object.
    FakeRemoteBooks *remote = fake.get();
    remote->titles = {"Glass Coast"};
    m_scope.scope().set<LibraryRemoteBooks>(std::move(fake));
    {
        // A library of remote books only is not an empty library.
        auto c = open();
        EXPECT_EQ(c->state(), "content");
        EXPECT_EQ(itemKeys(*c), QStringList{"r-Glass Coast"});
        EXPECT_EQ(c->emptyKind(), "");
        EXPECT_EQ(c->headerTitle(), L10n::libraryHeaderTitles(0));
    }
    addNovel("a", "Alpha", 0, 0, "https://one.com/a");
    addNovel("b", "Beta");
    // Gives both novels the same status, so the status view has exactly one row to look into.
    runTask(db().execute("UPDATE novels SET reading_status = 'reading'"));
    auto c = open();
    settleUntil([&] { return itemKeys(*c) == (QStringList{"a", "r-Glass Coast", "b"}); });
    ASSERT_EQ(itemKeys(*c), (QStringList{"a", "r-Glass Coast", "b"}));
    EXPECT_EQ(c->headerTitle(), L10n::libraryHeaderTitles(2)) << "the cloud's books stand on the shelf but are not counted";
    remote->titles << "Harbour Clock";
    // The new order is read straight after the signal, so the controller has to answer it directly
    // rather than on a later turn of the event loop.
    emit remote->changed();
    EXPECT_EQ(itemKeys(*c), (QStringList{"a", "r-Glass Coast", "r-Harbour Clock", "b"}));
    // Status rows group by reading status: remote books are not in them.
    ASSERT_EQ(c->statusRows().size(), 1);
    // Four cards stand on the shelf but the row holds two: just the stored novels.
    EXPECT_EQ(c->statusRows().first().toMap().value("items").toList().size(), 2);

    c->filters()->toggleSearch();
    c->filters()->setSearchQuery(" GLASS ");
    EXPECT_EQ(itemKeys(*c), QStringList{"r-Glass Coast"});
    EXPECT_EQ(c->emptyKind(), "");
    // The remote card satisfies the search, so there is no empty message, yet the header says 0
    // matches because it counts library titles alone.
    EXPECT_EQ(c->headerTitle(), L10n::libraryHeaderMatches(0));
    c->filters()->setSearchQuery("zzz");
    EXPECT_EQ(c->emptyKind(), "noResults");
    c->filters()->toggleSearch();

    // Each narrowing comes with its own undo, so it is tried by itself. If one were left on, it
    // would hide the remote books for all that follow and hide a mistake in them.
    struct Narrowing {
        const char *name;
        std::function<void()> on, off;
    } narrowings[] = {
        {"category", [&] { c->options().selectCategory(QStringLiteral("x")); }, [&] { c->options().selectCategory(std::nullopt); }},
        {"source", [&] { c->filters()->focusSource("one.com"); }, [&] { c->filters()->clearSources(); }},
        {"downloaded", [&] { c->options().setDownloadedOnly(true); }, [&] { c->options().setDownloadedOnly(false); }},
        {"status", [&] { c->options().setStatusFilter({QStringLiteral("plan")}); }, [&] { c->filters()->clearStatuses(); }},
        {"novels only", [&] { LibraryShelfKindNotifier::instance().select(LibraryShelfKind::novels); },
         [&] { LibraryShelfKindNotifier::instance().select(LibraryShelfKind::all); }},
    };
    for (const Narrowing &n : narrowings) {
        n.on();
        QTest::qWait(30);
        // The remote keys start with "r-" and neither novel's key contains it, so a search in the
        // joined keys is enough.
        settleUntil([&] { return !(itemKeys(*c).join(',').contains("r-")); });
        EXPECT_FALSE(itemKeys(*c).join(',').contains("r-")) << n.name;
        n.off();
        // Four cards are the two novels and the two remote books. This shows that the undo worked
        // before the next narrowing starts.
        settleUntil([&] { return itemKeys(*c).size() == 4; });
        ASSERT_EQ(itemKeys(*c).size(), 4);
    }
}

// The books area's books for the mixed shelf, as given; the last choices asked for are kept.
class FakeBooksFeed final : public LibraryShelfBooksFeed
{
public:
    QList<BookLibraryItem> books;
    // Set by hand, apart from the list: total() reports this number whatever items() returns, so
    // the two can differ under a filter.
    int count = 0;
    // Holds nothing until the controller calls watch(), and then the latest query only.
    std::optional<Query> asked;
    void watch(const Query &query) override { asked = query; }
    // The source filter is the one choice this fake obeys. Hidden statuses and the rest change
    // nothing in the list, so tests check those by looking at the recorded query.
    QList<BookLibraryItem> items() const override { return asked && asked->sourceFilterActive ? QList<BookLibraryItem>() : books; }
    int total() const override { return count; }
    QVariantMap cardOf(const BookLibraryItem &item) const override
    {
        return {{"key", item.book.bookKey}, {"title", item.book.title}, {"status", item.book.readingStatus.value_or(QString())}};
    }
    // Title and author are lowered here but the query is not, so the caller must pass it trimmed
    // and in lower case. " Okafor" would find nothing as it stands.
    bool matches(const BookLibraryItem &item, const QString &query) const override
    {
        return item.book.title.toLower().contains(query) || item.book.author.value_or(QString()).toLower().contains(query);
    }
    // The reader's path starts with "/book/", while a book's own page is under "/books/". The
    // tests use the difference to tell which of the two was opened.
    QString readLocation(const BookLibraryItem &item) const override { return "/book/" + item.book.bookKey; }
    QUrl featuredCard() const override { return QUrl("qrc:/featured-book.qml"); }
};

// The book gets no reading status, so it falls under "none", and no time of last reading. All
// books share one creation time, so that time cannot decide their order.
BookLibraryItem shelfBook(const QString &key, const QString &title, const QString &author)
{
    BookLibraryItem item;
    item.book.bookKey = key;
    item.book.title = title;
    item.book.author = author;
    item.book.format = QStringLiteral("epub");
    item.book.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return item;
}

class MixedShelf : public ShelfController
{
protected:
    // The books feed of the scope: two books, in the order the shelf shows them.
    FakeBooksFeed *installTwoBooks()
    {
        auto fake = std::make_unique<FakeBooksFeed>();
        // Kept before the fake is moved into the scope, so that tests can change its books and
        // emit its signal later.
        FakeBooksFeed *feed = fake.get();
        feed->books = {shelfBook("local-1", "Salt and Iron", "Mira Sol"), shelfBook("local-2", "Glass Cities", "R. Okafor")};
        feed->count = 2;
        m_scope.scope().set<LibraryShelfBooksFeed>(std::move(fake));
        return feed;
    }
};

// The novels' and the books' status shelves are apart: on a shelf of both, a done status gives one line for
// its novels and one for its books, each named by its kind and opening its own shelf.
TEST_F(MixedShelf, aDoneStatusFoldsToOneLinePerKindOnTheMixedShelf)
{
    installTwoBooks();
    addNovel("r", "Reading one", 0, 0, "https://one.com/r");
    addNovel("f", "Finished one", 0, 0, "https://one.com/f");
    addNovel("n", "No status one", 0, 0, "https://one.com/n");
    runTask(db().execute("UPDATE novels SET reading_status = 'reading' WHERE novel_key = 'r'"));
    runTask(db().execute("UPDATE novels SET reading_status = 'finished' WHERE novel_key = 'f'"));
    auto c = open();
    // Five are the three novels and the two books. Status rows are read only after both kinds have
    // arrived.
    settleUntil([&] { return c->items().size() == 5; });
    ASSERT_EQ(c->items().size(), 5);
    // Writes a row as status:folded or full:count:kind, so one list comparison covers order,
    // folding, number and naming together.
    const auto rows = [&] {
        QStringList out;
        for (const QVariant &row : c->statusRows()) {
            const QVariantMap map = row.toMap();
            out << QStringLiteral("%1:%2:%3:%4")
                       .arg(map.value("status").toString(), map.value("folded").toBool() ? "folded" : "full")
                       .arg(map.value("count").toInt())
                       .arg(map.value("subtitle").toString());
        }
        return out;
    };
    const QString novels = L10n::libraryShelfKindNovels();
    const QString books = L10n::libraryShelfKindBooks();
    // "none" appears twice: one line for the novel without a status and one for the two books. The
    // open "reading" row stays full and names no kind.
    EXPECT_EQ(rows(), (QStringList{"reading:full:1:", "finished:folded:1:" + novels, "none:folded:1:" + novels,
                                   "none:folded:2:" + books}));

    QSignalSpy navigate(c.get(), &LibraryShelfController::navigate);
    // Both calls get the same status but must lead to different shelves, the books' own and the
    // novels'.
    c->openBookStatusShelf(QStringLiteral("none"));
    c->openStatusShelf(QStringLiteral("none"));
    ASSERT_EQ(navigate.count(), 2);
    EXPECT_EQ(navigate.at(0).first().toString(), "/books/shelf/none");
    EXPECT_EQ(navigate.at(1).first().toString(), "/shelf/none");

    // Without books on the shelf the lines carry no kind.
    LibraryShelfKindNotifier::instance().select(LibraryShelfKind::novels);
    settleUntil([&] { return c->items().size() == 3; });
    EXPECT_EQ(rows(), (QStringList{"reading:full:1:", "finished:folded:1:", "none:folded:1:"}));
    LibraryShelfKindNotifier::instance().select(LibraryShelfKind::all);
}

// A book read last is the mixed shelf's featured item: it takes the featured place (the Books tab's picking-up
// card) and leaves the shelf unless the current read is kept there too; resuming it opens its reader.
TEST_F(MixedShelf, aBookReadLastIsFeaturedInPlaceOfTheNovels)
{
    FakeBooksFeed *feed = installTwoBooks();
    // The book is marked as started and read just now before the controller opens, so the first
    // load already sees it and no change signal is needed.
    feed->books[1].started = true;
    feed->books[1].book.lastReadAt = QDateTime::currentDateTimeUtc();
    addNovel("a", "Alpha", 0, 0, "https://one.com/a");
    auto c = open();
    settleUntil([&] { return c->featuredBook().value("key").toString() == QStringLiteral("local-2"); });
    EXPECT_EQ(c->featuredBook().value("key").toString(), "local-2");
    EXPECT_FALSE(c->featuredBook().value("selected").toBool());
    EXPECT_TRUE(c->featured().isEmpty()) << "no novel takes the book's place";
    EXPECT_EQ(c->featuredBookCard(), QUrl("qrc:/featured-book.qml"));
    // "local-2" has moved to the featured place. The header below still says 3, for one novel and
    // two books.
    EXPECT_EQ(itemKeys(*c), (QStringList{"a", "local-1"}));
    EXPECT_EQ(c->headerTitle(), L10n::libraryHeaderTitles(3)) << "the featured book still counts";

    QSignalSpy navigate(c.get(), &LibraryShelfController::navigate);
    c->resumeBook("local-2");
    ASSERT_EQ(navigate.size(), 1);
    EXPECT_EQ(navigate.first().at(0).toString(), "/book/local-2");

    // This preference puts the current read back among the cards while it stays featured. It is
    // shared, so the test switches it off again at its end.
    LibraryShelfPreferences::instance().setKeepCurrentOnShelf(true);
    settleUntil([&] { return itemKeys(*c).size() == 3; });
    EXPECT_EQ(itemKeys(*c), (QStringList{"local-2", "a", "local-1"})) << "in its place by the last-read order";
    LibraryShelfPreferences::instance().setKeepCurrentOnShelf(false);
}

TEST_F(MixedShelf, theMixedShelfShowsTheImportedBooksAfterTheNovels)
{
    FakeBooksFeed *feed = installTwoBooks();
    {
        // A library of books only is not an empty library.
        auto c = open();
        EXPECT_EQ(c->state(), "content");
        EXPECT_EQ(itemKeys(*c), (QStringList{"local-1", "local-2"}));
    }
    addNovel("a", "Alpha", 0, 0, "https://one.com/a");
    auto c = open();
    // Waits for the exact order, as the new novel has to arrive and take its place before the
    // books.
    settleUntil([&] { return itemKeys(*c) == (QStringList{"a", "local-1", "local-2"}); });
    ASSERT_EQ(itemKeys(*c), (QStringList{"a", "local-1", "local-2"}));
    EXPECT_TRUE(c->items().at(1).toMap().value("book").toBool());
    EXPECT_EQ(c->headerTitle(), L10n::libraryHeaderTitles(3));
    ASSERT_TRUE(feed->asked);
    EXPECT_FALSE(feed->asked->sourceFilterActive);

    // The search narrows books by title or author; the library's choices reach the books.
    c->filters()->toggleSearch();
    // The name is only in an author field, and the fake compares with a lower-case query as given.
    // The match therefore also shows that the controller trims the text before asking.
    c->filters()->setSearchQuery(" okafor ");
    EXPECT_EQ(itemKeys(*c), QStringList{"local-2"});
    c->filters()->toggleSearch();
    c->options().setStatusFilter({QStringLiteral("plan")});
    // The fake does not filter by status, so what is checked is that the choice reaches the feed
    // as a hidden status.
    settleUntil([&] { return feed->asked && feed->asked->hiddenStatuses == QSet<QString>{QStringLiteral("plan")}; });
    EXPECT_EQ(feed->asked->hiddenStatuses, QSet<QString>{QStringLiteral("plan")});
    // No novel or book here has the status "plan", so hiding it leaves 3 of 3. The header still
    // changes to its filtered wording because a filter is set.
    EXPECT_EQ(c->headerTitle(), L10n::libraryHeaderTitlesFiltered(3, 3)) << "the books count in the total too";
    c->filters()->clearStatuses();
    c->filters()->focusSource("one.com");
    settleUntil([&] { return feed->asked && feed->asked->sourceFilterActive; });
    EXPECT_EQ(itemKeys(*c), QStringList{"a"}) << "a source filter hides every book";
    c->filters()->clearSources();
    settleUntil([&] { return itemKeys(*c).size() == 3; });
    ASSERT_EQ(itemKeys(*c).size(), 3);

    // Only the mixed shelf has books; a book's card opens its page.
    LibraryShelfKindNotifier::instance().select(LibraryShelfKind::novels);
    settleUntil([&] { return itemKeys(*c) == QStringList{"a"}; });
    ASSERT_EQ(itemKeys(*c), QStringList{"a"});
    LibraryShelfKindNotifier::instance().select(LibraryShelfKind::all);
    QSignalSpy navigate(c.get(), &LibraryShelfController::navigate);
    c->tapBook("local-2");
    ASSERT_EQ(navigate.size(), 1);
    EXPECT_EQ(navigate.first().at(0).toString(), "/books/local-2");
    EXPECT_EQ(navigate.first().at(1).toString(), "book:local-2") << "the page opens out of the book's cover";

    // With the books screens' opener the page is pushed when the opener says so (its record read first).
    std::function<void()> pending;
    QObject *openedFrom = nullptr;
    // While an opener is installed, a tap hands it the push instead of navigating. Its context is
    // the controller, so a late answer can be tied to the controller's life.
    LibraryShelfController::setBookPageOpener([&](AppDatabase &, const QString &key, QObject *context, std::function<void()> push) {
        EXPECT_EQ(key, QStringLiteral("local-1"));
        openedFrom = context;
        pending = std::move(push);
    });
    c->tapBook("local-1");
    EXPECT_EQ(openedFrom, c.get());
    EXPECT_EQ(navigate.size(), 1) << "pushed before its record was read";
    ASSERT_TRUE(pending);
    // Only now may the second navigation appear; until this call the spy still held the first one
    // alone.
    pending();
    ASSERT_EQ(navigate.size(), 2);
    EXPECT_EQ(navigate.last().at(0).toString(), "/books/local-1");
    // The opener is static and refers to local variables of this test, so it must be removed
    // before they go.
    LibraryShelfController::setBookPageOpener({});
    // Emptied so that a size of 0 below proves that the taps made during a selection opened
    // nothing.
    navigate.clear();

    // The long press's "Select" starts a book selection; taps then toggle instead of opening. The book
    // selection logs under the same tag as the novels'.
    LogCapture log;
    // The second argument starts the selection instead of opening the page. Books have a selection
    // of their own, apart from the novels'.
    c->tapBook("local-1", true);
    EXPECT_EQ(LibrarySelections::instance().books()->keys(), QStringList{"local-1"});
    EXPECT_TRUE(log.contains(QStringLiteral("[LibrarySelection] toggle(local-1) → 1 selected"))) << log.lines().join('\n').toStdString();
    c->tapBook("local-2");
    EXPECT_EQ(navigate.size(), 0);
    EXPECT_EQ(LibrarySelections::instance().books()->count(), 2);
    LibrarySelections::instance().clearAll();
}

// The sort sheet switched from the novels shelf to the mixed one and asked to arrange: the popup arranges the
// mixed shelf (the books among the novels), and the shelf switches once the popup has closed.
TEST_F(MixedShelf, arrangingFromTheSortSheetArrangesTheChosenShelfThenShowsIt)
{
    installTwoBooks();
    addNovel("a", "Alpha", 0, 0, "https://one.com/a");
    addNovel("b", "Beta", 0, 0, "https://two.com/b");
    LibraryShelfKindNotifier::instance().select(LibraryShelfKind::novels);
    auto c = open();
    settleUntil([&] { return itemKeys(*c) == (QStringList{"a", "b"}); });
    ASSERT_EQ(itemKeys(*c), (QStringList{"a", "b"}));

    std::unique_ptr<ShelfArrangeModel> arrange;
    // Plays the screen's part: it opens the popup when asked. The handler runs within finish(),
    // which is why the popup can be asserted directly after it.
    QObject::connect(c->sheets(), &LibraryShelfSheets::arrangeRequested, c.get(),
                     [&] { arrange.reset(c->sheets()->openArrange(nullptr)); });
    std::unique_ptr<SortFilterSheet> sheet(c->sheets()->openSortSheet(nullptr));
    sheet->setKind("all");
    // true asks to go on to arranging. The chosen kind is then held back rather than applied, so
    // the shelf beneath does not switch while the popup opens.
    sheet->finish(true);
    ASSERT_TRUE(arrange);
    // Sorted, because the question is which tiles are there and not in which order; the expected
    // list is written in sorted order too.
    const auto tileKeys = [&] {
        QStringList keys;
        for (const QVariant &tile : arrange->tiles())
            keys << tile.toMap().value("key").toString();
        keys.sort();
        return keys;
    };
    const QStringList mixedTiles{"a", "b", "local-1", "local-2"};
    EXPECT_TRUE(waitUntil([&] { return tileKeys() == mixedTiles; })) << tileKeys().join(',').toStdString();
    EXPECT_EQ(LibraryShelfKindNotifier::instance().kind(), LibraryShelfKind::novels) << "the shelf waits for the popup";
    // Closing the popup is what applies the kind that was held back, at once.
    c->sheets()->arrangeClosed();
    EXPECT_EQ(LibraryShelfKindNotifier::instance().kind(), LibraryShelfKind::all);

    // Asked again without a screen to open the popup, the chosen shelf is shown at once.
    QObject::disconnect(c->sheets(), &LibraryShelfSheets::arrangeRequested, c.get(), nullptr);
    std::unique_ptr<SortFilterSheet> again(c->sheets()->openSortSheet(nullptr));
    again->setKind("novels");
    again->finish(true);
    EXPECT_EQ(LibraryShelfKindNotifier::instance().kind(), LibraryShelfKind::novels);
}

// The shelf pick draws from every entry the mixed shelf shows: one cycle meets the novel and both books, each
// named by its cover's tag; reading a picked book opens where the books area says, a book gone since does nothing.
TEST_F(MixedShelf, theShelfPickDrawsFromTheNovelsAndTheBooksBesideThem)
{
    installTwoBooks();
    addNovel("a", "Alpha", 0, 0, "https://one.com/a");
    auto c = open();
    settleUntil([&] { return itemKeys(*c).size() == 3; });
    ASSERT_EQ(itemKeys(*c).size(), 3);
    EXPECT_TRUE(c->pick()->available());
    QSet<QString> tags;
    // Three draws from three entries: the set below reaches size 3 only if no entry repeats within
    // the cycle.
    for (int i = 0; i < 3; ++i) {
        const QVariantMap pick = c->pick()->pickRandom();
        const QString tag = pick.value("zoomTag").toString();
        tags << tag;
        EXPECT_EQ(pick.value("book").toBool(), tag.startsWith("book:")) << tag.toStdString();
        // section(':', 1) keeps all that follows the first colon, so "book:local-1" gives
        // "local-1", the picked entry's key.
        EXPECT_EQ(tag.section(':', 1), pick.value("key").toString());
        // The ring has 12 slots even with three entries on the shelf, so entries are repeated to
        // fill it.
        EXPECT_EQ(pick.value("ring").toList().size(), 12);
        EXPECT_FALSE(pick.value("title").toString().isEmpty());
    }
    EXPECT_EQ(tags, (QSet<QString>{"novel:a", "book:local-1", "book:local-2"}));
    // Each new overlay starts its own cycle: its first pick may be the entry the last overlay ended on (one time
    // in three here; never once in sixty openings only if the old cycle carried over).
    int reopenedOnTheLast = 0;
    QString last = c->pick()->pickRandom().value("key").toString();
    for (int i = 0; i < 60; ++i) {
        // true stands for a newly opened overlay; the plain call after it draws again in the same
        // cycle and becomes the one to compare with. With a chance of one in three, sixty openings
        // without a single hit would happen about three times in a hundred billion runs.
        reopenedOnTheLast += c->pick()->pickRandom(true).value("key").toString() == last ? 1 : 0;
        last = c->pick()->pickRandom().value("key").toString();
    }
    EXPECT_GT(reopenedOnTheLast, 0);

    QSignalSpy navigate(c.get(), &LibraryShelfController::navigate);
    c->pick()->readBook("local-2");
    ASSERT_EQ(navigate.size(), 1);
    EXPECT_EQ(navigate.first().at(0).toString(), "/book/local-2");
    EXPECT_EQ(navigate.first().at(1).toString(), "book:local-2");
    // This key belongs to no book of the feed, so the count of navigations has to stay at one.
    c->pick()->readBook("local-9");
    EXPECT_EQ(navigate.size(), 1);
}

// The chips count both kinds on the shelf that shows both, and speak of titles; novels alone, of novels.
TEST_F(MixedShelf, categoryChipsCountAndNameWhatTheShelfHolds)
{
    installTwoBooks();
    addNovel("a", "Alpha", 0, 0, "https://one.com/a");
    addCategory("shelf", false);
    addMember("a", "shelf");
    // The feed's books exist only in the fake. The chips count stored memberships, so the book
    // also needs a row and a category link in the database.
    const auto row = UserBooksCompanion::insert("local-1", "Salt and Iron", "epub", at(0));
    runTask(db().run([st = db().userBooks().insert(row)](SqlConnection &conn) { conn.execute(st); }));
    const auto book = BookCategoriesCompanion::insert("local-1", "shelf", at(0));
    runTask(db().run([st = db().bookCategories().insert(book)](SqlConnection &conn) { conn.execute(st); }));
    auto c = open();
    // Looks a chip up by its id. When it is missing, the empty map makes the count read 0, so the
    // waits below simply go on.
    const auto chip = [&](const QString &id) {
        for (const QVariant &v : c->categories()->railChips())
            if (v.toMap().value("id") == id)
                return v.toMap();
        return QVariantMap();
    };
    // Two are the novel "a" and the book "local-1"; "local-2" is on the shelf but not in the
    // category.
    settleUntil([&] { return chip("shelf").value("count").toInt() == 2; });
    ASSERT_EQ(chip("shelf").value("count").toInt(), 2);
    EXPECT_EQ(chip("shelf").value("a11y").toString(), L10n::libraryCategoryA11yTitles("shelf", 2));
    // A swipe tells screen readers where it went, in the chip's own words; All is "All".
    const int chips = int(c->categories()->railChips().size()); // All, Uncategorized, shelf
    // With three chips, two swipes lead from All over Uncategorized to "shelf", and the loop
    // further down goes the same way back. A negative distance moves forward.
    for (int i = 0; i < chips - 1; ++i)
        EXPECT_EQ(c->categories()->swipe(-80, 0, false), 0);
    EXPECT_EQ(c->options().selectedCategory(), std::optional<QString>("shelf"));
    EXPECT_EQ(c->categories()->swipeAnnouncement(), L10n::libraryCategoryA11yTitles("shelf", 2));
    for (int i = 0; i < chips - 1; ++i)
        EXPECT_EQ(c->categories()->swipe(80, 0, false), 0);
    EXPECT_FALSE(c->options().selectedCategory());
    EXPECT_EQ(c->categories()->swipeAnnouncement(), L10n::libraryCategoryAll());
    LibraryShelfKindNotifier::instance().select(LibraryShelfKind::novels);
    // The book's membership is still stored, but on the shelf of novels alone it no longer counts.
    settleUntil([&] { return chip("shelf").value("count").toInt() == 1; });
    ASSERT_EQ(chip("shelf").value("count").toInt(), 1);
    EXPECT_EQ(chip("shelf").value("a11y").toString(), L10n::libraryCategoryA11yNovels("shelf", 1));
    LibraryShelfKindNotifier::instance().select(LibraryShelfKind::all);
}

// Beneath the reader the shelf works out nothing when the books change; shown again it has their new order.
TEST_F(MixedShelf, aShelfBeneathAnotherPageCatchesUpWhenShownAgain)
{
    FakeBooksFeed *feed = installTwoBooks();
    auto c = open();
    ASSERT_EQ(itemKeys(*c), (QStringList{"local-1", "local-2"}));
    // From here on the controller is hidden: feed changes may be noted but must neither send
    // changed() nor touch the cards.
    c->setShown(false);
    QSignalSpy changed(c.get(), &LibraryShelfController::changed);
    feed->books = {feed->books.at(1), feed->books.at(0)}; // the second book was read last
    emit feed->changed();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(itemKeys(*c), (QStringList{"local-1", "local-2"}));
    c->setShown(true);
    // Exactly one signal: the missed change is made up for in a single step when the shelf
    // returns, and the new order is there straight away.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(itemKeys(*c), (QStringList{"local-2", "local-1"}));
    c->setShown(false);
    c->setShown(true);
    EXPECT_EQ(changed.count(), 1) << "nothing changed while it was hidden";
}

// The desktop sidebar lists the categories beside pages pushed over the library (a reader resumed at start-up):
// a shelf beneath another page still keeps its category rail, without working its cards out again.
TEST_F(ShelfController, aShelfBeneathAnotherPageStillTellsItsCategories)
{
    addNovel("a", "Alpha", 0, 0, "https://one.com/a");
    auto c = open();
    c->setShown(false);
    // Two signals are watched apart: the rail has its own and must move while the shelf's stays
    // silent.
    QSignalSpy shelfChanged(c.get(), &LibraryShelfController::changed);
    QSignalSpy railChanged(c->categories(), &LibraryShelfCategories::changed);
    addCategory("Shelf A", false);
    const auto railIds = [&] {
        QStringList ids;
        for (const QVariant &chip : c->categories()->railChips())
            ids << chip.toMap().value("id").toString();
        return ids;
    };
    settleUntil([&] { return railIds().contains("Shelf A"); });
    EXPECT_TRUE(railIds().contains("Shelf A")) << railIds().join(',').toStdString();
    EXPECT_GE(railChanged.count(), 1);
    EXPECT_EQ(shelfChanged.count(), 0) << "the cards wait until the shelf shows";
}

TEST(ShelfCardText, chapterLines)
{
    // There is no saved progress. The card counts what has been read, 0 of 12, while the featured
    // line names the chapter to open, so it already says 1; the percentage stays at 0.
    NovelWithProgress fresh;
    fresh.novel.chapterCount = 12;
    EXPECT_EQ(shelfCardChapterText(fresh), "CH 0/12");
    EXPECT_EQ(featuredChapterText(fresh), "CH 1 / 12");
    EXPECT_EQ(featuredPercent(fresh), 0);
    NovelWithProgress beyond = fresh;
    beyond.progress = ReadingProgressLocal{};
    // Index 20 lies beyond the 12 chapters, as when a source has fewer than before. The text is
    // left at 21 / 12, but the percentage, 175 by calculation, stops at 100.
    beyond.progress->chapterIdx = 20;
    EXPECT_EQ(featuredChapterText(beyond), "CH 21 / 12");
    EXPECT_EQ(featuredPercent(beyond), 100);
}

// A list row names how long ago the novel was read only once reading went past the first chapter.
TEST(ShelfCardText, lastReadAgeFollowsTheSavedChapter)
{
    // A fixed "now" is passed in, so the ages do not depend on when the test runs.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    struct Case {
        const char *name;
        // No value means that there is no progress row at all, which differs from a saved index of
        // 0. Both give no age.
        std::optional<int> savedIndex;
        QDateTime lastReadAt;
        QString age;
    };
    // The first two rows have a valid time and fail on the chapter; the next two have the chapter
    // and fail on the time, where the epoch counts as unknown. One minute is too short for a
    // number and reads as "now".
    const std::vector<Case> cases{
        {"never read", std::nullopt, now.addSecs(-3 * 3600), QString()},
        {"still on the first chapter", 0, now.addSecs(-3 * 3600), QString()},
        {"read, time unknown", 4, QDateTime(), QString()},
        {"read, time at the epoch", 4, QDateTime::fromSecsSinceEpoch(0, Qt::UTC), QString()},
        {"read three hours ago", 4, now.addSecs(-3 * 3600), L10n::timeHoursShort(3)},
        {"read a minute ago", 1, now.addSecs(-60), L10n::timeNow()},
    };
    for (const Case &c : cases) {
        NovelWithProgress row;
        row.novel.chapterCount = 12;
        row.novel.lastReadAt = c.lastReadAt;
        if (c.savedIndex) {
            row.progress = ReadingProgressLocal{};
            row.progress->chapterIdx = *c.savedIndex;
        }
        EXPECT_EQ(shelfCardLastReadAge(row, now), c.age) << c.name;
    }
}

} // namespace

#include "features/library/presentation/screens/sort_filter_sheet.h"

namespace {

TEST(SortFilterSheetRules, buttonReadsTheCountOnlyForWebNovelsWithNothingHidden)
{
    // Each source has a host, its number of novels and how many of these count as downloaded.
    // Together they give 8 + 4 = 12, "two.com" alone 4, and with downloads only 1.
    const QList<LibrarySourceFacet> facets{{"one.com", 8, 3}, {"two.com", 4, 1}};
    SortFilterResult current;
    current.sort = "lastRead";
    current.kind = "novels";
    SortFilterSheet sheet(current, facets, facets);
    EXPECT_EQ(sheet.buttonLabel(), "Show 12 novels");
    sheet.toggleHost("two.com");
    EXPECT_EQ(sheet.buttonLabel(), "Show 4 novels");
    EXPECT_FALSE(sheet.groupSeriesEnabled()); // a ticked source disables merging
    sheet.setDownloadedOnly(true);
    EXPECT_EQ(sheet.buttonLabel(), "Show 1 novel");
    // The source numbers do not say how many novels have a status, so with one hidden the button
    // cannot promise a count and falls back to "Done".
    sheet.toggleStatus("plan");
    EXPECT_EQ(sheet.buttonLabel(), "Done");
    sheet.clearStatuses();
    // Statuses are cleared first, so the kind alone is now the reason for "Done": the sums cover
    // web novels, not books.
    sheet.setKind("all");
    EXPECT_EQ(sheet.buttonLabel(), "Done");

    // With nothing in the first list and one source in the second, the button gives no number
    // until downloads only is on. The count is then 0, which is worded as "no novels".
    SortFilterSheet single(current, {}, {{"one.com", 5, 0}});
    EXPECT_EQ(single.buttonLabel(), "Done");
    single.setDownloadedOnly(true);
    EXPECT_EQ(single.buttonLabel(), "Show no novels");
}

TEST_F(ShelfController, theSheetChangesNothingUntilDoneAndSavesOnce)
{
    addNovel("a", "Alpha", 0, 0, "https://one.com/a");
    addNovel("b", "Beta", 0, 0, "https://two.com/b");
    auto c = open();
    {
        // Destroyed at the end of this block without finish(), as when the sheet is swiped away.
        // Its choices have to go with it.
        std::unique_ptr<SortFilterSheet> dismissed(c->sheets()->openSortSheet(nullptr));
        dismissed->setSort("titleAZ");
        dismissed->toggleStatus("none");
    }
    // A choice that slipped through would arrive a little later, so the shelf gets time to change
    // before it is checked.
    QTest::qWait(20);
    settleUntil([&] { return c->sort() == "lastRead"; });
    EXPECT_EQ(c->sort(), "lastRead");
    EXPECT_TRUE(c->filters()->statuses().isEmpty());

    std::unique_ptr<SortFilterSheet> sheet(c->sheets()->openSortSheet(nullptr));
    QSignalSpy finished(sheet.get(), &SortFilterSheet::finished);
    sheet->setSort("titleAZ");
    sheet->toggleHost("one.com");
    sheet->finish();
    // A second finish() must do nothing: the choices are saved and the signal sent once, however
    // often the button is hit.
    sheet->finish();
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(c->sort(), "titleAZ");
    EXPECT_EQ(c->filters()->sources(), QStringList{"one.com"});
}

// Resuming opens the reader only when the chapter's text is on the device: a listed chapter without its text, or
// one whose file is gone, opens the novel page; the welcome novel (local) always opens the reader.
TEST_F(ShelfController, resumeOpensTheReaderOnlyForAChapterWhoseTextIsStored)
{
    addNovel("a", "Alpha", 0, 0, "https://one.com/a");
    addNovel("b", "Beta", 0, 0, "https://two.com/b");
    // The chapter is listed but stored without text, which is the case that must lead to the novel
    // page.
    addChapter("a", 0, false);
    // The text is written first and its result is given to the row, so this chapter has both the
    // entry and the stored body.
    addChapter("b", 0, true, QStringLiteral("One"),
               runTask(ChapterStorage::write(QStringLiteral("b"), 0, QStringLiteral("Stored body."))));
    static HttpClient api; // outlives the test's scope, which owns the chapter store
    AppScope::instance().set(std::make_unique<ChapterService>(api, &db()));
    auto c = open();
    settleUntil([&] { return itemKeys(*c).size() >= 2; });
    QSignalSpy navigate(c.get(), &LibraryShelfController::navigate);
    // Resuming has to look for the text before it can choose, so each call is waited for before
    // the next; otherwise the two results could not be told apart by position.
    c->resumeNovel("a");
    ASSERT_TRUE(waitUntil([&] { return navigate.size() == 1; }));
    EXPECT_EQ(navigate.at(0).first().toString(), "/novel/a") << "a listed chapter without its text";
    c->resumeNovel("b");
    ASSERT_TRUE(waitUntil([&] { return navigate.size() == 2; }));
    EXPECT_EQ(navigate.at(1).first().toString(), "/novel/b/reader/0");
}

// The menu's "Mark all read" shows nothing itself: a catch-up that fails reaches the application's report of
// uncaught errors instead of vanishing, and the novel keeps its new chapters.
TEST_F(ShelfController, aFailingMarkAllReadIsReportedAsUncaught)
{
    addNovel("a", "Alpha");
    auto c = open();
    // This has to run before the trigger below exists, which would refuse this update as well.
    runTask(db().execute(QStringLiteral("UPDATE novels SET chapter_count = 5, new_chapter_count = 2 WHERE novel_key = 'a'")));
    // Makes the database reject any update of new_chapter_count. The message given to RAISE is
    // what must turn up in the log.
    runTask(db().execute(QStringLiteral("CREATE TRIGGER no_catch_up BEFORE UPDATE OF new_chapter_count ON novels "
                                        "BEGIN SELECT RAISE(ABORT, 'catch-up refused'); END")));
    // Capturing begins after the setup, so only what marking as read causes is searched.
    LogCapture log;
    c->markAllRead("a");
    EXPECT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("[main] uncaught error: catch-up refused")); }))
        << log.lines().join(u'\n').toStdString();
}

// The sheet's source rows and counts follow the library while it is open: a novel saved from a third source
// meanwhile gets its row, and the totals count it.
TEST_F(ShelfController, theOpenSheetFollowsTheSourcesAsTheLibraryChanges)
{
    addNovel("a", "Alpha", 0, 0, "https://one.com/a");
    addNovel("b", "Beta", 0, 0, "https://two.com/b");
    auto c = open();
    // Each try opens a new sheet and drops it, until the controller knows both sources. The sheet
    // under test thus starts with two rows and the third can only come from a later change.
    settleUntil([&] { return std::unique_ptr<SortFilterSheet>(c->sheets()->openSortSheet(nullptr))->sourceRows().size() == 2; });
    std::unique_ptr<SortFilterSheet> sheet(c->sheets()->openSortSheet(nullptr));
    ASSERT_EQ(sheet->sourceRows().size(), 2);
    QSignalSpy changed(sheet.get(), &SortFilterSheet::changed);
    addNovel("c", "Gamma", 0, 0, "https://three.com/c");
    EXPECT_TRUE(waitUntil([&] { return sheet->sourceRows().size() == 3; }));
    EXPECT_EQ(sheet->allSourcesCount(), 3);
    EXPECT_GE(changed.size(), 1);
}

} // namespace

#include "core/config/preference_store.h"
#include "features/library/presentation/screens/shelf_group_sheet.h"
#include "features/library/presentation/providers/library_source_favicons.h"
#include "l10n/gen/keys/time.h"

namespace {

// Builds a row in memory without storing it. Without progress and with 9 chapters, it reads "CH
// 0/9" in the sheet.
NovelWithProgress copyOf(const QString &key, const QString &title, const QString &url)
{
    NovelWithProgress row;
    row.novel.novelKey = key;
    row.novel.title = title;
    row.novel.sourceUrl = url;
    row.novel.chapterCount = 9;
    return row;
}

TEST(ShelfGroupSheetTest, pinsMoveTheDefaultBadgeAndShortTitlesCannotPin)
{
    ScopedAppScope scope;
    TempDataDir data;
    NovelWithProgress head = copyOf("one:dragon", "Dragon Harbor", "https://one.com/d");
    // The other copies of a series hang on the head row as members. The sheet lists the head first
    // and marks it "here".
    head.members << copyOf("two:dragon", "Dragon Harbor", "https://two.com/d");
    ShelfGroupSheet sheet(head);
    ASSERT_TRUE(sheet.canPin());
    const auto badges = [&] {
        QStringList out;
        for (const QVariant &row : sheet.rows())
            out << row.toMap().value("badge").toString();
        return out;
    };
    EXPECT_EQ(badges(), (QStringList{"here", ""}));
    EXPECT_EQ(sheet.rows()[0].toMap().value("chapterText").toString(), "CH 0/9");
    // Pinning moves "default" to that copy; doing it again takes it back. "here" stays where it
    // is, since it tells which copy the sheet was opened from.
    sheet.togglePin("two:dragon");
    EXPECT_EQ(badges(), (QStringList{"here", "default"}));
    sheet.togglePin("two:dragon");
    EXPECT_EQ(badges(), (QStringList{"here", ""}));
    // Unpinning removes the stored entry as a whole rather than leaving an empty one behind.
    EXPECT_FALSE(AppScope::instance().prefs().containsKey("library_series_primary"));

    NovelWithProgress shortTitle = copyOf("one:abc", "Abc", "https://one.com/a");
    // Two copies with the same title would do for a group; the title of three letters is what
    // rules out pinning.
    shortTitle.members << copyOf("two:abc", "Abc", "https://two.com/a");
    EXPECT_FALSE(ShelfGroupSheet(shortTitle).canPin());
}

// A row tells its source's host for the icon, and how long ago it was read once past the first chapter.
TEST(ShelfGroupSheetTest, rowsTellTheHostAndTheAgeOfTheLastReading)
{
    ScopedAppScope scope;
    TempDataDir data;
    NovelWithProgress head = copyOf("one:dragon", "Dragon Harbor", "https://www.One.com/d");
    head.progress = ReadingProgressLocal{};
    head.progress->chapterIdx = 3;
    head.novel.lastReadAt = QDateTime::currentDateTimeUtc().addDays(-2);
    NovelWithProgress first = copyOf("two:dragon", "Dragon Harbor", "https://two.com/d");
    first.progress = ReadingProgressLocal{};
    // Same time of reading as the head, but still in the first chapter. The missing age therefore
    // comes from the index alone.
    first.progress->chapterIdx = 0;
    first.novel.lastReadAt = QDateTime::currentDateTimeUtc().addDays(-2);
    head.members << first;
    ShelfGroupSheet sheet(head, "Drachenhafen", nullptr);
    EXPECT_EQ(sheet.title(), "Drachenhafen") << "the title the shelf shows";
    const QVariantList rows = sheet.rows();
    EXPECT_EQ(rows[0].toMap().value("host").toString(), "one.com");
    EXPECT_EQ(rows[0].toMap().value("age").toString(), L10n::timeDaysShort(2));
    EXPECT_EQ(rows[1].toMap().value("age").toString(), "") << "read only in its first chapter";
    // Without a title from the shelf, the sheet uses the head novel's own.
    EXPECT_EQ(ShelfGroupSheet(head).title(), "Dragon Harbor");

    LibrarySourceFavicons::instance().setFavicons({{"One.com", "https://one.com/icon.png"}});
    EXPECT_EQ(LibrarySourceFavicons::instance().of("www.one.com"), "https://one.com/icon.png");
    EXPECT_EQ(LibrarySourceFavicons::instance().of("two.com"), "");
    LibrarySourceFavicons::instance().setFavicons({});
}

} // namespace

namespace {

TEST_F(ShelfController, statusChangesOfferAnUndoThatRestoresEachPreviousStatus)
{
    addNovel("a", "Alpha");
    addNovel("b", "Beta");
    runTask(db().execute("UPDATE novels SET reading_status = 'plan' WHERE novel_key = 'a'"));
    auto c = open();
    QSignalSpy snack(&AppNotices::instance(), &AppNotices::shown);
    // The pause after this call gives a notice time to appear; a change that changes nothing must
    // not offer an undo.
    c->setStatusWithUndo({"a"}, "plan"); // already so: nothing
    QTest::qWait(50);
    EXPECT_EQ(snack.size(), 0);

    c->setStatusWithUndo({"a", "b"}, "finished");
    // The stored statuses are read directly after the notice, so it must not come before the write
    // is done.
    ASSERT_TRUE(snack.wait(kPatienceMs));
    EXPECT_EQ(snack.last().at(1).toString(), "2 novels marked Finished");
    EXPECT_EQ(count("SELECT COUNT(*) FROM novels WHERE reading_status = 'finished'"), 2);
    // The undo needs the earlier status of each novel: "a" goes back to "plan", and "b", which had
    // none, to NULL rather than to an empty text.
    AppNotices::instance().runAction(snack.last().at(0).toInt());
    EXPECT_TRUE(waitUntil([&] { return count("SELECT COUNT(*) FROM novels WHERE reading_status = 'plan'") == 1; }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM novels WHERE reading_status IS NULL"), 1);
}

} // namespace

// The shelf's view is one field of the reading settings row; a later save of any other reading setting writes the
// whole row and must carry the chosen view along.
TEST_F(ShelfController, theChosenViewSurvivesALaterReadingSettingsSave)
{
    // The notifier is in the scope before the controller opens, so the chosen view and the font
    // size below go through the same settings object.
    AppScope::instance().set<ReaderPrefsNotifier>(std::make_unique<ReaderPrefsNotifier>(&db()));
    addNovel("a", "Alpha");
    auto c = open();
    c->setViewMode(QStringLiteral("list"));
    EXPECT_EQ(c->viewMode(), QStringLiteral("list"));
    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
    // Changes another setting right after the view. Because the whole row is written, an old view
    // held in the notifier would overwrite the new one here.
    prefs.update({{QStringLiteral("fontSize"), 23.0}});
    // Reads the column itself, past the notifier and the controller. NULL or anything that is not
    // text comes back as an empty string.
    const auto storedView = [&] {
        return runTask(db().run([](SqlConnection &conn) {
            const SqlValue value = conn.selectValue(QStringLiteral("SELECT library_view FROM reader_prefs WHERE id = 1"));
            const auto *text = std::get_if<QString>(&value);
            return text ? *text : QString();
        }));
    };
    EXPECT_TRUE(waitUntil([&] { return storedView() == QStringLiteral("list"); })) << storedView().toStdString();
    // The first match may be the view's own save. The pause leaves time for the font size to be
    // written too, and the view must still be there after it.
    QTest::qWait(50);
    settleUntil([&] { return storedView() == QStringLiteral("list"); });
    EXPECT_EQ(storedView(), QStringLiteral("list"));
    EXPECT_EQ(c->viewMode(), QStringLiteral("list"));
}

TEST_F(ShelfController, APullRunsTheInstalledRefreshAndReportsItsEnd)
{
    auto c = open();
    QSignalSpy refreshed(c.get(), &LibraryShelfController::refreshed);
    int runs = 0;
    bool fail = false;
    // The hook replaces the work of a pull. It refers to this test's counter and switch, so it is
    // taken out again before the end.
    LibraryShelfController::setShelfRefresh([&]() -> QCoro::Task<> {
        ++runs;
        if (fail)
            throw std::runtime_error("offline");
        co_return;
    });
    c->refresh();
    // The signal may already have come during refresh(), and wait() only sees signals sent after
    // it starts. The count is therefore asked first.
    ASSERT_TRUE(refreshed.count() > 0 || refreshed.wait(kPatienceMs));
    EXPECT_EQ(runs, 1);
    // The argument is the error text, empty on success. takeFirst() also empties the spy, so the
    // count works again for the next pull.
    EXPECT_EQ(refreshed.takeFirst().first().toString(), "");
    fail = true;
    c->refresh();
    ASSERT_TRUE(refreshed.count() > 0 || refreshed.wait(kPatienceMs));
    // An exception from the hook ends the pull normally and passes its message on; the indicator
    // is not left waiting.
    EXPECT_EQ(refreshed.takeFirst().first().toString(), "offline");
    LibraryShelfController::setShelfRefresh({});
    c->refresh(); // nothing installed: the shelf only reloads
    ASSERT_TRUE(refreshed.count() > 0 || refreshed.wait(kPatienceMs));
}

TEST_F(ShelfController, theStatusViewFoldsTheStatusesAReaderIsDoneWith)
{
    addNovel("r", "Reading one");
    addNovel("f1", "Finished one");
    addNovel("f2", "Finished two");
    addNovel("x", "Odd status");
    runTask(db().execute("UPDATE novels SET reading_status = 'reading' WHERE novel_key = 'r'"));
    runTask(db().execute("UPDATE novels SET reading_status = 'finished', reading_status_at = 1767225600 "
                         "WHERE novel_key = 'f1'"));
    runTask(db().execute("UPDATE novels SET reading_status = 'finished' WHERE novel_key = 'f2'"));
    // "shelved" is not a known status. The novel must not vanish from the view, so it is counted
    // under "none".
    runTask(db().execute("UPDATE novels SET reading_status = 'shelved' WHERE novel_key = 'x'"));
    auto c = open();
    settleUntil([&] { return c->items().size() == 4; });
    ASSERT_EQ(c->items().size(), 4);
    QStringList rows;
    for (const QVariant &row : c->statusRows()) {
        const QVariantMap map = row.toMap();
        // The last number is how many cards the row carries. A folded row keeps its count but has
        // no cards, hence "finished:folded:2:0".
        rows << QStringLiteral("%1:%2:%3:%4")
                    .arg(map.value("status").toString(), map.value("folded").toBool() ? "folded" : "full")
                    .arg(map.value("count").toInt())
                    .arg(map.value("items").toList().size());
    }
    // Open statuses carry their cards; the others one line each, an unknown status under "none".
    EXPECT_EQ(rows, (QStringList{"reading:full:1:1", "finished:folded:2:0", "none:folded:1:0"}));

    // The status shelf names since when each novel has its status; a novel without that time has no date.
    const QVariantList finished = c->itemsWithStatus("finished");
    ASSERT_EQ(finished.size(), 2);
    QHash<QString, QString> since;
    for (const QVariant &item : finished)
        since.insert(item.toMap().value("key").toString(), item.toMap().value("since").toString());
    EXPECT_TRUE(since.value("f1").startsWith(QStringLiteral("Since "))) << since.value("f1").toStdString();
    // The stored second is the turn of the year in UTC. A time zone west of it still shows the old
    // year, so both are accepted.
    EXPECT_TRUE(since.value("f1").contains(QStringLiteral("2026")) || since.value("f1").contains(QStringLiteral("2025")));
    EXPECT_TRUE(since.value("f2").isEmpty());
    EXPECT_EQ(c->itemsWithStatus("none").size(), 1);
}

TEST_F(ShelfController, eachNovelsDownloadedChapterCountFollowsTheDownloads)
{
    addNovel("a", "Alpha");
    addNovel("b", "Beta");
    addChapter("a", 0, true);
    addChapter("a", 1, true);
    // Listed but not downloaded, so "a" must come to 2 and not 3.
    addChapter("a", 2, false);
    auto c = open();
    settleUntil([&] { return c->downloadCounts().value("a").toInt() == 2; });
    ASSERT_EQ(c->downloadCounts().value("a").toInt(), 2);
    // A novel without downloads has no entry at all, rather than an entry of 0.
    EXPECT_FALSE(c->downloadCounts().contains("b"));
    QSignalSpy counts(c.get(), &LibraryShelfController::downloadCountsChanged);
    addChapter("b", 0, true);
    settleUntil([&] { return c->downloadCounts().value("b").toInt() == 1; });
    ASSERT_EQ(c->downloadCounts().value("b").toInt(), 1);
    EXPECT_GE(counts.size(), 1);
}

TEST_F(ShelfController, theSourceSortReadsInRunsOfOneSourceAndASourceFilterKeepsOnlyOfferedSources)
{
    addNovel("a", "Alpha", 0, 0, "https://www.One.com/a");
    addNovel("b", "Beta", 0, 0, "https://two.org/b");
    addNovel("c", "Gamma", 0, 0, "https://one.com/c");
    addNovel("d", "Delta");
    auto c = open();
    c->options().selectSort(QStringLiteral("source"));
    settleUntil([&] { return c->sourceGroups().size() == 3; });
    ASSERT_EQ(c->sourceGroups().size(), 3);
    QStringList groups;
    for (const QVariant &group : c->sourceGroups())
        groups << group.toMap().value("title").toString() + "=" + QString::number(group.toMap().value("items").toList().size());
    // The novel without an address gets a group of its own at the end, under the label for
    // imported ones. The groups together hold all four novels.
    EXPECT_EQ(groups, (QStringList{"one.com=2", "two.org=1", L10n::libraryFilterImported() + "=1"}));

    // Focusing a source the shelf no longer offers as a choice drops it from the filter.
    c->filters()->focusSource("two.org");
    settleUntil([&] { return c->filters()->sources() == QStringList{"two.org"}; });
    ASSERT_EQ(c->filters()->sources(), QStringList{"two.org"});
    // "b" was the only novel from "two.org". With it gone the filter would leave an empty shelf
    // for a source that can no longer be unticked, so the filter has to let go of it.
    runTask(db().execute("DELETE FROM novels WHERE novel_key = 'b'"));
    settleUntil([&] { return c->filters()->sources().isEmpty(); });
    ASSERT_TRUE(c->filters()->sources().isEmpty());

    // The empty uncategorized shelf says that everything is in a category, not that the category is empty.
    c->options().selectSort(QStringLiteral("lastRead"));
    // No category has this id, so there is no name to look up and the general wording is used in
    // its place.
    c->options().selectCategory(QStringLiteral("nonexistent-category"));
    settleUntil([&] { return c->emptyKind() == QStringLiteral("category"); });
    ASSERT_EQ(c->emptyKind(), QStringLiteral("category"));
    EXPECT_EQ(c->categories()->selectedName(), L10n::libraryThisCategoryFallback());
}

TEST_F(ShelfController, theSelectionsStatusCountsNameEveryStatusOnceWithNoStatusAsItsOwn)
{
    addNovel("a", "Alpha");
    addNovel("b", "Beta");
    addNovel("c", "Gamma");
    addNovel("d", "Delta");
    runTask(db().execute("UPDATE novels SET reading_status = 'marinating' WHERE novel_key IN ('a', 'b')"));
    runTask(db().execute("UPDATE novels SET reading_status = 'gone' WHERE novel_key = 'c'"));
    auto c = open();
    settleUntil([&] { return c->items().size() == 4; });
    ASSERT_EQ(c->items().size(), 4);
    // Four keys are selected but only three count: the last is not on the shelf. "gone" is unknown
    // and goes under the empty key with the novels without a status, and "d" is not selected.
    LibrarySelections::instance().novels()->selectAll({"a", "b", "c", "zz-not-on-the-shelf"});
    const QVariantMap counts = c->selection()->statusCounts();
    EXPECT_EQ(counts, (QVariantMap{{"marinating", 2}, {"", 1}}));
}

TEST_F(ShelfController, everyPageOfTheLibraryNarrowsAndOrdersByTheSameOptions)
{
    addNovel("a", "Alpha", 0, 0, "https://one.com/a");
    addNovel("b", "Beta", 0, 0, "https://two.org/b");
    auto shelf = open();
    // Opened before any option changes, so the pane can only learn of them through what both
    // controllers share.
    auto pane = open(); // the pane beside a novel page, or a status shelf, makes its own controller
    shelf->filters()->focusSource("two.org");
    shelf->options().selectSort(QStringLiteral("titleAZ"));
    EXPECT_EQ(pane->filters()->sources(), QStringList{"two.org"});
    EXPECT_EQ(pane->options().sort(), QStringLiteral("titleAZ"));
    // Unlike the search, the source filter does reach the pane's rows.
    ASSERT_TRUE(waitUntil([&] { return pane->shelfRows().size() == 1; }));
    EXPECT_EQ(pane->shelfRows().first().toMap().value("key").toString(), QStringLiteral("b"));
}

#include "features/library/presentation/library_rules.h"

namespace {

// The divider has no id and becomes a dash, so comparing the list also checks where the divider
// stands.
QStringList menuIds(const QVariantList &entries)
{
    QStringList ids;
    for (const QVariant &e : entries)
        ids << e.toMap().value("id", "—").toString();
    return ids;
}

TEST(ShelfItemMenu, entriesInOrderWithTheirIconsAndTheDoorsThatExist)
{
    const QVariantList all = LibraryRules::itemMenuEntries("reading", true, true);
    EXPECT_EQ(menuIds(all), (QStringList{"status", "select", "move", "markAllRead", "downloadAll", "epub", "category",
                                         "edit", "—", "remove"}));
    const auto byId = [&](const QString &id) {
        for (const QVariant &e : all)
            if (e.toMap().value("id") == id)
                return e.toMap();
        return QVariantMap();
    };
    EXPECT_EQ(byId("downloadAll").value("icon"), "cloud_download");
    // The download entry's cloud is drawn in its outlined face; the others are filled faces or outline ligatures.
    EXPECT_TRUE(byId("downloadAll").value("outlined").toBool());
    EXPECT_FALSE(byId("epub").value("outlined").toBool());
    EXPECT_EQ(byId("downloadAll").value("labelKey"), "libraryDownloadAll");
    EXPECT_EQ(byId("epub").value("icon"), "book");
    EXPECT_EQ(byId("epub").value("labelKey"), "epubExportAction");
    EXPECT_EQ(byId("status").value("trailing"), LibraryRules::statusLabel("reading"));
    EXPECT_TRUE(byId("remove").value("destructive").toBool());

    // With both flags off, "downloadAll", "epub" and "edit" are gone while the others keep their
    // order.
    const QVariantList bare = LibraryRules::itemMenuEntries("", false, false);
    EXPECT_EQ(menuIds(bare), (QStringList{"status", "select", "move", "markAllRead", "category", "—", "remove"}));
    EXPECT_EQ(bare.first().toMap().value("trailing").toString(), QString()) << "no status, no trailing label";
}

} // namespace

namespace {

TEST(ArrangeGrid, layoutTargetsAndEdgeScroll)
{
    // Three columns in 400: tiles held at 84 wide, rows centred.
    const QVariantMap three = LibraryRules::arrangeLayout(400, 3);
    EXPECT_DOUBLE_EQ(three.value("w").toDouble(), 84);
    EXPECT_DOUBLE_EQ(three.value("h").toDouble(), 126);
    EXPECT_DOUBLE_EQ(three.value("x0").toDouble(), 50);
    // Here 272 is left for four tiles and three gaps of 10, which gives 60.5 each. That is below
    // 84, so the tiles fill the row and it starts at 0.
    const QVariantMap tight = LibraryRules::arrangeLayout(300, 4);
    EXPECT_DOUBLE_EQ(tight.value("w").toDouble(), (272.0 - 30) / 4);
    EXPECT_DOUBLE_EQ(tight.value("x0").toDouble(), 0);

    struct Case { const char *name; double x, y; int count; int target; };
    const double w = 84, h = 126, x0 = 50;
    // One step is 94 across and 136 down, tile and gap together. The second row's point at y 141
    // is row 1, column 0, so 1 * 3 + 0 = 3. Past the last tile, row 2 and column 2 would be 8,
    // which is held at 6, the last of 7. Points outside the grid are moved to the nearest row or
    // column first.
    const Case cases[] = {
        {"first slot", x0 + 10, 10, 7, 0},
        {"second column", x0 + w + 10 + 5, 10, 7, 1},
        {"second row", x0 + 5, h + 10 + 5, 7, 3},
        {"left of the first column", -40, 10, 7, 0},
        {"above the first row", x0 + w + 20, -50, 7, 1},
        {"below the last row", x0 + 5, 5000, 7, 6},
        {"past the last tile", x0 + 2 * (w + 10) + 5, 2 * (h + 10) + 5, 7, 6},
        {"right of the last column", 5000, 10, 7, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LibraryRules::arrangeTarget(c.x, c.y, c.count, 3, w, h, x0), c.target) << c.name;
    // An empty grid has no slot to drop on, so the answer is -1 rather than 0.
    EXPECT_EQ(LibraryRules::arrangeTarget(0, 0, 0, 3, w, h, x0), -1);

    // The speed falls evenly from 14 at the edge to 0 at 72 inside it, so 36 gives half, 7. It is
    // negative at the top and positive at the bottom, and stays 0 in between.
    EXPECT_DOUBLE_EQ(LibraryRules::arrangeEdgeSpeed(0, 600), -14);
    EXPECT_DOUBLE_EQ(LibraryRules::arrangeEdgeSpeed(36, 600), -7);
    EXPECT_DOUBLE_EQ(LibraryRules::arrangeEdgeSpeed(72, 600), 0);
    EXPECT_DOUBLE_EQ(LibraryRules::arrangeEdgeSpeed(300, 600), 0);
    EXPECT_DOUBLE_EQ(LibraryRules::arrangeEdgeSpeed(600, 600), 14);
    EXPECT_DOUBLE_EQ(LibraryRules::arrangeEdgeSpeed(700, 600), 14) << "below the box: full speed";
}

} // namespace
