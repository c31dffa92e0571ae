/*
 * Runs book link downloads against small servers inside the test process and checks the file left
 * on disk, the error raised and the requests sent. A test registers routes on the fake server,
 * runs the download to its end on the event loop, then reads the one target path back. That path
 * stays the same through a test, so what one download leaves there is visible to the next check.
 * Failures come in two families: a link that leads to no book carries a reason text, while
 * transport failures arrive as HttpRequestError with a more exact error inside. A server that
 * sends its body in timed pieces covers the speed limit.
 */
#include "core/network/http_client.h"
#include "features/book_intake/domain/import_error_copy.h"
#include "l10n/localizations.h"
#include "features/book_links/data/book_link_download.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/trickle_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Free of markup, so a reply holding it cannot be mistaken for a page; comparing the saved bytes
// with it shows that the last reply was stored and not a page on the way.
const QByteArray kBookText = "Chapter One\n\nIt was a plain text book, not a web page at all.\n";

// The location goes into the header untouched, so a test can hand over a full address, a relative
// one or one with a scheme that is not of the web.
FakeHttpReply redirectTo(const QString &location)
{
    FakeHttpReply reply = FakeHttpReply::empty(302);
    reply.headers << qMakePair(QByteArray("Location"), location.toUtf8());
    return reply;
}

// The argument lands inside the head element, links included; the visible body is the same two
// words for each page.
FakeHttpReply html(const QByteArray &body)
{
    return FakeHttpReply::text("<!DOCTYPE html><html><head>" + body + "</head><body>Your download</body></html>", 200,
                               "text/html");
}

