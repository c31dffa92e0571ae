// The progress pages' rules: the wording of ranks, the orb's and the bar's geometry, the progress page's texts,
// the rank rewards, the leaderboard's page and how it is shown, and the ways into the pages over a real
// database file.

#include "features/cultivation/data/leaderboard_page.h"
#include "features/cultivation/live/progress_remote_notifier.h"
#include "features/cultivation/views/leaderboard_model.h"
#include "features/cultivation/views/progress_model.h"
#include "features/cultivation/views/progress_source.h"
#include "features/cultivation/views/progress_terms.h"
#include "features/cultivation/views/progress_views_wiring.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/cultivation/views/rank_orb.h"
#include "features/stats/data/stats_repository.h"
#include "l10n/localizations.h"
#include "shared/components/ambient_ticker.h"
#include "shared/components/app_notices.h"
#include "../stats/stats_fixture.h"

#include "core/network/http_client.h"
#include "support/fake_http_server.h"
#include "support/wait_until.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QGuiApplication>
#include <QWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <numbers>

namespace {

CultivationConfig kConfig;

Standing standingAt(qint64 xp)
{
    return Standing::of(xp, kConfig);
}

ProgressView viewAt(qint64 xp)
{
    ProgressView view;
    view.standing = standingAt(xp);
    view.revealed = true;
    return view;
}

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

TEST(ProgressTerms, RanksLevelsAndAmountsInBothVocabularies)
{
    const ProgressTerms cultivation(ProgressStyle::cultivation), journey(ProgressStyle::journey);
    // Rank 3 level 9 with 200 left, and rank 9 level 9 below the last end (the next rank's name stays rank 9's).
    const Standing nearRank4 = standingAt(30000 - 200);
    ASSERT_EQ(std::pair(nearRank4.rank, nearRank4.level), std::pair(3, 9));
    EXPECT_EQ(cultivation.toNext(nearRank4), "200 to Nascent Soul");
    EXPECT_EQ(journey.toNext(nearRank4), "200 to Scholar");
    const Standing nearEnd = standingAt(4'499'000);
    ASSERT_EQ(std::pair(nearEnd.rank, nearEnd.level), std::pair(9, 9));
    EXPECT_EQ(cultivation.toNext(nearEnd), "1,000 to Tribulation");
    EXPECT_EQ(journey.toNext(nearEnd), "1,000 to Legend");
    EXPECT_EQ(journey.toNext(standingAt(0)), "115 to level 2");
    EXPECT_EQ(cultivation.toNext(standingAt(0)), "115 to stage 2");
    EXPECT_EQ(journey.toNext(standingAt(4'500'000)), "Path complete");

    EXPECT_EQ(ProgressTerms::compact(999'999), "999,999");
    EXPECT_EQ(ProgressTerms::compact(1'000'000), "1.0M");
    EXPECT_EQ(journey.gain(1200), "+1,200 ink");
    EXPECT_EQ(cultivation.points(12345), "12,345 qi");
    EXPECT_EQ(cultivation.standing(2, 4), "Foundation Establishment · Stage 4");
    EXPECT_EQ(journey.rankCompleted(1), "Novice completed");
    // Ranks outside 1..9 are clamped everywhere.
    EXPECT_EQ(journey.rankName(0), "Novice");
    EXPECT_EQ(cultivation.title(12), "Half-step Immortal");
    EXPECT_EQ(rankPalette(0).base, QColor("#C9A26B"));
    EXPECT_EQ(rankPalette(12).deep, QColor("#5B3FB0"));
    EXPECT_EQ(rankGlyph(ProgressStyle::cultivation, 3), QString::fromUtf8("丹"));
    EXPECT_EQ(rankGlyph(ProgressStyle::journey, 8), "VIII");

    // Amounts are grouped as the program's language groups digits (a comma reads as a decimal point in French).
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    EXPECT_EQ(ProgressTerms::number(12345), QString::fromUtf8("12\u202F345"));
    CurrentLocalizations::instance().setChosenLanguage(QString());
}

TEST(RankOrbGeometry, CoreRingsSweepAndTheGlowBar)
{
    constexpr double pi = std::numbers::pi;
    EXPECT_DOUBLE_EQ(OrbGeometry::coreDiameter(100, false), 72);
    EXPECT_DOUBLE_EQ(OrbGeometry::coreDiameter(100, true), 42);
    // A small compact orb still gets 8 dashes; a huge ring is capped at 400.
    EXPECT_EQ(OrbGeometry::dashCount(0.96 * 14, 2, 5), 12);
    EXPECT_EQ(OrbGeometry::dashCount(3, 2, 5), 8);
    EXPECT_EQ(OrbGeometry::dashCount(5000, 2, 5), 400);
    EXPECT_DOUBLE_EQ(OrbGeometry::levelSweep(1, 0), 0);
    EXPECT_DOUBLE_EQ(OrbGeometry::levelSweep(9, 1), 2 * pi);
    EXPECT_DOUBLE_EQ(OrbGeometry::levelSweep(3, 1.7), OrbGeometry::levelSweep(3, 1));
    EXPECT_DOUBLE_EQ(OrbGeometry::levelSweep(3, -1), OrbGeometry::levelSweep(3, 0));
    EXPECT_DOUBLE_EQ(OrbGeometry::pulse(0.3, 12, true), 0.5);
    EXPECT_DOUBLE_EQ(OrbGeometry::glyphFontSize(ProgressStyle::journey, 100, "IV"), 44);
    EXPECT_DOUBLE_EQ(OrbGeometry::glyphFontSize(ProgressStyle::journey, 100, "VIII"), 34);
    EXPECT_DOUBLE_EQ(OrbGeometry::glyphFontSize(ProgressStyle::cultivation, 100, "丹"), 50);
    const OrbGeometry::Mote rising = OrbGeometry::mote(0, 0, 100);
    EXPECT_DOUBLE_EQ(rising.opacity, 0);
    EXPECT_DOUBLE_EQ(rising.offset.y(), 52);

    struct Case {
        double value;
        bool animate, eink;
        bool head, sheen;
        double fill;
    };
    for (const Case c : {Case{0, true, false, false, false, 0}, Case{1, true, false, false, true, 200},
                         Case{0.5, true, false, true, true, 100}, Case{0.5, false, false, true, false, 100},
                         Case{0.5, false, true, false, false, 100}, Case{1.4, true, false, false, true, 200}}) {
        const GlowBarGeometry::Shape s = GlowBarGeometry::of(200, c.value, 6, 0.3, c.animate, c.eink);
        EXPECT_EQ(s.headLeft.has_value(), c.head) << c.value << c.animate << c.eink;
        EXPECT_EQ(s.sheenShift.has_value(), c.sheen) << c.value << c.animate << c.eink;
        EXPECT_DOUBLE_EQ(s.fillWidth, c.fill);
    }
    // The head stays inside the track; the sheen has crossed by 60 % of the cycle.
    EXPECT_DOUBLE_EQ(*GlowBarGeometry::of(200, 0.01, 6, 0, true, false).headLeft, 0);
    EXPECT_DOUBLE_EQ(*GlowBarGeometry::of(200, 0.5, 6, 0.6, true, false).sheenShift, 1);
    EXPECT_DOUBLE_EQ(GlowBarGeometry::of(200, 0.5, 6, 0.25, false, false).headPulse, 0.5);

    EXPECT_EQ(AuthorRing::ringColor(1, false, Qt::white).alphaF(), QColor::fromRgbF(1, 1, 1, 0.16).alphaF());
    EXPECT_EQ(AuthorRing::ringColor(7, false, Qt::white), rankPalette(7).base);
    EXPECT_EQ(AuthorRing::ringColor(9, true, Qt::black), QColor(Qt::black));
    EXPECT_DOUBLE_EQ(AuthorRing::strokeFor(6), 1.0);
    EXPECT_DOUBLE_EQ(AuthorRing::strokeFor(7), 1.5);

    // The aura's glow is at full strength from its centre (under the avatar's translucent disc) to 0.55 of its
    // radius: still, at rank 3, alpha 0.22 + 0.04 × 3 + 0.12 × 0.5 = 0.40.
    RankAuraRing aura;
    aura.setSize(QSizeF(144, 144));
    aura.setProperty("rank", 3);
    aura.setProperty("avatarSize", 100.0);
    aura.setProperty("reduceMotion", true);
    QImage picture(144, 144, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    aura.paint(&painter);
    painter.end();
    EXPECT_NEAR(picture.pixelColor(72, 72).alpha(), 102, 3);
    EXPECT_NEAR(picture.pixelColor(72, 90).alpha(), 102, 3);
}

// The level sweep's glow is the stroke under a normal blur: it fades out well past the stroke's own edge on the
// sweep, and nothing of it lies beyond the part of the ring not reached.
TEST(RankOrbPaint, TheLevelSweepGlowsUnderASoftBlur)
{
    constexpr double pi = std::numbers::pi;
    RankOrb orb;
    orb.setProperty("level", 2);
    orb.setProperty("progress", 0.5); // the sweep runs 60 degrees from twelve o'clock
    orb.setProperty("reduceMotion", true);
    orb.setProperty("orbSize", 260.0);
    orb.setSize(QSizeF(260, 260));
    QImage image(260, 260, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        orb.paint(&painter);
    }
    const double L = 0.78 * 130;
    auto alphaAt = [&](double degreesFromTop, double radius) {
        const double a = (degreesFromTop - 90) * pi / 180;
        return qAlpha(image.pixel(qRound(130 + radius * std::cos(a)), qRound(130 + radius * std::sin(a))));
    };
    // Between beads, on and off the sweep; the 5-wide stroke blurred by sigma 4 still shows 6 and 7.5 outside.
    for (const double d : {6.0, 7.5})
        EXPECT_GT(alphaAt(20, L + d) - alphaAt(220, L + d), 8) << d;
    EXPECT_LT(alphaAt(20, L + 16), 3);
}

// The orb's painted square holds everything it paints, at every phase of its motion, and little more: each frame
// draws the whole square again.
TEST(RankOrbPaint, ItsPaintedSquareHoldsAllItPaintsAndLittleMore)
{
    struct Case {
        double size;
        int level;
        bool burst;
    };
    for (const Case c : {Case{28, 0, false}, Case{56, 0, false}, Case{180, 3, false}, Case{260, 9, false},
                         Case{150, 5, false}, Case{240, 1, true}}) {
        RankOrb orb;
        orb.setProperty("rank", 7);
        orb.setProperty("level", c.level);
        orb.setProperty("progress", 0.6);
        orb.setProperty("burst", c.burst);
        orb.setProperty("orbSize", c.size);
        const int canvas = int(4 * c.size);
        orb.setSize(QSizeF(canvas, canvas));
        double farthest = 0;
        for (const double t : {0.0, 0.013, 0.027, 0.05, 0.071, 0.26, 0.5, 0.77}) {
            orb.setPhase(t);
            QImage image(canvas, canvas, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter painter(&image);
                orb.paint(&painter);
            }
            for (int y = 0; y < canvas; ++y)
                for (int x = 0; x < canvas; ++x)
                    if (qAlpha(image.pixel(x, y)) > 0)
                        farthest = std::max(farthest, std::max(std::abs(x + 0.5 - canvas / 2.0),
                                                               std::abs(y + 0.5 - canvas / 2.0)));
        }
        const double half = orb.paintedSide() / 2;
        EXPECT_LE(farthest, half) << c.size << " " << c.level << " " << c.burst;
        EXPECT_GE(farthest, half - 8) << c.size << " " << c.level << " " << c.burst;
    }
}

// The aura's halo ring is its stroke under a normal blur: outside the ring its light falls off without a step.
TEST(RankOrbPaint, TheAuraHaloFadesWithoutAnEdge)
{
    constexpr double pi = std::numbers::pi;
    RankAuraRing aura;
    aura.setProperty("avatarSize", 200.0);
    aura.setProperty("reduceMotion", true);
    aura.setProperty("backgroundColor", QColor(Qt::black));
    aura.setProperty("onSurface", QColor(Qt::white));
    aura.setSize(QSizeF(288, 288));
    QImage image(288, 288, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        aura.paint(&painter);
    }
    const double a = (20 - 90) * pi / 180; // between the first two beads
    auto alphaAt = [&](double radius) {
        return qAlpha(image.pixel(qRound(144 + radius * std::cos(a)), qRound(144 + radius * std::sin(a))));
    };
    const double ring = 1.05 * 100;
    int steepest = 0;
    for (double d = 3; d < 16; d += 1)
        steepest = std::max(steepest, std::abs(alphaAt(ring + d) - alphaAt(ring + d + 1)));
    EXPECT_LT(steepest, 14);
    EXPECT_GT(alphaAt(ring + 5), alphaAt(ring + 15) + 8); // the halo reaches past the stroke
}

// The orb's and the bar's clock runs only while its item can be seen; held, it keeps its phase and goes on from
// it when shown again (no jump back to the loop's start).
TEST(RankOrbClock, HoldsItsPhaseWhileHiddenAndGoesOnFromIt)
{
    QQuickWindow window;
    window.resize(200, 200);
    QQuickItem item(window.contentItem());
    LoopClock clock(1000, 1, &item);
    clock.setValue(0.25);
    clock.run(true);
    EXPECT_FALSE(clock.running()); // its window is not on screen yet
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
    QTest::qWait(50);
    settleUntil([&] { return clock.running(); });
    ASSERT_TRUE(clock.running());
    QTest::qWait(200);

    item.setVisible(false);
    EXPECT_FALSE(clock.running());
    const double held = clock.value();
    EXPECT_GT(held, 0.3);
    QTest::qWait(150);
    settleUntil([&] { return qFuzzyCompare(clock.value(), held); });
    EXPECT_DOUBLE_EQ(clock.value(), held);
    item.setVisible(true);
    EXPECT_TRUE(clock.running());
    EXPECT_NEAR(clock.value(), held, 0.05);

    clock.run(false); // the owner's own stop (still, e-ink) keeps the value too
    EXPECT_FALSE(clock.running());
    EXPECT_NEAR(clock.value(), held, 0.05);
}

// An orb scrolled out of its view goes on turning but asks for no frame; an empty glow bar has nothing that moves
// and runs no clock.
TEST(RankOrbClock, AsksForFramesOnlyOnScreenAndAnEmptyBarRunsNone)
{
    QQuickWindow window;
    window.resize(300, 200);
    RankOrb orb; // placed as QML places it, after it is made
    orb.setParentItem(window.contentItem());
    orb.setSize(QSizeF(56, 56));
    ProgressGlowBar bar;
    bar.setParentItem(window.contentItem());
    bar.setSize(QSizeF(200, 10));
    bar.setY(100);
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
    ASSERT_TRUE(waitUntil([&] { return orb.running() && frames > 3; }));
    EXPECT_FALSE(bar.running());
    bar.setProperty("value", 0.4);
    EXPECT_TRUE(bar.running());
    bar.setProperty("value", 0.0);
    EXPECT_FALSE(bar.running());

    orb.setX(500);
    const int movedAt = frames;
    ASSERT_TRUE(waitUntil([&] { return frames > movedAt; })); // the frame without it
    const int hidden = frames;
    const double from = orb.phase();
    ASSERT_TRUE(waitUntil([&] { return orb.phase() > from + 0.005; })); // about a quarter of a second
    EXPECT_EQ(frames, hidden);
    orb.setX(10);
    EXPECT_TRUE(waitUntil([&] { return frames > hidden + 3; }));
}

// The rank-up page's bursting orb, whose frames cost about twice a plain orb's, asks for a frame on every other
// beat; the plain orb on every beat. Each still moves.
TEST(RankOrbClock, TheBurstingOrbStepsOnEveryOtherBeat)
{
    for (const bool burst : {false, true}) {
        QQuickWindow window;
        window.resize(300, 300);
        RankOrb orb;
        orb.setParentItem(window.contentItem());
        orb.setProperty("burst", burst);
        orb.setProperty("level", 1);
        orb.setProperty("orbSize", 120.0);
        orb.setSize(QSizeF(280, 280));
        int frames = 0;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
        ASSERT_TRUE(waitUntil([&] { return orb.running() && frames > 3; }));
        const int from = frames;
        const double phase = orb.phase();
        QTest::qWait(2000);
        const int perSecond = (frames - from) / 2;
        EXPECT_GT(orb.phase(), phase) << burst;
        if (burst)
            EXPECT_LE(perSecond, AmbientTicker::kRate / RankOrb::kBurstBeatsPerStep + 1);
        else
            EXPECT_GT(perSecond, AmbientTicker::kRate / RankOrb::kBurstBeatsPerStep + 1) << "a beat a frame";
    }
}

TEST(ProgressPage, PathStreakBadgeAndTitle)
{
    for (const auto &[rank, first] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 2}, {5, 4}, {6, 5}, {7, 6}, {9, 6}})
        EXPECT_EQ(ProgressPages::pathWindow(rank), (QList<int>{first, first + 1, first + 2, first + 3})) << rank;
    EXPECT_EQ(ProgressPages::multiplierBadge(100), "");
    EXPECT_EQ(ProgressPages::multiplierBadge(110), "×1.1");

    ProgressView view = viewAt(0);
    EXPECT_EQ(ProgressPages::streakCaption(view), "Read today to start one");
    view.streakDays = 2;
    EXPECT_EQ(ProgressPages::streakCaption(view), "×1.1 in 1 more day");
    view.streakDays = 4;
    EXPECT_EQ(ProgressPages::streakCaption(view), "×1.2 in 3 more days");
    view.streakDays = 31;
    EXPECT_EQ(ProgressPages::streakCaption(view), "Top bonus reached");

    // Rank 1: ranks 1-4, the own level out of nine, the others' starting points.
    const QVariantMap first = ProgressPages::progressPage(viewAt(200), ProgressTerms(ProgressStyle::journey));
    const QVariantList path = first.value("path").toList();
    ASSERT_EQ(path.size(), 4);
    EXPECT_EQ(path[0].toMap().value("trailing"), "2 / 9");
    EXPECT_EQ(path[1].toMap().value("trailing"), "1,500");
    EXPECT_EQ(path[3].toMap().value("trailing"), "30,000");
    EXPECT_EQ(first.value("streakValue"), "No streak");
    // Rank 9: 6-9, the first three completed; a capped day says so.
    ProgressView top = viewAt(4'000'000);
    top.todayXp = top.config.dailyXpCap;
    top.multiplierPct = 110;
    const QVariantMap last = ProgressPages::progressPage(top, ProgressTerms(ProgressStyle::cultivation));
    EXPECT_EQ(last.value("path").toList()[2].toMap().value("trailing"), "perfected");
    EXPECT_EQ(last.value("todayCaption"), "Daily limit reached. More tomorrow.");
    EXPECT_EQ(last.value("streakBadge"), "×1.1");

    // A title above the rank is ignored: the rank's own is shown and ticked.
    ProgressView titled = viewAt(9000); // rank 3
    titled.equippedTitle = 5;
    EXPECT_EQ(ProgressPages::titleRankOf(titled), 3);
    const QVariantList choices = ProgressPages::titleChoices(titled, ProgressTerms(ProgressStyle::journey));
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[0].toMap().value("rank"), 3);
    EXPECT_TRUE(choices[0].toMap().value("checked").toBool());
    titled.equippedTitle = 2;
    EXPECT_EQ(ProgressPages::titleRankOf(titled), 2);

    // The ranks screen of a new user: rank 1 at its level, rank 9 at 2,500,000 points.
    const QVariantList ranks = ProgressPages::ranksList(viewAt(0), ProgressTerms(ProgressStyle::cultivation));
    EXPECT_EQ(ranks[0].toMap().value("status"), "STAGE 1");
    EXPECT_EQ(ranks[8].toMap().value("status"), "2,500,000 QI");
}

TEST(RankRewards, RowStatesMilestonesAndTheNextBar)
{
    const ProgressTerms terms(ProgressStyle::journey);
    ProgressRemote remote;
    remote.verifiedRank = 2;
    remote.verifiedXp = 0;
    remote.rewards = {{1, 10, true, true}, {2, 50, false, true}, {3, 100, false, false}, {9, 900, false, false}};
    const ProgressView view = viewAt(9000); // rank 3
    QVariantMap section = ProgressPages::rewardsSection(view, remote, false, terms);
    QVariantList rows = section.value("rows").toList();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].toMap().value("state"), "claimed");
    EXPECT_EQ(rows[0].toMap().value("goal"), "Novice"); // rank 1 has no milestone
    EXPECT_EQ(rows[1].toMap().value("state"), "ready");
    EXPECT_EQ(rows[1].toMap().value("goal"), "1,500 ink");
    EXPECT_EQ(rows[2].toMap().value("state"), "next");
    EXPECT_TRUE(rows[2].toMap().value("bar").toBool());
    EXPECT_EQ(rows[2].toMap().value("percent"), "0%");
    EXPECT_EQ(rows[3].toMap().value("state"), "locked"); // only one row is next
    EXPECT_EQ(rows[3].toMap().value("goal"), "2,500,000 ink");
    EXPECT_EQ(section.value("note").toString(),
              "Rewards count reading since ranks began: 0 ink so far. Earlier reading counts toward your rank only.");

    remote.verifiedRank = 3;
    remote.verifiedXp = 40000;
    section = ProgressPages::rewardsSection(view, remote, false, terms);
    EXPECT_EQ(section.value("note").toString(), "");
    EXPECT_EQ(section.value("rows").toList()[2].toMap().value("percent"), "100%");
    // A next reward for rank 1 has no bar.
    remote.rewards = {{1, 10, false, false}};
    EXPECT_FALSE(ProgressPages::rewardsSection(view, remote, false, terms).value("rows").toList()[0].toMap().value("bar").toBool());
    // A guest sees the call to sign in; a member without rewards sees nothing.
    EXPECT_TRUE(ProgressPages::rewardsSection(view, std::nullopt, true, terms).value("shown").toBool());
    EXPECT_FALSE(ProgressPages::rewardsSection(view, std::nullopt, false, terms).value("shown").toBool());
}

