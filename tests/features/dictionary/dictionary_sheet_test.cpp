// The dictionary sheet: the entry view's rows and glosses, the stack of look-ups against a loopback stand-in of
// the dictionary service, saving with the reader's context, and the sheet loaded and tapped as a user would.
// With VELMORA_DICTIONARY_SHOTS_DIR set, the last test writes screenshots at three widths in the sepia and dark
// reader themes.
#include "core/database/database_service.h"

#include "core/database/query_watcher.h"
#include "core/platform/signal_wait.h"
#include "core/storage/app_paths.h"
#include "core/theme/theme_qml.h"
#include "features/ai/presentation/ai_sheets_qml.h"
#include "features/dictionary/data/dictionary_service.h"
#include "features/dictionary/data/saved_words.h"
#include "features/dictionary/presentation/dictionary_qml.h"
#include "features/dictionary/presentation/dictionary_sheet_model.h"
#include "features/dictionary/presentation/dictionary_view.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/presentation/sheets/reader_sheets_qml.h"
#include "l10n/localizations.h"
#include "shared/navigation/navigation_requests.h"
#include "shared/components/ui_switches.h"
#include "support/database_closer.h"
#include "support/fake_http_server.h"
#include "support/qml_fixture.h"
#include "support/quick_items.h"
#include "support/reader_sheet_fill.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTimer>
#include <stdexcept>
#include <QTest>

#include <QTextCursor>
#include <QTextDocument>

using namespace std::chrono_literals;

namespace {

// `more` is the starting object, so a "definition" or "tags" key in it would be overwritten. The
// tags array is written even when empty.
QJsonObject sense(const QString &definition, const QStringList &tags = {}, const QJsonObject &more = {})
{
    QJsonObject s = more;
    s.insert("definition", definition);
    s.insert("tags", QJsonArray::fromStringList(tags));
    return s;
}

QJsonObject answer(const QString &word, const QJsonArray &entries)
{
    return QJsonObject{{"word", word},
                       {"entries", entries},
                       {"source", QJsonObject{{"url", "https://en.wiktionary.org/wiki/" + word},
                                              {"license", QJsonObject{{"name", "CC BY-SA 4.0"}}}}}};
}

DictionaryResult resultOf(const QJsonObject &json)
{
    return DictionaryResult::fromJson(json);
}

// The stand-in's dictionary: "running" (with synonyms and an example), "ran" (a form of "run"), "run", "swift";
// "broken" fails with 500 until `healed`; anything else is not found.
struct FakeDictionary {
    FakeHttpServer server;
    // Read at request time, not when the fallback is set, so a test can flip it between two
    // look-ups of "broken".
    bool healed = false;
    FakeDictionary()
    {
        // The handler keeps `this`, so the object has to stay at one address while the server
        // runs. That is why it is a plain member in one fixture and held by pointer in the other.
        server.setFallback([this](const FakeHttpRequest &r) {
            // The word is the last path segment: "/api/v1/entries/en/running" gives "running". The
            // language segment is ignored, so "fr/swift" gets the same reply as "en/swift".
            const QString word = r.path.section(u'/', -1);
            if (word == "running")
                return FakeHttpReply::json(answer(
                    "running", {QJsonObject{{"partOfSpeech", "noun"},
                                            {"pronunciations", QJsonArray{QJsonObject{{"text", "/ˈrʌnɪŋ/"}}}},
                                            {"senses", QJsonArray{sense("The action of moving swiftly on foot.", {},
                                                                        QJsonObject{{"examples", QJsonArray{"Running is fun."}}})}},
                                            {"synonyms", QJsonArray{"swift", "jogging"}}}}));
            // The "form of" tag is what turns "run" at the end of this definition into a base
            // word, which the tests follow and preview.
            if (word == "ran")
                return FakeHttpReply::json(answer(
                    "ran", {QJsonObject{{"partOfSpeech", "verb"}, {"senses", QJsonArray{sense("simple past of run", {"form of"})}}}}));
            if (word == "run")
                return FakeHttpReply::json(answer(
                    "run", {QJsonObject{{"partOfSpeech", "verb"}, {"senses", QJsonArray{sense("To move quickly on foot.")}}}}));
            if (word == "swift")
                return FakeHttpReply::json(answer(
                    "swift", {QJsonObject{{"partOfSpeech", "adjective"}, {"senses", QJsonArray{sense("Fast.")}}}}));
            if (word == "broken")
                return healed ? FakeHttpReply::json(answer("broken", {QJsonObject{{"senses", QJsonArray{sense("Not whole.")}}}}))
                              : FakeHttpReply::text("oops", 500);
            // A 404 reaches the sheet as the status "empty", while the 500 above ends as "failed";
            // the tests rely on the two staying apart.
            return FakeHttpReply::empty(404);
        });
    }
    // Lists the request paths in the order the server holds them, so last() is the newest look-up.
    QStringList paths() const
    {
        QStringList out;
        for (const FakeHttpRequest &r : server.requests())
            out << r.path;
        return out;
    }
};

struct SheetFixture {
    TempDataDir data;
    ScopedAppScope scope;
    // Optional because members are built before the constructor body runs, and this one must not
    // exist until the database has been initialised there.
    std::optional<DatabaseCloser> closer;
    FakeDictionary fake;
    SheetFixture()
    {
        // By now `data` is already built, since it is a member. The reset has to come before the
        // database initialisation that follows.
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        closer.emplace();
        scope.scope().set<DictionaryService>(std::make_unique<DictionaryService>(fake.server.origin(), 2s));
        runTask(ReaderPrefsNotifier::instance().whenLoaded());
    }
    static bool waitFor(const std::function<bool()> &done) { return waitUntil(done); }
    // Takes a snapshot: the watcher lives just for this call, and its value is read once the first
    // result has arrived.
    QList<SavedWordItem> savedWords()
    {
        auto watcher = SavedWordActions::instance().watchList();
        waitFor([&] { return watcher->hasValue(); });
        return watcher->value();
    }
};

} // namespace

