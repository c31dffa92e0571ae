// The globe's projection, its frame and the view's motion and gestures, on a small world driven by hand.
#include "features/lamps/globe/lamp_globe.h"
#include "shared/components/ambient_ticker.h"
#include "support/run_task.h"
#include <QQuickWindow>

#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {
// A 2-degree world: one dot each for a few places at chosen latitudes and longitudes.
WorldDots smallWorld()
{
    // lon0 -179, lat0 83, step 2: column c lies at -179 + 2c, row r at 83 - 2r.
    const auto dot = [](double lat, double lon, const char *place, int population = 1) {
        return GridDot{int(std::lround((83 - lat) / 2)), int(std::lround((lon + 179) / 2)), QString::fromLatin1(place), population};
    };
    WorldDots w;
    w.grid = DotGrid(180, 70, 2, -179, 83,
                     {dot(51, 9, "DE", 5), dot(71, 25, "NO"), dot(-15, -47, "BR"), dot(-33, -71, "CL"), dot(15, -171, "WS"),
                      dot(-59, -69, "AQ")});
    w.nameLangs = {"en"};
    w.names = {{"DE", {"Germany"}}, {"WS", {"Samoa"}}};
    return w;
}

std::unique_ptr<LampGlobe> globeOf(const QString &home = QString(), bool still = false)
{
    auto g = std::make_unique<LampGlobe>();
    g->setStill(still);
    g->setHomeText(home);
    g->setWorld(smallWorld());
    g->setSize(QSizeF(400, 400));
    return g;
}

double lonOf(const LampGlobe &g, const char *code) { return const_cast<LampGlobe &>(g).data()->lonLatOf(code)->x(); }
} // namespace

TEST(GlobeGeoTest, ProjectionAndInverse)
{
    const GlobeGeo geo(QSizeF(400, 300), 20, 30, 1);
    EXPECT_DOUBLE_EQ(geo.radius, 135);
    const GlobeGeo::Point centre = geo.project(30, 20);
    EXPECT_NEAR(centre.at.x(), 200, 1e-9);
    EXPECT_NEAR(centre.at.y(), 150, 1e-9);
    EXPECT_NEAR(centre.z, 1, 1e-12);
    EXPECT_EQ(geo.unproject(QPointF(200, 150)), QPointF(20, 30));
    EXPECT_FALSE(geo.unproject(QPointF(200 + 136, 150)));
    const GlobeGeo::Point p = geo.project(45, -10);
    const std::optional<QPointF> back = geo.unproject(p.at);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x(), -10, 1e-9);
    EXPECT_NEAR(back->y(), 45, 1e-9);
    const GlobeGeo far(QSizeF(400, 400), 179, 0, 1);
    const std::optional<QPointF> east = far.unproject(far.project(0, -175).at);
    EXPECT_NEAR(east->x(), -175, 1e-9); // back in [-180, 180)
}

TEST(GlobeGeoTest, CountsAndInk)
{
    EXPECT_EQ(globeCount(999), "999");
    EXPECT_EQ(globeCount(1000), "1,000");
    EXPECT_EQ(globeCount(1234567), "1,234,567");
    EXPECT_TRUE(GlobeInk::isDark(QColor(0xFF141312)));
    EXPECT_FALSE(GlobeInk::isDark(QColor(0xFFF7F3EC)));
    const GlobeInk eink(QColor(Qt::white), false, true, QColor(0x61000000), QColor(Qt::black));
    EXPECT_EQ(eink.lamp, QColor(Qt::black));
    EXPECT_EQ(eink.land, QColor(0x61000000));
}

TEST(GlobeFrameTest, HaloClipAndModes)
{
    WorldDots w = smallWorld();
    GlobeData data(w, {{"DE", 3}, {"WS", 1500}});
    GlobeFrameBuilder builder(GlobeInk(QColor(0xFF141312), true, false, QColor(0x61EDEAE3), QColor(0xFFEDEAE3)),
                              [](const QString &t) { return 6.0 * t.size(); });
    GlobeFrame frame;
    GlobeFrameInput in;
    in.size = QSizeF(400, 300);
    in.lon = 9;
    in.tilt = 40;
    in.labels = true;
    builder.build(data, in, frame);
    double reach = 0;
    for (const GlobeVertex &v : frame.vertices)
        reach = std::max(reach, std::hypot(v.x - 200.0, v.y - 150.0));
    EXPECT_NEAR(reach, 0.504 * 300, 0.01);
    EXPECT_FALSE(frame.clip);
    EXPECT_EQ(frame.lampDots, 1); // DE faces the viewer, WS is behind
    ASSERT_FALSE(frame.texts.isEmpty());
    EXPECT_EQ(frame.texts.front().text, QString::fromUtf8("Germany · 3"));
    in.lon = -171;
    in.tilt = 15;
    in.zoom = 1.03;
    builder.build(data, in, frame);
    EXPECT_TRUE(frame.clip);
    EXPECT_EQ(frame.texts.front().text, QString::fromUtf8("Samoa · 1,500"));

    in.lamps = {GlobeLamp{"Ana", "WS", true}, GlobeLamp{"Bo", "WS", false}};
    builder.build(data, in, frame);
    EXPECT_EQ(frame.lampDots, 0); // lamps mode: every dot is land, no chips
    EXPECT_EQ(frame.landDots, 1);
    QStringList labels;
    for (const GlobeText &t : frame.texts)
        labels << t.text;
    EXPECT_EQ(labels, QStringList({"Ana", "Bo"}));
}