TEST(Leaderboard, PageReadingAndWhatTheScreenShows)
{
    const LeaderboardPage empty = LeaderboardPage::fromJson({});
    EXPECT_EQ(empty.participants, 0);
    EXPECT_FALSE(empty.me);
    EXPECT_FALSE(empty.endsAt);
    const LeaderboardPage loose = LeaderboardPage::fromJson(json(R"({"entries": [3, {"xp": 7.9}], "ends_at": "soon", "me": 4})"));
    ASSERT_EQ(loose.entries.size(), 1);
    EXPECT_EQ(loose.entries[0].xp, 7);
    EXPECT_EQ(loose.entries[0].rank, 1);
    EXPECT_FALSE(loose.endsAt);
    EXPECT_FALSE(loose.me);
    for (const char *bad : {R"({"participants": "5"})", R"({"entries": [{"is_me": 1}]})", R"({"me": {"hidden": "yes"}})"})
        EXPECT_THROW(LeaderboardPage::fromJson(json(bad)), StatsWireError) << bad;

    const ProgressTerms terms(ProgressStyle::journey);
    const QDateTime now(QDate(2026, 3, 7), QTime(12, 0), Qt::UTC);
    const auto entries = [](int count, int mine) {
        QJsonArray out;
        for (int i = 1; i <= count; ++i)
            out.append(QJsonObject{{"position", i}, {"nickname", QString("r%1").arg(i)}, {"xp", 1000 - i}, {"is_me", i == mine}});
        return out;
    };
    // A hidden user among the first three is left out, so the fourth reader moves onto the podium.
    LeaderboardPage hidden = LeaderboardPage::fromJson(
        QJsonObject{{"participants", 4}, {"entries", entries(4, 2)}, {"me", QJsonObject{{"position", 2}, {"xp", 998}, {"hidden", true}}}});
    QVariantMap shown = LeaderboardTexts::screen(hidden, LeaderboardBoard::week, false, terms, now);
    const QVariantList podium = shown.value("podium").toList();
    ASSERT_EQ(podium.size(), 3);
    EXPECT_EQ(podium[2].toMap().value("name"), "r4");
    EXPECT_TRUE(shown.value("rows").toList().isEmpty());
    EXPECT_EQ(shown.value("me").toMap().value("note"), "Only you can see your place");
    EXPECT_FALSE(shown.value("showPrivacy").toBool());
    // Two entries are two rows; the own entry reads "You".
    shown = LeaderboardTexts::screen(LeaderboardPage::fromJson(QJsonObject{{"entries", entries(2, 1)}}), LeaderboardBoard::all, false, terms, now);
    EXPECT_TRUE(shown.value("podium").toList().isEmpty());
    EXPECT_EQ(shown.value("rows").toList()[0].toMap().value("name"), "You");
    EXPECT_EQ(shown.value("captionLeft"), "0 READERS");
    // "me" without a place: the bar at the bottom, privacy still offered; a guest without "me" is asked to sign in.
    shown = LeaderboardTexts::screen(LeaderboardPage::fromJson(json(R"({"me": {"xp": 0}, "last_week": [{"position": 1}]})")),
                                     LeaderboardBoard::week, false, terms, now);
    EXPECT_FALSE(shown.value("meTop").toBool());
    EXPECT_TRUE(shown.value("showPrivacy").toBool());
    EXPECT_EQ(shown.value("me").toMap().value("line"), "Finish a chapter to get on the board");
    EXPECT_EQ(shown.value("empty"), "Nobody is on the board yet this week. Be the first.");
    EXPECT_EQ(shown.value("lastWeek").toList().size(), 1);
    EXPECT_EQ(LeaderboardTexts::screen(empty, LeaderboardBoard::week, true, terms, now).value("me").toMap().value("line"),
              "Sign in to take your place on the board");
    EXPECT_EQ(LeaderboardTexts::screen(empty, LeaderboardBoard::week, false, terms, now).value("me").toMap().value("line"),
              "Finish a chapter to get on the board");

    for (const auto &[seconds, text] : std::vector<std::pair<qint64, QString>>{{86400 + 5 * 3600, "Ends in 1 day"},
                                                                              {23 * 3600 + 59 * 60, "Ends in 23 hours"},
                                                                              {40 * 60, "Ends within the hour"},
                                                                              {-600, "Ends within the hour"}})
        EXPECT_EQ(LeaderboardTexts::endsIn(now.addSecs(seconds), now), text) << seconds;
}

