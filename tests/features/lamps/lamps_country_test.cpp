// The country screen on a loopback lamps service and a small region map written by the test (eight regions in
// an S-shaped country, one island label): the total, the ranking and its six rows, the user's own region, a
// lamp in another country or without a region, failed counts, a country without a map, the glow kept across
// rebuilds, and the country sheet's button only for a country with a region map; pictures at three widths in
// light, dark and e-ink go to $VELMORA_LAMPS_SHOTS.

#include "app/qml_modules.h"
#include "core/network/dio_client.h"
#include "core/state/app_scope.h"
#include "features/lamps/data/lamps_prefs.h"
#include "features/lamps/presentation/providers/lamps_providers.h"
#include "features/lamps/screens/lamps_country_model.h"
#include "features/lamps/screens/lamps_screen_model.h"
#include "features/lamps/screens/region_lamp_map_painter.h"
#include "shared/components/ui_switches.h"
#include "shared/navigation/navigation_requests.h"
#include "support/fake_http_server.h"
#include "support/find_named.h"
#include "support/inline_window.h"
#include "support/pull_refresh.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/theme_shots.h"
#include "support/wait_until.h"
#include "l10n/localizations.h"

#include <QFile>
#include <QJsonDocument>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {
const QByteArray kCountryWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.LampScreens
ApplicationWindow {
    color: AppColors.background
    LampsCountryScreen { objectName: "screen"; anchors.fill: parent; args: ({ country: "VN" }) }
}
)";

const QByteArray kLampsWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.LampScreens
ApplicationWindow {
    color: AppColors.background
    LampsScreen { objectName: "screen"; anchors.fill: parent; args: ({ circles: false }) }
}
)";

QString base36(int n) { return QString::number(n, 36); }

// A country 30 columns by 40 rows, winding down the grid; each five rows are one of eight regions.
QByteArray regionAsset()
{
    QStringList dots;
    for (int row = 0; row < 40; ++row)
        for (int col = 0; col < 30; ++col) {
            const double middle = 14 + 7 * std::sin(row / 7.0);
            if (std::abs(col - middle) > 5 - (row % 9) * 0.35)
                continue;
            dots << QStringLiteral("%1.%2.%3.%4").arg(base36(row), base36(col), base36(std::min(row / 5, 7)))
                        .arg((row * 7 + col * 3) % 10);
        }
    QJsonArray regions;
    const QStringList en{"Hanoi", "Hai Phong", "Nghe An", "Hue", "Da Nang", "Khanh Hoa", "Dong Nai", "Can Tho"};
    const QStringList vi{"Hà Nội", "Hải Phòng", "Nghệ An", "Huế", "Đà Nẵng", "Khánh Hòa", "Đồng Nai", "Cần Thơ"};
    for (int i = 0; i < 8; ++i)
        regions.append(QJsonObject{{"id", QStringLiteral("VN-%1").arg(i + 1)}, {"vi", vi[i]}, {"en", en[i]}});
    const QJsonObject asset{{"country", "VN"}, {"cols", 30}, {"rows", 40}, {"step", 0.25}, {"lon0", 102}, {"lat0", 23},
                            {"regions", regions}, {"dots", dots.join(',')},
                            {"islands", QJsonArray{QJsonObject{{"vi", "Đảo Ngọc"}, {"en", "Pearl Island"},
                                                               {"at", QJsonArray{108.375, 18.125}}}}}};
    return QJsonDocument(asset).toJson(QJsonDocument::Compact);
}