TEST(LampGlobeTest, StartView)
{
    struct Case { const char *home; double lon; double tilt; };
    for (const Case &c : {Case{"DE", 9, 30.6}, Case{"NO", 25, 40}, Case{"AQ", -69, -30}, Case{"", 105, 12}, Case{"XX", 105, 12}}) {
        const auto g = globeOf(QString::fromLatin1(c.home));
        EXPECT_DOUBLE_EQ(g->viewLon(), c.lon) << c.home;
        EXPECT_NEAR(g->viewTilt(), c.tilt, 1e-9) << c.home;
    }
    // Made by QML, the inputs arrive in the page's order: counts (which build the globe's data) before the home.
    LampGlobe declared;
    QQmlParserStatus &building = declared;
    building.classBegin();
    declared.setWorld(smallWorld());
    declared.setCounts({{"DE", 3}});
    declared.setHomeText("DE");
    building.componentComplete();
    EXPECT_DOUBLE_EQ(declared.viewLon(), 9) << "the view starts at the home given after the counts";
}

TEST(LampGlobeTest, FlightTakesTheShortWayAndCompletes)
{
    const auto g = globeOf("WS");
    // Two flights in a row: the first completes when the second starts.
    g->tick(0);
    const double start = g->viewLon();
    const std::shared_ptr<GlobeFlight> first = g->face("DE");
    ASSERT_TRUE(first);
    const std::shared_ptr<GlobeFlight> second = g->face("WS");
    EXPECT_TRUE(first->done()); // replaced
    for (double t = 0.02; t < 1; t += 0.02)
        g->tick(t);
    EXPECT_TRUE(second->done());
    EXPECT_NEAR(g->viewLon(), start, 1e-9);

    LampGlobeController controller;
    EXPECT_FALSE(controller.offsetOf("DE"));
    g->setController(&controller);
    EXPECT_TRUE(controller.offsetOf("WS"));
    EXPECT_FALSE(controller.offsetOf("BR")); // far side
    auto facing = controller.face("XX");
    runTask(std::move(facing)); // no home: completes at once
    const auto h = globeOf("", false);
    h->tick(0);
    // From view longitude 105 turn to a country at -171: the nearest way is 84 degrees east (to 189).
    h->face("WS");
    for (double t = 0.02; t < 1; t += 0.02)
        h->tick(t);
    EXPECT_NEAR(h->viewLon(), 189, 1e-6);
    EXPECT_GT(h->viewLon(), 180); // the view longitude may leave -180..180
}

TEST(LampGlobeTest, DragCancelsTheFlightAndStillJumps)
{
    const auto g = globeOf();
    g->tick(0);
    const std::shared_ptr<GlobeFlight> flight = g->face("BR");
    g->tick(0.1);
    g->pan(QPointF(10, 0));
    EXPECT_TRUE(flight->done());
    EXPECT_FALSE(g->flying());
    const double after = g->viewLon();
    g->tick(1.0); // the rotation waits 2.5 s after a drag
    EXPECT_DOUBLE_EQ(g->viewLon(), after);

    const auto still = globeOf("", true);
    EXPECT_FALSE(still->ticking());
    EXPECT_FALSE(still->face("BR"));
    EXPECT_DOUBLE_EQ(still->viewLon(), lonOf(*still, "BR"));
    EXPECT_DOUBLE_EQ(still->viewTilt(), -15);
}