// ---------------------------------------------------------------------------------------------------------

class ProgressFlowTest : public StatsDbTest
{
protected:
    ProgressFlowTest()
    {
        BaseOptions options;
        options.baseUrl = server.origin();
        client = std::make_unique<HttpClient>(options);
        scope.scope().set<ProgressSource>(std::make_unique<ProgressSource>([this]() -> AppDatabase & { return *db; }));
        scope.scope().set<ProgressRemoteNotifier>(std::make_unique<ProgressRemoteNotifier>([this]() -> HttpClient & { return *client; }));
        scope.scope().set<LeaderboardPages>(std::make_unique<LeaderboardPages>([this]() -> HttpClient & { return *client; }));
        ProgressModel::instance().push = [this](const QString &location) { pushed << location; };
        settle();
    }
    void settle() { QTest::qWait(150); }
    static bool waitFor(const std::function<bool()> &condition) { return waitUntil(condition); }
    // The total as earlier days of at most the daily cap each, once the progress view shows it.
    void setXp(qint64 total)
    {
        exec("DELETE FROM cultivation_days");
        qint64 xp = total;
        for (QDate day(2026, 3, 6); xp > 0; day = day.addDays(-1), xp -= 2000)
            exec("INSERT INTO cultivation_days (device_id, day_key, qualified_words, xp) VALUES ('', ?, 0, ?)",
                 {sqlInt(day.year() * 10000 + day.month() * 100 + day.day()), sqlInt(std::min<qint64>(xp, 2000))});
        EXPECT_TRUE(waitUntil([total] { return ProgressModel::instance().xp() == total; })) << total;
    }