class LampsCountryTest : public ::testing::Test
{
protected:
    LampsCountryTest()
    {
        registerQmlModules();
        UiSwitches::instance().setAnimationsDisabled(true);
        write("world_dots.json", R"({"codes": ["VN", "TH"], "cols": 4, "rows": 4, "dots": "0.0.0,2.2.1",
            "nameLangs": ["en"], "names": {"VN": ["Vietnam"], "TH": ["Thailand"]}, "regions": ["VN"]})");
        write("regions_vn.json", regionAsset());
        AppScope::instance().set<LampAssets>(std::make_unique<LampAssets>(assets.path()));
        DioClient::instance().init();
        DioClient::instance().setBaseUrl(server.origin());
        server.route("GET", "/lamps", [this](const FakeHttpRequest &) {
            QJsonObject body{{"total", 40}, {"countries", QJsonObject{{"VN", 30}, {"TH", 10}}}};
            if (!mine.isEmpty())
                body["mine"] = mine;
            if (!hint.isEmpty())
                body["region_hint"] = hint;
            return FakeHttpReply::json(body);
        });
        server.route("GET", "/lamps/regions/VN", [this](const FakeHttpRequest &) {
            ++regionAsks;
            return failRegions ? FakeHttpReply::json(QJsonObject(), 500) : FakeHttpReply::json(regions);
        });
        server.route("GET", "/lamps/regions/TH", [this](const FakeHttpRequest &) {
            ++thaiRegionAsks;
            return FakeHttpReply::json(QJsonObject{{"country", "TH"}, {"regions", QJsonObject{{"TH-10", 4}}}, {"unplaced", 6}});
        });
        LampsStore::instance().invalidate(lampsTodayKey());
        LampsStore::instance().invalidateRegions("VN");
        LampsStore::instance().invalidateRegions("TH");
    }
    ~LampsCountryTest() override { UiSwitches::instance().setAnimationsDisabled(false); }

    void write(const QString &name, const QByteArray &text)
    {
        QFile f(assets.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Today's own lamp changes on the service; the shared snapshot is fetched again.
    void setMine(const QJsonObject &lamp)
    {
        mine = lamp;
        LampsStore::instance().invalidate(lampsTodayKey());
        ASSERT_TRUE(waitUntil([&] { return !LampsStore::instance().snapshot(lampsTodayKey()).loading; }));
    }
    static QStringList names(const QVariantList &rows)
    {
        QStringList out;
        for (const QVariant &row : rows)
            out << row.toMap().value("name").toString();
        return out;
    }

    TempDataDir data;
    ScopedAppScope scope;
    QTemporaryDir assets;
    FakeHttpServer server;
    QString dir = shotDirectory("VELMORA_LAMPS_SHOTS", "lamps_shots");
    QJsonObject mine{{"country", "VN"}, {"region", "VN-3"}, {"lit_at", "2026-03-01T21:04:00Z"}, {"country_lamps", 30}};
    QJsonObject regions{{"country", "VN"},
                        {"regions", QJsonObject{{"VN-1", 9}, {"VN-2", 2}, {"VN-3", 5}, {"VN-4", 1}, {"VN-5", 4},
                                                {"VN-6", 3}, {"VN-7", 1}, {"VN-XX", 4}}},
                        {"unplaced", 1}};
    QString hint;
    bool failRegions = false;
    int regionAsks = 0;
    int thaiRegionAsks = 0;
};
} // namespace

