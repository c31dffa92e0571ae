/*
 * Imports books from links through the real importer and the import queue, with local servers as
 * the far end. A queued link gets an id, downloads, waits for its turn to be stored and ends in a
 * final status that waitFor hands back. Along the way the tests read task progress, the wait the
 * queue reports and the card text built from both. Afterwards they look at the library's rows and
 * at the entries under the books root, so leftovers of a failed or cancelled import show up.
 */
#include "core/platform/signal_wait.h"
#include "features/book_links/data/book_link_download.h"
#include "features/books/import/import_fixture.h"
#include "features/books/domain/local_import_queue.h"
#include "features/book_intake/domain/import_card_state.h"
#include "features/book_intake/domain/import_sheet_rules.h"
#include "l10n/localizations.h"
#include "support/fake_http_server.h"
#include "support/trickle_server.h"
#include "support/wait_until.h"

#include <QSet>
#include <QTest>

namespace {

// The server is a member of the derived class, so it is destroyed before the parts that
// ImportFixture holds.
class LinkImport : public ImportFixture
{
protected:
    FakeHttpServer m_server;
};

TEST_F(LinkImport, ImportsWhatTheLinkLeadsToUnderTheNameInTheLinkPassedIn)
{
    // The redirect ends at a name that says nothing of the book, so the title can only come from
    // the link passed in: "My_Book__Title.txt" loses its ending, and the single and the double
    // underscore each become one blank.
    m_server.route("GET", "/get/My_Book__Title.txt", [this](const FakeHttpRequest &) {
        FakeHttpReply reply = FakeHttpReply::empty(302);
        reply.headers << qMakePair(QByteArray("Location"), (m_server.origin() + "cdn/x81f.bin").toUtf8());
        return reply;
    });
    m_server.route("GET", "/cdn/x81f.bin", [](const FakeHttpRequest &) {
        return FakeHttpReply::text("It was a plain story told in plain text, with no page around it.\n");
    });
    QList<double> progress;
    const Book book = runTask(importer().importFromUrl(m_server.origin() + "get/My_Book__Title.txt", nullptr, {},
                                                       [&progress](double p) { progress << p; }));
    EXPECT_EQ(book.title, QStringLiteral("My Book Title"));
    EXPECT_EQ(bookRows().size(), 1);
    // The download fills the first tenth of the import, so 0.1 marks its end and 1.0 the end of
    // storing. The list compares doubles exactly, so 0.1 must be reported as that very value.
    EXPECT_TRUE(progress.contains(0.1));
    EXPECT_EQ(progress.last(), 1.0);
}

TEST_F(LinkImport, APageWithoutABookIsAnUnsupportedFormatAndLeavesNothing)
{
    m_server.route("GET", "/page", [](const FakeHttpRequest &) {
        return FakeHttpReply::text("<!DOCTYPE html><html><body>Nothing to download</body></html>", 200, "text/html");
    });
    try {
        runTask(importer().importFromUrl(m_server.origin() + "page", nullptr, {}, {}));
        ADD_FAILURE() << "no error";
    } catch (const UnsupportedFormatError &error) {
        // The download's reason text survives up to the importer's caller, where the failure is
        // caught as an unsupported format.
        EXPECT_EQ(error.reason, kLinkNotABookReason);
    }
    // An empty root means that neither a temporary download nor a folder for the book stayed
    // behind.
    EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(u',').toStdString();
    EXPECT_TRUE(bookRows().isEmpty());
}

} // namespace

