// The map assets' formats, the folding of the world grid, the lookups and the placement of lamps on the dots.
#include "features/lamps/domain/lamps.h"
#include "features/lamps/presentation/providers/lamps_providers.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {
// Feeds small hand-written grids and JSON texts through parsing, folding, lookups and lamp
// placement, then runs the lookups on the shipped assets. The small cases pin exact numbers, while
// the shipped ones check that world, region maps and known cities agree. A dot is given as row,
// column, place, population and inert flag, and lookups hand back indices into the list of dots,
// so the order in which dots are written matters. Text that is not valid JSON becomes an empty
// object here.
QJsonObject json(const QByteArray &text) { return QJsonDocument::fromJson(text).object(); }

QList<GridDot> parse(const QString &text)
{
    // The callback turns the third field into a place. It refuses numbers above 5, which lets a
    // test check that its error passes through the parser.
    return DotGrid::parseDots(text, [](int i) {
        if (i > 5)
            throw LampAssetError("outside");
        return QStringLiteral("P%1").arg(i);
    });
}

// A grid of `n` dots of one place in one row, populations as given.
DotGrid rowOf(const QString &place, const QList<int> &populations, const QList<bool> &inert = {})
{
    QList<GridDot> dots;
    // Everything lies in row 0 with the index as the column, so dot i sits in cell i. A list of
    // inert flags that is too short leaves the remaining dots not inert.
    for (int i = 0; i < populations.size(); ++i)
        dots.append(GridDot{0, i, place, populations[i], i < inert.size() && inert[i]});
    return DotGrid(int(populations.size()), 1, 1, 0, 0, dots);
}
} // namespace

TEST(DotGridTest, ParseEntries)
{
    EXPECT_TRUE(parse("").isEmpty());
    // A trailing comma adds no empty dot.
    EXPECT_EQ(parse("a.b.3,").size(), 1);
    // Fields are in base 36 and in either case: a is 10 and b is 11.
    EXPECT_EQ(parse("a.b.3").front(), (GridDot{10, 11, "P3", 0, false}));
    EXPECT_EQ(parse("A.B.3").front(), (GridDot{10, 11, "P3", 0, false}));
    struct Case { const char *entry; int population; bool inert; };
    // In the fourth field a final i marks the dot as inert and is not read as a digit; a missing
    // number means 0, and further fields are ignored.
    for (const Case &c : {Case{"0.0.0.7i", 7, true}, Case{"0.0.0.i", 0, true}, Case{"0.0.0.5", 5, false},
                          Case{"0.0.0.", 0, false}, Case{"0.0.0.5.x.y", 5, false}}) {
        const GridDot d = parse(c.entry).front();
        EXPECT_EQ(d.population, c.population) << c.entry;
        EXPECT_EQ(d.inert, c.inert) << c.entry;
    }
    // An entry with fewer than three fields is skipped silently, whereas an empty or unreadable
    // field within three is an error.
    EXPECT_TRUE(parse("1.2").isEmpty());
    EXPECT_THROW(parse("1..2"), LampAssetError);
    EXPECT_THROW(parse("1.#.2"), LampAssetError);
    EXPECT_THROW(parse("1.1.9"), LampAssetError);
}

TEST(DotGridTest, LookupsAndSharedCells)
{
    const DotGrid g(4, 2, 1, 0, 0, {GridDot{0, 1, "A"}, GridDot{1, 0, "B"}, GridDot{0, 1, "B"}});
    // Cell number is columns times row plus column, here 4 * 0 + 1 = 1. Dots 0 and 2 share it and
    // the later one is kept.
    EXPECT_EQ(g.cellDots.value(1), 2);
    // Sharing a cell takes nothing away from a place: dot 2 is listed for B and dot 0 still for A.
    EXPECT_EQ(g.dotsOf("B"), QList<int>({1, 2}));
    EXPECT_EQ(g.dotsOf("A"), QList<int>({0}));
    EXPECT_TRUE(g.dotsOf("a").isEmpty());
    EXPECT_EQ(g.placeDots.front().first, "A");
    const QPointF ll = g.lonLatOf(g.dots[1].centre());
    // Going to longitude and latitude and back must return the same cell centre.
    EXPECT_EQ(g.cellOf(ll.x(), ll.y()), g.dots[1].centre());
}

