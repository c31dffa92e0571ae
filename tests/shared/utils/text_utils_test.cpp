/*
 * Checks the text, time, token, clipboard, statistics, notifier and script helpers against exact
 * strings and numbers. The time-dependent ones take now as an argument, so their results do not
 * depend on the clock. The statistics and notifier tests read logged lines from a LogCapture,
 * which has to be created before the calls it records. The clipboard check goes through
 * QGuiApplication, so an application object must exist by then.
 */
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "shared/utils/compression_stats.h"
#include "shared/utils/fanout_value_notifier.h"
#include "shared/utils/text_utils.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
// Only the payload varies, in base64url without padding as a JWT carries it. The last part is the
// plain text sig, so the tests cover reading claims, not signatures.
QString jwtWith(const QByteArray &payloadJson)
{
    return "eyJhbGciOiJIUzI1NiJ9." + QString::fromLatin1(payloadJson.toBase64(QByteArray::Base64UrlEncoding
                                                                               | QByteArray::OmitTrailingEquals))
         + ".sig";
}
} // namespace

TEST(TextMeasures, WordCount)
{
    // Chinese, Japanese and Korean characters count one each, other letters one per run. abc漢def
    // gives 3, since the character also splits the Latin run, and l'été gives 2 because of the
    // apostrophe. Digits count as a word, punctuation does not.
    const std::pair<QString, int> cases[] = {
        {"", 0},
        {"Hello, world", 2},
        {QString::fromUtf8("あいうえ abc"), 5},
        {QString::fromUtf8("l'été"), 2},
        {QString::fromUtf8("Привет мир 42"), 3},
        {QString::fromUtf8("漢字テスト한국"), 7},
        {QString::fromUtf8("Việt Nam"), 2},
        {QString::fromUtf8("abc漢def"), 3},
        {"--- !!!", 0},
    };
    for (const auto &[text, words] : cases)
        EXPECT_EQ(estimateWordCount(text), words) << text.toStdString();
}

TEST(TextMeasures, ReadMinutesAndCompactCount)
{
    EXPECT_EQ(estimateReadMinutes(50, 250), 1);
    EXPECT_EQ(estimateReadMinutes(0, 250), 0);
    EXPECT_EQ(estimateReadMinutes(100, 0), 0);
    EXPECT_EQ(estimateReadMinutes(625, 250), 3); // 2.5 rounds away from zero
    EXPECT_EQ(estimateReadMinutes(600, 250), 2);
    // Below 10k one decimal is kept unless it is zero: 1250 is 1.25 and shows as 1.3k. 9960 rounds
    // to 10.0 and shows as 10k, and larger counts round to whole thousands.
    const std::pair<qint64, const char *> counts[] = {{999, "999"},   {1000, "1k"},   {1250, "1.3k"}, {1949, "1.9k"},
                                                      {9960, "10k"},  {15499, "15k"}, {15500, "16k"}, {0, "0"}};
    for (const auto &[n, text] : counts)
        EXPECT_EQ(formatCompactWordCount(n), text) << n;
}

TEST(TextMeasures, StripHtml)
{
    EXPECT_EQ(stripHtml("<p>One</p><p></p><p></p><p></p><p></p><p>Two</p>"), "One\n\nTwo");
    // Entities are decoded only once: resolving the ampersand first would leave a blank here
    // instead of the entity's text.
    EXPECT_EQ(stripHtml("&amp;nbsp;"), "&nbsp;");
    EXPECT_EQ(stripHtml("&amp;lt;"), "&lt;");
    // Tags have to go before entities are decoded, or the b tag spelled with entities would be
    // stripped as well.
    EXPECT_EQ(stripHtml("  <b>A</b>&nbsp;&lt;b&gt;<BR/>x&#39;s &quot;q&quot;  \n"), "A <b>\nx's \"q\"");
    EXPECT_EQ(stripHtml("<div>a</DIV><li>b</li>"), "a\nb");
}

