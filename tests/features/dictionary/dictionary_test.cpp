/*
 * Checks dictionary look-ups from the typed word to the kept answer: the clean-up of words and
 * languages, the reading of the service's JSON, and the requests, cache and errors of
 * DictionaryService. The helpers build answers in the service's shape, which go either straight
 * into DictionaryResult::fromJson or out through a local FakeHttpServer. Look-ups are tasks that
 * runTask drives to their end, so a request count read right afterwards is already final. Servers
 * and services are made inside the test that uses them.
 */
#include "features/dictionary/data/dictionary_service.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/trickle_server.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Wraps entries in the envelope the reader expects. The source address matters as much as the
// entries: its host is where the label "Wiktionary" checked in the model test comes from.
QJsonObject answer(const QString &word, const QJsonArray &entries)
{
    return QJsonObject{{"word", word},
                       {"entries", entries},
                       {"source", QJsonObject{{"url", "https://en.wiktionary.org/wiki/" + word},
                                              {"license", QJsonObject{{"name", "CC BY-SA 4.0"}}}}}};
}

QJsonObject sense(const QString &definition, const QStringList &tags = {})
{
    return QJsonObject{{"definition", definition}, {"tags", QJsonArray::fromStringList(tags)}};
}

// Turns the outcome of a look-up into text that can be compared: the exception's message, or an
// empty string when the look-up ends without throwing. An error that is not a DictionaryException
// is not caught here and fails the calling test.
QString errorOf(DictionaryService &service, const QString &word)
{
    try {
        runTask(service.lookup(word, "en"));
    } catch (const DictionaryException &e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST(DictionaryText, NormalisesWordsAndLanguagesAndFindsTheSentence)
{
    EXPECT_EQ(normalizeHeadword("  Running,  "), QStringLiteral("running"));
    // A headword needs letters: digits alone normalise to an empty string, which the service then
    // treats as nothing to look up.
    EXPECT_EQ(normalizeHeadword("123"), QString());
    // Only the outer quotation marks go. The apostrophes belong to the phrase and stay, while the
    // double space shrinks to one.
    EXPECT_EQ(normalizeHeadword("«rock  'n' roll»"), QStringLiteral("rock 'n' roll"));
    // The combining accent U+0301 marks stress in the text but is no part of the key, so the
    // stressed and the plain spelling must meet.
    EXPECT_EQ(formOfLookupKey(QString::fromUtf16(u"ру\u0301сский")), QString::fromUtf16(u"русский"));
    EXPECT_EQ(dictionaryLangOf("EN_us"), QStringLiteral("en"));
    EXPECT_EQ(dictionaryLangOf("pt-BR"), QStringLiteral("pt"));
    // "iw" is the old code for Hebrew, so it has to be mapped to "he" and not merely cut and
    // lower-cased like the two above.
    EXPECT_EQ(dictionaryLangOf("iw"), QStringLiteral("he"));
    EXPECT_FALSE(isDictionaryLookupCandidate(""));
    // Both limits are tested on either side: 40 characters pass and 41 do not, four words pass and
    // five do not.
    EXPECT_TRUE(isDictionaryLookupCandidate(QString(40, u'a')));
    EXPECT_FALSE(isDictionaryLookupCandidate(QString(41, u'a')));
    EXPECT_TRUE(isDictionaryLookupCandidate("one two three four"));
    EXPECT_FALSE(isDictionaryLookupCandidate("one two three four five"));
    // The range 5 to 8 covers "Two", with the end exclusive. The sentence runs from there to its
    // own "!", which is kept.
    EXPECT_EQ(contextSentenceAround("One. Two words here! Three.", 5, 8), QStringLiteral("Two words here!"));
    EXPECT_EQ(contextSentenceAround("abc", 2, 1), QString());
    const QString longSentence = QString(200, u'x') + QStringLiteral(" word ") + QString(200, u'y');
    const QString around = contextSentenceAround(longSentence, 201, 205);
    // A sentence without a near end is cut to 120 characters on each side of the word: 201 - 120 =
    // 81 is the start, 205 + 120 = 325 the end, and 325 - 81 = 244 the length.
    EXPECT_EQ(around, longSentence.mid(81, 244).trimmed());
    // The label is the part of the host before the last dot, capitalised, so the language
    // subdomain does not show. A host with no dot has no such part and gives an empty label.
    EXPECT_EQ(dictionarySourceLabel("https://en.example.org/x"), QStringLiteral("Example"));
    EXPECT_EQ(dictionarySourceLabel("https://de.wiktionary.org/"), QStringLiteral("Wiktionary"));
    EXPECT_EQ(dictionarySourceLabel("localhost"), QString());
}

TEST(DictionaryModel, ReadsTheAnswerAndItsFormsOf)
{
    // Each list mixes usable values with ones the reader must drop: blank text, an empty word, a
    // number among the synonyms and a bare string among the senses. The counts checked below are
    // those left after the dropping.
    const QJsonObject json = answer(
        "ran",
        {QJsonObject{{"partOfSpeech", "verb"},
                     {"pronunciations", QJsonArray{QJsonObject{{"text", "   "}}, QJsonObject{{"text", " /ræn/ "}}}},
                     {"forms", QJsonArray{QJsonObject{{"word", ""}}, QJsonObject{{"word", "runs"}}}},
                     {"synonyms", QJsonArray{"a", 3, " ", " b "}},
                     {"senses", QJsonArray{sense("simple past of run", {"form of"}),
                                           QJsonObject{{"definition", "x"},
                                                       {"subsenses", QJsonArray{sense("plural of cat and dog", {"form of"})}}},
                                           sense("plural of ran", {"form of"}), "skipped"}}},
         QJsonObject{{"senses", QJsonArray{sense("alternative form of colour (UK)", {"alt of"})}}}});
    const DictionaryResult r = DictionaryResult::fromJson(json);
    ASSERT_EQ(r.entries.size(), 2);
    EXPECT_EQ(r.sourceLabel, QStringLiteral("Wiktionary"));
    EXPECT_EQ(r.licenseName, QStringLiteral("CC BY-SA 4.0"));
    EXPECT_EQ(r.entries[0].pronunciations.size(), 1);
    EXPECT_EQ(r.entries[0].forms.size(), 1);
    EXPECT_EQ(r.entries[0].synonyms, (QStringList{"a", "b"}));
    EXPECT_EQ(r.entries[0].senses.size(), 3);
    // The targets come in reading order, with a subsense in the place of its parent: "run", then
    // "cat" and "dog" split at the "and" of one definition, then "ran".
    EXPECT_EQ(r.entries[0].formOfTargets(), (QStringList{"run", "cat", "dog", "ran"}));
    EXPECT_EQ(r.formOfTargets(), (QStringList{"run", "cat"})); // its own word left out, two at most
    EXPECT_EQ(r.primaryPhonetic(), QStringLiteral("/ræn/"));
    EXPECT_EQ(r.primaryPartOfSpeech(), QStringLiteral("verb"));
    EXPECT_EQ(r.primaryDefinition(), QStringLiteral("simple past of run"));

    DictionarySense s;
    s.tags = QStringList{"form of"};
    s.definition = "past tense and past participle of run.";
    // Counting from 0, "run" takes positions 34 to 36, so the exclusive end is 37 and the closing
    // full stop stays out of the span.
    EXPECT_EQ(s.formOfRange(), (TextSpan{34, 37}));
    s.definition = "inflection of walk: third-person singular";
    EXPECT_EQ(s.formOfTargets(), QStringList{"walk"});
    s.definition = "form of .";
    // Between "of" and the full stop there is no word, so the result is no range at all and not an
    // empty one.
    EXPECT_FALSE(s.formOfRange());
    // The tag decides, not the wording: with the tags gone, a definition that reads like a word
    // form is still an ordinary meaning.
    s.tags.clear();
    s.definition = "plural of cat";
    EXPECT_FALSE(s.formOfRange());

    // The saved form reads back as the same entries; broken text is an empty result with the word.
    const DictionaryResult back = DictionaryResult::fromEntriesJson("ran", r.toEntriesJson());
    ASSERT_EQ(back.entries.size(), r.entries.size());
    EXPECT_EQ(back.entries[0].formOfTargets(), r.entries[0].formOfTargets());
    EXPECT_EQ(back.entries[0].synonyms, r.entries[0].synonyms);
    EXPECT_EQ(back.rawEntries, r.rawEntries);
    // Only the entries are in the saved text, so the source label cannot come back with them.
    EXPECT_TRUE(back.sourceLabel.isEmpty());
    EXPECT_TRUE(DictionaryResult::fromEntriesJson("w", "not json").isEmpty());
    EXPECT_EQ(DictionaryResult::fromEntriesJson("w", "").word, QStringLiteral("w"));
    // A value of the wrong type in saved text makes the result empty, while the same kind of
    // mistake in a live answer throws, as the last check of this test shows.
    EXPECT_TRUE(DictionaryResult::fromEntriesJson("w", R"([{"partOfSpeech":3}])").isEmpty());
    const DictionaryResult translated = DictionaryResult::fromTranslation(" chat ", " cat ");
    // The translation is trimmed and becomes one entry with one sense. The part of speech is
    // written even when empty, but lists without content are left out.
    EXPECT_EQ(translated.toEntriesJson(), QStringLiteral(R"([{"partOfSpeech":"","senses":[{"definition":"cat"}]}])"));
    EXPECT_THROW(DictionaryResult::fromJson(QJsonObject{{"word", 5}}), DictionaryReadError);
}

TEST(DictionaryServiceTest, RequestsEncodedWordsAndKeepsTheFiftyLatestAnswers)
{
    FakeHttpServer server;
    // The last part of the path picks the reply, so any word other than the three special ones
    // gets an answer with a single meaning that names it.
    server.setFallback([](const FakeHttpRequest &request) {
        if (request.path.endsWith("/missing"))
            return FakeHttpReply::json(QJsonObject{{"error", "not found"}}, 404);
        if (request.path.endsWith("/empty"))
            return FakeHttpReply::json(answer("empty", {}));
        if (request.path.endsWith("/array"))
            return FakeHttpReply::json(QJsonArray{1});
        const QString word = request.path.section('/', -1);
        return FakeHttpReply::json(answer(word, {QJsonObject{{"senses", QJsonArray{sense("meaning of " + word)}}}}));
    });
    DictionaryService service(server.origin(), 2s);
    const std::optional<DictionaryResult> running = runTask(service.lookup(" Running, ", "EN_us"));
    ASSERT_TRUE(running);
    EXPECT_EQ(server.requests().last().path, QStringLiteral("/api/v1/entries/en/running"));
    // The cache key is the cleaned language and word, "en/running", not the text that was passed
    // in. Other spellings of the same word therefore share one slot.
    EXPECT_TRUE(service.isCached("en/running"));
    runTask(service.lookup("hello world", "en"));
    EXPECT_EQ(server.requests().last().path, QStringLiteral("/api/v1/entries/en/hello%20world"));

    // 404, an answer without entries and a body that is not an object give none, and are kept.
    for (const char *word : {"missing", "empty", "array"}) {
        EXPECT_FALSE(runTask(service.lookup(word, "en"))) << word;
        // Read after the first look-up, so the second one must leave the number as it is. That
        // shows the "none" came from the cache.
        const int requests = server.requestCount();
        EXPECT_FALSE(runTask(service.lookup(word, "en"))) << word;
        EXPECT_EQ(server.requestCount(), requests) << word;
    }
    // Nothing is asked for a blank word or a language that is not letters only.
    const int before = server.requestCount();
    EXPECT_FALSE(runTask(service.lookup("  ,  ", "en")));
    // The language becomes part of the request path, so "../x" must be turned down before a
    // request is built.
    EXPECT_FALSE(runTask(service.lookup("word", "../x")));
    EXPECT_EQ(server.requestCount(), before);

    // The 51st word evicts the least recently used one; a hit counts as a use.
    DictionaryService lru(server.origin(), 2s);
    runTask(lru.lookup("first", "en"));
    runTask(lru.lookup("second", "en"));
    // Makes 48 different words out of letters alone: i = 0 gives "waxq", and i = 26 gives "waxqq",
    // where the extra q keeps it apart from the first round. With "first" and "second" the cache
    // then holds exactly 50.
    for (int i = 0; i < 48; ++i)
        runTask(lru.lookup(QStringLiteral("w%1x").arg(QChar(u'a' + i % 26)) + QString(i / 26 + 1, u'q'), "en"));
    runTask(lru.lookup("first", "en")); // used again: second is now the oldest
    runTask(lru.lookup("fifty-first", "en"));
    // Asking for "first" again moved it ahead of "second", so the 51st word pushes out "second"
    // although "first" was stored earlier.
    EXPECT_TRUE(lru.isCached("en/first"));
    EXPECT_FALSE(lru.isCached("en/second"));
}

TEST(DictionaryServiceTest, FailuresAreReportedAndNotKept)
{
    FakeHttpServer server;
    server.route("GET", "/api/v1/entries/en/broken", [](const FakeHttpRequest &) { return FakeHttpReply::text("oops", 500); });
    server.route("GET", "/api/v1/entries/en/slow", [](const FakeHttpRequest &) { return FakeHttpReply::hangForever(); });
    server.route("GET", "/api/v1/entries/en/typed", [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"word", "typed"}, {"entries", QJsonArray{QJsonObject{{"partOfSpeech", 7}}}}});
    });
    // A look-up of "slow" ends only through this time-out, so it is kept short for the test's
    // sake.
    DictionaryService service(server.origin(), 300ms);
    EXPECT_EQ(errorOf(service, "broken"), QStringLiteral("Lookup failed. Please try again."));
    EXPECT_EQ(errorOf(service, "slow"), QStringLiteral("No connection. Check your network and try again."));
    const int requests = server.requestCount();
    EXPECT_EQ(errorOf(service, "slow"), QStringLiteral("No connection. Check your network and try again."));
    EXPECT_EQ(server.requestCount(), requests + 1); // a failure is asked again
    // The reply arrives whole and is valid JSON, but 7 is no part of speech. The read error
    // reaches the caller under its own type, and the word must not be kept either.
    EXPECT_THROW(runTask(service.lookup("typed", "en")), DictionaryReadError);
    EXPECT_FALSE(service.isCached("en/typed"));
}

// A server that sends a byte now and then restarts the receive time-out with every byte: the lookup still ends, at
// its deadline (twice the time-out), and says the service it reached sent too slowly, not that nothing answered.
TEST(DictionaryServiceTest, ATricklingServerEndsAtTheLookupsDeadline)
{
    TrickleServer crawl(100000, 1, 50, "application/json");
    DictionaryService service(crawl.origin(), 300ms);
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(errorOf(service, "lantern"),
              QStringLiteral("127.0.0.1 started to answer but sends too slowly, so the look-up was given up."));
    // At the 600 ms deadline, not at the floor's minute that every request has.
    EXPECT_LT(took.elapsed(), 30000);
}