namespace {

// The card shows a download's own percent (the first tenth of the import): the queue tells of each one as the
// bytes arrive, not of every tenth of the download only.
TEST_F(LinkImport, TheCardsPercentFollowsTheBytesReceived)
{
    // Each piece is 2 % of the body, and all of them take about a second.
    TrickleServer steady(200000, 4000, 20); // 50 pieces
    LocalImportQueue queue(importer());
    const auto en = lookupAppLocalizations(L10nLocale{QStringLiteral("en"), {}, {}});
    // A set, because the signal can come several times with the same percent; what counts is how
    // many different labels were seen.
    QSet<QString> shown;
    // The signal carries no task, so each change walks the whole list. Labels of the later storing
    // phase are left out by their first word.
    QObject::connect(&queue, &LocalImportQueue::changed, &queue, [&] {
        for (const LocalImportTask &t : queue.tasks())
            if (const auto label = importProgressLabel(*en, t.progress, true, std::nullopt))
                if (label->startsWith(QLatin1String("DOWNLOADING")))
                    shown.insert(*label);
    });
    const QString id = queue.enqueueUrl(steady.url(QStringLiteral("/book.txt")), QStringLiteral("book.txt"));
    const LocalImportTask task = runTask(queue.waitFor(id));
    EXPECT_EQ(task.status, LocalImportStatus::done);
    // Every second percent or so of 50 pieces; told only of each tenth, it would be 0 %, 10 %, ... at most 11.
    EXPECT_GE(shown.size(), 20) << QStringList(shown.begin(), shown.end()).join(u',').toStdString();
}

TEST_F(LinkImport, CancellingARunningLinkTaskEndsItCancelled)
{
    // The fallback answers paths without a route, so the request stays open until the task is
    // cancelled.
    m_server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::hangForever(); });
    LocalImportQueue queue(importer());
    const QString id = queue.enqueueUrl(m_server.origin() + "slow/book.epub", QStringLiteral("book.epub"));
    // Gives the request time to get under way, so that the cancel meets a running download and not
    // a task still at its start.
    QTest::qWait(100);
    queue.cancel(id);
    const LocalImportTask task = runTask(queue.waitFor(id));
    EXPECT_EQ(task.status, LocalImportStatus::cancelled);
    // The task has ended by now; the second wait lets a late write or clean-up happen before the
    // folder is judged.
    QTest::qWait(100);
    EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(u',').toStdString();
}

} // namespace