TEST(DictionaryEntryView, RowsKeepEachPronunciationFormAndBaseWordOnceWithinTheirCaps)
{
    // Ten distinct forms, f0 to f9, are more than the eight chips the view gives.
    QJsonArray tenForms;
    for (int i = 0; i < 10; ++i)
        tenForms.append(QJsonObject{{"word", QStringLiteral("f%1").arg(i)}, {"tags", QJsonArray{"plural"}}});
    // Puts f3 in front with another tag, so it occurs twice. With the repeat dropped, the chips
    // start f3, f0, f1, which is what the checks on the first two read.
    tenForms.prepend(QJsonObject{{"word", "f3"}, {"tags", QJsonArray{"first"}}});
    QJsonArray twenty;
    for (int i = 0; i < 20; ++i)
        twenty.append(QStringLiteral("s%1").arg(i));
    // Three levels: "top" holds "one" and "two", and "one" holds "deep". This is the tree behind
    // the numbering and inset checks.
    const QJsonObject nested = sense("top", {}, QJsonObject{{"subsenses", QJsonArray{sense("one", {}, QJsonObject{
        {"subsenses", QJsonArray{sense("deep")}}}), sense("two")}}});
    // The second entry repeats the pronunciation and the base word of the first, the pronunciation
    // without tags, so both should show up once, taken from the first entry.
    const DictionaryResult r = resultOf(answer(
        "ran", {QJsonObject{{"partOfSpeech", "verb"},
                            {"pronunciations", QJsonArray{QJsonObject{{"text", "/ræn/"}, {"tags", QJsonArray{"US", "UK"}}}}},
                            {"forms", tenForms},
                            {"senses", QJsonArray{sense("simple past of run", {"form of"}), nested}},
                            {"synonyms", twenty}},
                QJsonObject{{"pronunciations", QJsonArray{QJsonObject{{"text", "/ræn/"}}}},
                            {"senses", QJsonArray{sense("past of run", {"form of"})}}}}));

    // Two spaces part the text from its tags, and the tags are joined with a comma. The untagged
    // repeat adds no second line.
    EXPECT_EQ(dictionaryPronunciationLines(r), QVariantList{QStringLiteral("/ræn/  US, UK")});
    const QVariantList forms = dictionaryFormChips(r);
    ASSERT_EQ(forms.size(), 8);
    EXPECT_EQ(forms[0].toMap()["label"], QStringLiteral("f3 · first")); // the tags of its first appearance
    EXPECT_EQ(forms[1].toMap()["word"], QStringLiteral("f0"));

    const QVariantList entries = dictionaryEntryRows(r);
    ASSERT_EQ(entries.size(), 2);
    const QVariantMap first = entries[0].toMap();
    EXPECT_EQ(first["baseWords"].toStringList(), QStringList{"run"});
    EXPECT_TRUE(entries[1].toMap()["baseWords"].toStringList().isEmpty()); // one card, under the first entry
    // Twenty synonyms went in; the row keeps twelve.
    EXPECT_EQ(first["synonyms"].toStringList().size(), 12);
    QList<std::pair<int, int>> numbering;
    QList<int> insets;
    for (const QVariant &s : first["senses"].toList()) {
        numbering.append({s.toMap()["number"].toInt(), s.toMap()["depth"].toInt()});
        insets.append(s.toMap()["inset"].toInt());
    }
    // Pairs of number and depth, in reading order: "simple past of run", "top", "one", "deep",
    // "two". Numbers restart inside each parent, so "deep" is 1 at depth 2 and "two" goes on as 2
    // at depth 1.
    EXPECT_EQ(numbering, (QList<std::pair<int, int>>{{1, 0}, {2, 0}, {1, 1}, {1, 2}, {2, 1}}));
    // A second-level subsense stands 28 inside the first-level one, 42 from the body's start.
    EXPECT_EQ(insets, (QList<int>{0, 0, 14, 42, 14}));
    const QVariantMap formOf = first["senses"].toList()[0].toMap();
    // In "simple past of run" the word "run" takes positions 15 to 17, so the range is 15 to 18
    // with the end exclusive.
    EXPECT_EQ(formOf["rangeStart"].toInt(), 15);
    EXPECT_EQ(formOf["rangeEnd"].toInt(), 18);
    // A sense that is not a form of another word has no range, marked by -1.
    EXPECT_EQ(first["senses"].toList()[1].toMap()["rangeStart"].toInt(), -1);

    // The preview of a base word leaves out forms of other words; no card when that is all there is.
    const DictionaryResult base = resultOf(answer(
        "run", {QJsonObject{{"partOfSpeech", "verb"}, {"senses", QJsonArray{sense("of runs", {"alt of"}), sense("a"), sense("b")}}},
                QJsonObject{{"partOfSpeech", "verb"}, {"senses", QJsonArray{sense("c"), sense("d")}}}}));
    // "of runs" is left out as an alternative form. The rows are then a and b from the first entry
    // and c from the second; d falls past the limit of three.
    const QVariantList card = dictionaryBaseCardSenses(base);
    ASSERT_EQ(card.size(), 3);
    EXPECT_EQ(card[0].toMap()["partOfSpeech"], QStringLiteral("verb"));
    // The part of speech stands on the first row, and the next row of the same entry leaves it
    // empty instead of repeating it.
    EXPECT_EQ(card[1].toMap()["partOfSpeech"], QString());
    EXPECT_EQ(card[2].toMap()["definition"], QStringLiteral("c"));
    EXPECT_TRUE(dictionaryBaseCardSenses(resultOf(answer("x", {QJsonObject{{"senses", QJsonArray{sense("plural of y", {"form of"})}}}})))
                    .isEmpty());
    EXPECT_EQ(dictionarySourceLine("Source: Wiktionary", "CC BY-SA 4.0"), QStringLiteral("Source: Wiktionary  ·  CC BY-SA 4.0"));
    // With both parts empty the separator goes too, so no lone dot is shown.
    EXPECT_EQ(dictionarySourceLine("", ""), QString());
}