    FakeHttpServer server;
    std::unique_ptr<HttpClient> client;
    QStringList pushed;
};

TEST_F(ProgressFlowTest, OpeningProgressTheRevealAndTheRankUpShownOnce)
{
    ProgressModel &model = ProgressModel::instance();
    ASSERT_TRUE(waitFor([&] { return model.loaded(); }));
    model.openProgress();
    EXPECT_EQ(pushed.takeLast(), "/progress/style?first=1");

    setXp(9000); // rank 3, reached before the reveal
    settle();
    model.reveal();
    EXPECT_TRUE(waitFor([&] { return model.revealed(); }));
    model.maybeShowRankUp();
    settle();
    EXPECT_TRUE(pushed.isEmpty()) << "the rank held at the reveal is not celebrated";
    model.openProgress();
    EXPECT_EQ(pushed.takeLast(), "/progress");
    EXPECT_EQ(model.tileSubtitle(), "Adept · Level 1");

    setXp(31000);
    model.maybeShowRankUp();
    model.maybeShowRankUp();
    EXPECT_TRUE(waitFor([&] { return !pushed.isEmpty(); }));
    settle();
    settleUntil([&] { return pushed == QStringList{"/progress/rank-up/4"}; });
    EXPECT_EQ(pushed, QStringList{"/progress/rank-up/4"});
    EXPECT_EQ(value("SELECT celebrated_ordinal FROM cultivation_state WHERE id = 1"), 28);
    model.maybeShowRankUp();
    settle();
    settleUntil([&] { return pushed.size() == 1; });
    EXPECT_EQ(pushed.size(), 1);

    // Wearing the current rank's title stores none, a lower one stores it.
    model.pickTitle(4);
    EXPECT_TRUE(waitFor([&] { return value("SELECT COUNT(*) FROM cultivation_state WHERE equipped_title IS NULL") == 1; }));
    EXPECT_EQ(value("SELECT COUNT(*) FROM cultivation_state WHERE equipped_title IS NULL"), 1);
    model.pickTitle(2);
    EXPECT_TRUE(waitFor([&] { return model.titleRank() == 2; }));
    EXPECT_EQ(value("SELECT equipped_title FROM cultivation_state"), 2);

    model.switchOff();
    EXPECT_TRUE(waitFor([&] { return model.switchedOff(); }));
    EXPECT_TRUE(model.switchedOff());
    EXPECT_EQ(model.tileSubtitle(), "Off");
    EXPECT_TRUE(model.offered()) << "the settings row stays, reading Off: the only way back";
    EXPECT_FALSE(model.summary().value("shown").toBool());
    model.openProgress();
    EXPECT_EQ(pushed.takeLast(), "/progress/style");
    model.chooseStyle("cultivation");
    EXPECT_TRUE(waitFor([&] { return model.enabled(); }));
    EXPECT_TRUE(model.enabled());
    EXPECT_EQ(model.style(), "cultivation");
}

