// The progress pages at three widths in the light and dark palettes (the main pages also in e-ink), over a
// database at rank 3 and loopback answers for the rewards and the boards; fails on any QML warning. Pictures go
// to $VELMORA_PROGRESS_SHOTS (else "progress_shots" beside the test program).

#include <cmath>
#include <functional>

#include "app/qml_modules.h"
#include "core/database/database_service.h"
#include "core/network/http_client.h"
#include "core/platform/clock.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/theme/active_theme.h"
#include "core/theme/theme_mode.h"
#include "features/auth/domain/account_state.h"
#include "features/cosmetics/caches/avatar_art_cache.h"
#include "features/cultivation/live/progress_remote_notifier.h"
#include "features/cultivation/views/leaderboard_model.h"
#include "features/cultivation/views/progress_model.h"
#include "features/cultivation/views/progress_source.h"
#include "features/cultivation/views/progress_terms.h"
#include "features/settings/seams/settings_neighbours.h"
#include "shared/components/ui_switches.h"
#include "support/button_faces.h"
#include "support/drawn_text.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/find_named.h"
#include "support/inline_window.h"
#include "support/message_collector.h"
#include "support/pull_refresh.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/theme_shots.h"
#include "support/wait_until.h"

#include <QAccessible>
#include <QFont>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QMultiMap>
#include <QPointer>
#include <QQuickItem>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTest>
#include <QEasingCurve>
#include <gtest/gtest.h>

namespace {

QByteArray windowWith(const QByteArray &body)
{
    return R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Cultivation
import Velmora.Cosmetics
ApplicationWindow {
    color: AppColors.background
    )" + body + R"(
}
)";
}

struct Size {
    int w, h;
};
const Size kSizes[] = {{420, 900}, {800, 900}, {1400, 900}};

class ProgressScreensTest : public ::testing::Test
{
protected:
    ProgressScreensTest()
    {
        QQuickStyle::setStyle(QStringLiteral("Material")); // the program's control style
        registerQmlModules();
        UiSwitches::instance().setAnimationsDisabled(true);
        m_scope.scope().set<Clock>(std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 7), QTime(18, 0), Qt::LocalTime).toUTC()));
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        AppAuthState member;
        member.loaded = true;
        member.isGuest = false;
        member.userId = QStringLiteral("u1");
        AccountStateSource::instance().setState(member);
        BaseOptions options;
        options.baseUrl = m_server.origin();
        m_client = std::make_unique<HttpClient>(options);
        m_scope.scope().set<LeaderboardPages>(std::make_unique<LeaderboardPages>([this]() -> HttpClient & { return *m_client; }));
        auto remote = std::make_unique<ProgressRemoteNotifier>([this]() -> HttpClient & { return *m_client; });
        remote->runSync = [](bool, std::optional<QStringList>) -> QCoro::Task<std::optional<ProgressRemote>> {
            ProgressRemote answer;
            answer.verifiedRank = 2;
            answer.verifiedXp = 6400;
            answer.rewards = {{2, 50, true, true}, {3, 100, false, true}, {4, 200, false, false}, {5, 400, false, false}};
            co_return answer;
        };
        m_scope.scope().set<ProgressRemoteNotifier>(std::move(remote));
        runTask(ProgressRemoteNotifier::instance().refresh());
        m_server.route("GET", "/progress/leaderboard", [](const FakeHttpRequest &request) {
            QJsonArray entries;
            // A nickname with markup must show as typed, never as rich text.
            const QStringList names{"Mirelle", "quietfox", "<b>Tavian</b>", "Oda", "lanternfish", "Sefa"};
            // What some of them wear: the leader a name effect, a frame and avatar art; the second a nameplate;
            // the fourth only a frame; the user (fifth) a name effect.
            const QList<QJsonObject> worn{QJsonObject{{"effect", "liquid_gold"}, {"frame", "frame_ivy"}, {"avatar", "ghost"}},
                                          QJsonObject{{"effect", "nameplate"}}, QJsonObject{}, QJsonObject{{"frame", "frame_pearls"}},
                                          QJsonObject{{"effect", "ember"}}, QJsonObject{}};
            for (int i = 0; i < names.size(); ++i) {
                QJsonObject entry{{"position", i + 1}, {"nickname", names[i]}, {"avatar_emoji", QStringList{"🦊", "🐢", "🦉", "🐙", "🐝", "🌿"}[i]},
                                  {"rank", 7 - i}, {"level", 3 + i}, {"title_rank", 7 - i}, {"xp", 1'400'000 / (i + 1)}, {"is_me", i == 4}};
                for (auto it = worn[i].begin(); it != worn[i].end(); ++it)
                    entry.insert(it.key(), it.value());
                entries.append(entry);
            }
            QJsonObject page{{"participants", 1284}, {"entries", entries},
                             {"me", QJsonObject{{"position", 5}, {"xp", 280000}, {"gap_to_next", 70000}}},
                             {"ends_at", "2026-03-09T23:00:00Z"}};
            if (request.query.queryItemValue("board") == "week")
                page["last_week"] = QJsonArray{entries[1], entries[0]};
            return FakeHttpReply::json(page);
        });
        // Rank 3, level 4, read on the last four days (today included).
        for (int back = 0; back < 9; ++back) {
            const QDate day = QDate(2026, 3, 7).addDays(-back);
            exec("INSERT INTO cultivation_days (device_id, day_key, qualified_words, xp, multiplier_pct) VALUES ('', ?, 0, ?, 110)",
                 {sqlInt(day.year() * 10000 + day.month() * 100 + day.day()), sqlInt(back < 4 ? 1500 : 1700)});
        }
        exec("INSERT INTO cultivation_state (id, revealed, celebrated_ordinal) VALUES (1, 1, 22)");
        runTask(ProgressSource::instance().reload());
    }
    ~ProgressScreensTest() override
    {
        AppEinkModeNotifier::instance().setEnabled(false);
        runTask(DatabaseService::instance().closeForExit());
    }
    void exec(const QString &sql, const QList<SqlValue> &args = {})
    {
        auto task = DatabaseService::instance().db().execute(sql, args);
        runTask(task);
    }
    void shots(const QByteArray &body, const QString &name, const std::function<void(QQuickWindow &)> &check = {},
               bool eink = false)
    {
        MessageCollector messages;
        for (const Size size : kSizes) {
            InlineWindow s = InlineWindow::show(windowWith(body), size.w, size.h);
            ASSERT_TRUE(s.window);
            QTest::qWait(400);
            if (check)
                check(*s.window);
            if (eink)
                saveThemeAndEinkShots(*s.window, m_dir, "progress", name, size.w);
            else
                saveThemeShots(*s.window, m_dir, "progress", name, size.w);
        }
        EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
    }
    static QString textOf(QQuickWindow &window, const char *name)
    {
        QObject *item = findNamed(window.contentItem(), name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeHttpServer m_server;
    std::unique_ptr<HttpClient> m_client;
    QString m_dir = shotDirectory("VELMORA_PROGRESS_SHOTS", "progress_shots");
};

// The account screen's avatar reads the progression through the settings' neighbours, as the application's do.
class ProgressNeighbours final : public SettingsNeighbours
{
public:
    ProgressNeighbours() { connect(&ProgressModel::instance(), &ProgressModel::changed, this, &SettingsNeighbours::changed); }
    std::optional<NeighbourStanding> avatarStanding() const override
    {
        if (!ProgressModel::instance().enabled())
            return std::nullopt;
        return NeighbourStanding{ProgressModel::instance().rank(), ProgressModel::instance().level()};
    }
};

} // namespace

