/*
 * Checks the import sheet in two layers: first the plain functions that pick a batch's outcome,
 * its labels and its messages, then a controller driving a queue and importer. In the flow tests,
 * paths or a link go into the sheet, the queue runs them as tasks, and the sheet reports back
 * through its busy flag, progress label, banner and signals. That work finishes on the event loop,
 * so a test starts an import, waits for the sheet to go idle, and only then reads the outcome.
 * Sheet and queue are shared within a test, so a second import starts from what the first left
 * behind.
 */
#include "features/book_intake/domain/import_sheet_rules.h"
#include "features/book_intake/presentation/import_sheet_controller.h"
#include "features/books/import/import_fixture.h"
#include "l10n/localizations.h"
#include "support/books/comic_fixtures.h"
#include "support/fake_http_server.h"
#include "support/wait_until.h"

#include <QCoro/QCoroTimer>

#include <QTest>
#include <QTimer>

#include <QSignalSpy>

namespace {

TEST(ImportSheetRules, BatchOutcomesLabelsAndTheFailedLinksFolder)
{
    // The arguments are the files imported, the files failed and the files that count, with
    // cancelled ones left out of the last. So 1, 4, 5 is partial, while 0, 2, 2 has nothing
    // imported and is allFailed.
    EXPECT_EQ(importBatchAction(1, 0, 1), ImportBatchAction::openReader);
    EXPECT_EQ(importBatchAction(1, 0, 1), ImportBatchAction::openReader); // three files, two cancelled: one counts
    EXPECT_EQ(importBatchAction(3, 0, 3), ImportBatchAction::confirmCount);
    EXPECT_EQ(importBatchAction(0, 1, 1), ImportBatchAction::singleError); // one cancelled, one failed
    EXPECT_EQ(importBatchAction(1, 4, 5), ImportBatchAction::partial);
    EXPECT_EQ(importBatchAction(0, 2, 2), ImportBatchAction::allFailed);

    const auto en = lookupAppLocalizations(L10nLocale{QStringLiteral("en"), {}, {}});
    struct Case {
        std::optional<double> p;
        bool downloading;
        std::optional<QString> label;
    };
    // The same 0.05 reads differently by source: a download shows it as 50%, a local file as the
    // reading step. The writing step shows overall progress, so 0.574 becomes 57%, and 0.9 reads
    // as finishing even with the download flag set.
    const QList<Case> cases = {
        {std::nullopt, false, std::nullopt},
        {0.05, true, QStringLiteral("DOWNLOADING · 50%")},
        {0.05, false, QStringLiteral("READING FILE")},
        {0.15, false, QStringLiteral("PARSING ON DEVICE")},
        {0.574, false, QStringLiteral("WRITING SECTIONS · 57%")},
        {0.9, true, QStringLiteral("FINISHING…")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(importProgressLabel(*en, c.p, c.downloading), c.label);
    // A label passed in by the caller replaces the one worked out from the progress.
    EXPECT_EQ(importProgressLabel(*en, 0.5, false, QStringLiteral("2 OF 3 · b.epub")), QStringLiteral("2 OF 3 · b.epub"));

    // At most three names are listed, but the count still covers all four failures.
    EXPECT_EQ(batchFailureMessage(*en, 1, {"a.epub", "b.pdf", "c.txt", "d.docx"}),
              QStringLiteral("Added 1, but 4 could not be imported: a.epub, b.pdf, c.txt"));
    // With nothing imported the names are dropped and only the total is given.
    EXPECT_EQ(batchFailureMessage(*en, 0, {"a.epub", "b.pdf"}), QStringLiteral("None of the 2 files could be imported"));

    // Scheme, host and port survive; the file name, query and fragment go.
    EXPECT_EQ(parentDirUrl(QStringLiteral("https://host.example:8443/dl/books/a.epub?x=1#f")),
              QStringLiteral("https://host.example:8443/dl/books/"));
    EXPECT_EQ(parentDirUrl(QStringLiteral("http://host.example/a.epub")), QStringLiteral("http://host.example/"));
    // A link with no path at all still gives the root folder, with its slash.
    EXPECT_EQ(parentDirUrl(QStringLiteral("http://host.example")), QStringLiteral("http://host.example/"));
    // Schemes other than http and https have no folder to offer, which is nullopt and not an empty
    // string.
    EXPECT_EQ(parentDirUrl(QStringLiteral("ftp://host.example/a.epub")), std::nullopt);
}

class ImportSheetFlow : public ImportFixture
{
protected:
    ImportSheetFlow() { m_sheet.setQueueForTests(&m_queue); }
    // Returns no result, so a test that depends on the sheet being idle asserts busy() again
    // afterwards.
    void waitUntilIdle()
    {
        settleUntil([&] { return !m_sheet.busy(); });
    }
    // Declared before the sheet, which is given a pointer to it: members are destroyed in reverse
    // order, so the queue outlives the sheet.
    LocalImportQueue m_queue{importer()};
    ImportSheetController m_sheet;
};

TEST_F(ImportSheetFlow, ABatchWithFailuresEndsInTheBannerAndCancelledFilesDoNotCount)
{
    const QString good = picked(QStringLiteral("Good.txt"), "Chapter One\n\nA story with words enough to be a book.\n");
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end. The last byte differs between the two bad files, so they are not copies of each other.
    const QString bad1 = picked(QStringLiteral("bad1.epub"), QByteArray("\x00\x01\x02", 3));
    const QString bad2 = picked(QStringLiteral("bad2.epub"), QByteArray("\x00\x01\x03", 3));
    m_sheet.importPaths({good, bad1, bad2});
    // Read before the event loop runs again, so importPaths must set the busy state and the label
    // before it returns.
    EXPECT_TRUE(m_sheet.busy());
    EXPECT_EQ(m_sheet.progressLabel(), QStringLiteral("1 OF 3 · Good.txt"));
    waitUntilIdle();
    EXPECT_FALSE(m_sheet.busy());
    EXPECT_EQ(m_sheet.bannerMessage(), QStringLiteral("Added 1, but 2 could not be imported: bad1.epub, bad2.epub"));
    EXPECT_EQ(m_sheet.bannerAction(), QString());

    // Everything cancelled: no banner, no message, not busy.
    QSignalSpy messages(&m_sheet, &ImportSheetController::messageRequested);
    const QString other = picked(QStringLiteral("Other.txt"), "Chapter One\n\nAnother story of enough words.\n");
    m_sheet.importPaths({other});
    for (const LocalImportTask &task : m_queue.tasks())
        if (!task.isTerminal())
            m_queue.cancel(task.id);
    waitUntilIdle();
    EXPECT_FALSE(m_sheet.busy());
    // The first batch left a banner, so this also shows that a new batch clears the old one.
    EXPECT_EQ(m_sheet.bannerMessage(), QString());
    EXPECT_EQ(messages.size(), 0);
}

// A password-protected comic: the sheet asks, follows the unlocked task, asks again with the hint after a wrong
// password, and lands on the book once the right one opens it; a cancelled dialog reports the failure.
TEST_F(ImportSheetFlow, ALockedComicIsAskedForUntilItOpensOrTheDialogIsCancelled)
{
    const auto locked = [](const QByteArray &password) {
        QList<ComicEntry> entries{pageEntry("1.png", comicPage(60, 90)), pageEntry("2.png", comicPage(60, 90))};
        for (ComicEntry &e : entries)
            e.encrypted = true;
        return buildCbz(entries, password);
    };
    QList<std::pair<QString, bool>> asked;
    // Negative means no question is waiting for its restart to be seen.
    double progressAtAsk = -1;
    int restarts = 0;
    // The first comic uses up both answers, so the second comic's question finds the list empty
    // and gets an invalid QVariant, which stands for a cancelled dialog.
    QStringList answers{QStringLiteral("nope"), QStringLiteral("open sesame")};
    QObject::connect(&m_sheet, &ImportSheetController::passwordRequested, [&](const QString &name, bool wrong) {
        asked.append({name, wrong});
        progressAtAsk = m_sheet.progress().toDouble();
        // The dialog answers on a later turn, as a person would.
        QTimer::singleShot(0, &m_sheet, [&] {
            m_sheet.answerPassword(answers.isEmpty() ? QVariant() : QVariant(answers.takeFirst()));
        });
    });
    // The unlocked task is followed from its start: the progress drops back to 0 after each answer.
    QObject::connect(&m_sheet, &ImportSheetController::changed, [&] {
        // Resetting the marker counts one restart per question, however many changes are reported
        // while the progress is still 0.
        if (progressAtAsk > 0 && m_sheet.progress().toDouble() == 0.0) {
            ++restarts;
            progressAtAsk = -1;
        }
    });
    QSignalSpy navigate(&m_sheet, &ImportSheetController::navigateRequested);
    QSignalSpy messages(&m_sheet, &ImportSheetController::messageRequested);
    m_sheet.importPaths({picked(QStringLiteral("Locked_Tales.cbz"), locked("open sesame"))});
    waitUntilIdle();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], std::make_pair(QStringLiteral("Locked_Tales.cbz"), false));
    EXPECT_EQ(asked[1], std::make_pair(QStringLiteral("Locked_Tales.cbz"), true));
    EXPECT_EQ(restarts, 2);
    // Either signal may announce the landing, but only one of them, once.
    EXPECT_EQ(navigate.size() + messages.size(), 1);  // landed on the new book
    EXPECT_EQ(m_sheet.bannerMessage(), QString());
    // The retries leave a single task in the list, not one per password tried.
    ASSERT_EQ(m_queue.tasks().size(), 1);
    EXPECT_EQ(m_queue.tasks().first().status, LocalImportStatus::done);

    asked.clear();
    m_sheet.importPaths({picked(QStringLiteral("Other.cbz"), locked("pw2"))});
    waitUntilIdle();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(m_sheet.bannerMessage(), QStringLiteral("This comic is password-protected."));
}

TEST_F(ImportSheetFlow, ADuplicateOffersOpenAndALinkIsTrimmedBeforeQueuing)
{
    // The two files share their bytes but not their names, so the duplicate cannot be recognised
    // by file name.
    const QByteArray bytes = "Chapter One\n\nThe same story twice over, word for word.\n";
    m_sheet.importPaths({picked(QStringLiteral("A.txt"), bytes)});
    waitUntilIdle();
    m_sheet.importPaths({picked(QStringLiteral("B.txt"), bytes)});
    waitUntilIdle();
    EXPECT_EQ(m_sheet.bannerMessage(), QStringLiteral("This book is already in your library."));
    EXPECT_EQ(m_sheet.bannerAction(), QStringLiteral("open"));

    m_sheet.showLinkForm();
    m_sheet.setUrlText(QStringLiteral("   "));
    m_sheet.submitUrl();
    EXPECT_FALSE(m_sheet.busy());
    // Only the queued link is trimmed; the field keeps the text as typed.
    m_sheet.setUrlText(QStringLiteral("  file:///etc/hostname  "));
    m_sheet.submitUrl();
    EXPECT_EQ(m_sheet.urlText(), QStringLiteral("  file:///etc/hostname  "));
    ASSERT_FALSE(m_queue.tasks().isEmpty());
    EXPECT_EQ(m_queue.tasks().last().url, QStringLiteral("file:///etc/hostname"));
    waitUntilIdle();
    EXPECT_EQ(m_sheet.bannerMessage(), QStringLiteral("That URL didn't return a supported book file."));
    EXPECT_EQ(m_sheet.bannerAction(), QStringLiteral("browser"));
}

} // namespace