TEST_F(ProgressFlowTest, OneClaimAtATimeAndAFailureSaysSo)
{
    int claims = 0;
    server.route("POST", "/progress/rewards/2/claim", [&](const FakeHttpRequest &) {
        ++claims;
        FakeHttpReply reply = FakeHttpReply::json(QJsonObject{{"coins_granted", 50},
                                                              {"progress", QJsonObject{{"rewards", QJsonArray{QJsonObject{{"rank", 2}, {"coins", 50}, {"claimed", true}, {"eligible", true}}}}}}});
        reply.delayMs = 100;
        return reply;
    });
    server.route("POST", "/progress/rewards/3/claim", [](const FakeHttpRequest &) { return FakeHttpReply::empty(500); });
    QList<std::pair<qint64, int>> recorded;
    ProgressRemoteNotifier::instance().recordProgressReward = [&](qint64 coins, int rank) -> QCoro::Task<> {
        recorded.append({coins, rank});
        co_return;
    };
    ProgressModel &model = ProgressModel::instance();
    QSignalSpy granted(&model, &ProgressModel::claimGranted);
    QSignalSpy failed(&model, &ProgressModel::claimFailed);
    model.claim(2);
    model.claim(3); // refused while the first runs
    EXPECT_EQ(model.claiming(), 2);
    ASSERT_TRUE(granted.wait(kPatienceMs));
    EXPECT_EQ(claims, 1);
    EXPECT_EQ(model.claiming(), 0);
    EXPECT_EQ(granted.first().at(1).toString(), "+50 coins earned!");
    EXPECT_EQ(recorded, (QList<std::pair<qint64, int>>{{50, 2}}));
    EXPECT_TRUE(failed.isEmpty());
    // The failure is told as a notice by the model itself, with no rewards section on screen.
    QSignalSpy notices(&AppNotices::instance(), &AppNotices::shown);
    model.claim(3);
    ASSERT_TRUE(failed.wait(kPatienceMs));
    EXPECT_EQ(failed.first().first().toString(), "Could not claim the reward. Try again later.");
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().at(1).toString(), "Could not claim the reward. Try again later.");
}

