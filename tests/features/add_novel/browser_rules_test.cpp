/*
 * Checks the rules that decide which addresses an in-app browser may open, remember, intercept or
 * offer to add, and how a list of sources is split into picker sections. Each rule is a plain
 * function that gets its whole input as arguments, so no page is loaded and the tests share no
 * state. The mode argument changes many of the answers, which is why one address often appears
 * under several modes. The picker test builds one server list and one custom list, then runs both
 * through different favourites, search texts and flag values.
 */
#include "features/add_novel/domain/browser_rules.h"
#include "features/add_novel/domain/source_picker.h"

#include <gtest/gtest.h>

using namespace BrowserRules;

TEST(BrowserRulesTest, AddressesAndTheSavedLastAddress)
{
    // Typed text is trimmed and gets https when it names no scheme; an explicit http is kept as
    // typed.
    EXPECT_EQ(addressFromTyped("  site.example/novel "), "https://site.example/novel");
    EXPECT_EQ(addressFromTyped("http://site.example"), "http://site.example");

    // The saved address is a fallback for an empty given one, and EpubOnly skips it and starts at
    // the home page.
    EXPECT_EQ(initialAddress("", Mode::Normal, QString("https://site.example/last")), "https://site.example/last");
    EXPECT_EQ(initialAddress("", Mode::BrowseOnly, QString("https://site.example/last")), "https://site.example/last");
    EXPECT_EQ(initialAddress("", Mode::EpubOnly, QString("https://site.example/last")), defaultHomePage());
    // A saved value is checked again before use, so a script address ends at the home page just as
    // a missing one does.
    EXPECT_EQ(initialAddress("", Mode::Normal, QString("javascript:alert(1)")), defaultHomePage());
    EXPECT_EQ(initialAddress("", Mode::Normal, std::nullopt), defaultHomePage());
    EXPECT_EQ(initialAddress("https://given.example", Mode::EpubOnly, QString("https://x")), "https://given.example");

    EXPECT_TRUE(isSavable("https://a.example/x", Mode::Normal, ""));
    EXPECT_FALSE(isSavable("https://a.example/x", Mode::EpubOnly, ""));
    // An address equal to the third argument is refused, so the same value is not stored again.
    EXPECT_FALSE(isSavable("https://a.example/x", Mode::Normal, "https://a.example/x"));
    EXPECT_FALSE(isSavable("about:blank", Mode::Normal, ""));
    EXPECT_FALSE(isSavable("file:///etc/passwd", Mode::Normal, ""));

    // Loadable is wider than savable: a blank page may open, though it was refused for saving
    // above.
    EXPECT_TRUE(isLoadable("about:blank"));
    EXPECT_FALSE(isLoadable("file:///etc/passwd"));
    EXPECT_FALSE(isLoadable("data:text/html,hi"));
}