namespace {

TEST_F(ImportSheetFlow, ALinkImportCancelledFromItsCardLeavesTheSheetIdle)
{
    FakeHttpServer server;
    server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::hangForever(); });
    m_sheet.showLinkForm();
    m_sheet.setUrlText(server.origin() + QStringLiteral("slow/book.epub"));
    m_sheet.submitUrl();
    // An unset variable reads as 0, leaving a wait of 300 ms.
    QTest::qWait(qEnvironmentVariableIntValue("SHEET_WAIT_MS") + 300);
    EXPECT_TRUE(m_sheet.busy());
    EXPECT_EQ(m_sheet.progressLabel(), QStringLiteral("DOWNLOADING · 0%"));
    m_queue.cancel(m_queue.tasks().first().id);
    waitUntilIdle();
    // The extra wait gives a late result from the cancelled download time to show up as a busy
    // sheet or a banner.
    QTest::qWait(200);
    settleUntil([&] { return !(m_sheet.busy()); });
    EXPECT_FALSE(m_sheet.busy());
    EXPECT_EQ(m_sheet.bannerMessage(), QString());
}

} // namespace

namespace {

TEST_F(ImportSheetFlow, FilesCancelledWhileStillWaitingInTheQueueEndTheBatchQuietly)
{
    // Occupies the queue until cancelled, checking every 20 ms, so the file added next stays
    // queued at index 1.
    m_queue.enqueueWork(QStringLiteral("ahead"), LocalImportKind::file,
                        [](ImportOnProgress, ImportIsCancelled isCancelled, CancelToken *) -> QCoro::Task<Book> {
                            while (!isCancelled())
                                co_await QCoro::sleepFor(std::chrono::milliseconds(20));
                            throw ImportCancelledError();
                        });
    m_sheet.importPaths({picked(QStringLiteral("Late.txt"), "Chapter One\n\nA story that waits its turn.\n")});
    QTest::qWait(100);
    settleUntil([&] { return m_queue.tasks().at(1).status == LocalImportStatus::queued; });
    EXPECT_EQ(m_queue.tasks().at(1).status, LocalImportStatus::queued);
    // A copy of the list, so cancelling can change the queue's own tasks during the loop. The task
    // ahead has to be cancelled too, as it never ends by itself.
    const QList<LocalImportTask> tasks = m_queue.tasks();
    for (const LocalImportTask &task : tasks)
        m_queue.cancel(task.id);
    waitUntilIdle();
    QTest::qWait(200);
    settleUntil([&] { return !(m_sheet.busy()); });
    EXPECT_FALSE(m_sheet.busy());
    EXPECT_EQ(m_sheet.bannerMessage(), QString());
}

} // namespace
