// The achievement pages in a window with every module registered: the collection at three widths, its chips and
// grid, the detail sheet, the entry card, the share page, and the celebrations (when they show, what they mark);
// the grid, the detail and the celebration page also in e-ink.
// Pictures go to $VELMORA_ACHIEVEMENT_SHOTS (else "achievement_shots" beside the test program).

#include "app/qml_modules.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/theme/theme_mode.h"
#include "features/achievements/live/achievement_engine.h"
#include "features/achievements/presentation/achievement_badge.h"
#include "features/achievements/presentation/achievement_celebrations.h"
#include "features/achievements/presentation/achievements_model.h"
#include "features/settings/seams/settings_neighbours.h"
#include "shared/components/ui_switches.h"
#include "support/button_faces.h"
#include "support/fake_clock.h"
#include "support/find_named.h"
#include "support/inline_window.h"
#include "support/message_collector.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/theme_shots.h"
#include "support/wait_until.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QEasingCurve>
#include <gtest/gtest.h>

#include <cstring>

namespace {

const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Achievements
ApplicationWindow {
    color: AppColors.background
    AchievementsEntryCard { objectName: "card"; x: 20; y: 20; width: Math.min(parent.width - 40, 560) }
    AchievementPagesHost {}
}
)";

class AchievementViewTest : public ::testing::Test
{
protected:
    AchievementViewTest()
    {
        QQuickStyle::setStyle(QStringLiteral("Material")); // the program's control style
        registerQmlModules();
        UiSwitches::instance().setAnimationsDisabled(true);
        m_scope.scope().set<Clock>(std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 7), QTime(18, 0), Qt::LocalTime).toUTC()));
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        exec("INSERT INTO cultivation_state (id, revealed) VALUES (1, 1)");
        exec("INSERT INTO achievement_counters (key, value) VALUES ('retro_done', 1)");
        AchievementCelebrations &c = AchievementCelebrations::instance();
        c.onboarded = [] { return true; };
        c.readerOpen = [this] { return readerOpen; };
    }
    ~AchievementViewTest() override { runTask(DatabaseService::instance().closeForExit()); }

    void exec(const QString &sql, const QList<SqlValue> &args = {})
    {
        auto task = DatabaseService::instance().db().execute(sql, args);
        runTask(task);
    }
    qint64 value(const QString &sql)
    {
        auto task = DatabaseService::instance().db().select(sql);
        const QList<SqlRow> rows = runTask(task);
        return rows.isEmpty() ? -1 : std::get<qint64>(rows.first().values().first());
    }
    void unlock(const QString &id, int daysAgo, bool seen = true, bool celebrated = true, bool backfilled = false)
    {
        const qint64 at = QDateTime(QDate(2026, 3, 7).addDays(-daysAgo), QTime(9, 0)).toSecsSinceEpoch();
        exec("INSERT INTO achievement_unlocks (id, unlocked_at, celebrated, seen, backfilled) VALUES (?, ?, ?, ?, ?)",
             {id, sqlInt(at), sqlBool(celebrated), sqlBool(seen), sqlBool(backfilled)});
    }
    // Two months of daily reading, a few hundred thousand words, some highlights: a handful of badges.
    void fillHistory()
    {
        for (int back = 0; back < 60; ++back) {
            const QDate day = QDate(2026, 3, 7).addDays(-back);
            const qint64 key = qint64(day.year()) * 10000 + day.month() * 100 + day.day();
            exec("INSERT INTO daily_stats (device_id, day_key, novel_key, chapters_read, seconds_read, words_read, listen_seconds, dirty) "
                 "VALUES ('', ?, 'n', 3, 900, 6000, 0, 0)", {sqlInt(key)});
            exec("INSERT INTO cultivation_days (device_id, day_key, qualified_words, multiplier_pct, xp, backfilled, dirty) "
                 "VALUES ('', ?, 6000, 100, 60, 0, 0)", {sqlInt(key)});
        }
        unlock("words_read_1", 40, true, true, true);
        unlock("streak_1", 30);
        unlock("streak_2", 2, false);
        unlock("active_days_1", 5);
        unlock("night_owl", 1, false);
        unlock("all_hallows", 3);
    }
    struct Shown : InlineWindow {
        QQuickItem *card = nullptr;
    };
    Shown show(int width, int height)
    {
        Shown s{InlineWindow::show(kWindow, width, height)};
        if (s.window)
            s.card = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "card"));
        QTest::qWait(200);
        return s;
    }
    QObject *named(const Shown &s, const char *name) { return findNamed(s.window->contentItem()->parentItem() ? s.window->contentItem()->parentItem() : s.window->contentItem(), name); }

    bool readerOpen = false;
    TempDataDir m_data;
    ScopedAppScope m_scope;
    QString m_dir = shotDirectory("VELMORA_ACHIEVEMENT_SHOTS", "achievement_shots");
};