TEST(DictionaryEntryView, GlossTapsReachWordsAndBaseWordsAndTheMarkupIsEscaped)
{
    const QString def = QStringLiteral("form of foo and bar");
    // The base range runs from "foo" at 8 to the end at 19. It covers two base words and the "and"
    // between them, which is not one.
    const int start = 8, end = int(def.size());
    struct Case {
        int at;
        bool tappable;
        QString word;
        bool base;
    };
    // Position 4 is a space and 13 lies in the joiner "and", so both give no word even with
    // tapping on. Position 9 lies in "foo" and 17 in "bar". With tapping off, "form" at 0 gives
    // nothing.
    const QList<Case> cases = {
        {0, true, "form", false},   {2, true, "form", false}, {5, true, "of", false}, {4, true, "", false},
        {9, true, "foo", true},     {13, true, "", false},    {17, true, "bar", true},
        {0, false, "", false},      {17, false, "bar", true}, // base words follow taps whatever the flag
    };
    for (const Case &c : cases) {
        // The fifth argument is the length of the prefix shown before the definition, here none;
        // the last one says whether ordinary words react to taps.
        const QVariantMap hit = dictionaryGlossHit(def, c.at, start, end, 0, c.tappable);
        EXPECT_EQ(hit.value("word").toString(), c.word) << c.at << c.tappable;
        if (!c.word.isEmpty())
            EXPECT_EQ(hit.value("base").toBool(), c.base) << c.at;
    }
    // A prefix shifts positions; an apostrophe and a hyphen stay inside a word.
    EXPECT_EQ(dictionaryGlossHit("don't re-run", 1 + 2, -1, -1, 1, true).value("word"), QStringLiteral("don't"));
    // Less the one-character prefix this is position 8, the hyphen itself, and the whole of
    // "re-run" still comes back.
    EXPECT_EQ(dictionaryGlossHit("don't re-run", 1 + 8, -1, -1, 1, true).value("word"), QStringLiteral("re-run"));
    EXPECT_TRUE(dictionaryGlossHit("abc", 0, -1, -1, 1, true).isEmpty()); // on the prefix

    const QString html = dictionaryGlossHtml(def, start, end, "", "", "#aa0000");
    EXPECT_EQ(html.count("text-decoration: underline"), 2); // foo and bar, the joiner plain
    // The joiner follows the closing of the first span directly, so it takes neither the accent
    // nor the underline.
    EXPECT_TRUE(html.contains(" and <span"));
    // The base words in the accent, underlined in the accent at half strength, as the text engine reads it.
    QTextDocument doc;
    doc.setHtml(html);
    const QTextCursor found = doc.find(QStringLiteral("foo"));
    ASSERT_FALSE(found.isNull());
    QTextCursor at(&doc);
    // A cursor's charFormat() describes the character before it. At the start of "foo" that would
    // be the plain space, so the cursor moves one character in.
    at.setPosition(found.selectionStart() + 1);
    const QTextCharFormat format = at.charFormat();
    EXPECT_TRUE(format.fontUnderline());
    EXPECT_EQ(format.foreground().color(), QColor("#aa0000"));
    // Half of the full alpha of 255 is 127.5, rounded up to 128.
    EXPECT_EQ(format.underlineColor(), QColor::fromRgb(0xaa, 0, 0, 128));
    // The range -1, -1 means no base word, so this takes the plain path. Definitions come from the
    // service as text, and a tag in one must show as characters instead of being read as markup.
    const QString hostile = dictionaryGlossHtml("<img src=x> & \"q\"", -1, -1, "“", "”", "#000");
    EXPECT_FALSE(hostile.contains("<img"));
    EXPECT_TRUE(hostile.contains("&lt;img src=x&gt; &amp; &quot;q&quot;"));
}

