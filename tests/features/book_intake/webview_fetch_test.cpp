/*
 * Runs fetchEpubViaWebView against a scripted page, with no browser and no real waiting. The fetch
 * hands its script to the view, and the answers come back as JSON through the free function
 * dispatchEpubFetchMessage, which passes them to the fetch that is active at that moment. A normal
 * exchange is begin, then numbered data chunks, then done; err ends it early. A fake clock drives
 * the timeout.
 */
#include "core/logging/log.h"
#include "features/book_links/data/webview_epub_fetch.h"
#include "support/await_task.h"
#include "support/fake_clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// A web view whose page answers each script with the messages the test scripted.
class ScriptedView : public EpubFetchWebView
{
public:
    // The replies are dispatched before this call returns, so the fetch has to be listening before
    // it runs its script; otherwise they would go nowhere.
    void runJavaScript(const QString &script) override
    {
        scripts << script;
        // as_const keeps the range loop from detaching the list.
        for (const QJsonObject &message : std::as_const(replies))
            dispatchEpubFetchMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }
    QStringList scripts;
    QList<QJsonObject> replies;
};

// total is the size in bytes and n the number of chunks; data indexes start at 0.
QJsonObject begin(qint64 total, qint64 n) { return {{"s", "begin"}, {"total", total}, {"n", n}}; }
// JSON has no form for raw bytes, so each chunk travels as base64.
QJsonObject data(int i, const QByteArray &bytes) { return {{"s", "data"}, {"i", i}, {"d", QString::fromLatin1(bytes.toBase64())}}; }
QJsonObject done(qint64 total, qint64 n) { return {{"s", "done"}, {"total", total}, {"n", n}}; }

// On success error is empty; on failure bytes is nullopt. An empty book is therefore still
// distinct from a failed fetch.
struct Outcome {
    std::optional<QByteArray> bytes;
    QString error;
};

Outcome fetchWith(const QList<QJsonObject> &replies, FakeClock &clock, qint64 maxBytes = 1 << 20)
{
    ScriptedView view;
    view.replies = replies;
    auto outcome = awaitTask(fetchEpubViaWebView(view, QStringLiteral("https://example.org/b.epub"), clock, maxBytes));
    if (outcome.error) {
        // Rethrowing is how the stored exception gets its type back. One of another type is not
        // caught here and fails the test.
        try {
            std::rethrow_exception(outcome.error);
        } catch (const WebViewEpubFetchException &error) {
            return {std::nullopt, error.e};
        }
    }
    return {outcome.value, QString()};
}

