/*
 * Runs recipes, which are sets of CSS selectors, over sample pages and checks the chapter text,
 * title and links they cut out. The engine tests call runRecipe directly with recipes built in the
 * test. The repository tests publish a manifest and a recipe on a fake CDN and step a fake clock,
 * so that caching, checksums and fallbacks can be followed from the download to the resolver's
 * recorded outcome. Failures surface as a RecipeFailure with a short reason, which the resolver
 * turns into a payload. The last tests cover the site marker tables and extremely deep pages.
 */
#include "core/config/preference_store.h"
#include "core/network/http_client.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/byo/domain/client_fetch.h"
#include "features/byo/domain/site_markers.h"
#include "features/byo/recipes/recipe_engine.h"
#include "features/byo/recipes/recipe_repository.h"
#include "support/fake_api_server.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Details here matter to the tests: the doubled space in the title, the two classes on the content
// block, a relative prev link, and a next link that holds a script while the usable one has
// another class.
const char *kPage = R"html(<html><head><title>x</title></head><body>
<h1 class="chapter-title"> Chapter 3:  The Gate </h1>
<div id="main"><div class="content text">
  <p>First line of the chapter.</p>
  <div class="ads">BUY NOW</div>
  <p>Second <b>bold</b> line.</p><script>var x = 1;</script>
  <p class="note" data-kind="tl">Translator note.</p>
</div></div>
<div class="nav"><a class="prev" href="/c/2">Prev</a><a class="next" href="javascript:alert(1)">Next</a>
<a class="next-real" href="https://site.example/c/4">Next</a></div>
</body></html>)html";

// Builds the standard recipe for kPage. An override replaces the whole value of its key, so an
// empty body switches that selector off and an empty remove array keeps everything. Reading goes
// through fromJson, so an invalid override throws right here.
ClientRecipe recipe(const QJsonObject &overrides = {})
{
    QJsonObject json{{"host", "site.example"}, {"version", 3}, {"container", "#main > .content.text"}, {"body", "p"},
                     {"remove", QJsonArray{".ads", "[data-kind=tl]"}}, {"title", "h1.chapter-title"},
                     {"next", "div.nav a.next"}, {"prev", "a.prev"}};
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        json.insert(it.key(), it.value());
    return ClientRecipe::fromJson(json);
}

} // namespace

TEST(RecipeEngineTest, CutsTheChapterOutOfThePage)
{
    const RecipeBodyResult result = runRecipe(recipe(), kPage, "https://site.example/c/3");
    // Three paragraphs match p, the note is dropped by [data-kind=tl], and the other two are
    // joined by a blank line. Inline tags such as b leave no trace.
    EXPECT_EQ(result.text, "First line of the chapter.\n\nSecond bold line.");
    EXPECT_EQ(result.title, "Chapter 3: The Gate");
    // The page has /c/2, which is resolved against the page address passed as the third argument.
    EXPECT_EQ(result.prevUrl, "https://site.example/c/2");
    EXPECT_FALSE(result.nextUrl); // a script address is never followed
    EXPECT_EQ(runRecipe(recipe({{"next", ".nav > .next-real"}}), kPage, "https://site.example/c/3").nextUrl,
              "https://site.example/c/4");
    EXPECT_EQ(recipe().sourceTag(), "recipe:site.example:3");

    // Without a body selector: the whole container minus removals and scripts.
    const QString whole = runRecipe(recipe({{"body", ""}}), kPage, "https://site.example/c/3").text;
    EXPECT_FALSE(whole.contains("BUY NOW"));
    EXPECT_FALSE(whole.contains("var x"));
    EXPECT_TRUE(whole.contains("Second bold line."));

    // Groups and attribute selectors.
    EXPECT_EQ(runRecipe(recipe({{"container", "section, div[id=\"main\"]"}, {"body", "p.note"}, {"remove", QJsonArray{}}}),
                        kPage, "https://site.example/")
                  .text,
              "Translator note.");
}