TEST_F(LampsCountryTest, TotalRankingOwnRegionAndFailures)
{
    LampsCountryModel model;
    model.setCountry("VN");
    ASSERT_TRUE(waitUntil([&] { return model.total().has_value() && model.ownRow(); }));
    EXPECT_EQ(model.name(), "Vietnam");
    EXPECT_EQ(*model.total(), 30);
    EXPECT_EQ(model.headline(), "30 lamps");
    {
        // A language chosen while the country page stays in the stack: its lines are worded again.
        QSignalSpy changed(&model, &LampsCountryModel::changed);
        const QString was = CurrentLocalizations::instance().chosenLanguage();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
        const QString french = model.headline();
        CurrentLocalizations::instance().setChosenLanguage(was);
        EXPECT_GE(changed.count(), 1);
        EXPECT_EQ(french, QStringLiteral("30 lampes"));
    }
    EXPECT_EQ(model.mapSemantics(), "World map of reading lamps, 30 lit today");
    EXPECT_TRUE(model.hasMap());
    EXPECT_EQ(model.unplacedText(), "1 lamp with no province, placed where people live.");

    // The six highest, the first bar full; an id the map does not know stands as itself; the own region marked.
    const QVariantList rows = model.brightest();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(names(rows).mid(0, 2), (QStringList{"Hanoi", "Nghe An"}));
    EXPECT_TRUE(names(rows).contains("VN-XX"));
    EXPECT_FALSE(names(rows).contains("Hue"));
    EXPECT_FALSE(names(rows).contains("Dong Nai"));
    EXPECT_DOUBLE_EQ(rows[0].toMap()["fraction"].toDouble(), 1.0);
    EXPECT_NEAR(rows[1].toMap()["fraction"].toDouble(), 5.0 / 9, 1e-9);
    for (const QVariant &row : rows)
        EXPECT_EQ(row.toMap()["mine"].toBool(), row.toMap()["id"] == "VN-3") << row.toMap()["id"].toString().toStdString();
    EXPECT_EQ(model.ownRegion(), "Nghe An");
    EXPECT_TRUE(model.ownRegionSet());
    EXPECT_EQ(model.myRegion(), "VN-3");

    // A lamp in this country without a region: the row says "Not set"; in another country: no row, no mark.
    setMine(QJsonObject{{"country", "VN"}, {"lit_at", "2026-03-01T21:04:00Z"}});
    EXPECT_TRUE(model.ownRow());
    EXPECT_EQ(model.ownRegion(), "Not set");
    EXPECT_FALSE(model.ownRegionSet());
    EXPECT_FALSE(model.myRegion());
    setMine(QJsonObject{{"country", "TH"}, {"region", "VN-3"}, {"lit_at", "2026-03-01T21:04:00Z"}});
    EXPECT_FALSE(model.ownRow());
    EXPECT_FALSE(model.myRegion());
    for (const QVariant &row : model.brightest())
        EXPECT_FALSE(row.toMap()["mine"].toBool());

    // A failed reload keeps the counts shown; failing with none loaded shows the error and the name.
    // A pull's indicator ends with the answer, whichever it is.
    failRegions = true;
    const int asked = regionAsks;
    QSignalSpy refreshed(&model, &LampsCountryModel::refreshed);
    model.refresh();
    ASSERT_TRUE(waitUntil([&] { return regionAsks > asked && !LampsStore::instance().regionCounts("VN").loading; }));
    ASSERT_EQ(refreshed.size(), 1);
    EXPECT_FALSE(refreshed.first().at(0).toString().isEmpty());
    EXPECT_FALSE(model.failed());
    EXPECT_EQ(model.headline(), "30 lamps");
    LampsStore store([]() -> LampsRepository & { return LampsStore::instance().repository(); });
    LampsCountryModel failing(store);
    failing.setCountry("VN");
    ASSERT_TRUE(waitUntil([&] { return failing.failed(); }));
    EXPECT_EQ(failing.headline(), "Vietnam");
    EXPECT_FALSE(failing.regionCounts());
    EXPECT_TRUE(failing.brightest().isEmpty());
    failRegions = false;
    model.refresh();
    ASSERT_TRUE(refreshed.wait(kPatienceMs));
    EXPECT_EQ(refreshed.last().at(0).toString(), QString());

    // A country without a region map: the counts' headline, no rows, no own row; none unplaced hides that line.
    LampsCountryModel thai;
    thai.setCountry("TH");
    ASSERT_TRUE(waitUntil([&] { return thai.total().has_value(); }));
    EXPECT_EQ(thai.headline(), "10 lamps");
    EXPECT_FALSE(thai.hasMap());
    EXPECT_TRUE(thai.brightest().isEmpty());
    EXPECT_FALSE(thai.ownRow());
    EXPECT_EQ(thai.unplacedText(), "6 lamps with no province, placed where people live.");
    LampsCountryModel nothing(store);
    EXPECT_EQ(nothing.unplacedText(), QString());
}

