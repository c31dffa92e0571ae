/*
 * Drives the Gutenberg catalogue screen, its covers, spinner and book sheet against a fake HTTP
 * server that builds its replies from the request path. The fixture puts a new catalogue aimed at
 * that server into the test's scope, and flags such as failSearch and epubDelayMs change the
 * replies while a test runs. View tests find items by object name, act through properties, clicks
 * or signals, then wait for the state that follows, since replies arrive through the event loop.
 * The last test leaves the views aside and drives the download runs directly, with work that it
 * holds and releases by plain bools.
 */
#include "catalog_view_fixture.h"
#include "features/books/domain/local_import_queue.h"
#include "features/discover/catalogs/gutenberg_catalog.h"
#include "features/discover/catalogs/views/catalog_downloads.h"
#include "features/discover/catalogs/views/catalog_library.h"
#include "features/discover/catalogs/views/gutenberg_views.h"
#include "support/books/book_fixtures.h"
#include "support/find_named.h"
#include "support/wait_until.h"
#include "l10n/localizations.h"

#include <QBuffer>
#include <QCoro/QCoroTimer>
#include <QFont>
#include <QImage>

namespace {

// Builds a search page with book ids from to from + count - 1. Titles repeat every five ids, and
// from id 5 on the id is added to tell them apart: id 1 gets titles[1] as it stands, id 6 the same
// title followed by 6. A count of 0 gives a valid feed without entries, and an empty next leaves
// out the link that announces another page.
QByteArray searchFeed(int from, int count, std::optional<int> next)
{
    QByteArray body = "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\">";
    if (next)
        body += "<link rel=\"next\" href=\"/ebooks/search.opds/?start_index=" + QByteArray::number(*next) + "\"/>";
    const char *titles[] = {"Pride and Prejudice", "Moby Dick; Or, The Whale", "Frankenstein", "Émile", "Dracula"};
    for (int i = from; i < from + count; ++i)
        body += "<entry><id>https://x/ebooks/" + QByteArray::number(i) + ".opds</id><title>" + titles[i % 5]
                + (i >= 5 ? " " + QByteArray::number(i) : QByteArray()) + "</title><content>Author " + QByteArray::number(i)
                + "</content></entry>";
    return body + "</feed>";
}

// Encodes a real 80 by 120 picture in one colour, so a cover that loads it has something to
// decode.
QByteArray jpegOf(QColor color)
{
    QImage image(80, 120, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// The catalogue screen and book sheet over a loopback site: search pages, book feeds, covers and EPUBs.
class GutenbergViews : public CatalogViewFixture
{
protected:
    // The catalogue is made anew for every test with the server's own origin, so its requests stay
    // on the fake server and answers remembered in one test can't reach the next. The request
    // counts below depend on that.
    void SetUp() override
    {
        CatalogViewFixture::SetUp();
        m_scope.scope().set<GutenbergCatalog>(std::make_unique<GutenbergCatalog>(server.origin(), clock));
    }

    // Branches go from the exact search path to looser suffix matches, and a path that none of
    // them knows gets a 404. The flags are read when the request comes in, so a test must set them
    // before the action that sends it.
    FakeHttpReply answer(const FakeHttpRequest &r) override
    {
        if (r.path == QLatin1String("/ebooks/search.opds/")) {
            if (failSearch)
                return FakeHttpReply::empty(503);
            // A first search carries no start_index, which toInt() turns into 0, so both 0 and 1
            // mean the first page.
            const int start = r.query.queryItemValue(QStringLiteral("start_index")).toInt();
            // The comparison has no allowance for leading spaces. A query typed with spaces around
            // it gets the empty feed only if it was trimmed before it was sent.
            if (r.query.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded).startsWith(QLatin1String("zzz")))
                return FakeHttpReply::text(searchFeed(0, 0, {}), 200, "application/atom+xml");
            // The second page repeats one book of the first.
            return start > 1 ? FakeHttpReply::text(searchFeed(start - 1, 25, {}), 200, "application/atom+xml")
                             : FakeHttpReply::text(searchFeed(1, 25, 26), 200, "application/atom+xml");
        }
        if (r.path.endsWith(QLatin1String(".opds")) && r.path.startsWith(QLatin1String("/ebooks/"))) {
            // Cuts the id out of the path: for /ebooks/3.opds, mid(8) drops "/ebooks/" and leaves
            // "3.opds", and chopped(5) drops ".opds" and leaves "3". Id 3 is the one book whose
            // feed has no EPUB link, which the last sheet check relies on.
            const QByteArray id = r.path.mid(8).chopped(5).toUtf8();
            const QByteArray epub = id == "3" ? QByteArray()
                                              : "<link type=\"application/epub+zip\" length=\"483000\" href=\"/ebooks/" + id
                                                    + ".epub3.images\"/>";
            return FakeHttpReply::text(
                "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>Book " + id
                    + "</title><author><name>Lane, Mira</name></author>" + epub
                    + "<content><p>Summary: A keeper keeps a light through one long winter.</p><p>Downloads: 4321 "
                      "downloads</p></content><language>en</language><category "
                      "scheme=\"http://purl.org/dc/terms/LCSH\" term=\"Lighthouses -- Fiction\"/></entry></feed>",
                200, "application/atom+xml");
        }
        if (r.path.endsWith(QLatin1String(".epub3.images"))) {
            EpubFixture book;
            book.title = QStringLiteral("Harbour Lights");
            book.docs = {{"c1", "c1.xhtml", "<h1>One</h1><p>The lamp.</p>"}};
            FakeHttpReply reply = FakeHttpReply::text(book.build(), 200, "application/epub+zip");
            // The delay keeps a download under way long enough for a test to cancel it or to see
            // its progress. It is 0 unless a test raises it.
            reply.delayMs = epubDelayMs;
            return reply;
        }
        if (r.path.endsWith(QLatin1String(".jpg")))
            return FakeHttpReply::text(jpegOf(r.path.contains(QLatin1String("/2/")) ? QColor(140, 60, 50) : QColor(60, 90, 130)),
                                       200, "image/jpeg");
        return FakeHttpReply::empty(404);
    }

    // The search object holds the status, items, language and query that the tests read and set.
    // It may be null if the screen has no such child.
    static QObject *searchOf(QQuickItem *screen) { return findNamed(screen, "gutenbergSearch"); }
    bool failSearch = false;
    int epubDelayMs = 0;
};

TEST(GutenbergViewRules, DefaultLanguageAndAppendedPages)
{
    // A remembered language wins if the catalogue offers it, then the language part of the locale,
    // then English. "ja" isn't offered, so sv_SE decides in the second case; "ko" isn't either, so
    // the fourth ends at "en".
    EXPECT_EQ(defaultCatalogLanguage(std::nullopt, QStringLiteral("sv_SE")), QStringLiteral("sv"));
    EXPECT_EQ(defaultCatalogLanguage(QStringLiteral("ja"), QStringLiteral("sv_SE")), QStringLiteral("sv"));
    EXPECT_EQ(defaultCatalogLanguage(QStringLiteral("de"), QStringLiteral("sv_SE")), QStringLiteral("de"));
    EXPECT_EQ(defaultCatalogLanguage(QStringLiteral("ja"), QStringLiteral("ko_KR")), QStringLiteral("en"));
    const CatalogSearchPage first{{"a", "b"}, {"1", "2"}, 2};
    // Ids decide what is new, both against the list and within the added page: 2 is already there
    // and 3 comes twice, so ids 1, 2 and 2, 3, 3 merge to 1, 2, 3. The next page is taken from the
    // added page, here none, and not kept from the first.
    const CatalogSearchPage merged = appendNewItems(first, {{"b", "c", "c"}, {"2", "3", "3"}, std::nullopt});
    EXPECT_EQ(merged.ids, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(merged.items, (QVariantList{"a", "b", "c"}));
    EXPECT_FALSE(merged.next);
    const CatalogSearchPage known = appendNewItems(first, {{"a"}, {"1"}, 51});
    EXPECT_EQ(known.ids.size(), 2);  // a page of known books leaves the list but takes its next page
    EXPECT_EQ(known.next, 51);
}

TEST_F(GutenbergViews, SearchPagesFailuresAndTheirPictures)
{
    // Nothing but a submitted query or a chosen language sends a search: the popular list, asked once (the
    // later screens of the same search are answered from memory).
    for (const bool dark : {false, true}) {
        AppThemeModeNotifier::instance().setMode(dark ? AppThemeModeNotifier::Dark : AppThemeModeNotifier::Light);
        for (const int width : {420, 800, 1400}) {
            // The request log is emptied before each screen, so the count below covers this screen
            // alone.
            server.clearRequests();
            QQuickItem *screen = showScreen("GutenbergCatalogScreen", width);
            QObject *search = searchOf(screen);
            ASSERT_TRUE(search);
            ASSERT_TRUE(waitUntil([&] { return search->property("status").toString() == "ready"; }));
            EXPECT_EQ(search->property("items").toList().size(), 25);
            EXPECT_EQ(search->property("language").toString(), QStringLiteral("en"));  // the test locale is C/English
            int searches = 0;
            for (const FakeHttpRequest &r : server.requests())
                if (r.path == QLatin1String("/ebooks/search.opds/")) {
                    ++searches;
                    EXPECT_EQ(r.query.queryItemValue(QStringLiteral("sort_order")), QStringLiteral("downloads"));
                }
            // Only the first of the six screens, light at 420, may reach the server. The other
            // five show the same 25 books without a request, so a change of theme or width that
            // searched again would fail here.
            EXPECT_EQ(searches, !dark && width == 420 ? 1 : 0);
            shoot(QStringLiteral("catalog-results"), width);
        }
    }
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);

    // Paging from the list's end: the second page is asked once; its new books join the list.
    QQuickItem *screen = showScreen("GutenbergCatalogScreen", 800);
    QObject *search = searchOf(screen);
    ASSERT_TRUE(waitUntil([&] { return search->property("status").toString() == "ready"; }));
    auto *list = qobject_cast<QQuickItem *>(findNamed(screen, "catalogList"));
    // Gives the list time to lay out its rows, since the scroll target on the next line is worked
    // out from its contentHeight.
    QTest::qWait(200);
    // contentHeight less the visible height is the lowest scroll position, where the list asks for
    // its next page.
    list->setProperty("contentY", list->property("contentHeight").toDouble() - list->height());
    // The first page holds ids 1 to 25 and the second 25 to 49. Book 25 is in both and is kept
    // once, so 25 + 25 - 1 gives 49; 50 would mean a duplicate row.
    ASSERT_TRUE(waitUntil([&] { return search->property("items").toList().size() == 49; }));
    EXPECT_FALSE(search->property("hasMore").toBool());

    // A failed first page offers a retry; no results say so without one.
    failSearch = true;
    search->setProperty("language", QStringLiteral("fr"));
    ASSERT_TRUE(waitUntil([&] { return search->property("status").toString() == "failed"; }));
    auto *message = qobject_cast<QQuickItem *>(findNamed(screen, "catalogFirstPageMessage"));
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(findNamed(message, "catalogRetry")->property("visible").toBool());
    // Retry reads as the catalogue writes it, not in the control style's capitals.
    EXPECT_EQ(findNamed(message, "catalogRetry")->property("font").value<QFont>().capitalization(), QFont::MixedCase);
    shoot(QStringLiteral("catalog-failed"), 800);
    // The server has to answer again before retry is called, or the retry would fail in the same
    // way.
    failSearch = false;
    QMetaObject::invokeMethod(search, "retry");
    ASSERT_TRUE(waitUntil([&] { return search->property("status").toString() == "ready"; }));
    search->setProperty("query", QStringLiteral("  zzz  "));
    // Both conditions are needed. The status is still "ready" from the retry when the query is
    // set, so waiting for the status alone could end before the new search has begun.
    ASSERT_TRUE(waitUntil([&] {
        return search->property("status").toString() == "ready" && search->property("items").toList().isEmpty();
    }));
    EXPECT_EQ(findNamed(screen, "catalogSectionLabel")->property("text").toString(), QStringLiteral("RESULTS"));
    EXPECT_FALSE(findNamed(message, "catalogRetry")->property("visible").toBool());
    shoot(QStringLiteral("catalog-no-results"), 800);
}

TEST_F(GutenbergViews, CoverPlaceholderShowsTheTitlesWholeFirstCharacter)
{
    // A reader sees one character where the title starts with a joined emoji, a flag or a letter with a mark
    // that has no composed form; cutting at the first code point would leave half of it.
    const struct {
        QString title;
        QString initial;
    } cases[] = {
        {QStringLiteral("emma"), QStringLiteral("E")},
        {QString::fromUtf8("\U0001F469\u200D\U0001F467 Tales"), QString::fromUtf8("\U0001F469\u200D\U0001F467")},
        {QString::fromUtf8("\U0001F1E9\U0001F1EA Lieder"), QString::fromUtf8("\U0001F1E9\U0001F1EA")},
        {QString::fromUtf8("x\u0304 marks"), QString::fromUtf8("X\u0304")},
        {QString(), QString()},
    };
    QQuickItem *cover = showScreen("CatalogCover", 200, 300);
    for (const auto &c : cases) {
        // The same cover item is used for all the cases, so the initial also has to follow a
        // change of book and not just the first one set.
        cover->setProperty("book", QVariantMap{{QStringLiteral("title"), c.title}});
        QObject *initial = findNamed(cover, "catalogCoverInitial");
        ASSERT_TRUE(initial);
        EXPECT_EQ(initial->property("text").toString(), c.initial) << c.title.toStdString();
    }
}

TEST_F(GutenbergViews, TheLoadingSpinnerIsASmallThinTurningRing)
{
    // The control style's busy indicator pads itself to a much smaller, thicker ring in its own colour.
    QQuickItem *spinner = showScreen("CatalogSpinner", 200, 200);
    // A ring of 22 with 28 free above and below it, 78 in all.
    EXPECT_EQ(spinner->implicitHeight(), 22 + 2 * 28);
    auto *ring = qobject_cast<QQuickItem *>(findNamed(spinner, "catalogSpinnerRing"));
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->width(), 22);
    EXPECT_EQ(ring->height(), 22);
    EXPECT_EQ(ring->property("strokeWidth").toReal(), 1.5);
    // One sample can't show movement, so the angle is remembered and the test waits until it
    // differs.
    const qreal first = ring->rotation();
    EXPECT_TRUE(waitUntil([&] { return ring->rotation() != first; }));
}

TEST_F(GutenbergViews, AddingABookShowsItsProgressThenOpensFromTheSheet)
{
    // Holds back the EPUB reply for 600 ms, so the second tap finds the first download still
    // running and the progress can be pictured later.
    epubDelayMs = 600;
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Dark);
    QQuickItem *screen = showScreen("GutenbergCatalogScreen", 1400);
    QObject *search = searchOf(screen);
    ASSERT_TRUE(waitUntil([&] { return search->property("status").toString() == "ready"; }));
    QTest::qWait(200);
    // The rows are looked up only once the first one exists, as the list may create them some time
    // after the search is ready.
    settleUntil([&] { return bool(qobject_cast<QQuickItem *>(findNamed(screen, "catalogBookRow_1"))); });
    auto *row = qobject_cast<QQuickItem *>(findNamed(screen, "catalogBookRow_1"));
    ASSERT_TRUE(row);
    auto *control = qobject_cast<QQuickItem *>(findNamed(row, "catalogDownloadControl"));
    // The click goes to the window and not to the control, so the point 22, 22 inside the control
    // has to be turned into scene coordinates.
    const QPoint tap = control->mapToScene(QPointF(22, 22)).toPoint();
    QTest::mouseClick(&m_window, Qt::LeftButton, {}, tap);
    QTest::mouseClick(&m_window, Qt::LeftButton, {}, tap);  // the second tap cancels; it never starts a second task
    CatalogDownloads &downloads = CatalogDownloads::instance();
    ASSERT_TRUE(waitUntil([&] { return !downloads.isRunning(QStringLiteral("1")); }));
    // The cancelled download must not have put the book on the shelf, otherwise the adds below
    // would prove nothing.
    EXPECT_FALSE(control->property("inLibrary").toBool());