TEST(RecipeEngineTest, FailuresNameTheirReason)
{
    // run is a callable because some cases fail while the recipe is read and others while it runs;
    // both must happen inside the try below.
    struct Case {
        const char *name;
        std::function<void()> run;
        const char *reason;
    };
    // The first two fail in runRecipe: the text cut from kPage is 45 characters long, far below
    // the 500 asked for. The other four already fail in fromJson, so a bad selector is found
    // before a page is involved.
    const Case cases[] = {
        {"missing container", [] { runRecipe(recipe({{"container", "#nothing"}}), kPage, "https://s/"); }, "container_missing"},
        {"too short", [] { runRecipe(recipe(), kPage, "https://s/", 500); }, "too_short"},
        {"no host", [] { ClientRecipe::fromJson(QJsonObject{{"container", "div"}}); }, "bad_recipe"},
        {"bad selector", [] { recipe({{"body", "p:first-child"}}); }, "bad_recipe"},
        {"dangling combinator", [] { recipe({{"container", "div >"}}); }, "bad_recipe"},
        {"wrong type", [] { recipe({{"remove", "script"}}); }, "bad_recipe"},
    };
    for (const Case &c : cases) {
        // ADD_FAILURE lets the loop go on to the next case. An exception of another type is not
        // caught here and ends the test.
        try {
            c.run();
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const RecipeFailure &e) {
            EXPECT_EQ(e.reason, c.reason) << c.name;
        }
    }
}

// Sets up a CDN with one valid recipe and a manifest that vouches for it. Tests break one part of
// this at a time by publishing again or replacing the recipe file.
class RecipeRepositoryTest : public ::testing::Test
{
protected:
    RecipeRepositoryTest()
    {
        auto clock = std::make_unique<FakeClock>();
        // The scope takes ownership of the clock on the next line; m_clock only keeps a way to
        // advance it.
        m_clock = clock.get();
        m_scope.scope().set<Clock>(std::move(clock));
        m_scope.scope().prefs().setString(RecipeRepository::kManifestUrlKey, m_cdn.base() + "/manifest.json");
        // The exact bytes are kept because the checksum in the manifest is taken over them and the
        // same bytes are served.
        m_recipe = QJsonDocument(QJsonObject{{"host", "site.example"}, {"version", 2}, {"container", "#main"}})
                       .toJson(QJsonDocument::Compact);
        publish(QString::fromLatin1(QCryptographicHash::hash(m_recipe, QCryptographicHash::Sha256).toHex()));
        m_cdn.put("/r/site.json", m_recipe, "application/json");
    }
    // Replaces the manifest on the CDN. With the default fingerprint it matches the built-in
    // defaults; passing another one makes its recipes unacceptable.
    void publish(const QString &sha, const QString &fingerprint = builtInRecipeDefaultsFingerprint())
    {
        // The mixed-case host and the spaces around #main are deliberate: lookups must ignore
        // case, and the hint must come out trimmed.
        const QJsonObject manifest{{"schemaMax", 1}, {"defaultsFingerprint", fingerprint}, {"minChars", 150},
                                   {"hosts", QJsonObject{{"Site.Example", QJsonObject{{"version", 2}, {"fetch", "webview"},
                                                                                    {"url", m_cdn.base() + "/r/site.json"},
                                                                                    {"wait_for", " #main "}, {"sha256", sha}}}}}};
        m_cdn.put("/manifest.json", QJsonDocument(manifest).toJson(), "application/json");
    }
    int manifestFetches() const
    {
        int n = 0;
        // The comparison adds 1 for a manifest request and 0 for others, so recipe downloads do
        // not disturb the count.
        for (const FakeHttpRequest &r : m_cdn.requests())
            n += r.path == "/manifest.json";
        return n;
    }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeClock *m_clock = nullptr;
    FakeCdnServer m_cdn;
    QByteArray m_recipe;
};