TEST_F(ProgressFlowTest, TheLeaderboardIsAskedForByBoardAndKeptOnlyWhileWatched)
{
    QList<QUrlQuery> asked;
    int status = 200;
    server.route("GET", "/progress/leaderboard", [&](const FakeHttpRequest &request) {
        asked << request.query;
        if (status != 200)
            return FakeHttpReply::empty(status);
        return FakeHttpReply::json(QJsonObject{{"participants", 12}, {"me", QJsonObject{{"position", 4}, {"xp", 10}}}});
    });
    LeaderboardPages &pages = LeaderboardPages::instance();
    {
        LeaderboardModel card;
        EXPECT_EQ(card.status(), "loading");
        ASSERT_TRUE(waitUntil([&] { return card.status() == "page"; }));
        EXPECT_EQ(card.cardSubtitle(), "#4 this week · 12 readers");
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].queryItemValue("board"), "week");
        EXPECT_EQ(asked[0].queryItemValue("limit"), "100");
        // A failed refresh keeps the page on show.
        status = 503;
        card.refresh();
        settle();
        settleUntil([&] { return card.status() == "page"; });
        EXPECT_EQ(card.status(), "page");
        LeaderboardModel screen;
        screen.setBoard("all");
        ASSERT_TRUE(waitUntil([&] { return asked.size() == 3; }));
        EXPECT_EQ(asked[2].queryItemValue("board"), "all");
        settle();
        settleUntil([&] { return screen.status() == "error"; });
        EXPECT_EQ(screen.status(), "error");
    }
    // Nobody watches any more: the pages are gone.
    EXPECT_FALSE(pages.state(LeaderboardBoard::week).page);
}