    // Two adds of one book make one task and get the same book.
    auto one = downloads.add(CatalogBook{1, QStringLiteral("Pride and Prejudice"), {}});
    auto two = downloads.add(CatalogBook{1, QStringLiteral("Pride and Prejudice"), {}});
    // A progress below 0 means that no download is running, so 0 or more shows that the control
    // follows the run, even though it was started from here and not by a tap.
    ASSERT_TRUE(waitUntil([&] { return control->property("progress").toDouble() >= 0; }));
    shoot(QStringLiteral("catalog-downloading"), 1400);
    const ImportDownloadRuns::Result key = runTask(std::move(one));
    // An empty result stands for a cancelled run. A value is required before bookKey is read
    // further down.
    ASSERT_TRUE(key);
    EXPECT_EQ(runTask(std::move(two)), key);
    ASSERT_TRUE(waitUntil([&] { return control->property("inLibrary").toBool(); }));
    // The shelf finds the book by the address of its catalogue page, the server's origin followed
    // by /ebooks/ and the id.
    EXPECT_EQ(CatalogLibrary::instance().bookKeyFor(GutenbergCatalog::instance().origin() + QStringLiteral("/ebooks/1")), key->bookKey);

    // The sheet of a book on the shelf offers only Open; one without an EPUB a disabled add and the notice.
    QMetaObject::invokeMethod(row, "openRequested");
    QQuickItem *sheet = nullptr;
    // Sheets are matched by bookId as well as by name, so a sheet for another book can't be taken
    // for this one.
    ASSERT_TRUE(waitUntil([&] { return (sheet = namedWith(m_window.contentItem(), QStringLiteral("catalogBookSheet"), "bookId", 1)) != nullptr; }));
    // 4321 is the download count in the book's own feed and appears nowhere in the search feed, so
    // seeing it proves that the details have arrived.
    ASSERT_TRUE(waitUntil([&] { return findNamed(sheet, "catalogSheetMeta")->property("text").toString().contains("4321"); }));
    {
        // The details' small spinner is a 20-wide ring, not the control style's ring padded inward to 8.
        auto *spinner = qobject_cast<QQuickItem *>(findNamed(sheet, "catalogSheetDetailsSpinner"));
        ASSERT_TRUE(spinner);
        auto *ring = spinner->property("contentItem").value<QQuickItem *>();
        ASSERT_TRUE(ring);
        EXPECT_EQ(ring->width(), 20);
        EXPECT_EQ(ring->height(), 20);
    }
    {
        // The meta line is worded when read: a language chosen while the sheet shows rewords it.
        const QString english = findNamed(sheet, "catalogSheetMeta")->property("text").toString();
        const QString was = CurrentLocalizations::instance().chosenLanguage();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
        const QString french = findNamed(sheet, "catalogSheetMeta")->property("text").toString();
        // The earlier choice is put back before the checks, so the rest of the test and its
        // pictures keep the language they began with.
        CurrentLocalizations::instance().setChosenLanguage(was);
        EXPECT_NE(french, english);
        EXPECT_TRUE(french.contains(QStringLiteral("téléchargements ce mois-ci"))) << french.toStdString();
    }
    EXPECT_TRUE(findNamed(sheet, "catalogSheetOpen")->property("visible").toBool());
    EXPECT_FALSE(findNamed(sheet, "catalogSheetAdd")->property("visible").toBool());
    shoot(QStringLiteral("catalog-sheet-in-library"), 1400);
    QTest::keyClick(&m_window, Qt::Key_Escape);
    QTest::qWait(300);