TEST_F(ProgressScreensTest, TheProgressPageWithItsCardsPathAndRewards)
{
    ASSERT_EQ(ProgressModel::instance().rank(), 3);
    shots("ProgressScreen { anchors.fill: parent }", "page", [](QQuickWindow &w) {
        EXPECT_EQ(textOf(w, "rankName"), "Adept");
        // The header orb paints a square only as large as its glow and rings reach, not the room it is given.
        auto *orb = qobject_cast<QQuickItem *>(findNamed(w.contentItem(), "headerOrb"));
        ASSERT_TRUE(orb && !orb->childItems().isEmpty());
        EXPECT_LE(orb->childItems().constFirst()->width(), 1.1 * orb->width());
        EXPECT_EQ(findNamed(findNamed(w.contentItem(), "streakCard"), "metricBadge")->property("text").toString(), "×1.1");
        EXPECT_TRUE(findNamed(w.contentItem(), "rewardRow3"));
        EXPECT_EQ(textOf(w, "leaderboardSubtitle"), "#5 this week · 1284 readers");
        // The board's three faces wear what the readers wear, as the board itself shows them.
        QList<QQuickItem *> faces;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName() == QLatin1String("boardFace"))
                faces << item;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(w.contentItem());
        ASSERT_EQ(faces.size(), 3);
        int framed = 0;
        for (QQuickItem *face : faces)
            framed += face->property("wearsFrame").toBool() ? 1 : 0;
        EXPECT_GE(framed, 1) << "no face wears its frame";
    }, true);
    // The lower half: the path's end, the rewards and the two tiles.
    shots("ProgressScreen { anchors.fill: parent }", "page-end", [](QQuickWindow &w) {
        QObject *flick = findNamed(w.contentItem(), "progressFlick");
        ASSERT_TRUE(flick);
        flick->setProperty("contentY", flick->property("contentHeight").toDouble() - flick->property("height").toDouble());
    }, true);
}

TEST_F(ProgressScreensTest, TheRanksAndTheStyleScreenInBothForms)
{
    shots("RanksScreen { anchors.fill: parent }", "ranks", [](QQuickWindow &w) {
        EXPECT_EQ(textOf(w, "rankStatus1"), "COMPLETED");
        EXPECT_EQ(textOf(w, "rankStatus9"), "2,500,000 INK");
    });
    shots("ProgressStyleScreen { anchors.fill: parent; args: ({}) }", "style", [](QQuickWindow &w) {
        QObject *gain = findNamed(w.contentItem(), "showGainSwitch");
        ASSERT_TRUE(gain);
        EXPECT_TRUE(gain->property("visible").toBool());
        EXPECT_FALSE(findNamed(w.contentItem(), "continueButton")->property("visible").toBool());
    });
    shots("ProgressStyleScreen { anchors.fill: parent; args: ({ firstVisit: true }) }", "style-first", [](QQuickWindow &w) {
        EXPECT_TRUE(findNamed(w.contentItem(), "continueButton")->property("visible").toBool());
        EXPECT_FALSE(findNamed(w.contentItem(), "showGainSwitch")->property("visible").toBool());
    });
}