TEST_F(ProgressFlowTest, HidingFromTheBoardsWritesTheFlagTellsTheServiceAndFetchesTheBoardAgain)
{
    int boards = 0;
    server.route("GET", "/progress/leaderboard", [&](const FakeHttpRequest &) {
        ++boards;
        return FakeHttpReply::json(QJsonObject{{"me", QJsonObject{{"position", 2}, {"hidden", boards > 1}}}});
    });
    int syncs = 0;
    ProgressRemoteNotifier::instance().runSync = [&](bool, std::optional<QStringList>) -> QCoro::Task<std::optional<ProgressRemote>> {
        ++syncs;
        co_return ProgressRemote{};
    };
    LeaderboardModel screen;
    ASSERT_TRUE(waitUntil([&] { return screen.status() == "page"; }));
    EXPECT_FALSE(screen.view().value("me").toMap().value("hidden").toBool());
    screen.setHidden(true);
    ASSERT_TRUE(waitUntil([&] { return boards == 2 && screen.status() == "page"; }));
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(value("SELECT hide_in_community FROM cultivation_state"), 1);
    EXPECT_TRUE(ProgressModel::instance().hideInCommunity());
    EXPECT_EQ(screen.view().value("me").toMap().value("note"), "Only you can see your place");
}

// The rank-up page goes only to a view still there once the rank is marked celebrated: a progress page left
// meanwhile, or a reader closed or speaking by then, gets none, and the rank stays celebrated all the same.
TEST_F(ProgressFlowTest, TheRankUpPageIsNotPushedOverAViewLeftWhileTheRankWasMarked)
{
    ProgressModel &model = ProgressModel::instance();
    ASSERT_TRUE(waitFor([&] { return model.loaded(); }));
    model.reveal();
    EXPECT_TRUE(waitFor([&] { return model.revealed(); }));
    setXp(9000); // rank 3
    settle();
    auto *page = new QObject;
    model.maybeShowRankUp(page);
    delete page;
    EXPECT_TRUE(waitFor([&] { return value("SELECT celebrated_ordinal FROM cultivation_state WHERE id = 1") == 19; }));
    settle();
    EXPECT_TRUE(pushed.isEmpty());

    const auto credit = [](qint64 before, qint64 after) {
        return CreditOutcome{after - before, Standing::of(before, kConfig), Standing::of(after, kConfig)};
    };
    bool readerThere = false;
    model.readerFree = [&readerThere] { return readerThere; };
    setXp(31000); // rank 4, reached in the reader, which closes before the page could show
    model.creditShown(credit(29000, 31000), true);
    EXPECT_TRUE(waitFor([&] { return value("SELECT celebrated_ordinal FROM cultivation_state WHERE id = 1") == 28; }));
    settle();
    EXPECT_TRUE(pushed.isEmpty());

    // Still there: the page shows.
    readerThere = true;
    setXp(90000); // rank 5
    model.creditShown(credit(80000, 90000), true);
    EXPECT_TRUE(waitFor([&] { return !pushed.isEmpty(); }));
    EXPECT_EQ(pushed, QStringList{"/progress/rank-up/5"});
    model.readerFree = nullptr;
}