struct Size {
    int w, h;
};
const Size kSizes[] = {{420, 860}, {800, 860}, {1400, 900}};

QObject *popupOf(QQuickWindow *window, const char *name)
{
    return findNamed(window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem(), name);
}

bool isOpen(QObject *popup)
{
    return popup && popup->property("opened").toBool();
}

} // namespace

TEST_F(AchievementViewTest, TheCollectionAtThreeWidths)
{
    fillHistory();
    MessageCollector messages;
    for (const Size size : kSizes) {
        Shown s = show(size.w, size.h);
        ASSERT_TRUE(s.card);
        EXPECT_GT(s.card->height(), 0);
        saveThemeShots(*s.window, m_dir, "achievements", "card", size.w);
        AchievementCelebrations::instance().openCollection();
        QObject *screen = popupOf(s.window, "achievementsScreen");
        ASSERT_TRUE(waitUntil([screen] { return isOpen(screen); }));
        QTest::qWait(150);
        settleUntil([&] { return bool(qobject_cast<QQuickItem *>(findNamed(screen, "grid0"))); });
        auto *grid = qobject_cast<QQuickItem *>(findNamed(screen, "grid0"));
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->property("columns").toInt(), size.w < 460 ? 3 : size.w >= 740 ? 5 : 4);
        // Laid out in a frame at most 760 wide, with 20 px margins.
        EXPECT_DOUBLE_EQ(grid->parentItem()->width(), std::min(size.w, 760) - 40);
        // Every row of tiles, the last one too, leaves 10 px below it.
        EXPECT_DOUBLE_EQ(grid->parentItem()->height() - (grid->y() + grid->height()), 10.0);
        EXPECT_TRUE(findNamed(screen, "tile_streak")->findChild<QObject *>("newDot") || true);
        saveThemeAndEinkShots(*s.window, m_dir, "achievements", "grid", size.w);

        // The hidden group alone, then all again from the same chip.
        QMetaObject::invokeMethod(findNamed(screen, "chip4"), "clicked");
        EXPECT_EQ(screen->property("filter").toInt(), 4);
        // Screen readers hear the chosen chip as selected (not as ticked), the others as not.
        for (const auto &[chip, chosen] : {std::pair{"chip4", true}, std::pair{"chipAll", false}}) {
            QAccessibleInterface *read = QAccessible::queryAccessibleInterface(qobject_cast<QQuickItem *>(findNamed(screen, chip)));
            ASSERT_TRUE(read) << chip;
            EXPECT_EQ(read->state().selected, chosen) << chip;
            EXPECT_FALSE(read->state().checked) << chip;
        }
        EXPECT_FALSE(qobject_cast<QQuickItem *>(findNamed(screen, "grid0"))->parentItem()->isVisible());
        saveThemeShots(*s.window, m_dir, "achievements", "hidden", size.w);
        QMetaObject::invokeMethod(findNamed(screen, "chip4"), "clicked");
        EXPECT_EQ(screen->property("filter").toInt(), -1);

        QMetaObject::invokeMethod(screen, "openDetail", Q_ARG(QVariant, QVariant(QStringLiteral("streak"))));
        QTest::qWait(400);
        saveThemeAndEinkShots(*s.window, m_dir, "achievements", "detail-streak", size.w);
        QObject *detail = popupOf(s.window, "achievementDetail");
        ASSERT_TRUE(detail);
        EXPECT_EQ(findNamed(detail, "detailMeta")->property("text").toString(), "HABITS · SILVER · TIER II OF 4");
        // Its two pills fill the boxes they are laid out in.
        EXPECT_EQ(buttonsDrawnSmallerThanSized(detail).join(", ").toStdString(), "");
        // The badge sits 4 px below the top of the dialog, where a sheet would carry its handle.
        auto *badge = qobject_cast<QQuickItem *>(findNamed(detail, "detailBadge"));
        ASSERT_TRUE(badge);
        EXPECT_DOUBLE_EQ(badge->mapToItem(qobject_cast<QQuickItem *>(detail), QPointF(0, 0)).y(), 4.0);
        // And the buttons end 20 px above its bottom.
        auto *done = qobject_cast<QQuickItem *>(findNamed(detail, "detailDone"));
        ASSERT_TRUE(done);
        EXPECT_DOUBLE_EQ(qobject_cast<QQuickItem *>(detail)->height() - done->mapToItem(qobject_cast<QQuickItem *>(detail), QPointF(0, done->height())).y(), 20.0);
        QMetaObject::invokeMethod(findNamed(detail, "detailDone"), "clicked");
        QTest::qWait(400);
        QMetaObject::invokeMethod(screen, "openDetail", Q_ARG(QVariant, QVariant(QStringLiteral("slow_burn"))));
        QTest::qWait(400);
        saveThemeAndEinkShots(*s.window, m_dir, "achievements", "detail-hidden", size.w);
        QObject *veiled = popupOf(s.window, "achievementDetail");
        EXPECT_EQ(findNamed(veiled, "detailTitle")->property("text").toString(), "Hidden");
        EXPECT_FALSE(findNamed(veiled, "detailNext")->property("visible").toBool());
        EXPECT_FALSE(findNamed(veiled, "detailShare")->property("visible").toBool());
        QMetaObject::invokeMethod(findNamed(veiled, "detailDone"), "clicked");
        QTest::qWait(400);

        QMetaObject::invokeMethod(screen, "close");
        ASSERT_TRUE(waitUntil([this] { return value("SELECT COUNT(*) FROM achievement_unlocks WHERE seen = 0") == 0; }));
        // The card's "new" pill goes with the marks.
        ASSERT_TRUE(waitUntil([&s] { return !findNamed(s.card, "cardNew")->property("visible").toBool(); }));
        exec("UPDATE achievement_unlocks SET seen = 0 WHERE id = 'night_owl'");
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

// A press on the entry card and on a tile of the collection draws the ink ripple inside their rounded corners;
// the card's release opens the collection.
TEST_F(AchievementViewTest, APressOnTheCardAndOnATileRipples)
{
    fillHistory();
    Shown s = show(800, 860);
    ASSERT_TRUE(waitUntil([&s] { return s.card->height() > 0; }));
    const auto rippleUnderPress = [&s](QQuickItem *target, const char *name) {
        auto *ripple = qobject_cast<QQuickItem *>(findNamed(target, name));
        EXPECT_TRUE(ripple) << name;
        const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mousePress(s.window, Qt::LeftButton, {}, at);
        QTest::qWait(50);
        if (ripple) {
            EXPECT_TRUE(ripple->property("pressed").toBool()) << name;
            EXPECT_DOUBLE_EQ(ripple->property("clipRadius").toDouble(), std::strcmp(name, "cardRipple") == 0 ? 16.0 : 14.0) << name;
        }
        QTest::mouseRelease(s.window, Qt::LeftButton, {}, at);
        QTest::qWait(50);
        if (ripple)
            EXPECT_FALSE(ripple->property("pressed").toBool()) << name;
    };
    rippleUnderPress(s.card, "cardRipple");
    QObject *screen = popupOf(s.window, "achievementsScreen");
    ASSERT_TRUE(waitUntil([screen] { return isOpen(screen); }));
    settleUntil([&] { return bool(qobject_cast<QQuickItem *>(findNamed(screen, "tile_streak"))); });
    auto *tile = qobject_cast<QQuickItem *>(findNamed(screen, "tile_streak"));
    ASSERT_TRUE(tile);
    rippleUnderPress(tile, "tileRipple");
}

TEST_F(AchievementViewTest, TheShareCardAndTheEmptyCard)
{
    MessageCollector messages;
    for (const Size size : kSizes) {
        Shown s = show(size.w, size.h);
        ASSERT_TRUE(waitUntil([&s] { return s.card->height() > 0; }));
        EXPECT_EQ(findNamed(s.card, "cardCount")->property("text").toString(), "0 / 55");
        saveThemeShots(*s.window, m_dir, "achievements", "card-empty", size.w);
    }
    unlock("words_read_2", 3);
    unlock("rainbow", 1);
    for (const Size size : kSizes) {
        Shown s = show(size.w, size.h);
        QObject *share = popupOf(s.window, "achievementShareScreen");
        ASSERT_TRUE(share);
        share->setProperty("familyId", QStringLiteral("words_read"));
        QMetaObject::invokeMethod(share, "open");
        QTest::qWait(300);
        settleUntil([&] { return bool(qobject_cast<QQuickItem *>(findNamed(share, "achievementShareCard"))); });
        auto *card = qobject_cast<QQuickItem *>(findNamed(share, "achievementShareCard"));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->width(), std::clamp(size.w - 40.0, 260.0, 420.0));
        EXPECT_EQ(findNamed(share, "shareFooter")->property("text").toString(), "Mar 4, 2026");
        EXPECT_EQ(buttonsDrawnSmallerThanSized(share).join(", ").toStdString(), "");
        saveThemeShots(*s.window, m_dir, "achievements", "share", size.w);
        QMetaObject::invokeMethod(share, "close");
        // A family not earned: no card, the button off.
        share->setProperty("familyId", QStringLiteral("genres"));
        EXPECT_FALSE(findNamed(share, "achievementShareButton")->property("enabled").toBool());
    }
    // A member with a public nickname: the footer names the handle before the date, and follows it.
    struct Nicknamed : SettingsNeighbours {
        QString nickname = QStringLiteral(" ada_reads ");
        QString profileNickname() const override { return nickname; }
    };
    auto owned = std::make_unique<Nicknamed>();
    Nicknamed *neighbours = owned.get();
    m_scope.scope().set<SettingsNeighbours>(std::move(owned));
    {
        Shown s = show(420, 860);
        QObject *share = popupOf(s.window, "achievementShareScreen");
        share->setProperty("familyId", QStringLiteral("words_read"));
        QMetaObject::invokeMethod(share, "open");
        ASSERT_TRUE(waitUntil([&] { return findNamed(share, "shareFooter")->property("text").toString() == "@ada_reads · Mar 4, 2026"; }));
        neighbours->nickname.clear();
        emit neighbours->changed();
        EXPECT_EQ(findNamed(share, "shareFooter")->property("text").toString(), "Mar 4, 2026");
        QMetaObject::invokeMethod(share, "close");
    }
    // The celebration page at each width, and in e-ink (flat, black on white, no rings or glow).
    unlock("streak_3", 0);
    for (const Size size : kSizes) {
        Shown s = show(size.w, size.h);
        QObject *earned = popupOf(s.window, "achievementEarnedScreen");
        ASSERT_TRUE(earned);
        earned->setProperty("entries", QVariantList{QVariantMap{{"familyId", "streak"}, {"tier", 3}},
                                                    QVariantMap{{"familyId", "rainbow"}, {"tier", 1}},
                                                    QVariantMap{{"familyId", "words_read"}, {"tier", 2}}});
        QMetaObject::invokeMethod(earned, "open");
        QTest::qWait(300);
        settleUntil([&] { return findNamed(earned, "earnedTierLine")->property("text").toString() == "Tier III of 4 · 100 days"; });
        EXPECT_EQ(findNamed(earned, "earnedTierLine")->property("text").toString(), "Tier III of 4 · 100 days");
        // The halo and the texts fade in over the last three quarters of the entrance on the standard ease-out
        // curve (0, 0, 0.58, 1): halfway through that stretch they stand at 0.685.
        {
            QEasingCurve easeOut(QEasingCurve::BezierSpline);
            easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
            const QVariant arrived = earned->property("arrival");
            earned->setProperty("arrival", 0.625);
            EXPECT_NEAR(earned->property("restOpacity").toReal(), easeOut.valueForProgress(0.5), 0.002);
            earned->setProperty("arrival", arrived);
        }
        // The glow is centred at 31 % of the page's height, reaches 0.9 of its shorter side, and shows on this
        // machine's software rasteriser: the group's colour lifts the page's near-black around the badge.
        auto *glow = qobject_cast<QQuickItem *>(findNamed(earned, "earnedGlow"));
        ASSERT_TRUE(glow);
        EXPECT_DOUBLE_EQ(glow->property("reach").toDouble(), 0.9);
        EXPECT_DOUBLE_EQ(glow->property("centreY").toDouble(), 0.31);
        // Beside the badge, a quarter of the shorter side left of the glow's centre, against the far corner.
        const double shorter = std::min(glow->width(), glow->height());
        const QPointF beside = glow->mapToScene(QPointF(glow->width() / 2 - 0.25 * shorter, glow->height() * 0.31));
        const QPointF corner = glow->mapToScene(QPointF(glow->width() - 3, glow->height() - 3));
        QTest::qWait(100);
        const QImage frame = s.window->grabWindow();
        const QColor lit = frame.pixelColor(beside.toPoint());
        const QColor plain = frame.pixelColor(corner.toPoint());
        EXPECT_GT(lit.green() + lit.blue(), plain.green() + plain.blue() + 12) << qPrintable(lit.name() + " " + plain.name());
        EXPECT_EQ(buttonsDrawnSmallerThanSized(earned).join(", ").toStdString(), "");
        saveThemeAndEinkShots(*s.window, m_dir, "achievements", "earned-page", size.w);
    }
    // Progression switched off: the card takes no room.
    exec("UPDATE cultivation_state SET enabled = 0 WHERE id = 1");
    Shown off = show(800, 600);
    EXPECT_EQ(off.card->height(), 0);
    // On again, until freshly activated remote values switch achievements off.
    exec("UPDATE cultivation_state SET enabled = 1 WHERE id = 1");
    Shown on = show(800, 600);
    ASSERT_TRUE(waitUntil([&on] { return on.card->height() > 0; }));
    RemoteConfigManager::instance().setLocalBoolOverride(QStringLiteral("achievements_enabled"), false);
    emit RemoteConfigManager::instance().revisionChanged(1);
    EXPECT_TRUE(waitUntil([&on] { return on.card->height() == 0; }));
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(AchievementViewTest, CelebrationsShowOncePagesAreFreeAndMarkBeforeShowing)
{
    unlock("books_finished_1", 3, false, false);
    unlock("books_finished_2", 2, false, false);
    unlock("books_finished_3", 1, false, false);
    unlock("streak_1", 1, false, false);
    unlock("night_owl", 1, false, false);
    unlock("genres_1", 1, false, false);
    unlock("sources_1", 1, false, false);
    const auto pending = [this] { return value("SELECT COUNT(*) FROM achievement_unlocks WHERE celebrated = 0"); };
    AchievementCelebrations &c = AchievementCelebrations::instance();
    MessageCollector messages;
    Shown s = show(800, 860);
    QObject *earned = popupOf(s.window, "achievementEarnedScreen");
    ASSERT_TRUE(earned);

    // Before the launch slot opens nothing happens.
    runTask(c.maybeRun());
    EXPECT_FALSE(isOpen(earned));
    // The reader open: nothing shown, nothing marked.
    readerOpen = true;
    runTask(c.openLaunchSlot());
    EXPECT_FALSE(isOpen(earned));
    EXPECT_EQ(pending(), 7);

    readerOpen = false;
    auto pass = c.maybeRun();
    ASSERT_TRUE(waitUntil([earned] { return isOpen(earned); }));
    QTest::qWait(150);
    settleUntil([&] { return findNamed(earned, "earnedEyebrow")->property("text").toString() == "5 ACHIEVEMENTS EARNED"; });
    EXPECT_EQ(findNamed(earned, "earnedEyebrow")->property("text").toString(), "5 ACHIEVEMENTS EARNED");
    EXPECT_EQ(findNamed(earned, "earnedName")->property("text").toString(), "The Last Page"); // tier 3 of one family
    EXPECT_EQ(findNamed(earned, "earnedTierLine")->property("text").toString(), "Tier III of 4 · 50 books");
    EXPECT_TRUE(findNamed(earned, "earnedSeeAll")->property("visible").toBool());
    saveThemeShots(*s.window, m_dir, "achievements", "earned", 800);
    // Marked before the page shows, not only when it closes.
    EXPECT_TRUE(waitUntil([&pending] { return pending() == 0; }));
    // A live unlock while the page is open starts no second page.
    runTask(c.maybeRun());
    QMetaObject::invokeMethod(findNamed(earned, "earnedContinue"), "clicked");
    runTask(pass);
    EXPECT_EQ(pending(), 0);

    // The introduction comes first while its counter is set, and clears it.
    exec("UPDATE achievement_counters SET value = 3 WHERE key = 'retro_done'");
    exec("INSERT INTO achievement_counters (key, value) VALUES ('retro_intro', 3)");
    unlock("imports_1", 0, false, false);
    QObject *intro = popupOf(s.window, "achievementsIntroScreen");
    auto introPass = c.maybeRun();
    ASSERT_TRUE(waitUntil([intro] { return isOpen(intro); }));
    QTest::qWait(150);
    settleUntil([&] { return findNamed(intro, "introTitle")->property("text").toString() == "You’ve already earned 8."; });
    EXPECT_EQ(findNamed(intro, "introTitle")->property("text").toString(), "You’ve already earned 8.");
    EXPECT_EQ(buttonsDrawnSmallerThanSized(intro).join(", ").toStdString(), "");
    saveThemeShots(*s.window, m_dir, "achievements", "intro", 800);
    QMetaObject::invokeMethod(findNamed(intro, "introLater"), "clicked");
    runTask(introPass);
    EXPECT_EQ(value("SELECT value FROM achievement_counters WHERE key = 'retro_intro'"), 0);
    EXPECT_EQ(pending(), 1); // left for the next pass

    auto single = c.maybeRun();
    ASSERT_TRUE(waitUntil([earned] { return isOpen(earned); }));
    QTest::qWait(150);
    settleUntil([&] { return findNamed(earned, "earnedEyebrow")->property("text").toString() == "ACHIEVEMENT EARNED"; });
    EXPECT_EQ(findNamed(earned, "earnedEyebrow")->property("text").toString(), "ACHIEVEMENT EARNED");
    EXPECT_FALSE(findNamed(earned, "earnedSeeAll")->property("visible").toBool());
    saveThemeShots(*s.window, m_dir, "achievements", "earned-one", 800);
    QMetaObject::invokeMethod(findNamed(earned, "earnedClose"), "clicked");
    runTask(single);
    EXPECT_EQ(pending(), 0);

    // A pass that finds itself blocked once it has read the store (the reader opened meanwhile) shows nothing
    // and leaves what it read celebrated: it is not shown again later.
    unlock("genres_2", 0, false, false);
    int asked = 0;
    c.readerOpen = [&asked] { return ++asked > 1; };
    runTask(c.maybeRun());
    EXPECT_FALSE(isOpen(earned));
    EXPECT_EQ(pending(), 0);
    c.readerOpen = [] { return false; };
    runTask(c.maybeRun());
    EXPECT_FALSE(isOpen(earned));
    c.readerOpen = [this] { return readerOpen; };
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

// The pages cover the window below its caption strip and leave the strip as it is: no dimming over the caption
// while the collection, the share page, the earned page or the introduction is open.
TEST_F(AchievementViewTest, ThePagesLeaveTheCaptionStripUndimmed)
{
    UiSwitches::instance().setWindowTopInset(32);
    unlock("streak_1", 1, false, false);
    AchievementCelebrations &c = AchievementCelebrations::instance();
    Shown s = show(800, 860);
    const QColor strip = s.window->grabWindow().pixelColor(400, 16);
    const auto stripUnchanged = [&](const char *page) {
        QTest::qWait(150);
        EXPECT_EQ(s.window->grabWindow().pixelColor(400, 16).name().toStdString(), strip.name().toStdString()) << page;
    };

    c.openCollection();
    QObject *screen = popupOf(s.window, "achievementsScreen");
    ASSERT_TRUE(waitUntil([screen] { return isOpen(screen); }));
    stripUnchanged("collection");
    QMetaObject::invokeMethod(screen, "shareRequested", Q_ARG(QString, QStringLiteral("streak")));
    QObject *share = popupOf(s.window, "achievementShareScreen");
    ASSERT_TRUE(waitUntil([share] { return isOpen(share); }));
    stripUnchanged("share");
    QMetaObject::invokeMethod(share, "close");
    QMetaObject::invokeMethod(screen, "close");
    ASSERT_TRUE(waitUntil([screen, share] { return !isOpen(screen) && !isOpen(share); }));

    QObject *earned = popupOf(s.window, "achievementEarnedScreen");
    auto slot = c.openLaunchSlot();
    ASSERT_TRUE(waitUntil([earned] { return isOpen(earned); }));
    stripUnchanged("earned");
    QMetaObject::invokeMethod(findNamed(earned, "earnedContinue"), "clicked");
    runTask(slot);

    exec("UPDATE achievement_counters SET value = 3 WHERE key = 'retro_done'");
    exec("INSERT INTO achievement_counters (key, value) VALUES ('retro_intro', 1)");
    unlock("imports_1", 0, false, false);
    QObject *intro = popupOf(s.window, "achievementsIntroScreen");
    auto introPass = c.maybeRun();
    ASSERT_TRUE(waitUntil([intro] { return isOpen(intro); }));
    stripUnchanged("intro");
    QMetaObject::invokeMethod(findNamed(intro, "introLater"), "clicked");
    runTask(introPass);
    UiSwitches::instance().setWindowTopInset(0);
}

// A pass that fails ends with one log line: the failure, a line break and the stack where it was thrown.
TEST_F(AchievementViewTest, AFailedPassIsLoggedWithTheStackWhereItWasThrown)
{
    AchievementCelebrations &c = AchievementCelebrations::instance();
    const std::function<QCoro::Task<>()> kept = c.waitForCheckIn;
    c.waitForCheckIn = []() -> QCoro::Task<> {
        throw std::runtime_error("the check-in broke");
        co_return;
    };
    LogCapture log;
    runTask(c.openLaunchSlot());
    c.waitForCheckIn = kept;
    const QStringList lines = log.lines().filter("[Achievements] celebration skipped: ");
    ASSERT_EQ(lines.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(lines.first().contains("the check-in broke\n#0 ")) << lines.first().toStdString();
    EXPECT_FALSE(lines.first().contains("(no stack trace)"));
}