TEST(DictionarySheet, FollowsWordsOnAStackAndRefusesWhatItCannotLookUp)
{
    SheetFixture f;
    DictionarySheetModel sheet;
    // The word is trimmed, loses its trailing comma and is lower-cased before the look-up. The
    // language goes into the request path as "en", though the model keeps "EN_us" as it was given,
    // which the end of this test checks.
    sheet.open("  Running, ", "src:veyl", 3, "She was running home.", "EN_us");
    EXPECT_EQ(sheet.word(), QStringLiteral("running"));
    // Can be read straight after open() because the reply can't have been handled yet; the waits
    // below let events run.
    EXPECT_EQ(sheet.status(), QStringLiteral("loading"));
    ASSERT_TRUE(f.waitFor([&] { return sheet.status() == "found"; }));
    EXPECT_EQ(f.fake.paths().last(), QStringLiteral("/api/v1/entries/en/running"));
    EXPECT_TRUE(sheet.canSave());
    EXPECT_EQ(sheet.pronunciations().size(), 1);

    // The comparison is made on the cleaned word, so the capital letter does not make it a new
    // look-up.
    EXPECT_FALSE(sheet.push("Running", "EN_us", false, 10)); // the current look-up again
    // Five words are too many for a look-up, and "123" below has no letter. Both are refused
    // without touching the stack, so the depth stays 1.
    EXPECT_FALSE(sheet.submitSearch("one two three four five", 10));
    EXPECT_FALSE(sheet.submitSearch("123", 10));
    EXPECT_EQ(sheet.depth(), 1);

    // The last argument is stored with the look-up being left and comes back from the pop() that
    // returns to it: 120 here, and 40 for the search further down.
    ASSERT_TRUE(sheet.push("swift", "EN_us", false, 120));
    EXPECT_EQ(sheet.depth(), 2);
    ASSERT_TRUE(f.waitFor([&] { return sheet.status() == "found"; }));
    ASSERT_TRUE(sheet.submitSearch("Nothingword", 40));
    ASSERT_TRUE(f.waitFor([&] { return sheet.status() == "empty"; }));
    EXPECT_FALSE(sheet.canSave());
    EXPECT_EQ(sheet.pop(), 40);
    EXPECT_EQ(sheet.pop(), 120);
    EXPECT_EQ(sheet.status(), QStringLiteral("found")); // at once, still loaded
    // The first look-up can't be popped; -1 says there was nothing to go back to.
    EXPECT_EQ(sheet.pop(), -1);

    // A language picked replaces the current look-up and becomes the reader's look-up language.
    ASSERT_TRUE(sheet.push("swift", "EN_us", false, 0));
    sheet.changeLanguage("fr");
    // Still 2: the French look-up took the place of the English one instead of going on top of it.
    EXPECT_EQ(sheet.depth(), 2);
    EXPECT_EQ(sheet.lang(), QStringLiteral("fr"));
    ASSERT_TRUE(f.waitFor([&] { return f.fake.paths().last() == "/api/v1/entries/fr/swift"; }));
    // The preference is written asynchronously, so it needs its own wait besides the one for the
    // request.
    ASSERT_TRUE(f.waitFor([] { return ReaderPrefsNotifier::instance().state().dictLookupLang == "fr"; }));
    sheet.pop();
    EXPECT_EQ(sheet.lang(), QStringLiteral("EN_us")); // the look-up below keeps its language
}

