#include "core/config/preference_store.h"
#include "core/network/http_types.h"
#include "core/state/app_scope.h"
#include "features/ai/data/basic_translators.h"
#include "features/ai/domain/basic_chapter_run.h"
#include "features/ai/presentation/translation_notifier.h"
#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A send operation that records every text and answers it through `reply`.
struct RecordingSend {
    QStringList sent;
    std::function<QString(const QString &)> reply = [](const QString &t) { return QStringLiteral("<") + t + ">"; };
    GoogleBasicTranslator::Send operation()
    {
        return [this](QString text, QString, std::chrono::milliseconds) -> QCoro::Task<QString> {
            sent << text;
            co_return reply(text);
        };
    }
};

} // namespace

TEST(BasicTranslatorsTest, FailureTextsAndTheirKinds)
{
    struct Case {
        const char *message;
        BasicTranslateError kind;
    };
    const Case cases[] = {
        {"Error 429: Too Many Requests", BasicTranslateError::rateLimited},
        {"Error 403: x", BasicTranslateError::rateLimited},
        {"Error 503: x", BasicTranslateError::rateLimited},
        {"Error 404: Not Found", BasicTranslateError::failed},
        {"xx is not supported", BasicTranslateError::unsupported},
        {"FormatException: Unexpected character", BasicTranslateError::rateLimited},
        {"<HTML><body>captcha", BasicTranslateError::rateLimited},
        {"SocketException: reset", BasicTranslateError::network},
        {"Failed host lookup: x", BasicTranslateError::network},
        {"Connection closed", BasicTranslateError::network},
        {"handshake error", BasicTranslateError::network},
        {"something else", BasicTranslateError::failed},
    };
    for (const Case &c : cases)
        EXPECT_EQ(googleErrorKind(QString::fromUtf8(c.message)), c.kind) << c.message;
}

TEST(BasicTranslatorsTest, PacksSplitsAndHalvesUntilLinesMatch)
{
    ScopedAppScope scope;
    RecordingSend send;
    GoogleBasicTranslator google(send.operation());
    EXPECT_TRUE(runTask(google.translate({}, std::nullopt, "fr")).texts.isEmpty());
    EXPECT_TRUE(send.sent.isEmpty());

    // Joined replies that keep merging the first two lines: halves, down to one request per text.
    send.reply = [](const QString &t) {
        QStringList lines = t.split(u'\n');
        if (lines.size() > 1)
            lines[0] += lines.takeAt(1);
        return QStringLiteral("T") + lines.join(QStringLiteral("\nT"));
    };
    const BasicBatch batch = runTask(google.translate({"a", "b", "c"}, std::nullopt, "fr"));
    EXPECT_EQ(batch.texts, (QStringList{"Ta", "Tb", "Tc"}));
    EXPECT_EQ(send.sent, (QStringList{"a\nb\nc", "a", "b\nc", "b", "c"}));
    EXPECT_FALSE(batch.source);

    // Packs stay within 5000 encoded characters (each text costs 3 more for the joining line feed).
    const QString para(2000, u'x');
    EXPECT_EQ(GoogleBasicTranslator::pack({para, para, para}).size(), 2);
    const QString encodedHeavy(600, u'é'); // 6 encoded characters each: 3600
    EXPECT_EQ(GoogleBasicTranslator::pack({encodedHeavy, encodedHeavy}).size(), 2);

    // A paragraph of 12,000 encoded characters without a sentence end: two-thirds prefixes, joined by blanks.
    send.sent.clear();
    send.reply = [](const QString &t) { return QStringLiteral(" ") + t.left(1) + QStringLiteral(" "); };
    const QString longPara(12000, u'y');
    const BasicBatch cut = runTask(google.translate({longPara}, std::nullopt, "fr"));
    ASSERT_GT(send.sent.size(), 2);
    for (const QString &piece : send.sent)
        EXPECT_LE(encodedLength(piece), 5000);
    EXPECT_EQ(send.sent.join(QString()), longPara);
    EXPECT_EQ(cut.texts, QStringList{QStringList(send.sent.size(), "y").join(u' ')});
    // Sentence ends cut where they are; the spaces after them are not sent.
    const QStringList sentences = GoogleBasicTranslator::pieces(QString("A. ").repeated(1500) + QString("B! ").repeated(1500));
    for (const QString &p : sentences)
        EXPECT_LE(encodedLength(p), 5000);
    EXPECT_EQ(sentences.join(QString()), QString("A.").repeated(1500) + QString("B!").repeated(1500));
}