// Pulling the board past its top fetches it again, with the pull's indicator shown until the fetch has ended.
TEST_F(ProgressScreensTest, PullingTheLeaderboardFetchesItAgainWithItsIndicator)
{
    InlineWindow s = InlineWindow::show(windowWith("LeaderboardScreen { anchors.fill: parent }"), 800, 860);
    ASSERT_TRUE(s.window);
    QObject *pull = findNamed(s.window->contentItem(), "leaderboardPull");
    ASSERT_TRUE(pull);
    auto *controller = qobject_cast<PullActionsController *>(pull->property("controller").value<QObject *>());
    QObject *board = s.root->findChild<QObject *>("leaderboardModel");
    ASSERT_TRUE(controller && board);
    QSignalSpy refreshed(board, SIGNAL(refreshed()));
    const PullRefreshSeen seen = pullToRefresh(*controller, [&] { return refreshed.size() == 1; });
    EXPECT_TRUE(seen.ended);
    EXPECT_TRUE(seen.indicatorShown);
    EXPECT_TRUE(seen.indicatorGone) << "the indicator goes once the fetch ended";
}

TEST_F(ProgressScreensTest, TheLeaderboardAndTheShareCard)
{
    // The art is never had here: the emoji stays in its place.
    AvatarArtCache::instance().setFetcher([](QString) -> QCoro::Task<QByteArray> {
        throw std::runtime_error("offline");
        co_return QByteArray();
    });
    shots("LeaderboardScreen { anchors.fill: parent }", "leaderboard", [](QQuickWindow &w) {
        EXPECT_TRUE(findNamed(w.contentItem(), "podium")->property("visible").toBool());
        EXPECT_EQ(textOf(w, "meBarNote"), "70,000 ink to pass the reader ahead");
        // Every name on the podium and in the rows (this week's and last week's) is the author name view, by
        // shown name; avatars by emoji. A nickname with markup is never read as rich text anywhere.
        QMultiMap<QString, QQuickItem *> names;
        QMultiMap<QString, QQuickItem *> avatars;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName() == QLatin1String("boardName"))
                names.insert(item->property("nickname").toString(), item);
            if (item->objectName() == QLatin1String("boardAvatar"))
                avatars.insert(item->property("emoji").toString(), item);
            if (item->inherits("QQuickText") && item->property("text").toString().contains("<b>Tavian</b>"))
                EXPECT_EQ(item->property("textFormat").toInt(), 0) << "a nickname drawn as rich text";
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(w.contentItem());
        EXPECT_EQ(names.size(), 8) << "six this week, two last week";
        for (QQuickItem *name : names)
            EXPECT_STREQ(name->metaObject()->superClass()->className(), "AuthorName");
        struct Case {
            const char *name, *userId, *effect;
            bool drawn;
            int count;
        };
        for (const Case c : {Case{"Mirelle", "Mirelle", "liquid_gold", true, 2}, Case{"quietfox", "quietfox", "nameplate", true, 2},
                             Case{"<b>Tavian</b>", "<b>Tavian</b>", "", false, 1}, Case{"You", "lanternfish", "ember", true, 1},
                             Case{"Oda", "Oda", "", false, 1}, Case{"Sefa", "Sefa", "", false, 1}}) {
            const QList<QQuickItem *> shown = names.values(QString::fromUtf8(c.name));
            ASSERT_EQ(shown.size(), c.count) << c.name;
            for (QQuickItem *name : shown) {
                EXPECT_EQ(name->property("userId").toString(), c.userId) << c.name;
                EXPECT_EQ(name->property("effectId").toString(), c.effect) << c.name;
                EXPECT_EQ(!name->property("drawnLevel").toString().isEmpty(), c.drawn) << c.name;
                EXPECT_TRUE(name->property("showPlate").toBool()) << c.name;
                // Read by screen readers as the name shown, though it is painted.
                QAccessibleInterface *read = QAccessible::queryAccessibleInterface(name->parentItem()->parentItem());
                ASSERT_TRUE(read) << c.name;
                EXPECT_EQ(read->text(QAccessible::Name), QString::fromUtf8(c.name));
                EXPECT_EQ(read->childCount(), 0) << c.name << ": read once, not again from the painted name";
            }
        }
        // On the podium the names are centred under the avatars; in the rows they start after them, and a
        // nameplate reserves its plate round the text.
        const auto podiumName = [&](const char *nickname) {
            for (QQuickItem *name : names.values(QString::fromUtf8(nickname)))
                for (QQuickItem *up = name; up; up = up->parentItem())
                    if (up->objectName() == QLatin1String("podium"))
                        return name;
            return static_cast<QQuickItem *>(nullptr);
        };
        ASSERT_TRUE(podiumName("Mirelle") && podiumName("quietfox") && podiumName("<b>Tavian</b>"));
        EXPECT_EQ(podiumName("Mirelle")->property("textAlign").toInt(), int(Qt::AlignHCenter));
        EXPECT_EQ(names.value("Sefa")->property("textAlign").toInt(), int(Qt::AlignLeft));
        const QFont podiumFont = podiumName("quietfox")->property("font").value<QFont>();
        EXPECT_NEAR(podiumName("quietfox")->implicitWidth(),
                    std::ceil(QFontMetricsF(podiumFont).horizontalAdvance("quietfox")) + 1.2 * podiumFont.pixelSize(), 0.01);
        // The worn frames and avatar art reach the avatars: live on the podium, from sprites in the rows.
        ASSERT_EQ(avatars.values("🦊").size(), 2);
        for (QQuickItem *avatar : avatars.values("🦊")) {
            EXPECT_EQ(avatar->property("frameId").toString(), "frame_ivy");
            EXPECT_EQ(avatar->property("avatarId").toString(), "ghost");
            EXPECT_TRUE(avatar->property("wearsFrame").toBool());
            EXPECT_TRUE(avatar->property("wearsArt").toBool());
        }
        ASSERT_EQ(avatars.values("🐙").size(), 1);
        EXPECT_TRUE(avatars.value("🐙")->property("wearsFrame").toBool());
        EXPECT_FALSE(avatars.value("🐙")->property("wearsArt").toBool());
        EXPECT_FALSE(avatars.value("🌿")->property("wearsFrame").toBool());
    }, true);
    shots("RankShareScreen { anchors.fill: parent; args: ({ rank: 3 }) }", "share", [](QQuickWindow &w) {
        EXPECT_EQ(textOf(w, "shareRankName"), "Adept");
        EXPECT_FALSE(findNamed(w.contentItem(), "frameChip3")->property("opacity").toDouble() < 1);
        EXPECT_LT(findNamed(w.contentItem(), "frameChip4")->property("opacity").toDouble(), 1);
    });
}

