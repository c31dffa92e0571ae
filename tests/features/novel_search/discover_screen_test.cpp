/*
 * Checks the source catalogue in three layers: pure list and address rules on hand-made inputs,
 * models over a DiscoverSources fed by a canned repository, and the QML screens in a window. The
 * layers build on each other: make() puts loaded sources into the app scope, a model reads them,
 * and show() hangs the page on that model. What the repository answers must therefore be set
 * before make(). Screen tests destroy their page first and then require that the QML engine gave
 * no warnings. Loads, saves and fades finish in the event loop, so their results are waited for.
 */
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "features/discover/data/discover_sources.h"
#include "features/discover/screens/add_source_sheet_model.h"
#include "features/discover/screens/discover_list_model.h"
#include "features/discover/screens/discover_list_rules.h"
#include "shared/components/feedback_sheet_door.h"
#include "features/discover/screens/novel_search_model.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/design_system_qml.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/quick_items.h"
#include "support/temp_data_dir.h"
#include "support/theme_shots.h"
#include "support/wait_until.h"

#include <QFont>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include "shared/navigation/navigation_requests.h"
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// Qt generates this function for the QML module and no header here declares it. The declaration
// has to stay outside the unnamed namespace, where it would name a different, undefined function.
void qml_register_types_Velmora_Discover();

namespace {

// The defaults describe a source that is listed normally: visible, status "ok", not a top source.
// No display name or colour is set, so a test that needs either wraps the result in named().
SourceModel src(const QString &host, const QString &language = "en", bool top = false, bool visible = true,
                const QString &status = "ok")
{
    SourceModel s;
    s.host = host;
    s.baseUrl = "https://" + host + "/";
    s.language = language;
    s.isTop = top;
    s.isVisible = visible;
    s.status = status;
    return s;
}

// Takes the source by value so that it can wrap src() directly. An empty name is still assigned,
// which lets a test give a source a blank name; an empty colour leaves the field as it was.
SourceModel named(SourceModel s, const QString &name, const QString &color = {})
{
    s.displayName = name;
    if (!color.isEmpty())
        s.primaryColor = color;
    return s;
}

// Keeps the tile order, so comparing the result also checks how a section is sorted.
QStringList hostsOf(const DiscoverSection &section)
{
    QStringList out;
    for (const DiscoverTile &tile : section.tiles)
        out << tile.host;
    return out;
}

// Gives null both when nothing has that name and when the root is not a visual item. It walks
// visual items; objects outside that tree, such as dialogs, are looked up with findChild instead.
QObject *findNamed(QObject *root, const char *name)
{
    auto *item = qobject_cast<QQuickItem *>(root);
    return item ? findItemByName(item, QString::fromLatin1(name)) : nullptr;
}

// An empty code accepts the first section of the kind; a code is needed to tell language sections
// apart. The pointer leads into the list passed in, so it must be fetched again after the list is
// rebuilt.
const DiscoverSection *sectionOf(const DiscoverList &list, DiscoverSection::Kind kind, const QString &code = {})
{
    for (const DiscoverSection &section : list.sections)
        if (section.kind == kind && (code.isEmpty() || section.code == code))
            return &section;
    return nullptr;
}

// A catalogue answered from memory (or a failure).
class CannedRepository : public DiscoverRepository
{
public:
    QList<SourceModel> list;
    // Read at each call, so a test can let the first load fail and then clear the flag to see a
    // later load succeed.
    bool fail = false;
    // The co_return makes this a coroutine, so the exception is kept in the task and reaches
    // whoever awaits it, not the code that merely calls getSources. The bool argument makes no
    // difference to the answer.
    QCoro::Task<QList<SourceModel>> getSources(bool) override
    {
        if (fail)
            throw std::runtime_error("down");
        co_return QList<SourceModel>(list); // a copy: returning the member itself would move it out
    }
};

} // namespace