TEST(DictionarySheet, AFailureStaysUntilTheRetryEndsAndBaseWordsArePreviewed)
{
    SheetFixture f;
    DictionarySheetModel sheet;
    // An empty novel key, chapter -1 and an empty sentence stand for a look-up made without a
    // reader context.
    sheet.open("broken", "", -1, "", "en");
    ASSERT_TRUE(f.waitFor([&] { return sheet.status() == "failed"; }));
    EXPECT_FALSE(sheet.canSave());
    f.fake.healed = true;
    sheet.retry();
    // The old failure stays in view while the retry runs, so the status does not go back to
    // "loading".
    EXPECT_EQ(sheet.status(), QStringLiteral("failed"));
    ASSERT_TRUE(f.waitFor([&] { return sheet.status() == "found"; }));

    // "ran" is a form of "run": its look-up is fetched with the entry, so the card has its senses.
    ASSERT_TRUE(sheet.push("ran", "en", false, 0));
    ASSERT_TRUE(f.waitFor([&] { return sheet.status() == "found"; }));
    // The base word has a request of its own, which may end after the entry is found, hence a
    // second wait.
    ASSERT_TRUE(f.waitFor([&] { return !sheet.baseCard("run").value("senses").toList().isEmpty(); }));
    // Counted once both replies are in. The push to "run" must then be found at once with the
    // count unchanged, as it uses the senses already fetched for the card.
    const int requests = f.fake.server.requestCount();
    ASSERT_TRUE(sheet.push("run", "en", true, 0));
    EXPECT_EQ(sheet.status(), QStringLiteral("found"));
    EXPECT_EQ(f.fake.server.requestCount(), requests);
}