    auto *noEpub = qobject_cast<QQuickItem *>(findNamed(screen, "catalogBookRow_3"));
    QMetaObject::invokeMethod(noEpub, "openRequested");
    QQuickItem *second = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        second = namedWith(m_window.contentItem(), QStringLiteral("catalogBookSheet"), "bookId", 3);
        return second && !findNamed(second, "catalogSheetAdd")->property("actionable").toBool();
    }));
    EXPECT_TRUE(findNamed(second, "catalogSheetNoEpub")->property("visible").toBool());
    shoot(QStringLiteral("catalog-sheet-no-epub"), 1400);
}

// Runs whose work the test drives: progress in small steps, a cancel before any task exists.
class DrivenRuns : public ImportDownloadRuns
{
public:
    using ImportDownloadRuns::ImportDownloadRuns;
    QCoro::Task<Result> start(QString key, std::function<QCoro::Task<Result>()> work) { return run(key, std::move(work)); }
    QCoro::Task<Result> enqueue(QString key, LocalImportQueue::Work work)
    {
        // The inner function keeps its own copies of key and work, because it may be called after
        // enqueue has returned. It borrows only this, so the runs object must outlive the task.
        return enqueueAndFollow(key, [this, key, work] { return queue().enqueueWork(key, LocalImportKind::url, work); });
    }
};