namespace {

// Returns a reference to one static object that each call overwrites. Use it within a single
// expression or copy it; two results held by reference would show the same task. An unknown id
// gives the queue's placeholder.
const LocalImportTask &taskOf(const LocalImportQueue &queue, const QString &id)
{
    static LocalImportTask last;
    last = queue.byId(id).value_or(LocalImportQueue::placeholder(id));
    return last;
}

// A link crawling at 3 KB/s downloads beside the files: one handed over meanwhile is stored while the link is
// still downloading, and the link's card shows the share of its bytes received, as the link sheet does.
TEST_F(LinkImport, AFileIsStoredWhileASlowLinkDownloadsAndTheCardShowsTheBytesReceived)
{
    // 200,000 bytes at 3,000 a second take about 67 seconds, so the link is still downloading when
    // the file has been stored.
    TrickleServer crawl(200000, 300, 100); // 3 KB a second: above the floor, over a minute in all
    LocalImportQueue queue(importer());
    const QString link = queue.enqueueUrl(crawl.url(QStringLiteral("/big.txt")), QStringLiteral("big.txt"));
    // The file is queued only after the first bytes of the link have counted, so the two really
    // overlap.
    ASSERT_TRUE(waitUntil([&] { return taskOf(queue, link).progress > 0; }));
    const QString file = queue.enqueueFile(
        ImportFile::fromPath(picked(QStringLiteral("Handed.txt"), "Chapter One\n\nA story handed over mid-download.\n")),
        ImportKeep::untilImported);
    ASSERT_TRUE(waitUntil([&] { return taskOf(queue, file).isTerminal(); }));
    EXPECT_EQ(taskOf(queue, file).status, LocalImportStatus::done);
    EXPECT_EQ(taskOf(queue, link).status, LocalImportStatus::running);

    const auto en = lookupAppLocalizations(L10nLocale{QStringLiteral("en"), {}, {}});
    // 0.003 of the import is 3 % of the download: 6,000 bytes, or 20 pieces, after about two
    // seconds.
    ASSERT_TRUE(waitUntil([&] { return taskOf(queue, link).progress >= 0.003; }));
    // A copy, so that label and bar are compared with the same moment while the download goes on.
    const LocalImportTask downloading = taskOf(queue, link);
    const ImportCardState card = localImportCardState(*en, downloading, false);
    EXPECT_EQ(card.label, importProgressLabel(*en, downloading.progress, true, std::nullopt).value_or(QString()));
    EXPECT_TRUE(card.label.startsWith(QString::fromUtf8("DOWNLOADING · "))) << card.label.toStdString();
    // The card spreads the import's first tenth over its whole bar: 0.003 becomes 0.03.
    EXPECT_NEAR(card.progress, downloading.progress * 10, 1e-9);
    // Spares the test the rest of the long transfer, and the wait below lets the task end before
    // the queue is destroyed.
    queue.cancel(link);
    EXPECT_EQ(runTask(queue.waitFor(link)).status, LocalImportStatus::cancelled);
}

// Books are stored one at a time: a link whose bytes are in waits for the file being stored, its card and the
// card of the file queued after it say for whom they wait, and the link goes first, in the order it asked. A
// link cancelled while it waits ends cancelled and leaves no file behind.
TEST_F(LinkImport, ADownloadedLinkWaitsItsTurnToBeStoredAndSaysForWhom)
{
    m_server.route("GET", "/quick.txt", [](const FakeHttpRequest &) {
        return FakeHttpReply::text("Chapter One\n\nA quick story from a link.\n");
    });
    m_server.route("GET", "/other.txt", [](const FakeHttpRequest &) {
        return FakeHttpReply::text("Chapter One\n\nAnother story, cancelled while it waits.\n");
    });
    LocalImportQueue queue(importer());
    // Serves as a gate: the held job below waits for this object's destroyed signal, so the test
    // decides when the storing turn becomes free.
    auto release = std::make_shared<QObject>();
    // Keeps the order in which tasks were first seen done. Finished tasks stay in the list and the
    // signal repeats, hence the check for names already noted.
    QStringList stored;
    QObject::connect(&queue, &LocalImportQueue::changed, &queue, [&] {
        for (const LocalImportTask &t : queue.tasks())
            if (t.status == LocalImportStatus::done && !stored.contains(t.displayName))
                stored << t.displayName;
    });
    const auto held = [&](ImportOnProgress, ImportIsCancelled, CancelToken *) -> QCoro::Task<Book> {
        auto destroyed = nextSignalValueOrGone<QObject *>(release.get(), &QObject::destroyed);
        co_await destroyed;
        // An empty book is enough to end the job as done. It adds no row to the library, which
        // matters for the count at the end.
        co_return Book{};
    };
    const QString first = queue.enqueueWork(QStringLiteral("first.epub"), LocalImportKind::file, held);
    const QString link = queue.enqueueUrl(m_server.origin() + "quick.txt", QStringLiteral("quick.txt"));
    const QString other = queue.enqueueUrl(m_server.origin() + "other.txt", QStringLiteral("other.txt"));
    const QString second = queue.enqueueFile(
        ImportFile::fromPath(picked(QStringLiteral("Second.txt"), "Chapter One\n\nThe file queued last.\n")));
    const auto en = lookupAppLocalizations(L10nLocale{QStringLiteral("en"), {}, {}});
    // Builds the label from the task, its cancelling state and its wait; without a wait the name
    // is empty and the number is 0.
    const auto label = [&](const QString &id) {
        const auto wait = queue.waitOf(id);
        return localImportCardState(*en, taskOf(queue, id), queue.isCancelling(id), wait ? wait->behind : QString(),
                                    wait ? wait->downloadsFull : 0)
            .label;
    };
    // Holds once both links report a wait, while the first job still keeps the turn.
    ASSERT_TRUE(waitUntil([&] { return queue.waitOf(link) && queue.waitOf(other); }));
    EXPECT_EQ(label(link), QString::fromUtf8("WAITING IN QUEUE · after “first.epub”"));
    // The second file stands behind the link as well, yet its card names the job being stored now
    // and not its neighbour in the line.
    EXPECT_EQ(label(second), QString::fromUtf8("WAITING IN QUEUE · after “first.epub”"));
    // A link that waits to be stored stays in the running status; the wait is told separately.
    EXPECT_EQ(taskOf(queue, link).status, LocalImportStatus::running);
    // The gate is still shut here, so a waiting link has to end its cancellation without getting
    // the turn.
    queue.cancel(other);
    EXPECT_EQ(runTask(queue.waitFor(other)).status, LocalImportStatus::cancelled);

    // Drops the last owner, which emits the signal and lets the held job finish.
    release.reset();
    // This file is last in line, so once it is done the link before it can be checked without
    // waiting.
    EXPECT_EQ(runTask(queue.waitFor(second)).status, LocalImportStatus::done);
    EXPECT_EQ(taskOf(queue, link).status, LocalImportStatus::done);
    EXPECT_EQ(stored, (QStringList{QStringLiteral("first.epub"), QStringLiteral("quick.txt"), QStringLiteral("Second.txt")}));
    // Three tasks ended as done, but the held one stored nothing: the rows are the link and the
    // second file.
    EXPECT_EQ(bookRows().size(), 2);
    // The root now holds stored books and cannot be empty, so the check looks for names with the
    // temporary prefix.
    EXPECT_TRUE(rootEntries().filter(LocalBookImporter::tempFilePrefix()).isEmpty()) << rootEntries().join(u',').toStdString();
}

} // namespace