// The counts belong to the views that show them: a country opened again after its last view closed is asked
// for afresh, and a failure then shows as one, not behind the counts of the earlier visit. A view still open
// keeps them.
TEST_F(LampsCountryTest, CountsAreAskedAfreshOnceNoViewHoldsThem)
{
    auto first = std::make_unique<LampsCountryModel>();
    first->setCountry("VN");
    ASSERT_TRUE(waitUntil([&] { return first->regionCounts() != nullptr; }));
    const int whileOpen = regionAsks;
    LampsCountryModel beside;
    beside.setCountry("VN");
    QTest::qWait(100);
    EXPECT_EQ(regionAsks, whileOpen) << "shared while a view holds them";
    EXPECT_NE(beside.regionCounts(), nullptr);
    first.reset();
    beside.setCountry("TH");
    const int asked = regionAsks;
    failRegions = true;
    LampsCountryModel again;
    again.setCountry("VN");
    ASSERT_TRUE(waitUntil([&] { return regionAsks > asked; }));
    ASSERT_TRUE(waitUntil([&] { return !LampsStore::instance().regionCounts("VN").loading; }));
    EXPECT_EQ(again.regionCounts(), nullptr) << "no counts left from the earlier visit";
}

TEST_F(LampsCountryTest, ScreenMapGlowReuseAndPictures)
{
    InlineWindow s = InlineWindow::show(kCountryWindow, 800, 900);
    ASSERT_TRUE(s.window);
    QQuickItem *root = s.window->contentItem();
    QObject *screen = findNamed(root, "screen");
    ASSERT_TRUE(screen);
    auto *model = screen->findChild<LampsCountryModel *>();
    ASSERT_TRUE(model);
    ASSERT_TRUE(waitUntil([&] { return model->total().has_value() && model->ownRow(); }));
    auto *painter = qobject_cast<RegionLampMapPainter *>(findNamed(root, "regionMapPainter"));
    ASSERT_TRUE(painter);
    ASSERT_TRUE(waitUntil([&] { return painter->paints() > 0; }));
    // Square cells: as high as its 40 rows are at the width of its 30 columns.
    EXPECT_NEAR(painter->height(), painter->width() * 40 / 30, 0.01);
    EXPECT_DOUBLE_EQ(painter->painter().cell, painter->width() / 30);
    EXPECT_EQ(findNamed(root, "countryHeadline")->property("text").toString(), "30 lamps");
    EXPECT_TRUE(painter->painter().home.has_value());
    EXPECT_TRUE(painter->painter().halo);

    // The same counts again (the snapshot fetched anew) keep the glow list and paint nothing more.
    const auto glow = painter->painter().glow;
    QTest::qWait(200);
    const int painted = painter->paints();
    LampsStore::instance().invalidate(lampsTodayKey());
    ASSERT_TRUE(waitUntil([&] { return !LampsStore::instance().snapshot(lampsTodayKey()).loading; }));
    LampsStore::instance().invalidateRegions("VN");
    ASSERT_TRUE(waitUntil([&] { return !LampsStore::instance().regionCounts("VN").loading; }));
    QTest::qWait(200);
    settleUntil([&] { return painter->painter().glow == glow; });
    EXPECT_EQ(painter->painter().glow, glow);
    EXPECT_EQ(painter->paints(), painted);
    // New counts light anew.
    regions["regions"] = QJsonObject{{"VN-8", 12}};
    LampsStore::instance().invalidateRegions("VN");
    ASSERT_TRUE(waitUntil([&] { return painter->painter().glow != glow; }));
    EXPECT_EQ(findNamed(root, "countryHeadline")->property("text").toString(), "13 lamps");
    regions["regions"] = QJsonObject{{"VN-1", 9}, {"VN-2", 2}, {"VN-3", 5}, {"VN-4", 1}, {"VN-5", 4},
                                     {"VN-6", 3}, {"VN-7", 1}, {"VN-8", 6}};
    LampsStore::instance().invalidateRegions("VN");
    ASSERT_TRUE(waitUntil([&] { return model->total() == 32; }));

    // Lite tier and e-ink: no soft lights.
    UiSwitches::instance().setLiteTier(true);
    EXPECT_FALSE(painter->painter().halo);
    UiSwitches::instance().setLiteTier(false);
    EXPECT_TRUE(painter->painter().halo);

    auto *list = qobject_cast<QQuickItem *>(findNamed(root, "countryList"));
    ASSERT_TRUE(list);
    for (int w : {420, 800, 1400}) {
        s.window->resize(w, 900);
        list->setProperty("contentY", 0);
        QTest::qWait(150);
        saveThemeAndEinkShots(*s.window, dir, "lamps", "country-screen", w);
        list->setProperty("contentY", std::max(0.0, list->property("contentHeight").toDouble() - list->height()));
        QTest::qWait(150);
        saveThemeAndEinkShots(*s.window, dir, "lamps", "country-screen-end", w);
    }
}