TEST(DictionarySheet, SavesWithTheReaderContextOnlyAlongBaseWordsFromTheFirstLookUp)
{
    SheetFixture f;
    DictionarySheetModel sheet;
    sheet.open("ran", "src:veyl", 3, "He ran home.", "en");
    ASSERT_TRUE(f.waitFor([&] { return sheet.status() == "found"; }));
    // The third argument marks the step as one to a base word, so "run" keeps the novel, chapter
    // and sentence that "ran" was opened with.
    ASSERT_TRUE(sheet.push("run", "en", true, 0));
    ASSERT_TRUE(f.waitFor([&] { return sheet.status() == "found"; }));
    sheet.toggleSave();
    ASSERT_TRUE(f.waitFor([&] { return sheet.saved(); }));
    ASSERT_TRUE(sheet.push("swift", "en", false, 0)); // a word followed by a tap: no reader context
    ASSERT_TRUE(f.waitFor([&] { return sheet.status() == "found"; }));
    // The saved state belongs to the look-up on top: "run" is saved, "swift" is not yet.
    EXPECT_FALSE(sheet.saved());
    sheet.toggleSave();
    ASSERT_TRUE(f.waitFor([&] { return sheet.saved(); }));

    QList<SavedWordItem> words = f.savedWords();
    ASSERT_EQ(words.size(), 2);
    // Sorted by word so the checks don't depend on the order in which the list comes back: "run"
    // first, then "swift".
    std::sort(words.begin(), words.end(), [](const auto &a, const auto &b) { return a.word < b.word; });
    EXPECT_EQ(words[0].word, QStringLiteral("run"));
    EXPECT_EQ(words[0].novelKey, QStringLiteral("src:veyl"));
    EXPECT_EQ(words[0].chapterIdx, 3);
    EXPECT_EQ(words[0].contextSentence, QStringLiteral("He ran home."));
    EXPECT_EQ(words[1].word, QStringLiteral("swift"));
    EXPECT_TRUE(words[1].novelKey.isEmpty());
    // No context gives no chapter at all, which differs from chapter 0.
    EXPECT_EQ(words[1].chapterIdx, std::nullopt);

    sheet.toggleSave(); // saved: removes it
    ASSERT_TRUE(f.waitFor([&] { return !sheet.saved(); }));
    // "swift" is on top, so it is the one removed and "run" stays.
    EXPECT_EQ(f.savedWords().size(), 1);
}

namespace {

class DictionaryViews : public QmlFixture
{
protected:
    void registerModules() override
    {
        registerThemeQml();
        registerL10nQml();
        registerComponentsQml();
        registerReaderSheetsQml();
        registerAiQml();
        registerDictionaryQml();
    }
    // The base fixture goes first. The service is placed in the scope before a window can load,
    // because a sheet starts its look-up when it opens.
    void SetUp() override
    {
        QmlFixture::SetUp();
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        runTask(ReaderPrefsNotifier::instance().whenLoaded());
        fake = std::make_unique<FakeDictionary>();
        scope.scope().set<DictionaryService>(std::make_unique<DictionaryService>(fake->server.origin(), 2s));
        UiSwitches::instance().setAnimationsDisabled(true);
    }
    void TearDown() override
    {
        QmlFixture::TearDown();
        closeAppDatabase();
    }
    // Gives null when the QML does not load as a window, so callers assert on the result.
    QQuickWindow *show(int width = 800)
    {
        // The sheet is opened through a QML function, with a fixed novel, chapter and sentence.
        // Its untyped parameter is why the tests pass the word as a QVariant.
        auto *window = qobject_cast<QQuickWindow *>(loadObject(
            "import QtQuick\nimport Velmora.Dictionary\n"
            "Window { id: w; width: " + QByteArray::number(width) + "; height: 900; visible: true; color: 'white'\n"
            "  function open(word) { DictionarySheets.showDictionarySheet(contentItem, word, 'src:veyl', 2, 'He ran home.') }\n"
            "}"));
        // An ASSERT needs a function returning void, so a failure is recorded here and the null
        // check guards the next step.
        EXPECT_TRUE(window);
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
        }
        return window;
    }
    // Waits for the sheet to show, then finds the model among its QObject descendants; null if the
    // sheet does not appear.
    static DictionarySheetModel *modelOf(QQuickWindow *window)
    {
        QQuickItem *sheet = waitForShownItem(window, "dictionarySheet");
        return sheet ? sheet->findChild<DictionarySheetModel *>() : nullptr;
    }
    // Clicks the centre unless a point in the item's own coordinates is given; a negative x means
    // the centre. The ASSERT leaves just this helper, so the test goes on after a missing item.
    static void click(QQuickItem *item, QPointF at = {-1, -1})
    {
        ASSERT_TRUE(item);
        // Lets pending events run first, so the item's place is read after any layout they cause.
        QTest::qWait(80);
        if (at.x() < 0)
            at = QPointF(item->width() / 2, item->height() / 2);
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, item->mapToScene(at).toPoint());
    }
    std::unique_ptr<FakeDictionary> fake;
};

} // namespace