// Work that hands its progress callback to the test, waits until released and then always fails.
// The coroutine keeps copies of the pointers and not of what they point to, so both targets must
// outlive it. It never looks at a cancel flag.
QCoro::Task<Book> waitThenFail(ImportOnProgress onProgress, ImportOnProgress *report, const bool *release)
{
    *report = onProgress;
    while (!*release) {
        QCoro::Task<> pause = QCoro::sleepFor(std::chrono::milliseconds(10));
        co_await pause;
    }
    throw std::runtime_error("stopped");
}

// Holds a run in the stage before its task: nothing reaches the queue until go is true. Both runs
// and go are borrowed and must live until the coroutine ends.
QCoro::Task<ImportDownloadRuns::Result> enqueueLater(DrivenRuns *runs, const bool *go, LocalImportQueue::Work work)
{
    while (!*go) {
        QCoro::Task<> pause = QCoro::sleepFor(std::chrono::milliseconds(10));
        co_await pause;
    }
    QCoro::Task<ImportDownloadRuns::Result> followed = runs->enqueue(QStringLiteral("x"), work);
    co_return co_await followed;
}

TEST_F(GutenbergViews, DownloadRunsPublishWholePercentsAndCancelBeforeTheirTask)
{
    DrivenRuns runs(LocalImportQueue::instance());
    ImportOnProgress report;
    bool release = false;
    // Captures report and release by reference, so they are declared ahead of it and live to the
    // end of the test.
    const LocalImportQueue::Work slow = [&](ImportOnProgress onProgress, ImportIsCancelled, CancelToken *) {
        return waitThenFail(onProgress, &report, &release);
    };
    auto task = runs.start(QStringLiteral("k"), [&] { return runs.enqueue(QStringLiteral("k"), slow); });
    // The callback is filled in once the queue has started the work, and calling it earlier would
    // call an empty function.
    ASSERT_TRUE(waitUntil([&] { return bool(report); }));
    EXPECT_EQ(runs.progressOf(QStringLiteral("k")), 0);
    // Progress is published in whole percents: 0.008 is still below one percent and leaves 0,
    // while 0.02 below is two percent and comes through.
    report(0.008);
    QTest::qWait(20);
    EXPECT_EQ(runs.progressOf(QStringLiteral("k")), 0);
    report(0.02);
    QTest::qWait(20);
    settleUntil([&] { return qFuzzyCompare(runs.progressOf(QStringLiteral("k")), 0.02); });
    EXPECT_DOUBLE_EQ(runs.progressOf(QStringLiteral("k")), 0.02);
    // Must come before the task is awaited, since the work loops until it sees the flag.
    release = true;
    EXPECT_THROW(runTask(std::move(task)), std::runtime_error);
    // After its end, even by an exception, a run is forgotten and its key reads -1, the value for
    // no run.
    EXPECT_EQ(runs.progressOf(QStringLiteral("k")), -1);

    // A cancel while a run is still before its task: nothing is enqueued and the run gives none. A cancel with
    // no run under way leaves nothing that could stop a later run.
    runs.cancel(QStringLiteral("x"));
    // The queue is shared and may still list the task that failed above, so the count is compared
    // with this one and not with 0.
    const qsizetype tasksBefore = LocalImportQueue::instance().tasks().size();
    bool go = false;
    // start returns while enqueueLater is in its first pause, because go is still false. The
    // cancel that follows therefore reaches a run that has no task yet.
    auto early = runs.start(QStringLiteral("x"), [&] { return enqueueLater(&runs, &go, slow); });
    runs.cancel(QStringLiteral("x"));
    // Set only after the cancel. The other way round, the task could be enqueued first. Since
    // release is still true, work that did run would throw instead of giving an empty result.
    go = true;
    EXPECT_EQ(runTask(std::move(early)), std::nullopt);
    EXPECT_EQ(LocalImportQueue::instance().tasks().size(), tasksBefore);
    EXPECT_EQ(runs.progressOf(QStringLiteral("x")), -1);
}

}  // namespace