// A shipped map on the country screen: the United States, across the 180th meridian, with a few states lit.
// Pulled down at the top, the counts are fetched again; the indicator stays until they have arrived.
TEST_F(LampsCountryTest, APullFetchesTheCountsAgainWithItsIndicator)
{
    InlineWindow s = InlineWindow::show(kCountryWindow, 800, 900);
    ASSERT_TRUE(s.window);
    QObject *screen = findNamed(s.window->contentItem(), "screen");
    ASSERT_TRUE(screen);
    auto *model = screen->findChild<LampsCountryModel *>();
    QObject *pull = findNamed(s.window->contentItem(), "countryPull");
    ASSERT_TRUE(model && pull);
    ASSERT_TRUE(waitUntil([&] { return model->total().has_value(); }));
    auto *controller = qobject_cast<PullActionsController *>(pull->property("controller").value<QObject *>());
    ASSERT_TRUE(controller);
    QSignalSpy refreshed(model, &LampsCountryModel::refreshed);
    const PullRefreshSeen seen = pullToRefresh(*controller, [&] { return refreshed.size() == 1; });
    EXPECT_TRUE(seen.ended);
    EXPECT_TRUE(seen.indicatorShown);
    EXPECT_TRUE(seen.indicatorGone) << "the indicator goes once the counts have arrived";
}

TEST_F(LampsCountryTest, TheShippedUnitedStatesMapPictured)
{
    AppScope::instance().set<LampAssets>(std::make_unique<LampAssets>());
    server.route("GET", "/lamps/regions/US", [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{
            {"country", "US"}, {"regions", QJsonObject{{"US-CA", 40}, {"US-TX", 25}, {"US-NY", 18}, {"US-AK", 2}, {"US-HI", 3}}}});
    });
    LampsStore::instance().invalidateRegions("US");
    InlineWindow s = InlineWindow::show(QByteArray(kCountryWindow).replace("\"VN\"", "\"US\""), 800, 900);
    ASSERT_TRUE(s.window);
    QQuickItem *root = s.window->contentItem();
    auto *model = findNamed(root, "screen")->findChild<LampsCountryModel *>();
    ASSERT_TRUE(model);
    ASSERT_TRUE(waitUntil([&] { return model->sheetRegions().size() == 4; }));
    auto *painter = qobject_cast<RegionLampMapPainter *>(findNamed(root, "regionMapPainter"));
    ASSERT_TRUE(painter);
    ASSERT_TRUE(waitUntil([&] { return painter->paints() > 0; }));
    const DotGrid &grid = model->regionMap()->grid;
    EXPECT_NEAR(painter->height(), painter->width() * grid.rows / grid.cols, 0.01);
    saveThemeShots(*s.window, dir, "lamps", "country-screen-us", 800);
}