// Screen readers hear the chosen style, frame and board as selected, not as a ticked box.
TEST_F(ProgressScreensTest, ChoicesAreAnnouncedAsSelected)
{
    const auto state = [](QQuickWindow &w, const char *name) {
        auto *item = qobject_cast<QQuickItem *>(findNamed(w.contentItem(), name));
        QAccessibleInterface *read = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return read ? read->state() : QAccessible::State();
    };
    struct Case {
        QByteArray body;
        const char *chosen, *other;
    };
    for (const Case &c : {Case{"ProgressStyleScreen { anchors.fill: parent }", "styleOption_journey", "styleOption_cultivation"},
                          Case{"RankShareScreen { anchors.fill: parent; args: ({ rank: 3 }) }", "frameChip3", "frameChip2"},
                          Case{"LeaderboardScreen { anchors.fill: parent }", "boardTab_week", "boardTab_all"}}) {
        InlineWindow s = InlineWindow::show(windowWith(c.body), 800, 900);
        ASSERT_TRUE(s.window);
        QTest::qWait(200);
        EXPECT_TRUE(state(*s.window, c.chosen).selected) << c.chosen;
        EXPECT_FALSE(state(*s.window, c.chosen).checked) << c.chosen;
        EXPECT_FALSE(state(*s.window, c.other).selected) << c.other;
    }
}

// Choosing a style by a click changes the cards in place, so their frames animate: the card left is the same view
// before and after.
TEST_F(ProgressScreensTest, ChoosingAStyleKeepsItsCardsInPlace)
{
    UiSwitches::instance().setAnimationsDisabled(false);
    InlineWindow s = InlineWindow::show(windowWith("ProgressStyleScreen { anchors.fill: parent }"), 800, 900);
    ASSERT_TRUE(s.window);
    QTest::qWait(200);
    QPointer<QObject> journey = findNamed(s.window->contentItem(), "styleOption_journey");
    auto *cultivation = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "styleOption_cultivation"));
    ASSERT_TRUE(journey && cultivation);
    ASSERT_TRUE(journey->property("selected").toBool());
    QTest::mouseClick(s.window, Qt::LeftButton, {}, cultivation->mapToScene(QPointF(cultivation->width() / 2, 20)).toPoint());
    ASSERT_TRUE(waitUntil([] { return ProgressModel::instance().style() == QLatin1String("cultivation"); }));
    QTest::qWait(20);
    ASSERT_TRUE(journey) << "the style cards were made anew";
    EXPECT_FALSE(journey->property("selected").toBool());
}

// The card's orb is a rank orb like any other: it turns while motion is on, and holds still (as in e-ink) when the
// platform asks for none.
TEST_F(ProgressScreensTest, TheShareCardsOrbTurnsUnlessMotionIsOff)
{
    UiSwitches::instance().setAnimationsDisabled(false);
    InlineWindow s = InlineWindow::show(windowWith("RankShareScreen { anchors.fill: parent; args: ({ rank: 3 }) }"), 420, 900);
    ASSERT_TRUE(s.window);
    QObject *orb = findNamed(s.window->contentItem(), "shareOrb");
    ASSERT_TRUE(orb);
    const double from = orb->property("phase").toDouble();
    EXPECT_TRUE(waitUntil([&] { return std::abs(orb->property("phase").toDouble() - from) > 0.002; }))
        << "the orb on the card stands still";
    UiSwitches::instance().setAnimationsDisabled(true);
    QTest::qWait(50);
    const double held = orb->property("phase").toDouble();
    QTest::qWait(300);
    EXPECT_EQ(orb->property("phase").toDouble(), held);
}