TEST(DiscoverRules, TintsLanguagesAndMatching)
{
    const QColor tint = *DiscoverRules::parseHex(QString("#ABCDEF"));
    EXPECT_EQ(tint, QColor(0xAB, 0xCD, 0xEF));
    EXPECT_EQ(DiscoverRules::parseHex(QString("ABCDEF")), tint);
    // Wrong lengths and non-hex letters come first. The last three have six characters and would
    // pass a lenient number parser that accepts a 0x prefix, leading blanks or a sign, so each
    // character has to be checked as a hex digit.
    for (const char *bad : {"", "#ABC", "ABC", "GHIJKL", "#12345", "1234567", "0x1234", " 12345", "+12345"})
        EXPECT_FALSE(DiscoverRules::parseHex(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(DiscoverRules::parseHex(std::nullopt));

    // Codes are trimmed and lower-cased before grouping: " EN" and "en" make en:2, while "" and "
    // " both fall into other:2. The tie between those two is settled by code, and so is the one
    // among the three single-source groups.
    const auto groups = DiscoverRules::groupByLanguage(
        {src("a", "fr"), src("b", " EN"), src("c", "de"), src("d", "en"), src("e", ""), src("f", "  "), src("g", "xx")});
    QStringList order;
    for (const auto &[code, sources] : groups)
        order << code + ":" + QString::number(sources.size());
    // By size, then by code.
    EXPECT_EQ(order, QStringList({"en:2", "other:2", "de:1", "fr:1", "xx:1"}));
    // Inside a group the input order is kept: b was given before d, so it stays first although its
    // code was written differently.
    EXPECT_EQ(groups[0].second[0].host, "b");
    EXPECT_EQ(DiscoverRules::languageDisplayName(" ZH-TW"), QString::fromUtf8("中文 (繁體)"));
    // A code without a display name of its own is shown in capitals.
    EXPECT_EQ(DiscoverRules::languageDisplayName("other"), "OTHER");

    // An empty query matches everything; otherwise it may occur in the name or in the host,
    // whatever the case.
    EXPECT_TRUE(DiscoverRules::sourceMatchesQuery("", "x", "y"));
    EXPECT_TRUE(DiscoverRules::sourceMatchesQuery("royal", "Royal Road", "rr.example"));
    EXPECT_TRUE(DiscoverRules::sourceMatchesQuery("rr.ex", "Royal Road", "RR.example"));
    EXPECT_FALSE(DiscoverRules::sourceMatchesQuery("web", "Royal Road", "rr.example"));
}

TEST(DiscoverRules, SectionsPlaceEachSourceOnce)
{
    // Each entry below stands for one placement rule, and its host says which. The favourites are
    // deliberately out of catalogue order, and one of them is known to neither list.
    DiscoverListInputs in;
    in.catalogue = QList<SourceModel>{named(src("top.example", "en", true), "Top"),
                                      src("en1.example"),
                                      src("de1.example", "de"),
                                      src("fav.example", "fr"),
                                      src("hidfav.example"),
                                      src("down.example", "en", false, true, "down"),
                                      src("shared.example", "ja"),
                                      src("revealed.example", "en", false, false),
                                      named(src("blank.example"), "")};
    in.custom = {CustomSource{"https://www.shared.example/", {}}, CustomSource{"https://mine.example/", QString("Mine")}};
    in.favorites = {"nowhere.example", "hidfav.example", "mine.example", "fav.example"};
    in.hidden = {"hidfav.example"};
    in.revealed = {"revealed.example"};

    DiscoverList list = buildDiscoverList(in);
    ASSERT_TRUE(sectionOf(list, DiscoverSection::Kind::Favorites));
    // Favourite order; a hidden favourite and one listed nowhere are left out.
    EXPECT_EQ(hostsOf(*sectionOf(list, DiscoverSection::Kind::Favorites)), QStringList({"mine.example", "fav.example"}));
    EXPECT_EQ(sectionOf(list, DiscoverSection::Kind::Favorites)->count, 2);
    EXPECT_EQ(hostsOf(*sectionOf(list, DiscoverSection::Kind::Top)), QStringList({"top.example"}));
    // The language section keeps catalogue order. The source the service marks invisible appears
    // here because its host is in the revealed set.
    EXPECT_EQ(hostsOf(*sectionOf(list, DiscoverSection::Kind::Language, "en")),
              QStringList({"en1.example", "revealed.example", "blank.example"}));
    EXPECT_FALSE(sectionOf(list, DiscoverSection::Kind::Language, "fr")) << "its only source is a favourite";
    // The custom source for a listed site is not listed twice; a status other than "ok" is listed nowhere.
    EXPECT_FALSE(sectionOf(list, DiscoverSection::Kind::Custom));
    const DiscoverSection *hidden = sectionOf(list, DiscoverSection::Kind::Hidden);
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->collapsed);
    // The count tells how many sources are hidden even though the collapsed section carries no
    // tiles, so the header can show the number while closed.
    EXPECT_EQ(hidden->count, 1);
    EXPECT_TRUE(hidden->tiles.isEmpty());
    // The eight are two favourites, one top source, three English, one German and one Japanese.
    // The hidden favourite, the one that is down and the one listed nowhere are not counted.
    EXPECT_EQ(list.count, 8);
    EXPECT_FALSE(list.visibleHosts.contains("down.example"));

    const DiscoverSection *en = sectionOf(list, DiscoverSection::Kind::Language, "en");
    EXPECT_TRUE(en->tiles[1].customBadge) << "revealed for this user";
    EXPECT_FALSE(en->tiles[0].customBadge);
    // A blank name is passed on as it is; the letter shown for such a tile is tested with the
    // model further down.
    EXPECT_EQ(en->tiles[2].name, "");
    // Without a primary colour the tile has no tint at all, not a default one.
    EXPECT_FALSE(sectionOf(list, DiscoverSection::Kind::Top)->tiles[0].tint);

    // A filter that drops the catalogue's site lists the custom source for it; the hidden section stays
    // collapsed and counts only matches; collapsed languages open while filtering.
    in.filter = "  SHARED ";
    // The filter is trimmed and compared without case, so "  SHARED " finds shared.example. Its
    // language is collapsed here to show that filtering opens the section.
    in.collapsedLanguages = {"ja"};
    in.hiddenExpanded = false;
    in.hidden << "mine.example";
    list = buildDiscoverList(in);
    EXPECT_EQ(hostsOf(*sectionOf(list, DiscoverSection::Kind::Language, "ja")), QStringList({"shared.example"}));
    // Two hosts are hidden by now, but neither contains "shared", so the section disappears
    // instead of showing a zero.
    EXPECT_FALSE(sectionOf(list, DiscoverSection::Kind::Hidden));
    EXPECT_FALSE(list.actionTiles);
    in.filter = "";
    list = buildDiscoverList(in);
    // Opening under a filter was temporary: the collapsed set was left alone, so the section
    // closes again once the filter is gone.
    EXPECT_TRUE(sectionOf(list, DiscoverSection::Kind::Language, "ja")->collapsed);
    EXPECT_TRUE(sectionOf(list, DiscoverSection::Kind::Language, "ja")->tiles.isEmpty());
    in.filter = "mine";
    list = buildDiscoverList(in);
    // Of the two hidden hosts only mine.example matches. A match inside the collapsed section does
    // not count as a result, so the list still reports no match and a count of 0.
    EXPECT_EQ(sectionOf(list, DiscoverSection::Kind::Hidden)->count, 1);
    EXPECT_TRUE(list.noMatch);
    EXPECT_EQ(list.count, 0);
    // A filter of blanks is the same as none: no "no match" state, and the action tiles are back.
    in.filter = "   ";
    list = buildDiscoverList(in);
    EXPECT_FALSE(list.noMatch);
    EXPECT_TRUE(list.actionTiles);
}

TEST(DiscoverRules, EmptyLoadingAndReview)
{
    DiscoverListInputs empty;
    // An empty list means the catalogue has loaded and holds nothing. Leaving the field unset, as
    // the next case does, means it is still loading.
    empty.catalogue = QList<SourceModel>{};
    DiscoverList list = buildDiscoverList(empty);
    EXPECT_EQ(list.count, 0);
    EXPECT_TRUE(list.sections.isEmpty());
    EXPECT_TRUE(list.actionTiles);

    DiscoverListInputs loading;
    loading.custom = {CustomSource{"https://mine.example/", {}}};
    loading.favorites = {"mine.example"};
    loading.filter = "zzz";
    list = buildDiscoverList(loading);
    EXPECT_FALSE(list.noMatch) << "never before the catalogue loaded";
    // With the filter gone, the user's own favourite is shown at once, and placeholders stand in
    // for the catalogue still to come.
    loading.filter.clear();
    list = buildDiscoverList(loading);
    ASSERT_EQ(list.sections.size(), 2);
    EXPECT_EQ(list.sections[0].kind, DiscoverSection::Kind::Favorites);
    EXPECT_EQ(list.sections[1].kind, DiscoverSection::Kind::Placeholders);
    EXPECT_EQ(list.sections[1].tiles.size(), 6);
    // The six placeholder tiles are not sources, so only the favourite is counted.
    EXPECT_EQ(list.count, 1);

    DiscoverListInputs review;
    // Under review the catalogue passed in is ignored: neither a.example nor b.example appears.
    // What remains is one built-in site and the user's custom source.
    review.underReview = true;
    review.catalogue = QList<SourceModel>{src("a.example"), src("b.example", "en", true)};
    review.favorites = {"www.gutenberg.org", "a.example"};
    review.custom = {CustomSource{"https://mine.example/", {}}};
    list = buildDiscoverList(review);
    // The built-in site is among the favourites, yet no favourites section is made; it is listed
    // under its language instead.
    EXPECT_FALSE(sectionOf(list, DiscoverSection::Kind::Favorites));
    EXPECT_EQ(list.visibleHosts, QStringList({"www.gutenberg.org", "mine.example"}));
    EXPECT_EQ(sectionOf(list, DiscoverSection::Kind::Language, "en")->tiles[0].name, "Project Gutenberg");
}

class DiscoverModelTest : public ::testing::Test
{
protected:
    // Ten sources, one of them invisible, so a plain list counts nine. The colours mix forms with
    // and without the hash, a three-digit one that parseHex rejects, and none at all.
    DiscoverModelTest()
    {
        m_repository.list = {named(src("royalroad.example", "en", true), "Royal Road", "#3F51B5"),
                             named(src("scribblehub.example", "en", true), "Scribble Hub", "E67E22"),
                             named(src("novelfire.example"), "Novel Fire", "#ABC"),
                             named(src("wuxia.example"), "Wuxia World", "#8E44AD"),
                             src("lightnovel.example"),
                             named(src("syosetu.example", "ja"), "Syosetu"),
                             named(src("kakuyomu.example", "ja"), "Kakuyomu", "#2C82C9"),
                             named(src("munpia.example", "ko"), "Munpia"),
                             named(src("hidden.example", "en", false, false), "Secret Shelf"),
                             named(src("fanfic.example", "de"), "Fanfic Archiv")};
    }
    // Builds the shared sources, hands them to the app scope and returns once the first load has
    // ended, whether it succeeded or failed. The reference stays valid as long as the fixture,
    // because the scope owns the object.
    DiscoverSources &make()
    {
        DiscoverSources::Deps deps;
        deps.repository = &m_repository;
        deps.showHiddenRemote = [] { return false; };
        // The favourites are not followed from storage here; tests set them through setFavorites,
        // so each test decides exactly what is starred.
        deps.watchFavorites = false;
        auto sources = std::make_unique<DiscoverSources>(m_scope.scope().prefs(), deps);
        // The plain pointer has to be taken before the move, which leaves the unique_ptr empty.
        DiscoverSources *raw = sources.get();
        m_scope.scope().set<DiscoverSources>(std::move(sources));
        runTask(raw->loaded());
        QTest::qWait(1); // the stored host sets load after the first turn
        return *raw;
    }

    // Members are built in this order and destroyed in reverse, so the data directory is there
    // before the scope and outlives it.
    TempDataDir m_data;
    ScopedAppScope m_scope;
    CannedRepository m_repository;
};

TEST_F(DiscoverModelTest, SelectionHidesSeveralAndBackEndsIt)
{
    DiscoverSources &sources = make();
    DiscoverListModel model(sources);
    // Nine of the ten sources; the one the service marks invisible has not been revealed.
    EXPECT_EQ(model.count(), 9);
    EXPECT_FALSE(model.back()) << "outside selection the page handles back";

    model.enterSelection("novelfire.example");
    EXPECT_TRUE(model.selectionMode());
    model.setFilter("wux");
    // Selecting all covers just the tiles the filter leaves, here wuxia.example. Together with the
    // one chosen before the filter that makes two.
    model.toggleSelectAll();
    EXPECT_TRUE(model.allSelected());
    EXPECT_EQ(model.selectedCount(), 2) << "a host selected before the filter stays selected";
    // As everything shown is already selected, the second call deselects it again. The selected
    // host outside the filter is left alone, so one remains.
    model.toggleSelectAll();
    EXPECT_EQ(model.selectedCount(), 1);
    model.toggleSelected("wuxia.example");
    // This host is filtered out at the moment, and toggling it works all the same: the selection
    // is kept by host, not by visible tile.
    model.toggleSelected("lightnovel.example");
    model.setFilter("");
    EXPECT_EQ(model.selectedCount(), 3);

    model.hideSelected();
    EXPECT_FALSE(model.selectionMode());
    EXPECT_EQ(model.selectedCount(), 0);
    EXPECT_EQ(sources.hidden().hosts(), QStringList({"novelfire.example", "wuxia.example", "lightnovel.example"}));
    // Nine less the three just hidden.
    EXPECT_EQ(model.count(), 6);
    const DiscoverSection *hidden = sectionOf(model.list(), DiscoverSection::Kind::Hidden);
    ASSERT_TRUE(hidden);
    // The section counts what the user hid. The source the service itself keeps invisible is not
    // among them.
    EXPECT_EQ(hidden->count, 3);
    model.hideSelected(); // nothing selected: nothing happens
    EXPECT_EQ(sources.hidden().hosts().size(), 3);

    model.enterSelection();
    EXPECT_EQ(model.selectedCount(), 0);
    // True means that the press was used up. Back ends selection mode even when nothing is
    // selected, and the page must not handle the same press as well.
    EXPECT_TRUE(model.back());
    EXPECT_FALSE(model.selectionMode());

    model.unhide("wuxia.example");
    EXPECT_EQ(model.count(), 7);
}

TEST_F(DiscoverModelTest, EachSectionGridMarksItsFirstAndLastRowForTheInsets)
{
    m_repository.list = {src("a.example"), src("b.example"), src("c.example"), src("d.example"), src("e.example")};
    DiscoverSources &sources = make();
    DiscoverListModel model(sources);
    // The list is 752 wide; less the 32 of side margins that leaves 720. One tile would be wider
    // than 360, while two with a gap of 8 are 356 each.
    model.setWidth(2 * 360 + 32); // two columns: five tiles make three rows
    // Rows of other types, such as headers, are skipped. Five tiles in rows of two, two and one
    // give first on the top row, last on the bottom row and neither in between.
    QList<QPair<bool, bool>> marks;
    for (const QVariant &row : model.rows())
        if (row.toMap().value("type") == "tiles")
            marks << qMakePair(row.toMap().value("first").toBool(), row.toMap().value("last").toBool());
    const QList<QPair<bool, bool>> expected = {{true, false}, {false, false}, {false, true}};
    EXPECT_EQ(marks, expected);
}

// Taking the first QChar of a name would cut these in half. The flag is two code points of two
// UTF-16 units each, the mathematical letter is one surrogate pair, and the marked n is a letter
// followed by a combining tilde.
TEST_F(DiscoverModelTest, TileLettersAreWholeCharacters)
{
    m_repository.list = {named(src("flag.example"), QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA B\xC3\xBCcher")),
                         named(src("math.example"), QString::fromUtf8("\xF0\x9D\x95\xB9ovels")),
                         named(src("marked.example"), QString::fromUtf8("n\xCC\x83ovela")),
                         named(src("blank.example"), "")};
    DiscoverSources &sources = make();
    DiscoverListModel model(sources);
    QHash<QString, QString> letters;
    for (const QVariant &row : model.rows())
        for (const QVariant &tile : row.toMap().value("tiles").toList())
            letters.insert(tile.toMap().value("host").toString(), tile.toMap().value("letter").toString());
    EXPECT_EQ(letters.value("flag.example"), QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA")) << "both halves of the flag";
    EXPECT_EQ(letters.value("math.example"), QString::fromUtf8("\xF0\x9D\x95\xB9")) << "a letter beyond the first plane";
    EXPECT_EQ(letters.value("marked.example"), QString::fromUtf8("N\xCC\x83")) << "the letter with its mark, upper-cased";
    // A blank name has no first character, so a question mark stands in.
    EXPECT_EQ(letters.value("blank.example"), "?");
}

TEST_F(DiscoverModelTest, AListOpeningOnAFailedCatalogueAsksForItAgain)
{
    // Must be set before make(), which runs the first load.
    m_repository.fail = true;
    DiscoverSources &sources = make();
    ASSERT_EQ(sources.state(), DiscoverSources::State::Error);
    {
        // Creating a model on sources in the error state starts another load. While the repository
        // still fails, that load has to end in the error state again and not hang in loading. The
        // inner scope removes this model before the next one is tried.
        DiscoverListModel stillDown(sources);
        EXPECT_TRUE(waitUntil([&] { return stillDown.loadState() == "error"; }));
    }
    m_repository.fail = false;
    DiscoverListModel back(sources);
    EXPECT_TRUE(waitUntil([&] { return back.loadState() == "data"; })) << "no Retry needed once the service is back";
    EXPECT_EQ(back.count(), 9);
}

TEST_F(DiscoverModelTest, GridColumnsAndRequestASource)
{
    // Width of the list -> columns: no tile is ever wider than 360 (the grid is 16 in from each side, 8 between).
    const QList<QPair<int, int>> widths = {{0, 1}, {360 + 32, 1}, {361 + 32, 2}, {368 + 32, 2}, {420, 2},
                                           {728 + 32, 2}, {729 + 32, 3}, {1160, 4}};
    for (const auto &[width, columns] : widths) {
        EXPECT_EQ(DiscoverListModel::columnsFor(width), columns) << "width " << width;
        // The rule is checked apart from the table. At 728 + 32 two columns give exactly (728 - 8)
        // / 2 = 360, the widest tile allowed; at 1160 four columns give 276.
        const qreal tile = (width - 32 - 8.0 * (columns - 1)) / columns;
        EXPECT_LE(tile, 360.0) << "width " << width;
    }

    DiscoverSources &sources = make();
    DiscoverListModel model(sources);
    std::optional<FeedbackSheetRequest> asked;
    // The opener is one slot for the whole program, reached by reference; auto makes a copy of
    // what it held.
    auto saved = feedbackSheetOpener();
    feedbackSheetOpener() = [&](const FeedbackSheetRequest &request) { asked = request; };
    model.requestSource();
    // Put back before any assertion can leave the test: the replacement refers to a local variable
    // and would outlive it in the global slot.
    feedbackSheetOpener() = saved;
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->title, "Request a source");
    EXPECT_EQ(asked->type, "feature_request");
    EXPECT_EQ(asked->contextSummary, "Source request from Discover");
    EXPECT_EQ(asked->context.value("kind").toString(), "source_request");
    EXPECT_EQ(asked->prefill, "Site URL: \nLanguage: \nWhy this source: ");
}

TEST(AddSourceRules, SuggestionsAndAddresses)
{
    const QList<SourceModel> catalogue{named(src("royalroad.example"), "Royal Road"), named(src("royal-b.example"), "B"),
                                       src("royal-c.example"), src("royal-d.example"), named(src("other.example"), "The Royal Library")};
    const QList<CustomSource> custom{CustomSource{"https://www.royal-b.example/", {}}};
    auto hosts = [&](const QString &typed) {
        QStringList out;
        for (const SourceModel &s : AddSourceRules::suggestions(typed, catalogue, custom))
            out << s.host;
        return out;
    };
    EXPECT_TRUE(hosts("www.").isEmpty());
    EXPECT_TRUE(hosts("http://").isEmpty());
    EXPECT_TRUE(hosts("  ").isEmpty());
    EXPECT_EQ(hosts("HTTPS://WWW.Royal"), QStringList({"royalroad.example", "royal-c.example", "royal-d.example"}));
    EXPECT_EQ(hosts("library"), QStringList({"other.example"}));
    EXPECT_TRUE(hosts("royal-b").isEmpty()) << "already a custom source";

    // An empty error marks a case that must be accepted, and the resulting address is compared
    // just for those. The errors are keys of the translation table, not the texts shown.
    struct Case {
        QString typed, url, error;
    };
    // Blanks around the address are dropped, a missing scheme becomes https, a typed http is kept
    // and a bare host gets a closing slash. A scheme with no host behind it is invalid, with or
    // without a path.
    for (const Case &c : {Case{"", "", "discoverUrlRequired"}, Case{"   ", "", "discoverUrlRequired"},
                          Case{"novels.example", "https://novels.example/", ""},
                          Case{" https://novels.example/a/ ", "https://novels.example/a/", ""},
                          Case{"http://novels.example", "http://novels.example/", ""},
                          Case{"https://", "", "discoverUrlInvalid"}, Case{"https:///path", "", "discoverUrlInvalid"}}) {
        const auto checked = AddSourceRules::checkAddress(c.typed);
        EXPECT_EQ(checked.errorKey, c.error) << c.typed.toStdString();
        if (c.error.isEmpty()) {
            EXPECT_EQ(checked.url, c.url) << c.typed.toStdString();
        }
    }
}

TEST_F(DiscoverModelTest, AddSourceSheetSavesOnceRevealsAndReportsFailure)
{
    DiscoverSources &sources = make();
    QStringList favorited;
    bool failFavorite = false;
    AddSourceSheetModel::Deps deps;
    // The lambda refers to locals of this test. Its failure flag is read on each call, so one set
    // of dependencies serves both the working sheets and the failing one.
    deps.addFavorite = [&](QString host) -> QCoro::Task<> {
        if (failFavorite)
            throw std::runtime_error("disk full");
        // The favourites table answers later, so a second press lands while the save runs.
        QTimer later;
        later.setSingleShot(true);
        later.start(30);
        // The timer can fire only once the event loop runs, so starting it just before the wait is
        // prepared cannot lose the signal.
        auto fired = nextSignal(&later, &QTimer::timeout);
        co_await fired;
        favorited << host;
        // Since make() turned the favourites watch off, the new favourite has to be put into the
        // sources by hand.
        sources.setFavorites(sources.favoriteHosts() << host);
        co_return;
    };
    AddSourceSheetModel sheet(sources, deps);
    // The last argument asks for the saved source to be made a favourite too.
    sheet.start("", "", true);
    sheet.editAddress("secret");
    // The match is the source that the service keeps invisible: typing its name can still find it,
    // and saving it is what reveals it.
    ASSERT_EQ(sheet.suggestions().size(), 1);
    EXPECT_EQ(sheet.suggestions()[0].toMap().value("name").toString(), "Secret Shelf");
    sheet.setDisplayName("Mine");
    sheet.applySuggestion(0);
    EXPECT_EQ(sheet.address(), "https://hidden.example/");
    EXPECT_EQ(sheet.displayName(), "Mine") << "a typed name is kept";
    EXPECT_TRUE(sheet.suggestions().isEmpty()) << "hidden until the next edit";
    // Pasting blanks is refused and leaves the address in place.
    EXPECT_FALSE(sheet.paste("   "));
    EXPECT_EQ(sheet.address(), "https://hidden.example/");

    QSignalSpy saved(&sheet, &AddSourceSheetModel::saved);
    sheet.submit();
    // The delayed favourite keeps this first save running, so the next submit surely arrives in
    // the middle of it.
    EXPECT_TRUE(sheet.saving());
    sheet.submit(); // a second press while saving starts nothing
    ASSERT_TRUE(waitUntil([&] { return saved.count() == 1; }));
    // Longer than the 30 ms of the delayed favourite, so a wrongly started second save would have
    // shown up in the count by now.
    QTest::qWait(60);
    settleUntil([&] { return saved.count() == 1; });
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(sources.custom().sources().size(), 1);
    EXPECT_EQ(sources.custom().sources()[0].displayName, "Mine");
    EXPECT_TRUE(sources.revealed().contains("hidden.example")) << "a service-hidden site is revealed";
    EXPECT_EQ(favorited, QStringList({"hidden.example"}));

    // The same address again: one source, one favourite.
    AddSourceSheetModel again(sources, deps);
    // Starts with the address filled in, so no editing is needed before submitting.
    again.start("https://hidden.example/", "", true);
    QSignalSpy savedAgain(&again, &AddSourceSheetModel::saved);
    again.submit();
    ASSERT_TRUE(waitUntil([&] { return savedAgain.count() == 1; }));
    EXPECT_EQ(sources.custom().sources().size(), 1);
    EXPECT_EQ(favorited.size(), 1);

    // A failing favourite keeps the stored source and shows the error in the open sheet.
    failFavorite = true;
    AddSourceSheetModel failing(sources, deps);
    failing.start("", "", true);
    failing.editAddress("plain.example");
    failing.submit();
    // A failed save is recognised by the end of saving; waiting for the saved signal would suit
    // only a success.
    ASSERT_TRUE(waitUntil([&] { return !failing.saving(); }));
    EXPECT_EQ(failing.error(), "Could not save source. Please try again.");
    // The source is stored before the favourite is attempted, and the later failure does not undo
    // it.
    EXPECT_EQ(sources.custom().sources().last().url, "https://plain.example/");

    AddSourceSheetModel invalid(sources, deps);
    invalid.start("", "", false);
    invalid.submit();
    EXPECT_EQ(invalid.error(), "URL is required");
    // A scheme alone is not empty, so the message changes from a missing address to an invalid
    // one.
    invalid.editAddress("https://");
    invalid.submit();
    EXPECT_TRUE(invalid.error().startsWith("Enter a valid URL"));
    invalid.editAddress("https://x");
    EXPECT_FALSE(invalid.error().isEmpty()) << "editing keeps the error";
    // Clearing the field removes the error, while typing leaves it standing until the next submit.
    invalid.clearAddress();
    EXPECT_TRUE(invalid.error().isEmpty());
}

// The screens under the offscreen platform (xvfb-run for real pictures); pictures go to
// $VELMORA_DISCOVER_SHOTS (else "discover_shots" beside the test program).
class DiscoverScreenTest : public DiscoverModelTest
{
protected:
    // The control style and the module must be registered before a component is created, or the
    // imports in the test's QML would not resolve as they do in the program.
    void SetUp() override
    {
        // The program\'s control style, so the buttons read as they do in the program.
        registerDesignSystemQml();
        qml_register_types_Velmora_Discover();
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // QML reports faults such as a failed binding as warnings and carries on. They are
        // gathered here so that a test can fail on them at its end.
        QObject::connect(&m_engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                m_warnings << e.toString();
        });
    }
    // The theme notifier is one object for the whole process, so it is set back to light and no
    // test inherits a dark theme from the one before.
    void TearDown() override { AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light); }
    // Builds the page around the model and waits until it is on screen. The caller owns the
    // returned root and should drop it before reading m_warnings. Failures are EXPECTs because an
    // ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<QObject> show(DiscoverListModel *model, int width)
    {
        m_window.resize(width, 900);
        QQmlComponent component(&m_engine);
        // The sheet host stands beside the screen, so the header's add button can really open the
        // add-source sheet. The alias gives C++ a way to reach the screen inside the wrapper.
        component.setData("import QtQuick\nimport Velmora.Discover\nItem { anchors.fill: parent\n"
                          " property alias screen: screen\n"
                          " DiscoverScreen { id: screen; anchors.fill: parent }\n"
                          " AddSourceSheetHost { context: parent } }",
                          QUrl(QStringLiteral("qrc:/test/Discover.qml")));
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << component.errorString().toStdString();
        auto *screen = object->property("screen").value<QObject *>();
        screen->setProperty("listModel", QVariant::fromValue<QObject *>(model));
        // An item is drawn once it has a visual parent in the window. That parent does not own it,
        // so the unique_ptr still decides when the page is destroyed.
        if (auto *item = qobject_cast<QQuickItem *>(object.get()))
            item->setParentItem(m_window.contentItem());
        m_window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window, kPatienceMs));
        QTest::qWait(50);
        return object;
    }
    // A missing item yields a text naming it, so the comparison fails with a readable message
    // instead of a crash on a null pointer.
    QString text(QObject *root, const char *name)
    {
        QObject *found = findNamed(root, name);
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    // The pictures are for people to look at; no test compares them.
    void shoot(const QString &name, int width)
    {
        saveThemeShots(m_window, shotDirectory("VELMORA_DISCOVER_SHOTS", QStringLiteral("discover_shots")), QStringLiteral("discover"),
                       name, width, 200);
    }

    // Declared before the window and so destroyed after it. The pages are locals of the tests and
    // are gone before either.
    QQmlEngine m_engine;
    QQuickWindow m_window;
    QStringList m_warnings;
};