TEST_F(LampsCountryTest, TheSheetOffersProvincesOnlyWithARegionMap)
{
    LampsScreenModel lamps;
    EXPECT_TRUE(lamps.countrySheet("VN")["regions"].toBool());
    EXPECT_FALSE(lamps.countrySheet("TH")["regions"].toBool());
    EXPECT_FALSE(lamps.countrySheet("vn")["regions"].toBool());

    // Five regions lit: the sheet shows the busiest four, the count in plain digits, bars against the first.
    regions["regions"] = QJsonObject{{"VN-1", 2}, {"VN-2", 1234}, {"VN-3", 9}, {"VN-4", 5}, {"VN-5", 7}};
    // The fixture's refresh of the Thai counts is the test's own ask; only later ones count against the sheet.
    ASSERT_TRUE(waitUntil([] {
        return !LampsStore::instance().regionCounts("TH").loading && !LampsStore::instance().regionCounts("VN").loading;
    }));
    thaiRegionAsks = 0;
    InlineWindow s = InlineWindow::show(kLampsWindow, 800, 900);
    ASSERT_TRUE(s.window);
    QQuickItem *root = s.window->contentItem();
    QObject *screen = findNamed(root, "screen");
    ASSERT_TRUE(screen);
    for (const char *code : {"VN", "TH"}) {
        QMetaObject::invokeMethod(screen, "openCountry", Q_ARG(QVariant, QVariant(QString::fromLatin1(code))));
        QObject *button = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (button = findNamed(root, "seeProvinces")); })) << code;
        QTest::qWait(300);
        settleUntil([&] { return button->property("visible").toBool() == (QByteArray(code) == "VN"); });
        EXPECT_EQ(button->property("visible").toBool(), QByteArray(code) == "VN") << code;
        if (QByteArray(code) == "VN") {
            const auto *face = button->property("background").value<QQuickItem *>();
            ASSERT_TRUE(face);
            EXPECT_EQ(face->height(), 50) << "the button's stadium is drawn the full 50 high";
            QObject *rows = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                rows = findNamed(root, "sheetRegions");
                return rows && rows->property("count").toInt() == 4;
            }));
            QStringList counts;
            QVariantList fractions;
            for (const QVariant &row : rows->property("model").toList()) {
                counts << row.toMap().value("countText").toString();
                fractions << row.toMap().value("fraction");
            }
            EXPECT_EQ(counts, (QStringList{"1234", "9", "7", "5"}));
            EXPECT_DOUBLE_EQ(fractions.first().toDouble(), 1.0);
            EXPECT_DOUBLE_EQ(fractions.last().toDouble(), 5.0 / 1234);
            // The sheet's spacing: 10 under the count line, each row 8 below the previous one, the button 18
            // under the last row; a row is as high as its name.
            auto *line = qobject_cast<QQuickItem *>(findNamed(root, "countryLine"));
            ASSERT_TRUE(line);
            auto top = [&](QQuickItem *item) { return item->mapToScene(QPointF(0, 0)).y(); };
            auto bottom = [&](QQuickItem *item) { return top(item) + item->height(); };
            QList<QQuickItem *> rowItems;
            for (int i = 0; i < 4; ++i) {
                QQuickItem *row = nullptr;
                QMetaObject::invokeMethod(rows, "itemAt", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, i));
                ASSERT_TRUE(row) << i;
                rowItems << row;
            }
            auto *name = qobject_cast<QQuickItem *>(findNamed(rowItems.first(), "sheetRegionName"));
            ASSERT_TRUE(name);
            EXPECT_DOUBLE_EQ(rowItems.first()->height(), name->height());
            EXPECT_DOUBLE_EQ(top(rowItems.first()) - bottom(line), 10);
            for (int i = 1; i < 4; ++i)
                EXPECT_DOUBLE_EQ(top(rowItems[i]) - bottom(rowItems[i - 1]), 8) << i;
            EXPECT_DOUBLE_EQ(top(qobject_cast<QQuickItem *>(button)) - bottom(rowItems.last()), 18);
            saveThemeShots(*s.window, dir, "lamps", "country-sheet-provinces", 800);
            // Pressed, the sheet closes and the country screen opens for the code.
            QSignalSpy pushes(&NavigationRequests::instance(), &NavigationRequests::pushRequested);
            QMetaObject::invokeMethod(button, "clicked");
            ASSERT_EQ(pushes.count(), 1);
            EXPECT_EQ(pushes.first().first().toString(), "/lamps/country/VN");
        } else {
            QMetaObject::invokeMethod(screen, "closeSheet");
        }
        ASSERT_TRUE(waitUntil([&] { return !findNamed(root, "seeProvinces"); }));
    }
    // A country without a region map asks for no region counts.
    EXPECT_EQ(thaiRegionAsks, 0);
}

