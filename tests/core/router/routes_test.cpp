/*
 * Checks how a location becomes pages on screen. The redirect rules first decide whether it may
 * open, moves elsewhere or is handed to the handler for foreign links. The route table then gives
 * the pattern, the branch and the screen's arguments, and the router places the page on a tab's
 * stack or on the root stack above the shell. Update, onboarding and book redirects, plain pages
 * and the pop guard are tested on the router itself, and the shared count of open sheets at the
 * end.
 */
#include "core/router/app_router.h"
#include "core/router/branch_sheets.h"
#include "core/router/onboarding_status.h"
#include "core/router/redirect.h"
#include "core/router/route_table.h"
#include "core/state/app_scope.h"
#include "support/run_task.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(GlobalRedirect, Rules)
{
    // The fields are the update decision, whether onboarding is still loading, and whether it is
    // done. While it loads, the third field is false but must not send anyone to onboarding.
    const RedirectContext done{NoUpdate{}, false, true};
    const RedirectContext fresh{NoUpdate{}, false, false};
    const RedirectContext loading{NoUpdate{}, true, false};
    const RedirectContext forced{ForcedUpdate{}, false, true};
    const auto to = [](const char *l) { return RedirectResult{false, QString::fromLatin1(l)}; };
    // An empty result lets the location through, and true as its first field hands the link off. A
    // forced update wins over the pages that onboarding lets through, such as the password reset.
    // A file link is handed off even while onboarding is open, whereas an https address is treated
    // like a page: with fresh it goes to "/onboarding".
    const struct {
        RedirectContext context;
        const char *location;
        RedirectResult expected;
    } cases[] = {
        {done, "/onboarding", to("/")},
        {done, "/novel/abc", {}},
        {fresh, "/novel/abc", to("/onboarding")},
        {fresh, "/onboarding", {}},
        {fresh, "/auth/reset-password", {}},
        {loading, "/novel/abc", {}},
        {loading, "/force-update", to("/")},
        {loading, "file:///tmp/a.epub", {true, QStringLiteral("/")}},
        {loading, "https://example.com/x", {}},
        {forced, "/auth/reset-password", to("/force-update")},
        {forced, "/onboarding", to("/force-update")},
        {forced, "/force-update", {}},
        {done, "/force-update", to("/")},
        {done, "quillnest://novel/abc", {true, QStringLiteral("/")}},
        {fresh, "file:///tmp/a.epub", {true, QStringLiteral("/")}},
        {done, "https://example.com/x", {}},
        {fresh, "https://example.com/x", to("/onboarding")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(globalRedirect(c.context, c.location), c.expected) << c.location;
}

TEST(RouteTable, LocationsResolveToTheirRoutesAndArguments)
{
    // Branch -1 marks a page that opens on the root stack, over the shell. A fixed segment wins
    // over a parameter: "/books/servers/calibre" finds its own route, while "/books/servers/7"
    // falls to ":id". The query plays no part in the match. Paths are split before they are
    // decoded, so "a%2Fb" remains one segment.
    const struct {
        const char *location;
        const char *pattern;
        int branch;
    } cases[] = {
        {"/", "/", 0},
        {"/novel/abc", "/novel/:key", 0},
        {"/novel/abc/reader/4", "/novel/:key/reader/:idx", -1},
        {"/novel/abc/comments", "/novel/:key/comments", -1},
        {"/books/servers/add?edit=7", "/books/servers/add", 4},
        {"/books/servers/calibre", "/books/servers/calibre", 4},
        {"/books/servers/7", "/books/servers/:id", 4},
        {"/books/shelf/reading", "/books/shelf/:status", 4},
        {"/books/wifi", "/books/wifi", 4},
        {"/settings/reader-prefs/gestures", "/settings/reader-prefs/gestures", 3},
        {"/settings/feedback/12", "/settings/feedback/:id", 3},
        {"/discover/search?q=x", "/discover/search", 1},
        {"/tab/vocabulary", "/tab/vocabulary", 9},
        {"/vocabulary/review", "/vocabulary/review", -1},
        {"/circles/join/AB%2FCD", "/circles/join/:code", -1},
        {"/circles/find", "/circles/find", -1},
        {"/circles/c/a%2Fb", "/circles/c/:id", -1},
        {"/circles/c/a%2Fb/preview", "/circles/c/:id/preview", -1},
        {"/circles/c/a%2Fb/edit", "/circles/c/:id/edit", -1},
        {"/wardrobe", "/wardrobe", -1},
        {"/lamps/country/VN", "/lamps/country/:code", -1},
    };
    for (const auto &c : cases) {
        const auto m = RouteTable::match(c.location);
        ASSERT_TRUE(m) << c.location;
        EXPECT_EQ(m->route->pattern, c.pattern) << c.location;
        EXPECT_EQ(m->route->branch, c.branch) << c.location;
    }
    EXPECT_FALSE(RouteTable::match("/nowhere"));
    EXPECT_EQ(RouteTable::match("/circles/join/AB%2FCD")->params.value("code"), "AB/CD")
        << "an encoded slash stays inside the parameter";
    // Adding or removing a route changes this count, so this line has to change with the table.
    EXPECT_EQ(RouteTable::routes().size(), 34 + 52);
}

TEST(RouteTable, ScreenArguments)
{
    // The match is dereferenced without a check, so each location passed in must be in the table.
    const auto args = [](const char *location, const QVariant &extra = {}) {
        return RouteTable::screenArguments(*RouteTable::match(location), extra);
    };
    // An index that is not a number becomes -1, and the fraction is then dropped although 0.5 is
    // valid. With idx=2 the fraction is kept and 1.7 is cut to 1.0.
    QVariantMap a = args("/book/k?idx=x&pct=0.5");
    EXPECT_EQ(a["index"], -1);
    EXPECT_FALSE(a["scrollFraction"].isValid()) << "no fraction without a section";
    a = args("/book/k?idx=2&pct=1.7&hl=12");
    EXPECT_EQ(a["index"], 2);
    EXPECT_EQ(a["scrollFraction"], 1.0);
    EXPECT_EQ(a["highlightOffset"], 12);
    EXPECT_EQ(args("/lamps/country/VN")["country"], "VN");
    // The flags do not share one spelling: listen is set by "1" and not by "true", while epubOnly
    // is not set by "1".
    EXPECT_TRUE(args("/novel/k/reader/4?listen=1")["listen"].toBool());
    EXPECT_FALSE(args("/novel/k/reader/4?listen=true")["listen"].toBool());
    EXPECT_FALSE(args("/novel/k/reader/4?hl=-3")["highlightOffset"].isValid());
    // The url wins when both are given; sourceId is the target only without one.
    EXPECT_EQ(args("/discover/browser?url=https://a.b&sourceId=s")["target"], "https://a.b");
    EXPECT_EQ(args("/discover/browser?sourceId=s")["target"], "s");
    EXPECT_FALSE(args("/discover/browser?epubOnly=1")["epubOnly"].toBool());
    EXPECT_FALSE(args("/discover/browser?url=https://a.b")["plainBrowsing"].toBool());
    EXPECT_TRUE(args("/discover/browser?browseOnly=true&url=https%3A%2F%2Fa.b")["plainBrowsing"].toBool());
    EXPECT_EQ(args("/discover/browser?browseOnly=true&url=https%3A%2F%2Fa.b")["target"], "https://a.b");
    a = args("/notebook");
    EXPECT_EQ(a["novelKey"], "");
    EXPECT_FALSE(a["chapter"].isValid());
    EXPECT_EQ(args("/books/servers/add?edit=7")["editId"], "7");
    EXPECT_EQ(args("/audiobook/k?ch=3&play=1")["chapter"], 3);
    EXPECT_TRUE(args("/novel/k?scrollToFirstNew=1")["scrollToFirstNew"].toBool());
    // The extra value is either a bare string, taken as the focusId, or a map with named arguments
    // as in the castOnly case below.
    EXPECT_EQ(args("/tts-voices", QStringLiteral("en_US"))["focusId"], "en_US");
    // The query is split before it is decoded, so %26 becomes an "&" inside the value and does not
    // start a new parameter.
    EXPECT_EQ(args("/tts-cast?key=book%3Alocal-1%26x")["novelKey"], "book:local-1&x");
    EXPECT_EQ(args("/tts-voices", QVariantMap{{"downloadVoicesArgs", true}, {"focusId", "m1"}, {"castOnly", true}})["castOnly"],
              true);
    EXPECT_EQ(args("/rules/import")["payload"], "");
    // The feedback thread page reads its thread as `id`; under another name it would wait for ever.
    EXPECT_EQ(args("/settings/feedback/12")["id"], "12");
}

namespace {
// The scope is declared first, so it exists before the router and the onboarding status are
// fetched. After followOnboarding, a setRow call makes the router check its location again, which
// is how the tests move the app without calling go.
struct RouterFixture : ::testing::Test {
    ScopedAppScope scope;
    AppRouter &router = AppRouter::instance();
    OnboardingStatus &onboarding = OnboardingStatus::instance();
    QStringList handedOff;
    RouterFixture()
    {
        router.setForeignLinkHandler([this](const QString &l) { handedOff << l; });
        router.followOnboarding();
    }
    // Entries that are not pages, such as the shell, have their kind listed in place of a
    // location. The shell on the root stack stands for all the branch stacks beneath it.
    QStringList locations(int stack) const
    {
        QStringList out;
        for (const AppRouter::Entry &e : router.stack(stack))
            out << (e.kind == QLatin1String("page") ? e.location : e.kind);
        return out;
    }
};
} // namespace

TEST_F(RouterFixture, OnboardingRefreshMovesTheApp)
{
    router.go("/novel/abc");
    EXPECT_EQ(router.location(), "/novel/abc") << "let through while onboarding loads";
    onboarding.setRow(false);
    EXPECT_EQ(router.location(), "/onboarding");
    EXPECT_EQ(locations(AppRouter::kRootStack), QStringList{"/onboarding"}) << "the shell is gone";
    onboarding.setRow(true);
    EXPECT_EQ(router.location(), "/");
    EXPECT_EQ(locations(AppRouter::kRootStack), QStringList{"shell"});
}

// A page asked for while the first run's onboarding is shown (a rule pack's link, say) opens once it ends.
TEST_F(RouterFixture, APageAskedForDuringOnboardingOpensWhenItEnds)
{
    onboarding.setRow(false);
    router.go("/rules/import?d=abc");
    EXPECT_EQ(router.location(), "/onboarding");
    // This is redirected as well, but it must not replace the page remembered before it, or the
    // rule import would be lost.
    router.go("/");
    EXPECT_EQ(router.location(), "/onboarding");
    onboarding.setRow(true);
    EXPECT_EQ(router.location(), "/rules/import?d=abc");
    // Once opened it is gone: the next end of an onboarding opens nothing.
    onboarding.setRow(false);
    onboarding.setRow(true);
    EXPECT_EQ(router.location(), "/");
}

TEST_F(RouterFixture, GoBuildsTheBranchStackAndPushLandsWhereItBelongs)
{
    onboarding.setRow(true);
    // Going to a nested page builds its parents too, one entry for each route on the way, so Back
    // has somewhere to go.
    router.go("/settings/reader-prefs/gestures");
    EXPECT_EQ(router.currentBranch(), 3);
    EXPECT_EQ(locations(3), (QStringList{"/settings", "/settings/reader-prefs", "/settings/reader-prefs/gestures"}));
    router.go("/settings/profile");
    EXPECT_EQ(router.location(), "/settings/account") << "the profile route only redirects";

    router.go("/");
    router.push("/novel/abc");
    // The reader has branch -1 and lands on the root stack, while the novel page went onto the
    // tab. Pop takes from the root stack first and then from the tab.
    router.push("/novel/abc/reader/3");
    EXPECT_EQ(locations(0), (QStringList{"/", "/novel/abc"}));
    EXPECT_EQ(locations(AppRouter::kRootStack), (QStringList{"shell", "/novel/abc/reader/3"}));
    EXPECT_TRUE(router.canPop());
    router.pop();
    EXPECT_EQ(router.location(), "/novel/abc");
    router.pop();
    EXPECT_EQ(router.location(), "/");
    EXPECT_FALSE(router.canPop());

    router.go("/tab/books");
    router.push("/books/servers/7");
    EXPECT_EQ(locations(4), (QStringList{"/tab/books", "/books/servers/7"}));
    router.selectBranch(4);
    EXPECT_EQ(locations(4), QStringList{"/tab/books"}) << "selecting the current tab returns to its first page";

    // The handler receives the link, and the router itself goes to "/", as the redirect rules say
    // for a foreign link.
    router.push("quillnest://novel/xyz");
    EXPECT_EQ(handedOff, QStringList{"quillnest://novel/xyz"});
    EXPECT_EQ(router.path(), "/");
    router.push("/nowhere");
    EXPECT_EQ(router.stack(AppRouter::kRootStack).last().kind, "notFound");
}

// A page of another tab's branch pushed from a page (the browser from the Books tab's import sheet or its free
// sources, a book page from the library shelf) opens over that page on the tab shown: Back returns to it, not to
// the root of the page's own tab, and the other tab's stack is left as it was.
TEST_F(RouterFixture, APushFromAnotherTabReturnsToThePageItWasOpenedFrom)
{
    onboarding.setRow(true);
    const struct {
        const char *from;
        int fromBranch;
        const char *pushed;
    } cases[] = {
        {"/tab/books", 4, "/discover/browser?epubOnly=true"},
        {"/tab/books", 4, "/discover/browser?url=http%3A%2F%2Fsite.example%2Fdir%2F&epubOnly=true"},
        {"/books/folders", 4, "/discover/search?q=dragon"},
        {"/", 0, "/books/local-1"},
        {"/novel/abc", 0, "/catalog"},
        {"/settings", 3, "/downloads"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pushed);
        // This gives the Discover tab two entries before leaving it, so a push that went to the
        // page's own tab would show up in branch 1.
        router.go("/discover/source/s1");
        router.go(c.from);
        const QStringList before = locations(c.fromBranch);
        router.push(c.pushed);
        EXPECT_EQ(router.currentBranch(), c.fromBranch) << "the tab shown stays";
        EXPECT_EQ(router.location(), c.pushed);
        EXPECT_EQ(locations(c.fromBranch), before + QStringList{c.pushed});
        EXPECT_EQ(locations(1), (QStringList{"/discover", "/discover/source/s1"})) << "the Discover stack is untouched";
        router.pop();
        EXPECT_EQ(router.location(), c.from) << "Back lands where the page was opened";
        EXPECT_EQ(router.currentBranch(), c.fromBranch);
    }
}

// A page opened over the shell from a novel page (its source in the browser, the AI settings) closes back to the
// novel page: a plain push would move to the page's own tab and leave the user there.
TEST_F(RouterFixture, APagePushedOnTheRootClosesBackToWhereItWasOpened)
{
    onboarding.setRow(true);
    for (const char *over : {"/discover/browser?browseOnly=true&url=https%3A%2F%2Fsite.example%2Fn", "/settings/ai"}) {
        SCOPED_TRACE(over);
        router.go("/");
        router.push("/novel/abc");
        // The page goes above the shell whatever branch its route names, so the tab and its stack
        // stay as they are and one pop uncovers the novel page.
        router.pushOnRoot(over);
        EXPECT_EQ(router.location(), over);
        EXPECT_EQ(locations(AppRouter::kRootStack), (QStringList{"shell", over}));
        EXPECT_EQ(router.currentBranch(), 0) << "the novel's tab stays the shell's";
        router.pop();
        EXPECT_EQ(router.location(), "/novel/abc");
    }
}

// The leaderboard is a plain page: no address reaches it, it lands on the navigator it was opened from, the
// location stays that page's, and back returns there.
TEST_F(RouterFixture, APlainPageHasNoLocationOfItsOwn)
{
    onboarding.setRow(true);
    EXPECT_FALSE(RouteTable::match("/progress/leaderboard"));
    router.go("/progress/leaderboard");
    EXPECT_EQ(router.stack(AppRouter::kRootStack).last().kind, "notFound");

    // The progress page takes the place of the shell, so the root stack holds one entry here and
    // two with the plain page on top.
    router.go("/progress");
    router.pushPage("LeaderboardScreen");
    ASSERT_EQ(router.stack(AppRouter::kRootStack).size(), 2);
    EXPECT_EQ(router.entries(AppRouter::kRootStack).last().toMap().value("screen"), "LeaderboardScreen");
    EXPECT_EQ(router.entries(AppRouter::kRootStack).last().toMap().value("framed"), true);
    EXPECT_EQ(router.location(), "/progress");
    router.pop();
    EXPECT_EQ(router.stack(AppRouter::kRootStack).size(), 1);
    EXPECT_EQ(router.location(), "/progress");

    router.go("/novel/abc");
    router.pushPage("LeaderboardScreen");
    EXPECT_EQ(locations(AppRouter::kRootStack), QStringList{"shell"}) << "inside the shell it stays on the tab";
    // A plain page carries the location of the page below it, which is why the novel's address is
    // listed twice.
    EXPECT_EQ(locations(0), (QStringList{"/", "/novel/abc", "/novel/abc"}));
    EXPECT_EQ(router.location(), "/novel/abc");
    router.pop();
    EXPECT_EQ(locations(0), (QStringList{"/", "/novel/abc"}));

    // An unknown screen name is ignored and leaves the stack alone, whereas an unknown address
    // opens a notFound entry.
    router.pushPage("NoSuchScreen");
    EXPECT_EQ(locations(0), (QStringList{"/", "/novel/abc"}));
}

// The blocked readers open over the settings screen without an address under "/settings/", which would
// bring the wide window's settings navigation beside them.
TEST_F(RouterFixture, BlockedReadersAreAPlainPageOverTheSettings)
{
    onboarding.setRow(true);
    EXPECT_FALSE(RouteTable::match("/settings/blocked-readers"));
    router.go("/settings");
    router.pushPage("BlockedReadersScreen");
    // The screens are compared because the location is "/settings" both with and without the page
    // on top.
    EXPECT_EQ(router.entries(router.currentBranch()).last().toMap().value("screen"), "BlockedReadersScreen");
    EXPECT_EQ(router.location(), "/settings");
    router.pop();
    EXPECT_EQ(router.entries(router.currentBranch()).last().toMap().value("screen"), "SettingsScreen");
}

TEST_F(RouterFixture, ForcedUpdatePinsEveryLocation)
{
    router.setUpdateDecision(ForcedUpdate{});
    // Onboarding is open as well, to show that the forced update comes before it.
    onboarding.setRow(false);
    for (const char *l : {"/", "/auth/reset-password", "/onboarding", "/novel/a/reader/1"}) {
        router.go(l);
        EXPECT_EQ(router.location(), "/force-update") << l;
    }
}

TEST_F(RouterFixture, BookRouteAwaitsItsOwnRedirect)
{
    onboarding.setRow(true);
    // A returned location replaces the one asked for, and nullopt keeps it. This redirect ends
    // without suspending, so the location can be read straight after push.
    router.setBookRedirect([](QString key, QString location) -> QCoro::Task<std::optional<QString>> {
        co_return key == QLatin1String("audio") ? std::optional<QString>(QStringLiteral("/audiobook/audio?ch=3"))
                                                : std::nullopt;
        Q_UNUSED(location);
    });
    router.push("/book/audio?idx=3");
    EXPECT_EQ(router.location(), "/audiobook/audio?ch=3");
    router.push("/book/text");
    EXPECT_EQ(router.location(), "/book/text");
}

TEST(BranchSheets, CountsSheetsAndDialogsOnly)
{
    ScopedAppScope scope;
    BranchSheetObserver a, b;
    // Both observers feed one count: the dialog and the sheet make 2, the page adds nothing, and a
    // replacement of like by like leaves it at 2. One pop and one remove bring it to 0, where the
    // extra pop has nothing left to take.
    a.didPush(BranchRouteKind::dialog);
    b.didPush(BranchRouteKind::modalSheet);
    a.didPush(BranchRouteKind::page);
    EXPECT_EQ(BranchSheetCount::instance().value(), 2);
    a.didReplace(BranchRouteKind::dialog, BranchRouteKind::dialog);
    EXPECT_EQ(BranchSheetCount::instance().value(), 2);
    a.didPop(BranchRouteKind::dialog);
    b.didRemove(BranchRouteKind::modalSheet);
    b.didPop(BranchRouteKind::modalSheet);
    EXPECT_EQ(BranchSheetCount::instance().value(), 0) << "never below 0";
}

TEST_F(RouterFixture, AGuardedPageIsNotPopped)
{
    onboarding.setRow(true);
    router.go("/settings/backup");
    QStringList asked;
    bool allow = false;
    // Both variables are captured by reference, so the test can change the answer between two pops
    // without setting a new guard.
    router.setPopGuard([&](const QString &path) {
        asked << path;
        return allow;
    });
    router.pop();
    EXPECT_EQ(router.location(), "/settings/backup");
    EXPECT_EQ(asked, QStringList{"/settings/backup"});
    allow = true;
    router.pop();
    EXPECT_EQ(router.location(), "/settings");
    // Nothing to pop: the guard is not asked.
    router.pop();
    // One refused and one allowed pop make two questions; the third pop, on the tab's first page,
    // adds none.
    EXPECT_EQ(asked.size(), 2);
}