TEST(BasicTranslatorsTest, RequestsAreSpacedAndFailuresMapped)
{
    ScopedAppScope scope;
    auto owned = std::make_unique<FakeClock>();
    FakeClock &clock = *owned;
    scope.scope().set<Clock>(std::move(owned));
    QList<qint64> startedAt;
    GoogleBasicTranslator google([&](QString text, QString, std::chrono::milliseconds) -> QCoro::Task<QString> {
        startedAt << clock.monotonicMs();
        if (text == "rate")
            throw std::runtime_error("Error 429: slow down");
        if (text == "timeout")
            throw HttpRequestError(HttpErrorKind::ReceiveTimeout, RequestOptions(), std::nullopt, "the request timed out");
        co_return text;
    });
    runTask(google.translate({"one"}, std::nullopt, "fr"));
    auto second = google.translate({"two"}, std::nullopt, "fr");
    QCoreApplication::processEvents();
    EXPECT_FALSE(second.isReady());
    clock.advance(349ms);
    EXPECT_FALSE(second.isReady());
    clock.advance(1ms);
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(startedAt, (QList<qint64>{0, 350}));

    clock.advance(1s);
    const auto rate = awaitTask(google.translate({"rate"}, std::nullopt, "fr")).errorAs<BasicTranslateException>();
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->error(), BasicTranslateError::rateLimited);
    clock.advance(1s);
    const auto slow = awaitTask(google.translate({"timeout"}, std::nullopt, "fr")).errorAs<BasicTranslateException>();
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->error(), BasicTranslateError::network);

    // The device engine does not exist here.
    DeviceBasicTranslator device;
    EXPECT_FALSE(runTask(device.isAvailable()));
    EXPECT_TRUE(runTask(device.translate({}, std::nullopt, "fr")).texts.isEmpty());
    const auto none = awaitTask(device.translate({"x"}, std::nullopt, "fr")).errorAs<BasicTranslateException>();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->error(), BasicTranslateError::unavailable);

    // The cooldown lasts 600 s and survives in the store.
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath("p.ini"));
    GoogleTranslateBudget budget(prefs, clock);
    EXPECT_FALSE(budget.cooldownUntil());
    budget.startCooldown();
    ASSERT_TRUE(budget.cooldownUntil());
    EXPECT_EQ(budget.cooldownUntil()->toUTC(), clock.nowUtc().addSecs(600));
    clock.advance(599s);
    EXPECT_TRUE(GoogleTranslateBudget(prefs, clock).cooldownUntil());
    clock.advance(1s);
    EXPECT_FALSE(budget.cooldownUntil());
}