TEST_F(LampsCountryTest, TheSettingsOfferTheCountrysProvincesAndSendThePick)
{
    QList<QJsonObject> posts;
    server.route("POST", "/lamps", [&](const FakeHttpRequest &r) {
        posts << r.json().toObject();
        QJsonObject lamp = mine;
        if (posts.last().contains("region"))
            lamp["region"] = posts.last()["region"];
        return FakeHttpReply::json(QJsonObject{{"total", 40}, {"mine", lamp}});
    });
    hint = "VN-9";
    setMine(mine);
    LampsScreenModel lamps;
    ASSERT_TRUE(waitUntil([&] { return lamps.mine(); }));

    // Today's lamp names its province beside the country and carries the country's flag.
    EXPECT_EQ(lamps.myLamp()["place"].toString(), "Vietnam, Nghe An");
    EXPECT_EQ(lamps.myLamp()["flag"].toString(), lampFlag("VN"));
    EXPECT_EQ(lamps.myLamp()["litIn"].toString(), "One of 30 lamps in Vietnam, Nghe An");

    // No choice made: the lamp's country decides the map; the region row reads "Not set".
    QVariantMap settings = lamps.settings();
    EXPECT_TRUE(settings["regions"].toBool());
    EXPECT_EQ(settings["regionValue"].toString(), "Not set");
    auto names = [](const QVariantList &rows) {
        QStringList out;
        for (const QVariant &row : rows)
            out << row.toMap()["name"].toString();
        return out;
    };
    QVariantMap picker = lamps.regionPicker("");
    EXPECT_EQ(picker["current"].toString(), "");
    EXPECT_TRUE(picker["suggested"].isNull()) << "no region has the hint's id";
    EXPECT_EQ(names(picker["rows"].toList()),
              (QStringList{"Can Tho", "Da Nang", "Dong Nai", "Hai Phong", "Hanoi", "Hue", "Khanh Hoa", "Nghe An"}));
    EXPECT_EQ(names(lamps.regionPicker(QString::fromUtf8("  HÀ NỘI ")).value("rows").toList()), QStringList{"Hanoi"});
    EXPECT_TRUE(lamps.regionPicker("nowhere")["rows"].toList().isEmpty());

    // A pick is stored and, with today's lamp lit, sent alone; "Not set" clears it and sends an empty region.
    lamps.pickRegion("VN-5");
    ASSERT_TRUE(waitUntil([&] { return posts.size() == 1 && !lamps.busy(); }));
    EXPECT_EQ(posts[0].keys(), (QStringList{"day_key", "region"}));
    EXPECT_EQ(posts[0]["region"].toString(), "VN-5");
    EXPECT_EQ(AppScope::instance().prefs().getString("lamps_region"), "VN-5");
    EXPECT_EQ(lamps.settings()["regionValue"].toString(), "Da Nang");
    EXPECT_EQ(lamps.regionPicker("")["current"].toString(), "VN-5");
    lamps.pickRegion("");
    ASSERT_TRUE(waitUntil([&] { return posts.size() == 2 && !lamps.busy(); }));
    EXPECT_EQ(posts[1]["region"], QJsonValue(""));
    EXPECT_FALSE(AppScope::instance().prefs().getString("lamps_region"));
    EXPECT_EQ(lamps.settings()["regionValue"].toString(), "Not set");

    // The service's guess names a region by one of its ids: it is suggested.
    hint = "VN-2";
    setMine(mine);
    ASSERT_TRUE(waitUntil([&] { return !lamps.regionPicker("")["suggested"].isNull(); }));
    EXPECT_EQ(lamps.regionPicker("")["suggested"].toMap()["name"].toString(), "Hai Phong");

    // A chosen country without a region map has no region row; before the lamp is lit nothing is sent.
    lamps.pickCountry("TH");
    ASSERT_TRUE(waitUntil([&] { return posts.size() == 3 && !lamps.busy(); }));
    EXPECT_FALSE(lamps.settings()["regions"].toBool());
    setMine(QJsonObject());
    LampsScreenModel unlit;
    ASSERT_TRUE(waitUntil([&] { return unlit.hasSnapshot() && !unlit.mine(); }));
    unlit.pickCountry("VN");
    unlit.pickRegion("VN-1");
    EXPECT_TRUE(unlit.settings()["regions"].toBool());
    EXPECT_EQ(unlit.settings()["regionValue"].toString(), "Hanoi");
    QTest::qWait(50);
    EXPECT_EQ(posts.size(), 3);

    // The sheet shows the row and opens the picker over the map.
    InlineWindow s = InlineWindow::show(kLampsWindow, 800, 900);
    ASSERT_TRUE(s.window);
    QQuickItem *root = s.window->contentItem();
    QObject *screen = findNamed(root, "screen");
    ASSERT_TRUE(screen);
    QMetaObject::invokeMethod(screen, "openSettings");
    QObject *row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = findNamed(root, "settingsRegion")) && row->property("visible").toBool(); }));
    EXPECT_EQ(row->property("value").toString(), "Hanoi");
    QMetaObject::invokeMethod(row, "tapped");
    QObject *list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = findNamed(root, "regionList")) && list->property("count").toInt() == 8; }));
    // While nothing is typed "Not set" heads the list, checked here since a province is chosen.
    auto *notSet = qobject_cast<QQuickItem *>(findNamed(root, "regionNotSet"));
    ASSERT_TRUE(notSet);
    EXPECT_TRUE(notSet->isVisible());
    EXPECT_GT(notSet->height(), 0);
    EXPECT_GT(notSet->width(), 0);
    EXPECT_FALSE(notSet->property("checked").toBool());
    // Its search takes the keys at once, as the country picker's does.
    for (const char key : {'h', 'u', 'e'})
        QTest::keyClick(s.window, key);
    EXPECT_TRUE(waitUntil([&] { return list->property("count").toInt() == 1; }))
        << "the search field did not take the keys";
}