TEST_F(RecipeRepositoryTest, ManifestIsKeptFiveMinutesAndChecksumsAreEnforced)
{
    RecipeRepository repository;
    runTask(repository.refreshManifest());
    const RecipeManifest manifest = *repository.manifest();
    EXPECT_TRUE(manifest.defaultsMatch());
    EXPECT_EQ(manifest.minChars, 150);
    // Published as Site.Example and asked for as SITE.example, the entry is still found.
    const RecipeHint hint = manifest.hostEntry("SITE.example")->toHint("site.example");
    EXPECT_EQ(hint.version, 2);
    EXPECT_EQ(hint.fetch, "webview");
    EXPECT_EQ(hint.waitFor, "#main");

    runTask(repository.refreshManifest());
    // At 299 seconds the kept manifest still serves. The 2 seconds added below bring its age to
    // 301, past the five minutes, and cause the second fetch.
    m_clock->advance(std::chrono::milliseconds(299000));
    runTask(repository.refreshManifest());
    EXPECT_EQ(manifestFetches(), 1);
    m_clock->advance(std::chrono::milliseconds(2000));
    runTask(repository.refreshManifest());
    EXPECT_EQ(manifestFetches(), 2);
    // Passing true fetches again even though the manifest was loaded just before.
    runTask(repository.refreshManifest(true));
    EXPECT_EQ(manifestFetches(), 3);

    const auto found = runTask(repository.recipeFor("site.example"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->container, "#main");
    // A host the manifest does not list gives an empty result; an exception is kept for recipes
    // that exist but cannot be accepted.
    EXPECT_FALSE(runTask(repository.recipeFor("other.example")));

    // A changed recipe under the same checksum is refused.
    RecipeRepository fresh;
    // The added space leaves the JSON meaning the same but changes its SHA-256, so this shows that
    // the raw bytes are checked and not the parsed recipe.
    m_cdn.put("/r/site.json", m_recipe + " ", "application/json");
    try {
        runTask(fresh.recipeFor("site.example"));
        FAIL() << "no failure";
    } catch (const RecipeFailure &e) {
        EXPECT_EQ(e.reason, "checksum_mismatch");
    }
    // So is any recipe under foreign defaults.
    publish("00", "abc");
    RecipeRepository other;
    try {
        runTask(other.recipeFor("site.example"));
        FAIL() << "no failure";
    } catch (const RecipeFailure &e) {
        // The checksum 00 is wrong as well, so this reason shows that the defaults are compared
        // before the recipe's checksum.
        EXPECT_EQ(e.reason, "defaults_mismatch");
    }
}

TEST_F(RecipeRepositoryTest, ResolverOffersVerifiedRecipesAndNamesFailures)
{
    RecipeChapterResolver &resolver = RecipeChapterResolver::instance();
    RecipeHint hint;
    // Only the host is filled in; that is enough for the resolver to find the published recipe.
    hint.host = "site.example";
    const auto recipe = runTask(resolver.recipeFor(hint, 4, "k"));
    ASSERT_TRUE(recipe);

    // Forty times five characters gives about 200, enough for the 150 the manifest asks for.
    const QString page = "<html><body><div id=main><p>" + QString("word ").repeated(40) + "</p></div></body></html>";
    const RecipeRunOutcome ok = resolver.run(*recipe, page, "https://site.example/c/4");
    EXPECT_TRUE(ok.text && ok.text->startsWith("word word"));
    EXPECT_FALSE(ok.failurePayload());
    EXPECT_EQ(resolver.lastRun()->textLength, ok.text->size());

    const QString shortPage = "<html><body><div id=main><p>tiny</p></div></body></html>";
    const RecipeRunOutcome tooShort = resolver.run(*recipe, shortPage, "https://site.example/c/4");
    EXPECT_EQ(tooShort.failureReason, "too_short"); // the manifest asks for 150 characters
    // The version is that of the recipe, 2. An object of this shape is what parseBody accepts as
    // its recipe failure.
    EXPECT_EQ(tooShort.failurePayload(), (QJsonObject{{"version", 2}, {"reason", "too_short"}}));
    // The false says that the awaited element did not turn up. That reason is reported even though
    // the container is missing from this page too.
    EXPECT_EQ(resolver.run(*recipe, "<html></html>", "https://site.example/c/4", false).failureReason, "wait_for_timeout");

    // Off the calling thread the outcome is the same, and is recorded here all the same.
    const RecipeRunOutcome worker = runTask(resolver.runOffThread(*recipe, page, "https://site.example/c/4"));
    EXPECT_EQ(worker.text, ok.text);
    EXPECT_EQ(runTask(resolver.runOffThread(*recipe, shortPage, "https://site.example/c/4")).failureReason, "too_short");
    // The last run made on this thread ended in wait_for_timeout, so too_short can only have been
    // recorded by the off-thread run.
    EXPECT_EQ(resolver.lastRun()->failureReason, "too_short");

    resolver.markFallback("k", 4);
    // The same call returned a recipe at the top of the test; the fallback mark for chapter 4 of k
    // is what withholds it now.
    EXPECT_FALSE(runTask(resolver.recipeFor(hint, 4, "k")));

    // The developer override wins over the remote flag.
    m_scope.scope().prefs().setBool(RecipeDebugSettings::kOverrideKey, false);
    EXPECT_FALSE(resolver.recipeFirst());
}

TEST(RecipeEngineTest, TagsClassesAndBlanksOfRealPages)
{
    // Unknown and upper-case tags, class lists with runs of spaces, text with its own line breaks and
    // no-break spaces, and a title and links that come before and after the content.
    const char *page = "<html><body><a class='prev' href='/c/1'>P</a>"
                       "<H2 class='  chap   title '>\n  The\u00a0\u00a0Title \n</H2>"
                       "<story-text id=body><P>One\n\n  two\tthree</P><custom-note>Skip me</custom-note>"
                       "<p>Four\u3000 five <span class=x>six</span></p><p> </p><P>Seven<br>eight</P></story-text>"
                       "<a class='next' href='/c/3'>N</a><a class='next' href='/c/4'>N2</a></body></html>";
    // Case and class order differ from the page on purpose: Story-Text finds story-text, and
    // h2.title.chap finds an H2 whose classes are written as chap and title.
    const ClientRecipe recipe = ClientRecipe::fromJson(QJsonObject{{"host", "h"}, {"container", "Story-Text#body"},
                                                                   {"body", "P"}, {"remove", QJsonArray{"custom-note", "span.x"}},
                                                                   {"title", "h2.title.chap"}, {"next", "a.next"}, {"prev", "a.prev"}});
    const RecipeBodyResult result = runRecipe(recipe, QString::fromUtf8(page), "https://site.example/c/2");
    // The blank line inside the first paragraph survives, while tabs and wide spaces shrink to one
    // space. The removed span leaves no gap, the blank paragraph adds nothing, and br splits Seven
    // and eight like two paragraphs.
    EXPECT_EQ(result.text, "One\n\ntwo three\n\nFour five\n\nSeven\n\neight");
    EXPECT_EQ(result.title, "The Title");
    // Two links match a.next, and the first in the page wins.
    EXPECT_EQ(result.nextUrl, "https://site.example/c/3");
    EXPECT_EQ(result.prevUrl, "https://site.example/c/1");

    // Without a body selector the unknown note stays unless removed; a wrong tag finds nothing.
    const QString whole = runRecipe(ClientRecipe::fromJson(QJsonObject{{"host", "h"}, {"container", "story-text"}}),
                                     QString::fromUtf8(page), "https://s/")
                              .text;
    EXPECT_TRUE(whole.contains("Skip me"));
    // story is only the beginning of story-text; tag names have to match in full.
    EXPECT_THROW(runRecipe(ClientRecipe::fromJson(QJsonObject{{"host", "h"}, {"container", "story"}}), QString::fromUtf8(page), "https://s/"),
                 RecipeFailure);
}

// The site marker tables: a wtr-lab page is rendered once a chapter element holds text (then no gate counts);
// otherwise the first gate marker names the gate. NovelUpdates answers and links by their markers.
TEST(SiteMarkers, WtrLabPagesAndNovelUpdatesAnswers)
{
    struct Case {
        const char *html;
        bool rendered;
        std::optional<WtrLabGate> gate;
    };
    // The first row has both chapter text and a login marker, and the text wins. In the second the
    // chapter element holds only spaces, so the gate counts. An empty chapter element without a
    // marker is neither rendered nor gated.
    const Case cases[] = {
        {"<div class=chapter-body><p>Text</p></div><div class=login-required></div>", true, std::nullopt},
        {"<div id=chapter-content>  </div><div class=chapter-locked>This chapter is locked</div>", false, WtrLabGate::chapterLocked},
        {"<div class=chapter-body></div><a class=login-required>Please sign in to read</a>", false, WtrLabGate::notLoggedIn},
        {"<div class=\"cf-turnstile\"></div>", false, WtrLabGate::turnstile},
        {"<div class=chapter-body></div>", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Case &c : cases) {
        const WtrLabMarkers::PageState state = WtrLabMarkers::classify(QString::fromUtf8(c.html));
        EXPECT_EQ(state.rendered, c.rendered) << c.html;
        EXPECT_EQ(state.gate, c.gate) << c.html;
    }
    EXPECT_TRUE(WtrLabMarkers::isSignInAddress(QUrl("https://wtr-lab.com/en/signin?next=/")));
    EXPECT_FALSE(WtrLabMarkers::isSignInAddress(QUrl("https://wtr-lab.com/en/novel/1/chapter-2")));

    EXPECT_TRUE(NovelUpdatesMarkers::looksLikeChapterList("<ol><li class=\"sp_li_chp\"><a href=\"x\">c</a></li></ol>"));
    EXPECT_FALSE(NovelUpdatesMarkers::looksLikeChapterList("<html><body>0</body></html>"));
    // An address on another host counts as having arrived. The extnu link is still on the site
    // itself, and a data address is no chapter either.
    EXPECT_TRUE(NovelUpdatesMarkers::reachedChapter(QUrl("https://translator.example/c/5")));
    EXPECT_FALSE(NovelUpdatesMarkers::reachedChapter(QUrl("https://www.novelupdates.com/extnu/5591/")));
    EXPECT_FALSE(NovelUpdatesMarkers::reachedChapter(QUrl("data:text/html,x")));
}

// A page nested far deeper than any real one: every walk (selection, text, ancestor matching, title and links)
// keeps its own stack, so the run gives its result on a thread with a small stack (the parser itself needs
// about half of that stack at this depth).
TEST(RecipeEngineTest, DeeplyNestedPagesNeverExhaustTheStack)
{
    constexpr int depth = 5000; // ten thousand nested elements
    QString page = QStringLiteral("<html><body><div id=main>");
    for (int i = 0; i < depth; ++i)
        page += QStringLiteral("<div class=x><span>");
    // The text and the link sit at the innermost level, so collecting them means crossing the full
    // depth.
    page += QStringLiteral("deep text<a class=next href='/c/2'>n</a>");
    for (int i = 0; i < depth; ++i)
        page += QStringLiteral("</span></div>");
    page += QStringLiteral("</div></body></html>");
    // The fields are set directly, so this recipe does not pass through fromJson.
    ClientRecipe recipe;
    recipe.host = QStringLiteral("site.example");
    recipe.container = QStringLiteral("#main");
    // This matches all 5000 spans, each nested in the one before, and the leading body makes the
    // ancestor search climb far up.
    recipe.body = QStringLiteral("body div > span");
    recipe.remove = {QStringLiteral("section span")}; // matches nothing: every ancestor is looked at once
    recipe.next = QStringLiteral("div.x a.next");

    // Both are written by the worker and read here only after wait has returned, so they need no
    // lock.
    std::optional<RecipeBodyResult> result;
    QString failure;
    QThread worker;
    // Has to be set before start, since a running thread keeps the stack it was given.
    worker.setStackSize(1024 * 1024);
    // Without a context object the lambda runs in the thread that emits started, which is the
    // worker. With worker as context it would run in the creating thread, on that thread's larger
    // stack.
    QObject::connect(&worker, &QThread::started, [&] {
        try {
            result = runRecipe(recipe, page, QStringLiteral("https://site.example/c/1"));
        } catch (const std::exception &e) {
            // An exception leaving the thread would end the whole program, so its text is kept for
            // the assertion below.
            failure = QString::fromUtf8(e.what());
        }
        // Ends the thread's event loop; without this, wait would run into its two-minute limit.
        worker.quit();
    });
    worker.start();
    ASSERT_TRUE(worker.wait(120000));
    ASSERT_TRUE(result) << failure.toStdString();
    EXPECT_TRUE(result->text.contains(QStringLiteral("deep text")));
    EXPECT_EQ(result->nextUrl, QStringLiteral("https://site.example/c/2"));
}