TEST(BrowserRulesTest, BookLinksAreInterceptedByMode)
{
    struct Case {
        const char *url;
        Mode mode;
        bool intercepted;
    };
    // The ending is matched without regard to case and apart from the query, so Novel.PDF and
    // .epub.noimages?x=1 both count. The epub3 and mp3 endings are taken in EpubOnly but not in
    // Normal, and the ftp row shows that a known ending is not enough without a web scheme.
    const Case cases[] = {
        {"https://any.example/books/Novel.PDF", Mode::Normal, true},
        {"https://any.example/b.epub", Mode::BrowseOnly, true},
        {"https://any.example/b.epub3", Mode::Normal, false},
        {"https://any.example/b.epub3", Mode::EpubOnly, true},
        {"https://any.example/b.epub.noimages?x=1", Mode::EpubOnly, true},
        {"https://any.example/a.mp3", Mode::Normal, false},
        {"https://any.example/a.mp3", Mode::EpubOnly, true},
        {"ftp://any.example/b.pdf", Mode::EpubOnly, false},
        {"https://any.example/page.html", Mode::EpubOnly, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(interceptsNavigation(c.url, c.mode), c.intercepted) << c.url << " mode " << int(c.mode);
    // Links are trimmed and empty ones dropped before the mode decides: the mp3 goes in Normal and
    // stays in EpubOnly.
    EXPECT_EQ(keptBookLinks({" https://a/x.epub ", "", "https://a/y.mp3"}, Mode::Normal), QStringList{"https://a/x.epub"});
    EXPECT_EQ(keptBookLinks({"https://a/y.mp3"}, Mode::EpubOnly), QStringList{"https://a/y.mp3"});
}

TEST(BrowserRulesTest, ActionButtonChoice)
{
    // Favourites are held as bare hosts, so any page of a site can be matched against them.
    const QSet<QString> favourites{"fav.example"};
    // Book links on the page come first: the same address without them gives AddToLibrary in the
    // last case.
    EXPECT_EQ(actionFor("https://site.example/novel/1", Mode::Normal, true, favourites), Action::BookLinks);
    EXPECT_EQ(actionFor("https://site.example/novel/1", Mode::EpubOnly, false, favourites), Action::None);
    EXPECT_EQ(actionFor("https://site.example/novel/1", Mode::BrowseOnly, false, favourites), Action::None);
    // The path /x/y has two segments like a novel page, so the host has to be judged before the
    // path for this answer.
    EXPECT_EQ(actionFor("https://gist.github.com/x/y", Mode::Normal, false, favourites), Action::AddAllSources);
    // A site's root offers the site itself as a favourite, and offers nothing once its host is in
    // the set.
    EXPECT_EQ(actionFor("https://site.example/", Mode::Normal, false, favourites), Action::AddFavoriteSource);
    EXPECT_EQ(actionFor("https://fav.example/", Mode::Normal, false, favourites), Action::None);
    EXPECT_EQ(actionFor("https://site.example/novel/1", Mode::Normal, false, favourites), Action::AddToLibrary);

    // Where the add-button hint shows at once: two path segments that are not blank.
    EXPECT_TRUE(looksLikeNovelPage("https://site.example/novel/1"));
    EXPECT_FALSE(looksLikeNovelPage("https://site.example/novel/ /"));
    // An address that cannot be parsed gives false instead of an error.
    EXPECT_FALSE(looksLikeNovelPage("http://[bad/novel/1"));
}

TEST(SourcePickerTest, SectionsFollowFavouritesTopPicksAndLanguageSizes)
{
    QList<PickerSource> server;
    const auto add = [&](const QString &host, const QString &language, bool top = false, const QString &status = "ok") {
        PickerSource s;
        s.host = host;
        s.baseUrl = "https://" + host + "/";
        s.language = language;
        s.isTop = top;
        s.status = status;
        server << s;
    };
    // French goes in before German with the same five entries, so the order checked below cannot
    // come from insertion.
    for (int i = 0; i < 5; ++i)
        add(QStringLiteral("fr%1.example").arg(i), "fr");
    for (int i = 0; i < 5; ++i)
        add(QStringLiteral("de%1.example").arg(i), "de");
    // The padded upper-case language must land under the same key as the plain "en" entries added
    // next.
    for (int i = 0; i < 9; ++i)
        add(QStringLiteral("en%1.example").arg(i), " EN ");
    add("top.example", "en", true);
    add("down.example", "en", false, "down");
    add("nolang.example", "");
    add("novelsite.example", "pl");
    const QList<PickerCustomSource> custom{{"https://top.example/", "top.example", "Mine"},
                                           {"https://own.example/", "own.example", "Own"}};

    // The favourite gone.example matches no source, so the favourites section ends up with one
    // tile and no empty one.
    const QList<PickerSection> all = SourcePicker::sections(server, custom, {"top.example", "gone.example"}, false, "");
    ASSERT_EQ(all.size(), 7);
    EXPECT_EQ(all[0].kind, PickerSection::Kind::Favorites);
    EXPECT_EQ(all[0].tiles.size(), 1);
    EXPECT_EQ(all[1].kind, PickerSection::Kind::Language); // the favourite top pick leaves Top picks empty
    EXPECT_EQ(all[1].languageKey, "en");
    // Eleven sources are English: nine numbered ones, the favourite and the one that is down. The
    // last two are left out here, which gives nine.
    EXPECT_EQ(all[1].tiles.size(), 9);
    // Bigger languages come first and ties go by key: "de" before "fr" at five each, then "other"
    // before "pl" at one each.
    EXPECT_EQ(all[2].languageKey, "de");
    EXPECT_EQ(all[3].languageKey, "fr");
    // A source with an empty language is grouped under "other" instead of being lost.
    EXPECT_EQ(all[4].languageKey, "other");
    EXPECT_EQ(all[5].languageKey, "pl");
    EXPECT_EQ(SourcePicker::languageDisplayName("pl"), "PL");
    EXPECT_EQ(SourcePicker::languageDisplayName("other"), "OTHER");
    EXPECT_EQ(all[6].kind, PickerSection::Kind::Custom);
    EXPECT_EQ(all[6].tiles.size(), 1); // the custom source sharing a listed host is not shown
    EXPECT_EQ(all[6].tiles[0].address(), "https://own.example/");

    // Searching is case-blind; a custom source shows once its server source is filtered out.
    const QList<PickerSection> found = SourcePicker::sections(server, custom, {}, false, "  NOVEL ");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].tiles[0].host(), "novelsite.example");
    const QList<PickerSection> mine = SourcePicker::sections(server, custom, {}, false, "mine");
    ASSERT_EQ(mine.size(), 1);
    EXPECT_TRUE(mine[0].tiles[0].custom);
    EXPECT_TRUE(SourcePicker::sections(server, custom, {}, false, "zzz").isEmpty());

    // Under review: only the built-in entry and matching custom sources, no favourites.
    const QList<PickerSection> review = SourcePicker::sections(server, custom, {"top.example"}, true, "");
    // The server list is still passed in but adds no tiles. With top.example no longer listed,
    // both custom sources are free to show.
    ASSERT_EQ(review.size(), 2);
    EXPECT_EQ(review[0].languageKey, "en");
    EXPECT_EQ(review[0].tiles[0].source.name(), "Project Gutenberg");
    EXPECT_EQ(review[1].kind, PickerSection::Kind::Custom);
    EXPECT_EQ(review[1].tiles.size(), 2);

    // Seven tiles at two to a row need four rows, the last one half filled.
    EXPECT_EQ(SourcePicker::rowCount(7), 4);
}