TEST_F(DiscoverScreenTest, EmptyCatalogueShowsZeroAndTheActionTiles)
{
    m_repository.list.clear();
    DiscoverListModel model(make());
    auto root = show(&model, 800);
    EXPECT_EQ(text(m_window.contentItem(), "discoverCount"), "0 SOURCES");
    EXPECT_TRUE(findNamed(m_window.contentItem(), "actionTile_add"));
    EXPECT_TRUE(findNamed(m_window.contentItem(), "actionTile_browser"));
    EXPECT_TRUE(findNamed(m_window.contentItem(), "actionTile_request"));
    // The select action is still in the page but not shown, since there is nothing to select.
    EXPECT_FALSE(findNamed(m_window.contentItem(), "discoverSelectAction")->property("visible").toBool());
    // The page is destroyed before the check, so that warnings raised while it comes down are
    // counted as well.
    root.reset();
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(DiscoverScreenTest, TheFilterKeepsTheKeysWhileTheListNarrows)
{
    DiscoverListModel model(make());
    auto root = show(&model, 800);
    auto *field = qobject_cast<QQuickItem *>(findNamed(m_window.contentItem(), "discoverFilter"));
    ASSERT_TRUE(field);
    // Keys sent to the window go to whichever item holds the focus, so the field needs it first.
    field->forceActiveFocus();
    // Each key rebuilds the rows below the field; the next key must still land in it.
    for (char c : {'w', 'u', 'x'})
        QTest::keyClick(&m_window, c);
    EXPECT_EQ(model.filter(), "wux");
    EXPECT_TRUE(field->hasActiveFocus());
    // Deleting works on what was typed before, which shows that the field kept its text and cursor
    // through the rebuilds.
    QTest::keyClick(&m_window, Qt::Key_Backspace);
    EXPECT_EQ(model.filter(), "wu");
    root.reset();
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(DiscoverScreenTest, TappingASourceOpensItsAddressInTheBrowser)
{
    DiscoverListModel model(make());
    auto root = show(&model, 800);
    auto *tile = qobject_cast<QQuickItem *>(findNamed(m_window.contentItem(), "sourceTile_royalroad.example"));
    ASSERT_TRUE(tile);
    // Opening a page is a request sent through a shared object. The spy reads the request itself,
    // so no router is needed.
    QSignalSpy pushes(&NavigationRequests::instance(), &NavigationRequests::pushRequested);
    // The mouse event takes window coordinates, hence the mapping from the tile. The point lies a
    // third of the way across, not in the middle.
    QTest::mouseClick(&m_window, Qt::LeftButton, {}, tile->mapToScene(QPointF(tile->width() / 3, tile->height() / 2)).toPoint());
    ASSERT_EQ(pushes.count(), 1);
    // The address is percent-encoded, with : as %3A and / as %2F, so that it travels whole as one
    // query value.
    EXPECT_EQ(pushes.first().first().toString(), "/discover/browser?url=https%3A%2F%2Froyalroad.example%2F");
    root.reset();
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(DiscoverScreenTest, AFailedCatalogueOffersRetry)
{
    m_repository.fail = true;
    DiscoverListModel model(make());
    auto root = show(&model, 420);
    EXPECT_EQ(text(m_window.contentItem(), "discoverLoadFailed"), "Failed to load sources");
    EXPECT_EQ(text(m_window.contentItem(), "discoverCount"), "0 SOURCES");
    // With no list there is nothing to filter, so the field is out of sight.
    EXPECT_FALSE(findNamed(m_window.contentItem(), "discoverFilter")->property("visible").toBool());
    // Retry reads as the catalogue writes it, not in the control style's capitals.
    EXPECT_EQ(findNamed(m_window.contentItem(), "discoverRetry")->property("font").value<QFont>().capitalization(),
              QFont::MixedCase);
    // The button's face stands 16 below the line, not the style's inset further.
    {
        auto *line = qobject_cast<QQuickItem *>(findNamed(m_window.contentItem(), "discoverLoadFailed"));
        auto *retry = qobject_cast<QQuickItem *>(findNamed(m_window.contentItem(), "discoverRetry"));
        // The visible face is the button's background item. A style may inset it within the
        // control's bounds, so the distance is measured from the face and not from the button.
        auto *face = retry->property("background").value<QQuickItem *>();
        ASSERT_NE(face, nullptr);
        const double lineBottom = line->mapToScene(QPointF(0, line->height())).y();
        EXPECT_NEAR(face->mapToScene(QPointF(0, 0)).y() - lineBottom, 16, 0.5);
        EXPECT_DOUBLE_EQ(face->height(), 36) << "the face keeps the style's height";
    }
    // The header stands where it stands over the list: a failure does not move it.
    std::function<double(QQuickItem *)> headerTopIn = [&](QQuickItem *item) {
        if (item->objectName() == "discoverHeader" && item->isVisible())
            return item->mapToScene(QPointF(0, 0)).y();
        for (QQuickItem *child : item->childItems())
            if (const double top = headerTopIn(child); top >= 0)
                return top;
        return -1.0;
    };
    auto headerTop = [&] { return headerTopIn(m_window.contentItem()); };
    // Measured before the retry, because the failure view goes away once the data arrives.
    const double failedTop = headerTop();
    m_repository.fail = false;
    QMetaObject::invokeMethod(findNamed(m_window.contentItem(), "discoverRetry"), "clicked");
    EXPECT_TRUE(waitUntil([&] { return model.loadState() == "data"; }));
    EXPECT_EQ(model.count(), 9);
    QCoreApplication::processEvents();
    // Rules out the case where the header was missing: two results of -1 would compare equal and
    // prove nothing.
    ASSERT_GE(failedTop, 0);
    EXPECT_DOUBLE_EQ(failedTop, headerTop());
    root.reset();
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(DiscoverScreenTest, SectionsSelectionAndTheAddSourceSheetAtThreeWidths)
{
    DiscoverSources &sources = make();
    // The second host belongs to a custom source that is added just below; models are made later,
    // when both are known.
    sources.setFavorites({"wuxia.example", "mine.example"});
    runTask(sources.custom().add(CustomSource{"https://mine.example/", QString("My Library")}));
    runTask(sources.custom().add(CustomSource{"https://forum.example/", {}}));
    sources.hidden().add({"munpia.example"});
    sources.revealed().add({"hidden.example"});
    for (int width : {420, 800, 1400}) {
        DiscoverListModel model(sources);
        auto root = show(&model, width);
        // Nine visible catalogue sources and two custom ones make eleven; hiding one takes it to
        // ten, and revealing the invisible one brings it back to eleven. The two favourites change
        // places without being counted twice.
        EXPECT_EQ(text(m_window.contentItem(), "discoverCount"), "11 SOURCES");
        model.toggleHiddenSection();
        QTest::qWait(400); // the list's fade-in
        shoot("list", width);

        // Selection mode, then a back key ends it.
        model.enterSelection("royalroad.example");
        model.toggleSelected("kakuyomu.example");
        QTest::qWait(50);
        settleUntil([&] { return text(m_window.contentItem(), "selectionTitle") == "2 selected"; });
        EXPECT_EQ(text(m_window.contentItem(), "selectionTitle"), "2 selected");
        shoot("selection", width);
        // Key presses reach the focused item only in an active window, so the window is activated
        // first.
        m_window.requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_window, kPatienceMs));
        QTest::keyClick(&m_window, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !model.selectionMode(); }));

        // The add-source sheet from the header, with suggestions, then with an error.
        auto *add = findNamed(m_window.contentItem(), "discoverAddSourceButton");
        ASSERT_TRUE(add);
        QMetaObject::invokeMethod(add, "clicked");
        QObject *sheet = nullptr;
        // The sheet is created some time after the click. The condition stores what it found, so
        // the pointer is set when the wait succeeds.
        ASSERT_TRUE(waitUntil([&] { return (sheet = findNamed(m_window.contentItem(), "addSourceSheet")) != nullptr; }));
        auto *sheetModel = qobject_cast<AddSourceSheetModel *>(qvariant_cast<QObject *>(sheet->property("model")));
        ASSERT_TRUE(sheetModel);
        QObject *field = findNamed(sheet, "sourceUrlField");
        // Setting the text from code does not count as typing in Qt Quick, so the model is told of
        // the edit separately on the next line.
        field->setProperty("text", "novel");
        sheetModel->editAddress("novel");
        QTest::qWait(200);
        // Two hosts contain "novel": novelfire.example and lightnovel.example.
        settleUntil([&] { return sheetModel->suggestions().size() == 2; });
        EXPECT_EQ(sheetModel->suggestions().size(), 2);
        shoot("add-suggestions", width);
        field->setProperty("text", "https://");
        sheetModel->editAddress("https://");
        sheetModel->submit();
        QTest::qWait(100);
        settleUntil([&] { return text(sheet, "addSourceError") == "Enter a valid URL (e.g. https://example.com)"; });
        EXPECT_EQ(text(sheet, "addSourceError"), "Enter a valid URL (e.g. https://example.com)");
        shoot("add-error", width);
        // The focus is taken from the text field before Escape is sent, and the page is then
        // destroyed, so that the next width starts with a new one.
        QMetaObject::invokeMethod(findNamed(m_window.contentItem(), "discoverScreen"), "forceActiveFocus");
        QTest::keyClick(&m_window, Qt::Key_Escape);
        QTest::qWait(300);
        root.reset();
    }
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(DiscoverScreenTest, RemovingACustomSourceAsksInTheCataloguesWords)
{
    DiscoverSources &sources = make();
    // The add is a task and is run to its end, so the model is built with the source already
    // stored.
    runTask(sources.custom().add(CustomSource{"https://mine.example/", QString("My Library")}));
    DiscoverListModel model(sources);
    auto root = show(&model, 800);
    QObject *screen = findNamed(m_window.contentItem(), "discoverScreen");
    ASSERT_TRUE(screen);
    // A QML function without typed parameters takes each one as a QVariant, so the arguments have
    // to be wrapped that way for the call to be found.
    QMetaObject::invokeMethod(screen, "showSourceActions", Q_ARG(QVariant, QVariant::fromValue<QObject *>(&model)),
                              Q_ARG(QVariant, "My Library"), Q_ARG(QVariant, "mine.example"),
                              Q_ARG(QVariant, "https://mine.example/"));
    QObject *remove = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (remove = findNamed(m_window.contentItem(), "sourceAction_remove")) != nullptr; }));
    QMetaObject::invokeMethod(remove, "clicked");
    // The dialog stands in the window's overlay; its buttons are found through the object tree.
    const auto inWindow = [&](const char *name) { return root->findChild<QObject *>(name); };
    QObject *dialog = inWindow("removeSourceDialog");
    ASSERT_TRUE(dialog);
    // The dialog exists before its opening has finished; accepting it waits until it reports
    // itself open.
    EXPECT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
    // The control style would set dialog buttons in capitals; they read as the catalogue writes them.
    for (const char *name : {"removeSourceCancel", "removeSourceConfirm"}) {
        QObject *button = inWindow(name);
        ASSERT_TRUE(button) << name;
        EXPECT_EQ(button->property("font").value<QFont>().capitalization(), QFont::MixedCase) << name;
    }
    EXPECT_EQ(inWindow("removeSourceCancel")->property("text").toString(), "Cancel");
    EXPECT_EQ(inWindow("removeSourceConfirm")->property("text").toString(), "Remove");
    QMetaObject::invokeMethod(dialog, "accept");
    // The removal is also asynchronous, so the stored list is watched until it is empty.
    EXPECT_TRUE(waitUntil([&] { return sources.custom().sources().isEmpty(); }));
    root.reset();
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(DiscoverScreenTest, TheStripsAddSourceOpensThePickerAndItsSheetThenSearchesAgain)
{
    int runs = 0;
    SearchNotifierDeps deps;
    // Stands in for the search service: it counts the run and reports start and complete at once
    // with no results. The number of calls is all this test needs.
    deps.serverStream = [&runs](QString, QStringList sources, std::shared_ptr<CancelToken>,
                                std::function<void(const QJsonObject &)> on) -> QCoro::Task<> {
        ++runs;
        on(QJsonObject{{"event", "start"}, {"sources", QJsonArray::fromStringList(sources)}});
        on(QJsonObject{{"event", "complete"}});
        co_return;
    };
    auto notifier = std::make_shared<SearchNotifier>(deps);
    NovelSearchModel model(notifier, [] { return QStringList{"royalroad.example"}; });
    m_window.resize(420, 700);
    QQmlComponent component(&m_engine);
    component.setData("import QtQuick\nimport Velmora.Discover\nNovelSearchScreen { anchors.fill: parent }",
                      QUrl(QStringLiteral("qrc:/test/Search.qml")));
    // The properties are set before the component is completed, so the screen starts with the
    // query and searches by itself. That is the first run.
    std::unique_ptr<QObject> screen(component.createWithInitialProperties(
        {{"model", QVariant::fromValue<QObject *>(&model)}, {"args", QVariantMap{{"initialQuery", "inn"}}}}));
    ASSERT_TRUE(screen) << component.errorString().toStdString();
    qobject_cast<QQuickItem *>(screen.get())->setParentItem(m_window.contentItem());
    m_window.show();
    ASSERT_TRUE(waitUntil([&] { return notifier->state().isComplete; }));
    EXPECT_EQ(runs, 1);

    // "Add source" opens the source picker; its add-a-site row opens the add-source sheet over it, and the
    // search runs again once, when both have closed: not behind the picker still shown, and not twice.
    QSignalSpy asked(&AddSourceSheets::instance(), &AddSourceSheets::openRequested);
    QMetaObject::invokeMethod(findNamed(screen.get(), "stripAddSource"), "clicked");
    QObject *picker = screen->findChild<QObject *>("searchSourcePicker");
    ASSERT_TRUE(picker);
    // The strip's button leads to the picker alone; the add-source sheet must not be asked for
    // yet.
    EXPECT_TRUE(asked.isEmpty());
    QMetaObject::invokeMethod(picker, "addCustomSourceRequested");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0][2].toBool()) << "the search's sources star what they add";
    // This scene has no sheet host, so nothing opens a real sheet, and the test reports its
    // closing by hand.
    AddSourceSheets::instance().sheetClosed();
    // Proving that something does not happen takes a fixed pause, long enough for a premature
    // search to be counted.
    QTest::qWait(400);
    EXPECT_EQ(runs, 1) << "the search ran again while the picker was still open";
    QMetaObject::invokeMethod(picker, "close");
    EXPECT_TRUE(waitUntil([&] { return runs == 2; }));
    // Waits again after the second run, since a repeated search would come just behind it.
    QTest::qWait(400);
    EXPECT_EQ(runs, 2) << "closing the picker after its add-source sheet searched twice";
    screen.reset();
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}
TEST_F(DiscoverScreenTest, TheModesCrossFadeAndSearchModeOpensEmpty)
{
    SearchNotifierDeps deps;
    // Unlike the fake service above, this one delivers a hit between start and complete, so there
    // is a result to draw.
    deps.serverStream = [](QString, QStringList sources, std::shared_ptr<CancelToken>,
                           std::function<void(const QJsonObject &)> on) -> QCoro::Task<> {
        on(QJsonObject{{"event", "start"}, {"sources", QJsonArray::fromStringList(sources)}});
        on(QJsonObject{{"event", "source_done"}, {"source", "royalroad.example"},
                       {"results", QJsonArray{QJsonObject{{"title", "The Wandering Inn"}, {"url", "https://royalroad.example/fiction/1"}}}}});
        on(QJsonObject{{"event", "complete"}});
        co_return;
    };
    auto notifier = std::make_shared<SearchNotifier>(deps);
    NovelSearchModel search(notifier, [] { return QStringList{"royalroad.example"}; });
    DiscoverListModel model(make());
    auto root = show(&model, 800);
    QObject *screen = findNamed(m_window.contentItem(), "discoverScreen");
    ASSERT_TRUE(screen);
    screen->setProperty("searchModel", QVariant::fromValue<QObject *>(&search));
    ASSERT_FALSE(UiSwitches::instance().animationsDisabled()) << "the fade needs its 180 ms";

    QMetaObject::invokeMethod(screen, "enterSearch");
    // Both views stand while the list fades out and the search fades in (the list goes only once faded).
    auto *list = qobject_cast<QQuickItem *>(findNamed(m_window.contentItem(), "discoverList"));
    // Looked up straight after the call, with no waiting in between, so the outgoing list is
    // caught before its fade can end.
    auto *view = qobject_cast<QQuickItem *>(findNamed(m_window.contentItem(), "discoverSearchView"));
    ASSERT_TRUE(list) << "the list left at once instead of fading out";
    ASSERT_TRUE(view);
    // The parent item is checked, not the list: the wrapper around each view is what gets disabled
    // and faded.
    EXPECT_FALSE(list->parentItem()->isEnabled()) << "the leaving view takes no input";
    EXPECT_TRUE(waitUntil([&] { return findNamed(m_window.contentItem(), "discoverList") == nullptr; }));
    // The list is removed at the end of the fade, so by then the search view must be fully opaque.
    EXPECT_DOUBLE_EQ(view->parentItem()->opacity(), 1.0);

    // Back clears the search; the list comes back, and search mode opens empty again.
    // A hit wears the Discover tab's look: the accent's book badge.
    search.search("inn");
    ASSERT_TRUE(waitUntil([&] { return notifier->state().isComplete; }));
    QQuickItem *badge = nullptr;
    // Hits are built a little after the search is complete, so the badge is waited for and not
    // looked up once.
    ASSERT_TRUE(waitUntil([&] { return (badge = qobject_cast<QQuickItem *>(findNamed(view, "searchHitBadge"))) != nullptr; }));
    EXPECT_TRUE(badge->isVisible());
    // Each hit is its own reader stop (not merged), which scrolls the list to it when reached.
    QObject *stop = findNamed(view, "searchHitStop");
    ASSERT_TRUE(stop) << "a hit is not wrapped as a reader stop";
    EXPECT_FALSE(stop->property("mergeDescendants").toBool());
    EXPECT_EQ(stop->property("label").toString(), "The Wandering Inn");
    QMetaObject::invokeMethod(screen, "exitSearch");
    // Read without waiting: leaving search clears the query at once, while the views still need
    // time to change over.
    EXPECT_EQ(notifier->state().query, QString());
    EXPECT_TRUE(waitUntil([&] { return findNamed(m_window.contentItem(), "discoverSearchView") == nullptr
                                       && findNamed(m_window.contentItem(), "discoverList") != nullptr; }));
    root.reset();
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}