TEST(DotGridTest, Folding)
{
    // One dot of population 9 for A against two of 0 for B: 19 against 20.
    DotGrid g(5, 2, 1, 0, 0, {GridDot{0, 0, "A", 9}, GridDot{0, 1, "B", 0}, GridDot{1, 1, "B", 0, true}, GridDot{1, 4, "C"},
                              GridDot{0, 2, "D"}, GridDot{0, 3, "E"}});
    const DotGrid f = g.folded();
    // Blocks of two by two become one cell, and an odd edge is rounded up: 5 columns give 3, 2
    // rows give 1.
    EXPECT_EQ(f.cols, 3);
    EXPECT_EQ(f.rows, 1);
    ASSERT_EQ(f.dots.size(), 3);
    // The sums fit a weight of 10 plus the population for each dot: 9 + 10 = 19 for A, 10 + 10 =
    // 20 for B. The place comes from the winner, yet the population of 9 is A's, and one inert dot
    // among the three makes the result inert.
    EXPECT_EQ(f.dots[0], (GridDot{0, 0, "B", 9, true}));
    EXPECT_EQ(f.dots[1].place, "D"); // equal sums: the first dot's place
    EXPECT_EQ(f.dots[2], (GridDot{0, 2, "C", 0, false}));
}

TEST(WorldDotsTest, FromJsonAndNames)
{
    const WorldDots w = WorldDots::fromJson(json(R"({"codes": ["DE", "VN"], "cols": 4, "rows": 4, "dots": "0.0.0,2.2.1.3",
        "nameLangs": ["en", "vi"], "names": {"DE": ["Germany", "Đức"], "VN": ["Vietnam"], "FR": []}, "regions": ["VN"]})"));
    EXPECT_EQ(w.grid.step, 2);
    EXPECT_EQ(w.grid.lon0, -179);
    EXPECT_EQ(w.grid.lat0, 83);
    EXPECT_EQ(w.grid.dots.size(), 2);
    // Written at row 2, column 2 and found at 1, 1: the world is folded while it is read, which
    // also explains the step of 2.
    EXPECT_EQ(w.grid.dots[1], (GridDot{1, 1, "VN", 3, false}));
    // Codes are looked up in any case. A language without a name falls back to the first name, and
    // a country without names to its code in capitals.
    EXPECT_EQ(w.countryName("de", "vi"), "Đức");
    EXPECT_EQ(w.countryName("VN", "vi"), "Vietnam");
    EXPECT_EQ(w.countryName("DE", "fr"), "Germany");
    EXPECT_EQ(w.countryName("fr", "en"), "FR");
    EXPECT_EQ(w.countryName("xx", "en"), "XX");
    EXPECT_TRUE(w.regions.contains("VN"));

    // In turn: no codes, a count given as text, a dot pointing past the codes, names that are no
    // list, and a name that is no text. Each must throw rather than yield a partial world.
    for (const char *bad : {R"({"cols": 1, "rows": 1, "dots": ""})", R"({"codes": ["DE"], "cols": "1", "rows": 1, "dots": ""})",
                            R"({"codes": ["DE"], "cols": 1, "rows": 1, "dots": "0.0.1"})",
                            R"({"codes": ["DE"], "cols": 1, "rows": 1, "dots": "", "names": {"DE": "Germany"}})",
                            R"({"codes": ["DE"], "cols": 1, "rows": 1, "dots": "", "names": {"DE": [1]}})"})
        EXPECT_THROW(WorldDots::fromJson(json(bad)), LampAssetError) << bad;
}