TEST_F(ProgressFlowTest, ACreditShowsItsGainWhenWantedAndTheRankUpWhenTheReaderIsFree)
{
    ProgressModel &model = ProgressModel::instance();
    QSignalSpy gains(&model, &ProgressModel::gainShown);
    const auto credit = [](qint64 before, qint64 after) {
        return CreditOutcome{after - before, Standing::of(before, kConfig), Standing::of(after, kConfig)};
    };
    model.creditShown(credit(0, 50), true);
    EXPECT_TRUE(gains.isEmpty()) << "nothing before progress is revealed";

    setXp(1400);
    model.reveal();
    EXPECT_TRUE(waitFor([&] { return model.revealed(); }));
    model.creditShown(credit(1400, 1450), true);
    ASSERT_EQ(gains.size(), 1);
    EXPECT_EQ(gains.first().at(0).toString(), "+50 ink");
    EXPECT_EQ(gains.first().at(1).toInt(), 1);
    EXPECT_FALSE(gains.first().at(2).value<QColor>().isValid()) << "no page: the window's colours";

    // Over the reader's page the lines take its colours: the dot the rank's tint that stands out against it
    // (a dark sepia page is below the luminance line, a paper one above), the text its secondary text, the
    // coin dot its accent.
    QSignalSpy coins(&model, &ProgressModel::coinsShown);
    for (const auto &[background, dot] : std::vector<std::pair<QColor, QColor>>{{QColor("#F3EAD8"), rankPalette(1).base},
                                                                             {QColor("#3B3024"), rankPalette(1).light},
                                                                             {QColor("#101010"), rankPalette(1).light}}) {
        model.pageColors = [background] { return ProgressModel::PageColors{background, QColor("#6B5E4B"), QColor("#A0522D")}; };
        gains.clear();
        model.creditShown(credit(1400, 1420), true);
        ASSERT_EQ(gains.size(), 1) << qPrintable(background.name());
        EXPECT_EQ(gains.first().at(2).value<QColor>(), dot) << qPrintable(background.name());
        EXPECT_EQ(gains.first().at(3).value<QColor>(), QColor("#6B5E4B"));
        model.showCoins(5);
        ASSERT_FALSE(coins.isEmpty());
        EXPECT_EQ(coins.last().at(1).value<QColor>(), QColor("#A0522D"));
        EXPECT_EQ(coins.last().at(2).value<QColor>(), QColor("#6B5E4B"));
    }
    model.pageColors = nullptr;
    model.setShowGain(false);
    EXPECT_TRUE(waitFor([&] { return !model.showGainInReader(); }));
    model.creditShown(credit(1400, 1450), true);
    EXPECT_EQ(gains.size(), 1);

    // A new level inside the rank: a 3 s notice with the standing line (also while speech plays), and that level
    // is celebrated; a credit that stays in its level says nothing.
    QSignalSpy notices(&AppNotices::instance(), &AppNotices::shown);
    qint64 x = 10;
    while (Standing::of(x + 10, kConfig).level == Standing::of(x, kConfig).level)
        x += 10;
    const Standing reached = Standing::of(x + 10, kConfig);
    ASSERT_EQ(reached.rank, 1);
    model.creditShown(credit(x - 10, x), false);
    EXPECT_TRUE(notices.isEmpty());
    model.creditShown(credit(x, x + 10), false);
    ASSERT_EQ(notices.size(), 1);
    const QString notice = notices.first().at(1).toString();
    EXPECT_TRUE(notice.endsWith(" reached") && notice.contains(QString::number(reached.level))) << qPrintable(notice);
    EXPECT_EQ(notices.first().at(3).toInt(), 3000);
    EXPECT_TRUE(waitFor([&] { return value("SELECT celebrated_ordinal FROM cultivation_state") == reached.ordinal(); }));
    EXPECT_TRUE(pushed.isEmpty()) << "a level is no rank-up";

    // Away from the front the next level shows no line and no notice, and is celebrated all the same.
    qint64 y = x + 10;
    while (Standing::of(y + 10, kConfig).level == Standing::of(y, kConfig).level)
        y += 10;
    const Standing away = Standing::of(y + 10, kConfig);
    ASSERT_EQ(away.rank, 1);
    gains.clear();
    notices.clear();
    model.setShowGain(true);
    EXPECT_TRUE(waitFor([&] { return model.showGainInReader(); }));
    model.creditShown(credit(y, y + 10), true, false);
    EXPECT_TRUE(waitFor([&] { return value("SELECT celebrated_ordinal FROM cultivation_state") == away.ordinal(); }));
    EXPECT_TRUE(gains.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
    model.setShowGain(false);
    EXPECT_TRUE(waitFor([&] { return !model.showGainInReader(); }));

    // A credit that reaches rank 2 shows the rank-up page only while the reader is free (speech not playing).
    setXp(1600);
    model.creditShown(credit(1450, 1600), false);
    settle();
    EXPECT_TRUE(pushed.isEmpty());
    model.creditShown(credit(1450, 1600), true);
    EXPECT_TRUE(waitFor([&] { return !pushed.isEmpty(); }));
    EXPECT_EQ(pushed, QStringList{"/progress/rank-up/2"});
}

// Around the reader: a rank reached while it was away shows once it is in front again (not while speech plays),
// and a reader that ends asks for the account's standing again.
TEST_F(ProgressFlowTest, TheReaderBackInFrontShowsAPendingRankUpAndItsEndRefreshesTheStanding)
{
    ProgressModel &model = ProgressModel::instance();
    int syncs = 0;
    ProgressRemoteNotifier::instance().runSync = [&syncs](bool, std::optional<QStringList>) -> QCoro::Task<std::optional<ProgressRemote>> {
        ++syncs;
        co_return std::nullopt;
    };
    installProgressViews();
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    hooks.setReaderActive(true);
    setXp(1400);
    model.reveal();
    ASSERT_TRUE(waitFor([&] { return model.revealed(); }));
    setXp(1600); // rank 2, credited while the reader was in the background
    QWindow window; // an active window puts the application in front
    window.show();
    window.requestActivate();
    ASSERT_TRUE(waitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));

    emit hooks.readerBackInFront("n1");
    EXPECT_TRUE(waitFor([&] { return !pushed.isEmpty(); }));
    EXPECT_EQ(pushed, QStringList{"/progress/rank-up/2"});
    syncs = 0;
    emit hooks.readerEnded("n1");
    EXPECT_TRUE(waitFor([&] { return syncs == 1; }));
    hooks.setReaderActive(false);
    ProgressRemoteNotifier::instance().runSync = nullptr;
}

// The coin line belongs to the reader's time on screen: coins paid once the reader has gone (a closing reader's
// seconds are paid after it closed) show nothing, and the lines on show go as it leaves.
TEST_F(ProgressFlowTest, TheCoinLineBelongsToTheReadersTimeOnScreen)
{
    ProgressModel &model = ProgressModel::instance();
    installProgressViews();
    QSignalSpy coins(&model, &ProgressModel::coinsShown);
    QSignalSpy dropped(&model, &ProgressModel::linesDropped);
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    hooks.setReaderActive(true);
    model.showCoins(5);
    EXPECT_EQ(coins.size(), 1) << "while reading";
    EXPECT_TRUE(dropped.isEmpty());
    hooks.setReaderActive(false);
    EXPECT_EQ(dropped.size(), 1) << "the lines on show go with the reader";
    model.showCoins(5);
    EXPECT_EQ(coins.size(), 1) << "coins paid after the reader closed";
}

// The share card's date is written in the program's language, in its medium form, whatever the system's locale.
TEST_F(ProgressFlowTest, TheShareCardsDateIsInTheProgramsLanguage)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    const QDate today = AppScope::instance().clock().now().date();
    const QString month = QLocale(QLocale::French).toString(today, QStringLiteral("MMM")).toUpper();
    const QString expected = QStringLiteral("%1 %2 %3").arg(today.day()).arg(month).arg(today.year());
    EXPECT_EQ(ProgressModel::instance().shareCard(1).value("date").toString().toStdString(), expected.toStdString());
    CurrentLocalizations::instance().setChosenLanguage(QString());
    QLocale::setDefault(before);
}