// Opened first, before any other page asked for the lifetime totals: the card shows them once they arrive.
TEST_F(ProgressScreensTest, TheShareCardTakesTheLifetimeTotalsWhenTheyArrive)
{
    exec("INSERT INTO daily_stats (device_id, day_key, novel_key, chapters_read, seconds_read, words_read, listen_seconds, dirty) "
         "VALUES ('', 20260306, 'n1', 12345, 600, 1234567, 0, 0)");
    MessageCollector messages;
    InlineWindow s = InlineWindow::show(windowWith("RankShareScreen { objectName: 'rankShare'; anchors.fill: parent; args: ({ rank: 3 }) }"),
                                        420, 900);
    ASSERT_TRUE(s.window);
    QObject *screen = findNamed(s.window->contentItem(), "rankShare");
    ASSERT_TRUE(screen);
    EXPECT_TRUE(waitUntil([&] { return screen->property("info").toMap().value("chapters") == "12,345"; }))
        << qPrintable(screen->property("info").toMap().value("chapters").toString());
    EXPECT_EQ(screen->property("info").toMap().value("words"), "1.2M");
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(ProgressScreensTest, TheRankUpPageAlsoInEinkAndTheSummaryCard)
{
    shots("RankUpScreen { anchors.fill: parent; args: ({ rank: 3 }) }", "rank-up", [](QQuickWindow &w) {
        EXPECT_EQ(textOf(w, "rankUpName"), "Adept");
        EXPECT_EQ(textOf(w, "rankUpCompleted"), "Apprentice completed");
        EXPECT_EQ(textOf(w, "rankUpKicker"), "RANK UP");
    }, true);
    // The summary card, the gain lines, and the rank views of authors: an aura at rank 8, avatars of ranks 1, 4 and 7
    // with their badges and titles.
    shots("Item { anchors.fill: parent; ProgressSummaryCard { x: 20; y: 20; width: parent.width - 40 } "
          "ProgressGainToast { Component.onCompleted: { ProgressModel.gainShown('+120 ink', 3, Qt.rgba(0.54, 0.35, 0.07, 1), "
          "Qt.rgba(0.36, 0.34, 0.29, 1)); ProgressModel.coinsShown('+5 coins', Qt.rgba(0.63, 0.32, 0.18, 1), Qt.rgba(0.36, 0.34, 0.29, 1)) } } "
          "RankAura { x: 30; y: 240; rank: 8; level: 5; size: 84; AuthorAvatar { size: 84; emoji: '🦊'; rank: 8; featured: true } } "
          "Column { x: 200; y: 240; spacing: 12; Repeater { model: [1, 4, 7]; delegate: Row { required property int modelData; spacing: 8; "
          "AuthorAvatar { size: 38; emoji: '🐢'; rank: modelData } Column { AuthorRankBadge { rank: modelData; level: 3; fontSize: 9.5 } "
          "AuthorTitle { rank: modelData; fontSize: 13 } } } } } }",
          "summary", [](QQuickWindow &w) {
              // The lines take the colours of the page they are drawn over, and the window's when none come.
              QObject *xp = findNamed(w.contentItem(), "xpToast");
              ASSERT_TRUE(xp);
              EXPECT_EQ(xp->property("ink").value<QColor>(), QColor::fromRgbF(0.36f, 0.34f, 0.29f));
              EXPECT_EQ(xp->property("dot").value<QColor>(), QColor::fromRgbF(0.54f, 0.35f, 0.07f));
              emit ProgressModel::instance().gainShown(QStringLiteral("+7 ink"), 3, QColor(), QColor());
              const QColor ink = xp->property("ink").value<QColor>();
              EXPECT_TRUE(ink.isValid() && ink != QColor::fromRgbF(0.36f, 0.34f, 0.29f)) << qPrintable(ink.name(QColor::HexArgb));
              const QColor dot = xp->property("dot").value<QColor>();
              EXPECT_TRUE(dot == rankPalette(3).light || dot == rankPalette(3).base) << qPrintable(dot.name());
              // The fade runs on the standard ease-out (0, 0, 0.58, 1) and ease-in (0.42, 0, 1, 1) curves: halfway
              // through the fade-in, and halfway through the fade-out, the line stands at 0.685.
              QEasingCurve easeOut(QEasingCurve::BezierSpline), easeIn(QEasingCurve::BezierSpline);
              easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
              easeIn.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
              xp->setProperty("t", 0.125);
              EXPECT_NEAR(xp->property("opacity").toReal(), easeOut.valueForProgress(0.5), 0.002);
              xp->setProperty("t", 0.75);
              EXPECT_NEAR(xp->property("opacity").toReal(), 1 - easeIn.valueForProgress(0.5), 0.002);
              // The reader leaving takes both lines away at once.
              QObject *coin = findNamed(w.contentItem(), "coinToast");
              ASSERT_TRUE(coin);
              emit ProgressModel::instance().coinsShown(QStringLiteral("+5 coins"), QColor(), QColor());
              EXPECT_TRUE(xp->property("visible").toBool() && coin->property("visible").toBool());
              ProgressModel::instance().readerLeft();
              EXPECT_FALSE(xp->property("visible").toBool());
              EXPECT_FALSE(coin->property("visible").toBool());
          }, true);
}

// Buttons the pages size themselves (the rank-up page's two, the first visit's continue, the share button and the
// rewards' claim) draw their faces over the whole box they were given, not inside the style's insets.
TEST_F(ProgressScreensTest, SizedButtonsDrawTheirFacesOverTheWholeBox)
{
    for (const char *body : {"RankUpScreen { anchors.fill: parent; args: ({ rank: 3 }) }",
                             "ProgressStyleScreen { anchors.fill: parent; args: ({ firstVisit: true }) }",
                             "RankShareScreen { anchors.fill: parent; args: ({ rank: 3 }) }", "ProgressScreen { anchors.fill: parent }"}) {
        InlineWindow s = InlineWindow::show(windowWith(body), 800, 900);
        ASSERT_TRUE(s.window);
        if (QByteArray(body).startsWith("ProgressScreen")) {
            // Rank 3's reward is ready to claim.
            ASSERT_TRUE(waitUntil([&s] { return findNamed(s.window->contentItem(), "rewardRow3") != nullptr; }));
        }
        QTest::qWait(300);
        EXPECT_EQ(buttonsDrawnSmallerThanSized(s.window->contentItem()).join(", ").toStdString(), "") << body;
    }
}

// With achievements switched off the progress page leaves no room for their card, not even the gap above it; on
// again, the card and its gap come back.
TEST_F(ProgressScreensTest, TheAchievementsCardLeavesNoGapWhenAchievementsAreOff)
{
    ProgressModel::instance().setAchievementsCard(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Achievements/AchievementsEntryCard.qml")));
    RemoteConfigManager::instance().setLocalBoolOverride(QStringLiteral("achievements_enabled"), false);
    emit RemoteConfigManager::instance().revisionChanged(1);
    InlineWindow s = InlineWindow::show(windowWith("ProgressScreen { anchors.fill: parent }"), 800, 900);
    ASSERT_TRUE(s.window);
    auto *slot = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "achievementsCardSlot"));
    ASSERT_TRUE(slot);
    ASSERT_TRUE(waitUntil([slot] { return slot->property("status").toInt() == 1; })); // Loader.Ready
    QTest::qWait(300);
    EXPECT_EQ(slot->parentItem()->height(), 0);
    RemoteConfigManager::instance().setLocalBoolOverride(QStringLiteral("achievements_enabled"), true);
    emit RemoteConfigManager::instance().revisionChanged(2);
    EXPECT_TRUE(waitUntil([slot] {
        auto *card = slot->property("item").value<QQuickItem *>();
        return card && card->height() > 0 && slot->parentItem()->height() == card->height() + 12;
    }));
}