TEST(RelativeTime, Steps)
{
    RelativeTimeTexts texts;
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
    const auto ago = [&](qint64 secs) { return formatRelativeTime(now.addSecs(-secs), texts, now); };
    EXPECT_EQ(ago(59 * 60), "59m");
    EXPECT_EQ(ago(4 * 60 + 59), "now");
    EXPECT_EQ(ago(5 * 60), "5m");
    EXPECT_EQ(ago(-3600), "now"); // a time in the future
    EXPECT_EQ(ago(3600), "1h");
    EXPECT_EQ(ago(24 * 3600), "1d");
    EXPECT_EQ(ago(29 * 86400), "29d");
    // A month is 30 days and a year 365, both rounded down, so 364 days give 12 months.
    EXPECT_EQ(ago(30 * 86400), "1mo");
    EXPECT_EQ(ago(364 * 86400), "12mo");
    EXPECT_EQ(ago(365 * 86400), "1y");
    texts.now = "jetzt";
    EXPECT_EQ(ago(0), "jetzt");
}

TEST(Jwt, ClaimsAndExpiry)
{
    const qint64 now = 1'800'000'000;
    EXPECT_EQ(jwtClaims(jwtWith(R"({"sub":"u1","exp":1})"))->value("sub").toString(), "u1");
    EXPECT_FALSE(jwtClaims("a.b").has_value());
    EXPECT_FALSE(jwtClaims("a.b.c.d").has_value());
    EXPECT_FALSE(jwtClaims(jwtWith("[1,2]")).has_value());
    EXPECT_FALSE(jwtClaims("x.!!!.y").has_value());
    EXPECT_FALSE(jwtClaims("x." + QString::fromLatin1(QByteArray("\xff\xfe{}").toBase64(QByteArray::Base64UrlEncoding)) + ".y")
                     .has_value()); // not UTF-8
    // "ü" makes the payload need padding and the url-safe alphabet
    EXPECT_EQ(jwtClaims(jwtWith(QString(R"({"n":"ü?>"})").toUtf8()))->value("n").toString(), QString::fromUtf8("ü?>"));

    const auto expiringIn = [&](const QByteArray &exp) { return jwtWith("{\"exp\":" + exp + "}"); };
    EXPECT_FALSE(isJwtExpired(expiringIn(QByteArray::number(now + 61)), now));
    // A margin of 60 seconds applies: now + 60 is already expired, now + 61 is not.
    EXPECT_TRUE(isJwtExpired(expiringIn(QByteArray::number(now + 60)), now));
    EXPECT_TRUE(isJwtExpired(expiringIn(QByteArray::number(now + 30)), now));
    // This lies an hour ahead, so it is the form that fails it; the string and 19e8 below are
    // refused in the same way.
    EXPECT_TRUE(isJwtExpired(expiringIn(QByteArray::number(now + 3600) + ".0"), now)); // a real number
    EXPECT_TRUE(isJwtExpired(expiringIn("\"1900000000\""), now));
    EXPECT_TRUE(isJwtExpired(expiringIn("19e8"), now));
    // only the top-level member counts, wherever a nested one sits
    EXPECT_FALSE(isJwtExpired(jwtWith(R"({"a":{"exp":1.5,"s":"\"exp\":2.5"},"exp":1900000000})"), now));
    EXPECT_TRUE(isJwtExpired(jwtWith("{}"), now));
    EXPECT_TRUE(isJwtExpired("garbage", now));
}