// The wire format against a loopback endpoint: the parameters in their order, the text last, the reply's
// segments joined; a status other than 200 and an HTML page map to their kinds.
TEST(BasicTranslatorsTest, TheWebRequestSpeaksTheEndpointsFormat)
{
    ScopedAppScope scope;
    FakeHttpServer server;
    QList<FakeHttpRequest> seen;
    int status = 200;
    QByteArray body = R"([[["Bonjour ",null],["le monde",null],["",null]],null,"en"])";
    server.route("GET", "/translate_a/single", [&](const FakeHttpRequest &r) {
        seen << r;
        return status == 200 && !body.startsWith('<') ? FakeHttpReply::text(body, 200, "application/json")
                                                      : FakeHttpReply::text(body, status, "text/html");
    });
    GoogleBasicTranslator google({}, server.origin().chopped(1));
    EXPECT_EQ(runTask(google.translate({"Hello world & more"}, std::nullopt, "fr")).texts, QStringList{"Bonjour le monde"});
    ASSERT_EQ(seen.size(), 1);
    QStringList keys;
    for (const auto &[key, value] : seen[0].query.queryItems())
        keys << key;
    EXPECT_EQ(keys, (QStringList{"client", "sl", "tl", "hl", "dt", "ie", "oe", "otf", "ssel", "tsel", "kc", "tk", "q"}));
    EXPECT_EQ(seen[0].query.queryItemValue("q", QUrl::FullyDecoded), "Hello world & more");
    EXPECT_EQ(seen[0].query.queryItemValue("tl"), "fr");
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+$").match(seen[0].query.queryItemValue("tk")).hasMatch());

    status = 429;
    body = "busy";
    const auto limited = awaitTask(google.translate({"x"}, std::nullopt, "fr")).errorAs<BasicTranslateException>();
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->error(), BasicTranslateError::rateLimited);
    EXPECT_TRUE(limited->detail().startsWith("Error 429: "));
    EXPECT_FALSE(limited->detail().contains("translate_a")); // no address in the failure
    status = 200;
    body = "<html>captcha</html>";
    const auto page = awaitTask(google.translate({"x"}, std::nullopt, "fr")).errorAs<BasicTranslateException>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->error(), BasicTranslateError::rateLimited);
    // An answer that is not JSON at all is the endpoint turning the client away; a JSON null is a plain failure.
    body = "busy, try later";
    const auto notJson = awaitTask(google.translate({"x"}, std::nullopt, "fr")).errorAs<BasicTranslateException>();
    ASSERT_TRUE(notJson);
    EXPECT_EQ(notJson->error(), BasicTranslateError::rateLimited);
    body = "null";
    const auto nullDoc = awaitTask(google.translate({"x"}, std::nullopt, "fr")).errorAs<BasicTranslateException>();
    ASSERT_TRUE(nullDoc);
    EXPECT_EQ(nullDoc->error(), BasicTranslateError::failed);
    EXPECT_EQ(nullDoc->detail(), "Error: Can't parse json data");
    const auto unknown = awaitTask(google.translate({"x"}, std::nullopt, "xx")).errorAs<BasicTranslateException>();
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->error(), BasicTranslateError::unsupported);
}

