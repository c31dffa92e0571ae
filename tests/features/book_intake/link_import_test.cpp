#include "features/book_links/data/book_link_download.h"
#include "features/books/import/import_fixture.h"
#include "features/books/domain/local_import_queue.h"
#include "features/book_intake/domain/import_sheet_rules.h"
#include "l10n/localizations.h"
#include "support/fake_http_server.h"
#include "support/trickle_server.h"

#include <QSet>
#include <QTest>

namespace {

class LinkImport : public ImportFixture
{
protected:
    FakeHttpServer m_server;
};

TEST_F(LinkImport, ImportsWhatTheLinkLeadsToUnderTheNameInTheLinkPassedIn)
{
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
        EXPECT_EQ(error.reason, kLinkNotABookReason);
    }
    EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(u',').toStdString();
    EXPECT_TRUE(bookRows().isEmpty());
}

} // namespace

namespace {

// The card shows a download's own percent (the first tenth of the import): the queue tells of each one as the
// bytes arrive, not of every tenth of the download only.
TEST_F(LinkImport, TheCardsPercentFollowsTheBytesReceived)
{
    TrickleServer steady(200000, 4000, 20); // 50 pieces
    LocalImportQueue queue(importer());
    const auto en = lookupAppLocalizations(L10nLocale{QStringLiteral("en"), {}, {}});
    QSet<QString> shown;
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
    m_server.setFallback([](const FakeHttpRequest &) { return FakeHttpReply::hangForever(); });
    LocalImportQueue queue(importer());
    const QString id = queue.enqueueUrl(m_server.origin() + "slow/book.epub", QStringLiteral("book.epub"));
    QTest::qWait(100);
    queue.cancel(id);
    const LocalImportTask task = runTask(queue.waitFor(id));
    EXPECT_EQ(task.status, LocalImportStatus::cancelled);
    QTest::qWait(100);
    EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(u',').toStdString();
}

} // namespace