class LinkDownload : public ::testing::Test
{
protected:
    QString dest() const { return m_dir.filePath(QStringLiteral(".tmp-import-1.bin")); }
    // The origin ends in a slash, so the path's own first character is cut off: "/start" is
    // appended as "start". A path given without a leading slash would lose its first letter.
    QString url(const QString &path) const { return m_server.origin() + path.mid(1); }
    void download(const QString &link, BookLinkDownloadSettings settings = {})
    {
        runTask(downloadBookLink(link, dest(), nullptr, {}, settings));
    }
    // Turns just the no-book error into its reason. An HttpRequestError passes through and fails
    // the test, and a download that succeeds yields "no error", which then shows up in the failed
    // comparison.
    QString failureOf(const QString &link)
    {
        try {
            download(link);
        } catch (const LinkGivesNoBookError &error) {
            return error.reason;
        }
        return QStringLiteral("no error");
    }
    // A missing file and an empty one both give an empty array, so tests that need the file to be
    // gone ask QFile::exists instead.
    QByteArray saved() const
    {
        QFile file(dest());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    FakeHttpServer m_server;
};

TEST_F(LinkDownload, FollowsRedirectsToTheBookWithClientHeaders)
{
    m_server.route("GET", "/start", [this](const FakeHttpRequest &) { return redirectTo(url("/hop")); });
    // A relative location: resolved against "/hop" it becomes "/hop2", which the list of paths
    // below confirms.
    m_server.route("GET", "/hop", [this](const FakeHttpRequest &) { return redirectTo(QStringLiteral("hop2")); });
    m_server.route("GET", "/hop2", [this](const FakeHttpRequest &) { return redirectTo(url("/files/book.txt")); });
    m_server.route("GET", "/files/book.txt", [](const FakeHttpRequest &) { return FakeHttpReply::text(kBookText); });
    download(url("/start"));
    EXPECT_EQ(saved(), kBookText);
    const FakeHttpRequest first = m_server.requests().first();
    EXPECT_EQ(first.path, QStringLiteral("/start"));
    // No page came before the first request, so its referrer is the link's own origin.
    EXPECT_EQ(first.header("Referer"), m_server.origin().toUtf8());
    EXPECT_EQ(first.header("User-Agent"), kBookDownloadUserAgent.toUtf8());
    QStringList paths;
    for (const FakeHttpRequest &request : m_server.requests())
        paths << request.path;
    EXPECT_EQ(paths, (QStringList{"/start", "/hop", "/hop2", "/files/book.txt"}));

    // A sixth redirect is one too many.
    for (int i = 0; i < 6; ++i)
        m_server.route("GET", QStringLiteral("/loop%1").arg(i), [this, i](const FakeHttpRequest &) {
            // The index is captured by value because the handler runs after the loop has ended.
            // "/loop0" to "/loop5" each point to the next number, which makes six redirects in the
            // chain.
            return redirectTo(url(QStringLiteral("/loop%1").arg(i + 1)));
        });
    EXPECT_THROW(download(url("/loop0")), HttpRequestError);
}

TEST_F(LinkDownload, FollowsDownloadPagesOfEveryKind)
{
    struct Case {
        const char *name;
        QByteArray head;
    };
    // The cases vary attribute order, quote style and the tag that names the file. In the last one
    // the path ends in ".txt" and ".epub" stands only in the query.
    const QList<Case> cases = {
        {"book-path, name first", R"(<meta name="book-path" content="/files/a.txt?x=1&amp;y=2">)"},
        {"book-path, content first", R"(<meta content='/files/a.txt?x=1&amp;y=2' name='book-path'>)"},
        {"refresh", R"(<meta http-equiv="refresh" content="0; url=/files/a.txt?x=1&amp;y=2">)"},
        {"epub href", R"(<a href="/files/a.txt?x=1&amp;y=2&format=.epub">get</a>)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.clearRequests();
        // The handler refers to the loop's current case, so the route is registered anew in each
        // round and not used past it.
        m_server.route("GET", "/page", [&c](const FakeHttpRequest &) { return html(c.head); });
        m_server.route("GET", "/files/a.txt", [](const FakeHttpRequest &) { return FakeHttpReply::text(kBookText); });
        download(url("/page"));
        EXPECT_EQ(saved(), kBookText);
        // Stops the test here if the page was not followed, since the next line reads the second
        // request by index.
        ASSERT_EQ(m_server.requestCount(), 2);
        const FakeHttpRequest second = m_server.requests().at(1);
        // Left undecoded, the query would split into "x=1" and "amp;y=2", and the value of "y"
        // would come back empty.
        EXPECT_EQ(second.query.queryItemValue(QStringLiteral("y")), QStringLiteral("2")); // "&amp;" became "&"
        // Once a page has been followed, the referrer is that page's full address and no longer
        // the bare origin.
        EXPECT_EQ(second.header("Referer"), url("/page").toUtf8());
    }
}

TEST_F(LinkDownload, PagesWithoutABookFailWithTheirReasonAndLeaveNoFile)
{
    m_server.route("GET", "/self", [](const FakeHttpRequest &) { return html(R"(<a href="/self">.epub</a>)"); });
    // Three pages in a row, each naming the next with an address that looks like a book. The chain
    // ends with the gave-up reason, not with the one for a page that names no book.
    m_server.route("GET", "/p1", [](const FakeHttpRequest &) { return html(R"(<a href="/p2.epub">x</a>)"); });
    m_server.route("GET", "/p2.epub", [](const FakeHttpRequest &) { return html(R"(<a href="/p3.epub">x</a>)"); });
    m_server.route("GET", "/p3.epub", [](const FakeHttpRequest &) { return html(R"(<a href="/p4.epub">x</a>)"); });
    m_server.route("GET", "/none", [](const FakeHttpRequest &) { return html("<title>nothing here</title>"); });
    // A page that names a local file counts as a page without a book. The same scheme in the link
    // itself, tried below, gets the not-web reason.
    m_server.route("GET", "/elsewhere", [](const FakeHttpRequest &) {
        return html(R"(<meta name="book-path" content="file:///etc/passwd">)");
    });

    EXPECT_EQ(failureOf(url("/none")), kLinkNotABookReason);
    EXPECT_FALSE(QFile::exists(dest()));
    EXPECT_EQ(failureOf(url("/p1")), kLinkGaveUpReason);
    EXPECT_FALSE(QFile::exists(dest()));
    EXPECT_EQ(failureOf(url("/elsewhere")), kLinkNotABookReason);
    EXPECT_EQ(failureOf(QStringLiteral("file:///etc/hostname")), kLinkNotWebReason);
    EXPECT_EQ(failureOf(QStringLiteral("ftp://example.org/a.epub")), kLinkNotWebReason);

    // Cleared so that the count covers this link alone: one request means that a page pointing to
    // itself is not fetched a second time.
    m_server.clearRequests();
    EXPECT_EQ(failureOf(url("/self")), kLinkNotABookReason);
    EXPECT_EQ(m_server.requestCount(), 1);
}

TEST_F(LinkDownload, RefusesRedirectsThatLeaveTheWeb)
{
    // Here the bad scheme arrives in a redirect, so the refusal is an HttpRequestError and not a
    // reason from the no-book family.
    m_server.route("GET", "/go", [](const FakeHttpRequest &) { return redirectTo(QStringLiteral("file:///etc/hostname")); });
    EXPECT_THROW(download(url("/go")), HttpRequestError);
    EXPECT_FALSE(QFile::exists(dest()));
}

TEST_F(LinkDownload, TheByteCapHoldsForDeclaredAndStreamedBodiesAndDeletesThePartialFile)
{
    const QByteArray big(64 * 1024, 'a');
    m_server.route("GET", "/declared", [&big](const FakeHttpRequest &) { return FakeHttpReply::text(big); });
    m_server.route("GET", "/streamed", [&big](const FakeHttpRequest &) {
        FakeHttpReply reply = FakeHttpReply::text(big);
        // A chunked reply states no length up front, so the excess over 10 KiB can only be noticed
        // while the 64 KiB body arrives.
        reply.chunked = true;
        return reply;
    });
    BookLinkDownloadSettings settings;
    settings.maxBytes = 10 * 1024;
    for (const char *path : {"/declared", "/streamed"}) {
        SCOPED_TRACE(path);
        // An old file is placed at the target first, so its absence afterwards proves that a
        // refused download clears the path even of bytes it did not write.
        QFile stale(dest());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("left from before");
        stale.close();
        try {
            download(url(QString::fromLatin1(path)), settings);
            ADD_FAILURE() << "the download was not refused";
        } catch (const HttpRequestError &error) {
            ASSERT_NE(error.errorAs<BodyTooLargeError>(), nullptr);
            // Tells the two ways of refusal apart: true for the length announced by "/declared",
            // false for the count reached on "/streamed". Wrapping the path in QByteArray compares
            // text instead of pointers.
            EXPECT_EQ(error.errorAs<BodyTooLargeError>()->declared(), QByteArray(path) == "/declared");
        }
        EXPECT_FALSE(QFile::exists(dest()));
    }
}

TEST_F(LinkDownload, ACancelledDownloadIsAnImportCancellation)
{
    m_server.route("GET", "/slow", [](const FakeHttpRequest &) { return FakeHttpReply::hangForever(); });
    CancelToken token;
    auto task = downloadBookLink(url("/slow"), dest(), &token, {}, {});
    // The server never answers, so cancelling is what ends this task. The token is also the
    // timer's context object, which keeps the callback from running after the token is gone.
    QTimer::singleShot(50, &token, [&token] { token.cancel(); });
    EXPECT_THROW(runTask(std::move(task)), ImportCancelledError);
    EXPECT_FALSE(QFile::exists(dest()));
}


// A body that trickles in under the floor for a whole window is given up, with the reason the card then shows;
// one at or above the floor goes on however long it takes, each piece well inside the receive time-out.
TEST_F(LinkDownload, ADownloadUnderTheRateFloorForAWindowIsGivenUp)
{
    BookLinkDownloadSettings settings;
    // A floor of 1,024 bytes a second over a 600 ms window asks for about 614 bytes in each
    // window.
    settings.limits = {1024, std::chrono::milliseconds(600), {}};
    {
        // At this pace the whole body would take 5,000 seconds, so the test can end in time only
        // through the rate floor.
        TrickleServer crawl(100000, 1, 50); // 20 bytes a second
        QElapsedTimer took;
        took.start();
        try {
            download(crawl.url(), settings);
            ADD_FAILURE() << "a trickle was not given up";
        } catch (const HttpRequestError &error) {
            ASSERT_NE(error.errorAs<TransferTooSlowError>(), nullptr) << error.toString().toStdString();
            // The kind groups a slow transfer with receive time-outs; the error inside is what
            // tells slow from silent.
            EXPECT_EQ(error.kind(), HttpErrorKind::ReceiveTimeout);
            const auto en = lookupAppLocalizations(L10nLocale{QStringLiteral("en"), {}, {}});
            const ImportErrorCopy copy = importErrorCopy(*en, std::make_exception_ptr(error), true);
            EXPECT_EQ(copy.message, "The download stayed under 1 KB/s for a minute and was stopped — try again later or "
                                    "open the link in the browser.");
        }
        // Far above the 600 ms window, to leave room for a busy machine, and far below the full
        // length of the transfer.
        EXPECT_LT(took.elapsed(), 5000);
        EXPECT_FALSE(QFile::exists(dest()));
    }
    {
        // Thirty pieces of 100 bytes span two and a half windows. Each window brings about 1,200
        // bytes, roughly twice what the floor asks for.
        TrickleServer steady(3000, 100, 50); // 2,000 bytes a second, for 1.5 s: longer than the window
        download(steady.url(), settings);
        EXPECT_EQ(saved().size(), 3000);
    }
}

// The two helpers differ on purpose-built addresses: the display name is percent-decoded, steps
// back over a trailing slash to "b" and falls back to "book.epub", while the last segment stays as
// written.
TEST(LinkNames, DisplayNameAndLastSegment)
{
    EXPECT_EQ(epubDisplayNameForUrl(QStringLiteral("https://example.org")), QStringLiteral("book.epub"));
    EXPECT_EQ(epubDisplayNameForUrl(QStringLiteral("https://example.org/")), QStringLiteral("book.epub"));
    EXPECT_EQ(epubDisplayNameForUrl(QStringLiteral("https://example.org/a/My%20Book.epub")), QStringLiteral("My Book.epub"));
    EXPECT_EQ(epubDisplayNameForUrl(QStringLiteral("https://example.org/a/b/")), QStringLiteral("b"));
    // A trailing slash gives a segment that is present but empty; an address without a path gives
    // no segment at all, as the last line checks.
    EXPECT_EQ(lastPathSegmentOfLink(QStringLiteral("https://example.org/a/b/")), QString());
    EXPECT_EQ(lastPathSegmentOfLink(QStringLiteral("https://example.org/a/My%20Book.epub")), QStringLiteral("My%20Book.epub"));
    EXPECT_EQ(lastPathSegmentOfLink(QStringLiteral("https://example.org")), std::nullopt);
}

} // namespace