TEST_F(LampsCountryTest, TheOwnRegionRowOpensTheSettingsWithTheStoredChoices)
{
    setMine(mine);
    LampsScreenModel lamps;
    ASSERT_TRUE(waitUntil([&] { return lamps.mine(); }));
    server.route("POST", "/lamps", [&](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"mine", mine}}); });
    lamps.pickCountry("VN");
    lamps.pickRegion("VN-1");
    ASSERT_TRUE(waitUntil([&] { return !lamps.busy(); }));

    // Opened from the country screen, the sheet shows the same rows as from the lamps screen.
    InlineWindow s = InlineWindow::show(kCountryWindow, 800, 900);
    ASSERT_TRUE(s.window);
    QQuickItem *root = s.window->contentItem();
    QObject *screen = findNamed(root, "screen");
    ASSERT_TRUE(screen);
    QMetaObject::invokeMethod(screen, "openSettings");
    QObject *country = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (country = findNamed(root, "settingsCountry")); }));
    EXPECT_TRUE(waitUntil([&] { return country->property("value").toString().endsWith("Vietnam"); }))
        << country->property("value").toString().toStdString();
    QObject *region = findNamed(root, "settingsRegion");
    ASSERT_TRUE(region);
    EXPECT_TRUE(waitUntil([&] { return region->property("visible").toBool(); }));
    EXPECT_EQ(region->property("value").toString(), "Hanoi");
}

// The lamps' place names and counts stand in texts of the program's language, so they follow that language and
// not the system's locale: with the program in French on an English system the counts are grouped the French way.
TEST(LampsLanguage, FollowsTheProgramsLanguageNotTheSystems)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    EXPECT_EQ(lampUiLanguage().toStdString(), "fr");
    EXPECT_EQ(lampGrouped(1234567), QLocale(QLocale::French).toString(qint64(1234567)));
    EXPECT_NE(lampGrouped(1234567), QStringLiteral("1,234,567"));
    CurrentLocalizations::instance().setChosenLanguage(QString());
    QLocale::setDefault(before);
}