TEST(WebViewEpubFetch, AssemblesChunksAndChecksWhatArrived)
{
    LogCapture log;
    FakeClock clock;
    // 300000 + 4 bytes give the total of 300004 used below.
    const QByteArray a(300000, 'a'), b("tail");
    struct Case {
        const char *name;
        QList<QJsonObject> replies;
        std::optional<QByteArray> bytes;
        QString error;
    };
    // Missing chunks are reported ahead of a wrong size: with only chunk 0 of 2 the fetch has
    // 300000 of 300004 bytes, yet the error is the incomplete one. A total that is absent or -1
    // skips the size comparison, and without a begin the expected count is 0, hence 0/0.
    const QList<Case> cases = {
        {"two chunks", {begin(300004, 2), data(0, a), data(1, b), done(300004, 2)}, a + b, {}},
        {"empty body", {begin(0, 1), data(0, {}), done(0, 1)}, QByteArray(""), {}},
        {"no total announced", {QJsonObject{{"s", "begin"}, {"n", 1}}, data(0, b), done(-1, 1)}, b, {}},
        {"index outside the count is ignored",
         {begin(4, 1), data(0, b), data(5, a), data(-1, a), done(4, 1)}, b, {}},
        {"one missing chunk", {begin(300004, 2), data(0, a), done(300004, 2)}, std::nullopt,
         QStringLiteral("incomplete: missing 1/2 chunks")},
        {"done without begin", {done(4, 1)}, std::nullopt, QStringLiteral("incomplete: missing 0/0 chunks")},
        {"size mismatch", {begin(10, 1), data(0, b), done(10, 1)}, std::nullopt, QStringLiteral("size mismatch: got 4 want 10")},
        {"page error", {QJsonObject{{"s", "err"}, {"e", "http 403"}}}, std::nullopt, QStringLiteral("http 403")},
        {"error without text", {QJsonObject{{"s", "err"}}}, std::nullopt, QStringLiteral("unknown")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = fetchWith(c.replies, clock);
        EXPECT_EQ(outcome.bytes, c.bytes);
        EXPECT_EQ(outcome.error, c.error);
    }
    // This line comes from the missing chunk case. It reads 0ms because the shared clock is never
    // advanced.
    EXPECT_TRUE(log.contains(QStringLiteral("[WebViewEpubFetch] done @0ms chunks=1/2 missing=1")));
}

TEST(WebViewEpubFetch, ABeginPastTheCapFailsBeforeAnythingIsAllocated)
{
    LogCapture log;
    FakeClock clock;
    // The cast comes before the shift because 1 << 40 does not fit an int. The announced total
    // alone is over the cap of 1 << 20.
    const Outcome byTotal = fetchWith({begin(qint64(1) << 40, 2), done(0, 2)}, clock, 1 << 20);
    EXPECT_TRUE(byTotal.error.startsWith(QStringLiteral("too large"))) << byTotal.error.toStdString();
    // With the total unknown, the chunk count has to be enough to refuse the fetch. The done that
    // follows does not replace the error.
    const Outcome byCount = fetchWith({begin(-1, qint64(1) << 40), done(0, 2)}, clock, 1 << 20);
    EXPECT_TRUE(byCount.error.startsWith(QStringLiteral("too large"))) << byCount.error.toStdString();
}

TEST(WebViewEpubFetch, OnlyTheActiveFetchHearsMessagesAndItTimesOut)
{
    LogCapture log;
    FakeClock clock;
    // Nothing is active: a message goes nowhere.
    dispatchEpubFetchMessage(QStringLiteral(R"({"s":"err","e":"stray"})"));

    ScriptedView view;
    // The view has no replies, so the task stays pending. Its script has already been run when the
    // call returns, before anything awaits the task.
    auto task = fetchEpubViaWebView(view, QStringLiteral("https://example.org/\"quoted\".epub"), clock, 1 << 20);
    ASSERT_EQ(view.scripts.size(), 1);
    // The quotes in the address must arrive escaped, or they would end the string literal in the
    // script.
    EXPECT_TRUE(view.scripts.first().contains(QStringLiteral(R"("https://example.org/\"quoted\".epub")")));
    EXPECT_TRUE(view.scripts.first().contains(kEpubFetchChannel));
    // A message that can't be parsed is dropped and doesn't end the fetch.
    dispatchEpubFetchMessage(QStringLiteral("not json"));
    dispatchEpubFetchMessage(QString::fromUtf8(QJsonDocument(begin(600000, 2)).toJson()));
    dispatchEpubFetchMessage(QString::fromUtf8(QJsonDocument(data(0, QByteArray(300000, 'x'))).toJson()));
    // Reaching 180 seconds on the fake clock ends the fetch with one of two chunks received, and
    // the error text reports that progress.
    clock.advance(std::chrono::seconds(180));
    const auto outcome = awaitTask(std::move(task));
    // This has to stop the test when no error is set, since rethrowing a null exception pointer is
    // undefined.
    ASSERT_TRUE(outcome.error);
    try {
        std::rethrow_exception(outcome.error);
    } catch (const WebViewEpubFetchException &error) {
        EXPECT_EQ(error.e, QStringLiteral("timeout_180s (chunks=1/2 total=600000)"));
        EXPECT_EQ(error.toString(), QStringLiteral("WebViewEpubFetchException(timeout_180s (chunks=1/2 total=600000))"));
    }
    // The finished fetch left the slot: later messages are ignored without harm.
    dispatchEpubFetchMessage(QString::fromUtf8(QJsonDocument(done(1, 1)).toJson()));
}

} // namespace