namespace {

// The shown gloss of that text under `item`.
QQuickItem *findGloss(QQuickItem *item, const QString &text)
{
    // The text edit is matched by class name, as its C++ class is private to Qt Quick. The "gloss"
    // property is compared, and hidden copies are passed over.
    if (item->inherits("QQuickTextEdit") && item->property("gloss").toString() == text && shownOnScreen(item))
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findGloss(child, text))
            return found;
    return nullptr;
}

} // namespace

TEST_F(DictionaryViews, TappingABaseWordPushesItAndBackReturns)
{
    QQuickWindow *window = show();
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, QStringLiteral("Ran,")));
    DictionarySheetModel *dict = modelOf(window);
    ASSERT_TRUE(dict);
    ASSERT_TRUE(waitUntil([&] { return dict->status() == "found"; }));
    QQuickItem *back = findItemByName(sceneRootOf(window), "dictionaryBack");
    EXPECT_TRUE(back && !back->isVisible()); // nothing below the first look-up

    // The underlined "run" in "simple past of run" (the gloss's last characters).
    QQuickItem *gloss = nullptr;
    // The rows may be built a little after the status turns "found", so the gloss is polled for.
    ASSERT_TRUE(waitUntil([&] {
        gloss = findGloss(sceneRootOf(window), "simple past of run");
        return gloss != nullptr;
    }));
    QRectF r;
    // Position 16 falls within "run", which takes 15 to 17. The rectangle is that of a text cursor
    // between two letters, so the click is moved one pixel right to land on a letter.
    QMetaObject::invokeMethod(gloss, "positionToRectangle", Q_RETURN_ARG(QRectF, r), Q_ARG(int, 16));
    click(gloss, r.center() + QPointF(1, 0));
    ASSERT_TRUE(waitUntil([&] { return dict->word() == "run"; }));
    // Depth 2 shows that the word was pushed and did not replace the first look-up, which the back
    // step below needs.
    EXPECT_EQ(dict->depth(), 2);

    click(waitForShownItem(window, "dictionaryBack"));
    ASSERT_TRUE(waitUntil([&] { return dict->word() == "ran"; }));

    // Saving from the sheet's button.
    click(waitForShownItem(window, "dictionarySave"));
    ASSERT_TRUE(waitUntil([&] { return dict->saved(); }));
}

// In the dialog the handle takes no room; the first row still keeps its distance from the dialog's top edge, as
// the other sheets' first rows do.
TEST_F(DictionaryViews, TheFirstRowKeepsClearOfTheDialogsTop)
{
    QQuickWindow *window = show();
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, QStringLiteral("ran")));
    QQuickItem *scroll = waitForShownItem(window, "dictionaryScroll");
    QQuickItem *save = waitForShownItem(window, "dictionarySave");
    ASSERT_TRUE(scroll && save);
    QTest::qWait(200);
    // Measured from the button's top edge in the scroll area's coordinates, after the wait above
    // has let the layout settle.
    EXPECT_GE(save->mapToItem(scroll, QPointF(0, 0)).y(), 16);
}

// The sheet's fill follows a new reader theme while it is open, as its content does.
TEST_F(DictionaryViews, TheSheetTakesANewReaderThemeWhileOpen)
{
    // Set before the sheet opens, so the returned colour is the fill the sheet starts with when
    // the theme changes.
    const QColor light = useReaderTheme("light");
    QQuickWindow *window = show();
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, QStringLiteral("ran")));
    QObject *popup = sheetShowing(waitForShownItem(window, "dictionarySheet"));
    ASSERT_TRUE(popup);
    EXPECT_TRUE(fillFollowsTheReaderTheme(popup, light));
}