TEST(LampGlobeTest, TheIdleSpinStepsOnTheSharedBeatAndAFlightOnItsOwnClock)
{
    QQuickWindow window;
    window.resize(420, 420);
    const auto g = globeOf();
    g->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isExposed(); }));
    const int before = AmbientTicker::instance().listeners();
    ASSERT_TRUE(QTest::qWaitFor([&] { return g->ticking(); }));
    EXPECT_EQ(AmbientTicker::instance().listeners(), before + 1) << "the idle spin runs a timer of its own";
    // A flight answers the user at the display's rate; the beat is let go meanwhile.
    const std::shared_ptr<GlobeFlight> flight = g->face("BR");
    ASSERT_TRUE(flight);
    EXPECT_EQ(AmbientTicker::instance().listeners(), before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return flight->done(); }));
    EXPECT_EQ(AmbientTicker::instance().listeners(), before + 1);
    g->setParentItem(nullptr);
    EXPECT_EQ(AmbientTicker::instance().listeners(), before);
}

TEST(LampGlobeTest, WheelPinchTapAndFullScreen)
{
    const auto g = globeOf();
    g->wheel(100, QPointF(200, 200));
    EXPECT_DOUBLE_EQ(g->zoom(), 1); // only in full screen
    g->openFullByClick();
    ASSERT_TRUE(g->full());
    g->wheel(-100, QPointF(200, 200));
    EXPECT_NEAR(g->zoom(), std::exp(0.25), 1e-9);
    g->wheel(100, QPointF(200, 200));
    EXPECT_NEAR(g->zoom(), 1, 1e-9);
    g->wheel(100, QPointF(200, 200));
    EXPECT_NEAR(g->zoom(), 1, 1e-9); // not below the lowest zoom
    for (int i = 0; i < 20; ++i)
        g->wheel(-100, QPointF(200, 200));
    EXPECT_DOUBLE_EQ(g->zoom(), 3);
    g->closeFull();
    EXPECT_DOUBLE_EQ(g->zoom(), 1);

    // A pinch inside the page opens full screen past 1.04, and a pinch in does nothing.
    g->pointerDown(QPointF(190, 200));
    g->pointerDown(QPointF(210, 200));
    g->scaleStart();
    g->scaleUpdate(2, 0.9, QPointF(), QPointF(200, 200));
    EXPECT_FALSE(g->full());
    g->scaleUpdate(2, 1.04, QPointF(), QPointF(200, 200));
    EXPECT_FALSE(g->full());
    g->scaleUpdate(2, 1.05, QPointF(), QPointF(200, 200));
    EXPECT_TRUE(g->full());
    // Closing pinch: below the lowest zoom minus 0.06.
    g->scaleUpdate(2, 0.5, QPointF(), QPointF(200, 200));
    g->pointerUp();
    g->pointerUp();
    g->scaleEnd();
    EXPECT_FALSE(g->full());

    // Taps: under 18 px of travel a tap, from 18 px on a drag; the sea gives nothing.
    g->setProperty("tappable", true);
    QStringList tapped;
    QObject::connect(g.get(), &LampGlobe::countryTapped, [&](const QString &c) { tapped << c; });
    const GlobeGeo geo(g->size(), g->viewLon(), g->viewTilt(), 1);
    g->openFullByClick();
    const QPointF de = geo.project(51, 9).at;
    g->pointerDown(de);
    g->scaleStart();
    g->scaleUpdate(1, 1, QPointF(0, 0), de);
    g->pointerUp();
    g->scaleEnd();
    EXPECT_EQ(tapped, QStringList({"DE"}));
    g->pointerDown(de);
    g->scaleStart();
    g->scaleUpdate(1, 1, QPointF(18, 0), de);
    g->pointerUp();
    g->scaleEnd();
    EXPECT_EQ(tapped.size(), 1);
    g->tap(QPointF(2, 2)); // off the sphere
    EXPECT_EQ(tapped.size(), 1);
}

TEST(LampGlobeTest, EscClosesFullScreen)
{
    const auto g = globeOf();
    g->openFullByClick();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(g.get(), &esc);
    EXPECT_FALSE(g->full());
}

TEST(LampGlobeTest, RotationAndIgnitions)
{
    const auto g = globeOf();
    g->setCounts({{"DE", 3}, {"BR", 2}});
    g->tick(0);
    for (double t = 0.05; t <= 1.0 + 1e-9; t += 0.05)
        g->tick(t);
    EXPECT_NEAR(g->viewLon(), 105 - 3.2, 1e-6); // 3.2 degrees a second, the centre moving west
    // An ignition is attempted from 1.2 s on; none starts while no lit dot faces the viewer.
    for (double t = 1.05; t < 6; t += 0.05)
        g->tick(t);
    EXPECT_TRUE(g->ignitionList().empty());
    const auto facing = globeOf("DE");
    facing->setCounts({{"DE", 3}});
    facing->tick(0);
    bool seen = false;
    for (double t = 0.05; t < 6; t += 0.05) {
        facing->tick(t);
        seen = seen || !facing->ignitionList().empty();
    }
    EXPECT_TRUE(seen);
}