// The account's own avatar wears the aura of the standing (rank 3, level 4) in place of its halo and accent
// border; with the progression switched off it is the plain disc in its halo again.
TEST_F(ProgressScreensTest, TheAccountAvatarWearsTheAuraOfItsStanding)
{
    m_scope.scope().set<SettingsNeighbours>(std::make_unique<ProgressNeighbours>());
    const QByteArray hero = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Settings.Account
ApplicationWindow {
    color: AppColors.background
    Row {
        x: 40; y: 40; spacing: 40
        AccountHeroAvatar { objectName: "hero112"; size: 112; emoji: "🦊" }
        AccountHeroAvatar { objectName: "hero76"; size: 76; emoji: "🐢" }
    }
}
)";
    const auto look = [](QQuickWindow &w, const char *name) {
        QObject *avatar = findNamed(w.contentItem(), name);
        QObject *aura = findNamed(avatar, "heroAura");
        QObject *shown = aura ? aura->property("item").value<QObject *>() : nullptr;
        return QVariantMap{{"halo", findNamed(avatar, "heroHalo")->property("visible")},
                           {"border", findNamed(avatar, "heroDisc")->property("border").value<QObject *>()->property("width")},
                           {"aura", shown ? shown->property("shows") : QVariant(false)},
                           {"rank", shown ? shown->property("rank") : QVariant()},
                           {"level", shown ? shown->property("level") : QVariant()},
                           {"width", avatar->property("width")},
                           {"group", findNamed(avatar, "heroGroup")->property("width")}};
    };
    MessageCollector messages;
    {
        InlineWindow s = InlineWindow::show(hero, 420, 300);
        ASSERT_TRUE(s.window);
        QTest::qWait(300);
        const QVariantMap ranked = look(*s.window, "hero112");
        EXPECT_FALSE(ranked["halo"].toBool());
        EXPECT_EQ(ranked["border"].toDouble(), 0);
        EXPECT_TRUE(ranked["aura"].toBool());
        EXPECT_EQ(ranked["rank"].toInt(), 3);
        EXPECT_EQ(ranked["level"].toInt(), 4);
        EXPECT_DOUBLE_EQ(ranked["width"].toDouble(), 112 * 1.44);
        EXPECT_DOUBLE_EQ(ranked["group"].toDouble(), 112) << "the badge sits against the disc";
        saveThemeAndEinkShots(*s.window, m_dir, "progress", "account-avatar", 420);

        ProgressModel::instance().switchOff();
        ASSERT_TRUE(waitUntil([] { return !ProgressModel::instance().enabled(); }));
        QTest::qWait(200);
        const QVariantMap plain = look(*s.window, "hero112");
        EXPECT_TRUE(plain["halo"].toBool());
        EXPECT_DOUBLE_EQ(plain["border"].toDouble(), 1.2);
        EXPECT_FALSE(plain["aura"].toBool());
        EXPECT_DOUBLE_EQ(plain["width"].toDouble(), 112 * 1.18);
        EXPECT_DOUBLE_EQ(plain["group"].toDouble(), 112 * 1.18);
        saveThemeShots(*s.window, m_dir, "progress", "account-avatar-off", 420);
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

// An author's avatar: the plain emoji at half the size (worn art at four fifths) without a shown rank, the emoji at
// 0.42 of the size in a rank ring, at 0.38 inside a worn frame that replaces the ring (from sprites only when small
// and not featured); with cosmetics switched off remotely, or below a NameEffectsSuppressed, frames and art are
// never worn.
TEST_F(ProgressScreensTest, AnAuthorsAvatarTakesItsLookFromTheRankAndTheWornCosmetics)
{
    // The art is never had here: the emoji stays in its place.
    AvatarArtCache::instance().setFetcher([](QString) -> QCoro::Task<QByteArray> {
        throw std::runtime_error("offline");
        co_return QByteArray();
    });
    InlineWindow s = InlineWindow::show(windowWith(R"(
    Row {
        x: 20; y: 20; spacing: 20
        AuthorAvatar { objectName: "plain"; size: 40; emoji: "🦊"; rank: 0; avatarId: "ghost" }
        AuthorAvatar { objectName: "ringed"; size: 40; emoji: "🐢"; rank: 3 }
        AuthorAvatar { objectName: "framed"; size: 40; emoji: "🦉"; rank: 9; frameId: "frame_ivy" }
        AuthorAvatar { objectName: "large"; size: 64; emoji: "🦉"; rank: 9; frameId: "frame_ivy" }
        AuthorAvatar { objectName: "featured"; size: 40; emoji: "🦉"; rank: 9; frameId: "frame_ivy"; featured: true }
        AuthorAvatar { objectName: "ringedArt"; size: 40; emoji: "🐢"; rank: 3; avatarId: "ghost" }
        AuthorAvatar { objectName: "framedArt"; size: 40; emoji: "🦉"; rank: 9; frameId: "frame_ivy"; avatarId: "ghost" }
        NameEffectsSuppressed {
            width: 40; height: 40
            AuthorAvatar { objectName: "hushed"; size: 40; emoji: "🦉"; rank: 9; frameId: "frame_ivy"; avatarId: "ghost" }
        }
    })"), 460, 200);
    ASSERT_TRUE(s.window);
    const auto part = [&s](const char *avatar, const char *name) { return findNamed(findNamed(s.window->contentItem(), avatar), name); };
    const auto pixels = [&](const char *avatar, const char *name) { return part(avatar, name)->property("font").value<QFont>().pixelSize(); };
    ASSERT_TRUE(waitUntil([&] { return findNamed(s.window->contentItem(), "plain")->property("wearsArt").toBool(); }));
    EXPECT_EQ(pixels("plain", "authorEmoji"), 20);
    EXPECT_DOUBLE_EQ(part("plain", "authorArt")->property("width").toDouble(), 32);
    EXPECT_DOUBLE_EQ(part("plain", "authorArt")->property("x").toDouble(), 4);
    EXPECT_TRUE(part("ringed", "authorRing")->property("visible").toBool());
    EXPECT_EQ(pixels("ringed", "authorDiscEmoji"), 17);
    EXPECT_FALSE(part("framed", "authorRing")->property("visible").toBool());
    EXPECT_TRUE(part("framed", "authorFrame")->property("visible").toBool());
    EXPECT_EQ(pixels("framed", "authorDiscEmoji"), 15);
    // Art that is not had shows its fallback emoji at 0.62 of the art's own size (the disc's inner side).
    const auto artSide = [&](const char *avatar) { return part(avatar, "authorArt")->property("width").toDouble(); };
    EXPECT_DOUBLE_EQ(artSide("ringedArt"), 34);
    EXPECT_EQ(pixels("ringedArt", "authorDiscEmoji"), qRound(0.62 * 34));
    EXPECT_EQ(pixels("framedArt", "authorDiscEmoji"), qRound(0.62 * artSide("framedArt")));
    EXPECT_EQ(pixels("plain", "authorEmoji"), qRound(0.62 * artSide("plain")));
    // Sprites for a small frame in a list; a large or featured avatar's frame is painted live.
    EXPECT_GT(part("framed", "authorFrame")->property("spriteSteps").toInt(), 0);
    EXPECT_EQ(part("large", "authorFrame")->property("spriteSteps").toInt(), 0);
    EXPECT_EQ(part("featured", "authorFrame")->property("spriteSteps").toInt(), 0);
    // Below the marker (the chapter comments sheet over the page) the same avatar wears neither frame nor art.
    EXPECT_TRUE(part("hushed", "authorRing")->property("visible").toBool());
    EXPECT_FALSE(part("hushed", "authorFrame")->property("visible").toBool());
    EXPECT_FALSE(findNamed(s.window->contentItem(), "hushed")->property("wearsArt").toBool());
    EXPECT_FALSE(findNamed(s.window->contentItem(), "framed")->property("suppressed").toBool());
    // A screen reader walking the page is the accessible navigation that stills the avatar's motion.
    EXPECT_FALSE(part("featured", "authorMotion")->property("accessibleNavigation").toBool());
    UiSwitches::instance().setScreenReader(true);
    EXPECT_TRUE(part("featured", "authorMotion")->property("accessibleNavigation").toBool());
    EXPECT_TRUE(part("featured", "authorMotion")->property("still").toBool());
    UiSwitches::instance().setScreenReader(false);

    RemoteConfigManager::instance().setLocalBoolOverride(QStringLiteral("community_cosmetics_enabled"), false);
    emit RemoteConfigManager::instance().revisionChanged(1);
    EXPECT_TRUE(waitUntil([&] { return part("framed", "authorRing")->property("visible").toBool(); }));
    EXPECT_FALSE(part("framed", "authorFrame")->property("visible").toBool());
    EXPECT_FALSE(findNamed(s.window->contentItem(), "plain")->property("wearsArt").toBool());
}

// A rank badge's text reads at the size its caller gives, halves kept (8.5 in board and reply rows, 9.5 in author
// headers), not rounded to the next whole pixel.
TEST_F(ProgressScreensTest, ARankBadgeKeepsTheHalfSizeItIsGiven)
{
    InlineWindow s = InlineWindow::show(windowWith(R"(
    Column {
        x: 20; y: 20; spacing: 8
        AuthorRankBadge { objectName: "row"; rank: 4; level: 2; gap: 6; fontSize: 8.5 }
        AuthorRankBadge { objectName: "header"; rank: 4; level: 2; fontSize: 9.5 }
    })"), 300, 120);
    ASSERT_TRUE(s.window);
    for (const auto &[name, size] : {std::pair{"row", 8.5}, std::pair{"header", 9.5}}) {
        QObject *badge = findNamed(s.window->contentItem(), name);
        ASSERT_TRUE(badge) << name;
        QObject *label = findNamed(badge, "rankBadgeLabel");
        ASSERT_TRUE(label) << name;
        EXPECT_NEAR(drawnPixels(label), size, 0.01) << name;
        const QFont font = label->property("font").value<QFont>();
        EXPECT_EQ(font.weight(), QFont::Medium) << name;
        EXPECT_NEAR(font.letterSpacing(), 0.4, 0.02) << name;
    }
}

// Over the reader's page (the chapter comments sheet) a community author's avatar wears no frame and no art: the
// rank ring and the emoji only. The same author on a page of its own keeps both.
TEST_F(ProgressScreensTest, AnAvatarWhereCosmeticsAreSuppressedWearsNeitherFrameNorArt)
{
    AvatarArtCache::instance().setFetcher([](QString) -> QCoro::Task<QByteArray> {
        throw std::runtime_error("offline");
        co_return QByteArray();
    });
    InlineWindow s = InlineWindow::show(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Comments
import Velmora.Cosmetics
ApplicationWindow {
    color: AppColors.background
    Row {
        x: 20; y: 20; spacing: 20
        CommunityAvatar { objectName: "onPage"; size: 40; emoji: "🦉"; author: ({ rank: 9, frame: "frame_ivy", avatar: "ghost" }) }
        NameEffectsSuppressed {
            width: 40; height: 40
            CommunityAvatar { objectName: "inSheet"; size: 40; emoji: "🦉"; author: ({ rank: 9, frame: "frame_ivy", avatar: "ghost" }) }
        }
    }
})", 300, 100);
    ASSERT_TRUE(s.window);
    const auto avatar = [&s](const char *name) {
        QObject *loader = findNamed(findNamed(s.window->contentItem(), name), "authorAvatar");
        return loader ? loader->property("item").value<QObject *>() : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return avatar("onPage") && avatar("inSheet") && avatar("onPage")->property("wearsArt").toBool(); }));
    EXPECT_TRUE(avatar("onPage")->property("wearsFrame").toBool());
    EXPECT_FALSE(avatar("inSheet")->property("wearsFrame").toBool());
    EXPECT_FALSE(avatar("inSheet")->property("wearsArt").toBool());
    EXPECT_TRUE(findNamed(avatar("inSheet"), "authorRing")->property("visible").toBool());
    EXPECT_FALSE(findNamed(avatar("inSheet"), "authorFrame")->property("visible").toBool());
}