// The speak button says the word in its language's voice once at a time; "Open vocabulary" makes way for the
// saved words.
TEST_F(DictionaryViews, TheWordIsSaidOnceAtATimeAndTheVocabularyOpensInItsPlace)
{
    QStringList said;
    QTimer finish; // says the word until it fires
    finish.setSingleShot(true);
    // The pronouncer is reached through the class, not through one model, so a replacement
    // outlasts the sheet. This one refers to local variables and must be taken out again before
    // the test ends.
    DictionarySheetModel::pronouncer() = [&](const QString &word, const QString &locale) -> QCoro::Task<> {
        said << word + u' ' + locale;
        auto finished = nextSignal(&finish, &QTimer::timeout);
        co_await finished;
        throw std::runtime_error("no voice"); // a failure only ends the speaking
    };
    QQuickWindow *window = show();
    ASSERT_TRUE(window);
    QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, QStringLiteral("Ran,")));
    DictionarySheetModel *dict = modelOf(window);
    ASSERT_TRUE(dict);
    ASSERT_TRUE(waitUntil([&] { return dict->status() == "found"; }));
    click(waitForShownItem(window, "dictionarySpeak"));
    ASSERT_TRUE(waitUntil([&] { return dict->speaking(); }));
    click(waitForShownItem(window, "dictionarySpeak"));
    // The second click came while the first was still speaking, so there is one entry. The word
    // arrives cleaned, with a full locale.
    EXPECT_EQ(said, QStringList{"ran en-US"});
    // Fires on the next turn of the event loop, which resumes the waiting coroutine; it then
    // throws, and speaking has to end all the same.
    finish.start(0);
    ASSERT_TRUE(waitUntil([&] { return !dict->speaking(); }));

    // Set up before the click, or a signal sent during it would be missed.
    QSignalSpy pushed(&NavigationRequests::instance(), &NavigationRequests::pushOnRootRequested);
    click(waitForShownItem(window, "dictionaryVocabulary"));
    ASSERT_TRUE(waitUntil([&] { return !pushed.isEmpty(); }));
    EXPECT_EQ(pushed.first().first().toString(), QStringLiteral("/settings/vocabulary"));
    EXPECT_TRUE(waitUntil([&] { return !findItemByName(sceneRootOf(window), "dictionarySheet"); }));
    // Drops the lambda while the variables it refers to still exist.
    DictionarySheetModel::pronouncer() = nullptr;
}

// Screenshots of the sheet's states at three widths in the sepia and dark reader themes (only with
// VELMORA_DICTIONARY_SHOTS_DIR set; run under xvfb-run).
TEST_F(DictionaryViews, Screenshots)
{
    if (!qEnvironmentVariableIsSet("VELMORA_DICTIONARY_SHOTS_DIR"))
        GTEST_SKIP() << "VELMORA_DICTIONARY_SHOTS_DIR not set";
    const QString dir = shotDirectory("VELMORA_DICTIONARY_SHOTS_DIR", QStringLiteral("dictionary-shots"));
    for (const char *theme : {"sepia", "dark"}) {
        // The update takes a function from the old preferences to the new ones, so just the theme
        // changes and the rest is carried over.
        runTask(ReaderPrefsNotifier::instance().updatePrefs([theme](const ReaderPrefs &p) {
            ReaderPrefs next = p;
            next.theme = QString::fromLatin1(theme);
            return next;
        }));
        for (int width : {420, 800, 1400}) {
            QQuickWindow *window = show(width);
            ASSERT_TRUE(window);
            // One word for each state: a full entry, a form with its base card, a word not found,
            // and a failure, as `healed` stays false here.
            for (const char *word : {"running", "ran", "zzyzx", "broken"}) {
                QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, QString::fromLatin1(word)));
                DictionarySheetModel *dict = modelOf(window);
                ASSERT_TRUE(dict);
                // The words end in different states, so the wait is for leaving "loading" and not
                // for one result.
                ASSERT_TRUE(waitUntil([&] { return dict->status() != "loading"; }));
                QTest::qWait(300);
                // Directory and word are filled in by one call, then width and theme, giving names
                // such as "dictionary-running-420-sepia.png".
                saveShot(*window, QStringLiteral("%1/dictionary-%2-%3-%4.png").arg(dir, word).arg(width).arg(theme));
                // Closes the sheet so the next word opens a fresh one in the same window; the
                // short wait lets the old one go before its model could be picked up again.
                QTest::keyClick(window, Qt::Key_Escape);
                QTest::qWait(150);
            }
        }
    }
}