TEST(RegionMapTest, FromJsonAndLookups)
{
    const RegionMap m = RegionMap::fromJson(json(R"({"country": "VN", "cols": 2, "rows": 2, "step": 0.5, "lon0": 102, "lat0": 23,
        "regions": [{"id": "VN-HN", "vi": "Hà Nội", "en": "Hanoi", "old": ["VN-64"]}, {"id": "VN-SG", "vi": "TP HCM", "en": "HCMC"}],
        "dots": "0.0.0.5,1.1.1", "islands": [{"vi": "Hoàng Sa", "en": "Paracel", "at": [112, 16.5]}]})"));
    EXPECT_EQ(m.grid.dots.size(), 2);
    EXPECT_EQ(m.grid.dots[1].place, "VN-SG");
    // The pair is longitude first, then latitude.
    EXPECT_EQ(m.islands.front().at, QPointF(112, 16.5));
    // A hint may use a former id and still finds the region; the plain lookup accepts current ids
    // only.
    EXPECT_EQ(m.regionForHint(QStringLiteral("VN-64"))->id, "VN-HN");
    EXPECT_FALSE(m.region(QStringLiteral("VN-64")));
    EXPECT_EQ(m.region(QStringLiteral("VN-SG"))->nameIn("vi"), "TP HCM");
    // Languages other than those in the file get the English name.
    EXPECT_EQ(m.region(QStringLiteral("VN-HN"))->nameIn("de"), "Hanoi");
    EXPECT_FALSE(m.region(std::nullopt));
    // A position needs two numbers, and the step has no default: either lack makes the whole map
    // invalid.
    EXPECT_THROW(RegionMap::fromJson(json(R"({"country": "VN", "cols": 2, "rows": 2, "step": 1, "lon0": 0, "lat0": 0,
        "regions": [], "dots": "", "islands": [{"vi": "a", "en": "b", "at": [1]}]})")), LampAssetError);
    EXPECT_THROW(RegionMap::fromJson(json(R"({"country": "VN", "cols": 2, "rows": 2, "lon0": 0, "lat0": 0,
        "regions": [], "dots": ""})")), LampAssetError);
}

TEST(LampAssetsTest, WorldAndRegionsFromFiles)
{
    QTemporaryDir dir;
    // The file is closed, and so written out, when the lambda returns. A failed ASSERT leaves only
    // the lambda.
    const auto write = [&](const QString &name, const QByteArray &text) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("world_dots.json", R"({"codes": ["VN", "TH"], "cols": 2, "rows": 2, "dots": "0.0.0", "regions": ["VN"]})");
    write("regions_vn.json", R"({"country": "VN", "cols": 1, "rows": 1, "step": 1, "lon0": 0, "lat0": 0, "regions": [], "dots": ""})");
    write("regions_th.json", R"({"country": "TH", "cols": 1, "rows": 1, "step": 1, "lon0": 0, "lat0": 0, "regions": [], "dots": ""})");
    LampAssets assets(dir.path());
    // The code is matched exactly against the world's list, while the file name uses it in small
    // letters.
    EXPECT_TRUE(assets.regionMap("VN"));
    EXPECT_FALSE(assets.regionMap("vn"));
    EXPECT_FALSE(assets.regionMap("TH")); // not listed, though a file exists

    LampAssets missing(dir.filePath("none"));
    // Asked twice on purpose: a failed load must throw again and not leave an empty world behind
    // for the second caller.
    EXPECT_THROW(missing.worldDots(), LampAssetError);
    EXPECT_THROW(missing.worldDots(), LampAssetError);
}

TEST(LampAssetsTest, TheShippedWorld)
{
    const WorldDots &w = LampAssets::instance().worldDots();
    EXPECT_GT(w.grid.dots.size(), 3000);
    EXPECT_EQ(w.nameLangs.size(), 12);
    EXPECT_EQ(w.countryName("VN", "vi"), QString::fromUtf8("Việt Nam"));
    // No counts at all: finding countries and their positions must not depend on lamps.
    GlobeData data(w, {});
    EXPECT_EQ(data.countryAt(10.5, 51), "DE");
    EXPECT_EQ(data.countryAt(-40, 30), std::nullopt); // the Atlantic
    for (const char *code : {"DE", "SG", "VN", "US", "BR"})
        EXPECT_TRUE(data.lonLatOf(code)) << code;
}

// Every region map the application ships: listed by the world and only then, each region with dots, an id of its
// country and both names, and a few cities landing in the region they belong to (longitudes as people write them,
// also for the countries that reach across the 180th meridian).
TEST(LampAssetsTest, TheShippedRegionMaps)
{
    LampAssets &assets = LampAssets::instance();
    const WorldDots &w = assets.worldDots();
    QStringList files;
    for (const QString &code : w.regions)
        files << QStringLiteral("regions_%1.json").arg(code.toLower());
    // Sorted like the directory listing, so the comparison fails for a listed map without a file
    // and for a file that is not listed.
    files.sort();
    EXPECT_EQ(QDir(QStringLiteral(":/assets/lamps")).entryList({QStringLiteral("regions_*.json")}, QDir::Files, QDir::Name),
              files);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(w.regions.isEmpty());
    for (const QString &code : w.regions) {
        const std::shared_ptr<const RegionMap> map = assets.regionMap(code);
        ASSERT_TRUE(map) << code.toStdString();
        ASSERT_FALSE(map->regions.isEmpty()) << code.toStdString();
        QSet<QString> ids;
        for (const LampRegion &r : map->regions) {
            EXPECT_TRUE(r.id.startsWith(code + QLatin1Char('-'))) << r.id.toStdString();
            EXPECT_FALSE(ids.contains(r.id)) << r.id.toStdString();
            ids.insert(r.id);
            EXPECT_FALSE(map->grid.dotsOf(r.id).isEmpty()) << r.id.toStdString();
            EXPECT_FALSE(r.en.isEmpty()) << r.id.toStdString();
            EXPECT_FALSE(r.vi.isEmpty()) << r.id.toStdString();
        }
        // Each region has dots, as checked above, so equal sizes mean that no dot belongs to a
        // place outside the list.
        EXPECT_EQ(map->grid.placeDots.size(), map->regions.size()) << code.toStdString();
    }

    const struct {
        const char *country;
        double lon, lat;
        const char *region;
    } cities[] = {
        {"US", -97.7, 31.0, "US-TX"},   {"US", -150.0, 64.0, "US-AK"}, {"US", -155.5, 19.6, "US-HI"},
        {"RU", 129.7, 62.5, "RU-SA"},   {"RU", 176.0, 66.0, "RU-CHU"}, {"AU", 147.0, -32.0, "AU-NSW"},
        {"BR", -49.0, -22.0, "BR-SP"},  {"CN", 102.5, 30.5, "CN-SC"},  {"IN", 78.0, 20.5, "IN-MH"},
        {"AR", -68.8, -34.5, "AR-M"},   {"CA", -98.0, 55.0, "CA-MB"},
    };
    for (const auto &c : cities) {
        const std::shared_ptr<const RegionMap> map = assets.regionMap(QString::fromLatin1(c.country));
        ASSERT_TRUE(map) << c.country;
        // The result is a fractional cell position; rounding down gives column and row, which form
        // the key used by cellDots.
        const QPointF cell = map->grid.cellOf(c.lon, c.lat);
        const int at = map->grid.cols * int(std::floor(cell.y())) + int(std::floor(cell.x()));
        // Stops here on an empty cell, because reading a missing key would yield 0 and compare the
        // wrong dot.
        ASSERT_TRUE(map->grid.cellDots.contains(at)) << c.region;
        EXPECT_EQ(map->grid.dots[map->grid.cellDots[at]].place, c.region);
    }
    // Two ids for one region: the former one leads to the current one.
    EXPECT_EQ(assets.regionMap("IN")->regionForHint(QStringLiteral("IN-DD"))->id, "IN-DH");
    EXPECT_FALSE(assets.regionMap("CN")->region(QStringLiteral("CN-TW"))); // a country of its own on the globe
}

TEST(LampPlacementTest, ShuffleAndRanking)
{
    EXPECT_EQ(LampPlacement::seedOf(""), 17u);
    EXPECT_EQ(LampPlacement::shuffled({}, "x"), QList<int>());
    EXPECT_EQ(LampPlacement::shuffled({4}, "x"), QList<int>({4}));
    const QList<int> all{0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(LampPlacement::shuffled(all, "DE"), LampPlacement::shuffled(all, "DE"));
    // Sorting brings back the input, so the shuffle neither loses nor repeats an index; the line
    // above shows that the same text gives the same order.
    QList<int> sorted = LampPlacement::shuffled(all, "DE");
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, all);
    const DotGrid g = rowOf("A", {1, 5, 5, 0}, {false, false, false, true});
    const QList<int> ranked = LampPlacement::byPopulation(g, {0, 1, 2, 3}, "A");
    // The two dots of population 5 may come in either order, so only the tail is fixed: population
    // 1, then the inert dot. The home dot is whatever ranks first.
    EXPECT_EQ(ranked.mid(2), QList<int>({0, 3}));
    EXPECT_EQ(*homeDot(g, "A"), ranked.front());
    EXPECT_EQ(LampPlacement::textHash(""), 1u);
}

TEST(LampPlacementTest, Glow)
{
    const DotGrid g = rowOf("DE", {1, 9, 2, 8, 3, 7, 0, 0, 0, 0});
    // Three lamps go to the three most populous dots, with 9, 8 and 7, at indices 1, 3 and 5.
    const std::vector<double> three = lampGlow(g, {{"DE", 3}});
    for (int i = 0; i < 10; ++i) {
        const bool lit = i == 1 || i == 3 || i == 5;
        EXPECT_EQ(three[size_t(i)] > 0, lit) << i;
        if (lit) {
            // The level is 0.62, and each dot varies it by a factor from 0.78 up to 1.
            EXPECT_GE(three[size_t(i)], 0.62 * 0.78 - 1e-9);
            EXPECT_LT(three[size_t(i)], 0.62);
        }
    }
    EXPECT_EQ(three, lampGlow(g, {{"DE", 3}}));
    const std::vector<double> forty = lampGlow(g, {{"DE", 40}});
    const std::vector<double> twenty = lampGlow(g, {{"DE", 20}});
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_GT(forty[i], 0.78 - 1e-9);
        // The variation of a dot is the same for both counts and cancels out in the ratio. Twenty
        // lamps on ten dots are two a dot, a third of the way from one to four: 0.62 + 0.38 / 3 =
        // 0.747.
        EXPECT_NEAR(twenty[i] / forty[i], 0.62 + 1.0 / 3 * 0.38, 1e-9); // level 0.747
    }
    // A count of zero, a negative count and a place without dots light nothing.
    for (double v : lampGlow(g, {{"DE", 0}, {"FR", -2}}))
        EXPECT_EQ(v, 0);
    // Inert dots are not lit whatever the count, but one can still serve as the home dot.
    const DotGrid allInert = rowOf("IS", {3, 3}, {true, true});
    for (double v : lampGlow(allInert, {{"IS", 5}}))
        EXPECT_EQ(v, 0);
    EXPECT_TRUE(homeDot(allInert, "IS"));
}

TEST(LampPlacementTest, Spread)
{
    const DotGrid g = rowOf("DE", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    // Two lamps light the two most populous dots; spread 5 passes over them and lights the next five.
    std::vector<double> base = lampGlow(rowOf("DE", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}), {{"DE", 2}});
    // Confirms that the two lamps sit on dots 0 and 1, as the loop below starts at index 2 on that
    // assumption.
    ASSERT_GT(base[0], 0);
    ASSERT_GT(base[1], 0);
    const std::vector<double> spread = lampGlow(g, {{"DE", 2}}, 5);
    int extra = 0;
    for (size_t i = 2; i < 10; ++i)
        if (spread[i] > 0) {
            ++extra;
            EXPECT_GE(spread[i], 0.5);
            EXPECT_LT(spread[i], 0.65);
            // Populations fall with the index, so the five extra dots must be 2 to 6, and 7 to 9
            // stay dark.
            EXPECT_LE(i, 6u);
        }
    EXPECT_EQ(extra, 5);
}

TEST(GlobeDataTest, HeatRankingAndLookups)
{
    WorldDots w;
    w.grid = DotGrid(4, 3, 10, -15, 10,
                     {GridDot{1, 0, "DE", 5}, GridDot{1, 3, "FR", 2}, GridDot{1, 1, "DE", 1}, GridDot{2, 2, "IS", 1, true}});
    GlobeData d(w, {{"FR", 1}, {"DE", 10}, {"XX", 1000}, {"IS", 3}});
    EXPECT_EQ(d.ranked.front().first, "XX"); // no dots, still ranked and still the top
    // Dot 3 is inert and stays out although IS has a count of 3.
    EXPECT_EQ(d.litDots, std::vector<int>({0, 1, 2}));
    // With DE at 10 against a top of 1000, the heat has to lie below the plain glow of the same
    // dot.
    EXPECT_LT(d.heat[0], lampGlow(w.grid, d.counts())[0]);
    EXPECT_EQ(d.lonLatOf("de"), d.lonLatOf("DE"));
    // An inert dot still gives its country a position; a code without dots has none.
    EXPECT_TRUE(d.lonLatOf("IS"));
    EXPECT_FALSE(d.lonLatOf("XX"));
    // Just west of the first column: the last column's dot (the grid wraps at the date line).
    EXPECT_EQ(d.countryAt(-15 - 10, 0), "FR");
    // Latitude does not wrap: 35 degrees is 25 above the first row and finds nothing.
    EXPECT_EQ(d.countryAt(-15, 10 + 25), std::nullopt);
    // The view angles are in radians. Dot 0 lies at latitude 0 and longitude -15, so a view
    // centred there sees it at the full depth of 1.
    EXPECT_NEAR(d.z(0, -15 * M_PI / 180, 0), 1.0, 1e-9);
    // Countries without a positive count are left out of the ranking as well as of the lit dots.
    GlobeData none(w, {{"DE", 0}, {"FR", -2}});
    EXPECT_TRUE(none.ranked.isEmpty());
    EXPECT_TRUE(none.litDots.empty());
}