// Letters beyond the basic plane arrive as surrogate pairs: each pair is read high then low, so a paragraph of
// them is translated and one of emoji alone is not.
TEST(BasicChapterRunTest, LettersOutsideTheBasicPlaneCount)
{
    struct Case {
        const char *text;
        bool translatable;
    } cases[] = {
        {"\xF0\xA0\x80\x80\xF0\xA0\x80\x81", true},  // two ideographs of the second plane
        {"\xF0\x9D\x90\x80", true},                   // a mathematical bold capital A
        {"\xF0\x9F\x98\x80 \xF0\x9F\x99\x82", false}, // two faces
        {"... \xE2\x80\x94", false},
        {"a", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(basicTranslatable(QString::fromUtf8(c.text)), c.translatable) << c.text;
    EXPECT_FALSE(basicTranslatable(QString(QChar(0xD835)))) << "a lone high half";
    EXPECT_FALSE(basicTranslatable(QString(QChar(0xDC00)) + QChar(0xD835))) << "halves in the wrong order";
}

TEST(BasicChapterRunTest, BatchesAroundTheAnchorsAndTheShownText)
{
    const QString image = QChar(0xFFFC) + QStringLiteral("b/images/1.png");
    BasicChapterRun pictures(image + "\n...\n—", "fr~google");
    EXPECT_TRUE(pictures.isEmpty());
    EXPECT_TRUE(pictures.complete());
    EXPECT_EQ(pictures.view(), image + "\n\n...\n\n—");
    EXPECT_TRUE(pictures.nextBatch(false).isEmpty());

    const auto paragraphs = [](int count, int length) {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << QString::number(i).rightJustified(3, u'p') + QString(length - 3, u'x');
        return out.join(u'\n');
    };
    BasicChapterRun run(paragraphs(50, 300), "fr~google");
    EXPECT_EQ(run.nextBatch(false), QList<int>{0}); // the small first batch: 300 + 300 > 500
    run.readerAnchor = 40;
    EXPECT_EQ(run.nextBatch(false), QList<int>{40});
    run.fill({40}, {" Quarante \n   lignes "});
    EXPECT_EQ(run.out()[40], QString("Quarante lignes"));
    // Later batches: up to 16 paragraphs within 1800 characters, 40..49 first, then from the start.
    EXPECT_EQ(run.nextBatch(false), (QList<int>{41, 42, 43, 44, 45, 46}));
    run.fill({41, 42, 43, 44, 45, 46, 47, 48, 49}, QStringList(9, "t"));
    EXPECT_EQ(run.nextBatch(false).first(), 0);
    // Near the anchors: the narrator's window first, then the reader's adds what is new.
    BasicChapterRun near(paragraphs(50, 10), "fr~google");
    near.narrationAnchor = 10;
    near.readerAnchor = 12;
    EXPECT_EQ(near.nextBatch(true), (QList<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}));
    BasicChapterRun wide(paragraphs(50, 400), "fr~google");
    wide.readerAnchor = 45;
    EXPECT_EQ(wide.nextBatch(true), (QList<int>{45, 46, 47, 48})); // 4 × 400 within 1800
    BasicChapterRun one(paragraphs(3, 3000), "fr~google");
    one.fill({0}, {"a"});
    EXPECT_EQ(one.nextBatch(false), QList<int>{1});
    // fill with fewer texts fills the first slots; an empty reply keeps the source.
    one.fill({1, 2}, {"  "});
    EXPECT_EQ(one.out()[1], one.paragraphs()[1]);
    EXPECT_FALSE(one.out()[2]);
    EXPECT_TRUE(one.anyTranslated());
    EXPECT_TRUE(run.translatedAhead(48, 4)); // only 48 and 49 exist
    EXPECT_FALSE(run.translatedAhead(38, 4));
    EXPECT_TRUE(run.view().split("\n\n")[40] == "Quarante lignes");
}

TEST(TranslationNotifierTest, QuickTranslationStates)
{
    ScopedAppScope scope;
    FakeHttpServer server;
    QList<FakeHttpRequest> seen;
    int status = 200;
    int delayMs = 0;
    server.route("GET", "/translate_a/single", [&](const FakeHttpRequest &r) {
        seen << r;
        FakeHttpReply reply = FakeHttpReply::text(R"([[["Bonjour",null]],null,"EN"])", status, "application/json");
        reply.delayMs = delayMs;
        return reply;
    });
    TranslationNotifier notifier(server.origin().chopped(1));
    runTask(notifier.translate("   ", "auto", "fr"));
    EXPECT_EQ(notifier.status(), TranslationNotifier::Status::data);
    EXPECT_FALSE(notifier.result());
    EXPECT_TRUE(seen.isEmpty());
    runTask(notifier.translate(" Hello ", "auto", "fr"));
    ASSERT_TRUE(notifier.result());
    EXPECT_EQ(notifier.result()->sourceText, "Hello");
    EXPECT_EQ(notifier.result()->translatedText, "Bonjour");
    EXPECT_EQ(notifier.result()->detectedLang, "en");
    runTask(notifier.translate("Hello", "de", "fr"));
    EXPECT_EQ(notifier.result()->detectedLang, "de");
    EXPECT_EQ(seen.last().query.queryItemValue("sl"), "de");
    status = 429;
    runTask(notifier.translate("Hello", "auto", "fr"));
    EXPECT_EQ(notifier.status(), TranslationNotifier::Status::error);
    notifier.clear();
    EXPECT_EQ(notifier.status(), TranslationNotifier::Status::data);
    runTask(notifier.translate("Hello", "auto", "xx"));
    EXPECT_EQ(notifier.status(), TranslationNotifier::Status::error);

    // A request still out when its notifier goes ends with it, and the half-destroyed notifier reports nothing.
    status = 200;
    delayMs = 5000;
    auto going = std::make_unique<TranslationNotifier>(server.origin().chopped(1));
    int changes = 0;
    QObject::connect(going.get(), &TranslationNotifier::changed, [&] { ++changes; });
    const qsizetype asked = seen.size();
    auto asking = going->translate("Hello", "auto", "fr");
    ASSERT_TRUE(waitUntil([&] { return seen.size() > asked; }));
    changes = 0;
    going.reset();
    EXPECT_EQ(changes, 0) << "the notifier reported its cancelled request while it was being destroyed";
}