TEST(Clipboard, CopiesTrimmedTitleOnly)
{
    EXPECT_FALSE(copyTitleToClipboard("   "));
    EXPECT_TRUE(copyTitleToClipboard("  The Title \n"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "The Title");
}

TEST(CompressionStatsLog, LinesAndTotals)
{
    ScopedAppScope scope;
    LogCapture log;
    EXPECT_EQ(CompressionStats::formatSize(1023), "1023 B");
    EXPECT_EQ(CompressionStats::formatSize(1536), "1.5 KB");
    EXPECT_EQ(CompressionStats::formatSize(2 * 1048576), "2.00 MB");
    EXPECT_EQ(CompressionStats::formatSize(-2048), "-2.0 KB");

    // 10240 / 2048 gives 5.0×, and the 8192 bytes between them are the 8.0 KB saved. The session
    // is expected to start at 1 upload, so nothing may have been recorded earlier.
    CompressionStats::recordCompressed("host.com", 10240, "parse-body", 2048);
    CompressionStats::recordRaw("host.com", 100, "search/parse", "below 4 KB threshold");
    // The ratio of zero sizes is printed as 0.0×. The record still counts as the second upload,
    // while the raw send before it is not counted.
    CompressionStats::recordCompressed("other.com", 0, "parse-body", 0);
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QString::fromUtf8("[gzip] parse-body host.com 10.0 KB → 2.0 KB (5.0×, saved 8.0 KB) · session: 1 "
                                          "uploads, saved 8.0 KB (5.0× overall)"));
    EXPECT_EQ(lines[1], "[gzip] search/parse host.com 100 B sent raw (below 4 KB threshold)");
    EXPECT_EQ(lines[2], QString::fromUtf8("[gzip] parse-body other.com 0 B → 0 B (0.0×, saved 0 B) · session: 2 uploads, "
                                          "saved 8.0 KB (5.0× overall)"));
    const auto totals = CompressionStats::instance().totals();
    ASSERT_EQ(totals.size(), 2);
    EXPECT_EQ(totals[0].tag, "parse-body");
    EXPECT_EQ(totals[1].sentBytes, 100);
}

TEST(FanoutNotifier, SetSemanticsRemovalDuringPassAndThrowingListener)
{
    LogCapture log;
    FanoutValueNotifier<int> notifier(0);
    QStringList calls;
    FanoutValueNotifier<int>::Handle second = 0;
    notifier.addListener([&] {
        calls << "first";
        notifier.removeListener(second);
    });
    second = notifier.addListener([&] { calls << "second"; });
    notifier.addListener([&] {
        calls << "third";
        throw std::runtime_error("boom");
    });
    notifier.addListener([&] { calls << "fourth"; });
    notifier.setValue(0); // same value: nothing
    EXPECT_TRUE(calls.isEmpty());
    notifier.setValue(1);
    // The first listener removed second during this pass, so it must be skipped, and the exception
    // from third must not keep fourth from running.
    EXPECT_EQ(calls, QStringList({"first", "third", "fourth"}));
    EXPECT_TRUE(log.contains("while dispatching notifications for FanoutValueNotifier: boom"));
    notifier.dispose();
    notifier.setValue(2);
    EXPECT_EQ(calls.size(), 3);
}

TEST(ListApiScript, EmbedsArgumentsAsJsonLiterals)
{
    // The %2 in the address looks like a QString::arg placeholder and has to come through
    // unchanged. The empty method is embedded as it is, and the script falls back to POST when
    // run.
    const QString js = buildListApiAjaxJs(QJsonObject{{"page", 2}}, QJsonObject{{"Content-Type", "application/json"}},
                                          "", "https://site.com/api?x='1'%2");
    EXPECT_TRUE(js.contains(R"(var url = "https://site.com/api?x='1'%2";)"));
    EXPECT_TRUE(js.contains(R"(var method = String("" || '').toUpperCase() || 'POST';)"));
    EXPECT_TRUE(js.contains(R"(var headers = {"Content-Type":"application/json"} || {};)"));
    EXPECT_TRUE(js.contains(R"(var body = {"page":2};)"));
    EXPECT_TRUE(js.contains("QuillNestListApi"));
    EXPECT_TRUE(js.contains("'[listApi] no channel available, dropped:'"));
    // The quote has to be escaped, or it would end the string literal and the rest would run as
    // script.
    const QString quoteBreak = buildListApiAjaxJs(QJsonValue(), QJsonObject(), "GET", "\"; alert(1); //");
    EXPECT_TRUE(quoteBreak.contains(R"(var url = "\"; alert(1); //";)"));
}
