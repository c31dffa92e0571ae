// The statistics page at three widths in both palettes: an empty history, a full one for the week, the year and
// all time, the goal sheet and the range picker; fails on any QML warning. Pictures go to
// $VELMORA_STATS_SHOTS (else "stats_shots" beside the test program).

#include "app/qml_modules.h"
#include "core/database/database_service.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/theme/theme_mode.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/stats/presentation/stats_screen_model.h"
#include "shared/components/ui_switches.h"
#include "support/fake_clock.h"
#include "support/find_named.h"
#include "support/inline_window.h"
#include "support/message_collector.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/theme_shots.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Stats
ApplicationWindow {
    color: AppColors.background
    StatsScreen { anchors.fill: parent }
}
)";

class StatsViewTest : public ::testing::Test
{
protected:
    StatsViewTest()
    {
        registerQmlModules();
        UiSwitches::instance().setAnimationsDisabled(true);
        m_scope.scope().set<Clock>(std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 7), QTime(18, 0), Qt::LocalTime).toUTC()));
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        runTask(ReaderPrefsNotifier::instance().whenLoaded());
    }
    ~StatsViewTest() override
    {
        runTask(DatabaseService::instance().closeForExit());
    }
    void exec(const QString &sql, const QList<SqlValue> &args = {})
    {
        auto task = DatabaseService::instance().db().execute(sql, args);
        runTask(task);
    }
    // A year and a half of reading over four novels, some of it listened to, with a goal of 20 minutes a day.
    void fillHistory()
    {
        const QStringList titles{"The Lantern Keeper of Veyl", "Ashes Over the Salt Road", "A Map of Quiet Rivers",
                                 "Seven Doors of the Winter Court"};
        const QStringList tags{"[\"Fantasy\",\"Adventure\"]", "[\"Drama\"]", "[\"Fantasy\",\"Romance\"]", "[\"Mystery\"]"};
        const qint64 lastRead = QDateTime(QDate(2026, 3, 6), QTime(21, 0)).toSecsSinceEpoch();
        for (int i = 0; i < titles.size(); ++i) {
            exec("INSERT INTO novels (novel_key, title, author, cover_url, source_url, chapter_count, new_chapter_count, status, "
                 "added_at, last_read_at, tags, synopsis, is_byo_html) VALUES (?, ?, ?, '', '', ?, 0, ?, 0, ?, ?, '', 0)",
                 {QString("n%1").arg(i), titles[i], i == 2 ? QString() : QString("Author %1").arg(i), sqlInt(40 + 100 * i),
                  QString(i == 1 ? "completed" : "ongoing"), sqlInt(lastRead - i * 86400), tags[i]});
            exec("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at) VALUES (?, ?, 0, 0)",
                 {QString("n%1").arg(i), sqlInt(i == 1 ? 139 : 12 + 20 * i)});
        }
        const QDate today(2026, 3, 7);
        for (int back = 0; back < 540; ++back) {
            const QDate day = today.addDays(-back);
            if ((back * 7) % 11 < 3)
                continue; // some days without reading
            const qint64 key = qint64(day.year()) * 10000 + day.month() * 100 + day.day();
            const int novel = (back / 9) % 4;
            const qint64 seconds = 300 + (back * 397) % 3300;
            const qint64 listen = back % 5 == 0 ? seconds / 2 : 0;
            exec("INSERT INTO daily_stats (device_id, day_key, novel_key, chapters_read, seconds_read, words_read, listen_seconds, dirty) "
                 "VALUES ('', ?, ?, ?, ?, ?, ?, 0)",
                 {sqlInt(key), QString("n%1").arg(novel), sqlInt(1 + back % 4), sqlInt(seconds), sqlInt(seconds * 4), sqlInt(listen)});
            if (back < 60)
                exec("INSERT OR REPLACE INTO daily_hour_stats (day_key, hour, seconds) VALUES (?, ?, ?)",
                     {sqlInt(key), sqlInt(back % 3 == 0 ? 7 : 21 + back % 2), sqlInt(seconds)});
        }
        runTask(ReaderPrefsNotifier::instance().updatePrefs([](const ReaderPrefs &p) {
            ReaderPrefs next = p;
            next.readingGoalKind = "dailyMinutes";
            next.readingGoalTarget = 20;
            return next;
        }));
    }
    struct Shown : InlineWindow {
        StatsScreenModel *model = nullptr;
    };
    Shown show(int width, int height)
    {
        Shown s{InlineWindow::show(kWindow, width, height)};
        if (s.window)
            s.model = qobject_cast<StatsScreenModel *>(findNamed(s.window->contentItem(), "statsModel"));
        return s;
    }
    static bool settle(StatsScreenModel *model)
    {
        const bool done = QTest::qWaitFor([model] { return !model->loading(); }, 4000);
        QTest::qWait(100);
        return done;
    }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    QString m_dir = shotDirectory("VELMORA_STATS_SHOTS", "stats_shots");
};

struct Size {
    int w, h;
};
const Size kSizes[] = {{420, 860}, {800, 860}, {1400, 900}};

} // namespace

TEST_F(StatsViewTest, AnEmptyHistoryReadsAsNoReadingYet)
{
    MessageCollector messages;
    for (const Size size : kSizes) {
        Shown s = show(size.w, size.h);
        ASSERT_TRUE(s.model);
        ASSERT_TRUE(settle(s.model));
        EXPECT_EQ(s.model->body().value("lede").toString(), "No reading in this period yet.");
        EXPECT_FALSE(s.model->body().value("hasDays").toBool());
        EXPECT_FALSE(s.model->goal().value("set").toBool());
        saveThemeShots(*s.window, m_dir, "stats", "empty-week", size.w);
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(StatsViewTest, AFullHistoryForTheWeekTheYearAndAllTime)
{
    fillHistory();
    MessageCollector messages;
    for (const Size size : kSizes) {
        Shown s = show(size.w, size.h);
        ASSERT_TRUE(s.model);
        ASSERT_TRUE(settle(s.model));
        const QVariantMap goal = s.model->goal();
        EXPECT_TRUE(goal.value("set").toBool());
        EXPECT_TRUE(goal.value("text").toString().endsWith("/20 min today"));
        EXPECT_EQ(s.model->activity().value("values").toList().size(), 7);
        EXPECT_FALSE(s.model->body().value("books").toList().isEmpty());
        saveThemeShots(*s.window, m_dir, "stats", "full-week", size.w);

        s.model->toggleBar(5);
        EXPECT_FALSE(s.model->activity().value("selection").toString().isEmpty());
        s.model->setTimeframe(1);
        ASSERT_TRUE(settle(s.model));
        EXPECT_EQ(s.model->activity().value("selected").toInt(), -1); // a new window clears the selection
        saveThemeShots(*s.window, m_dir, "stats", "full-month", size.w);

        s.model->setTimeframe(2);
        ASSERT_TRUE(settle(s.model));
        EXPECT_TRUE(s.model->body().value("long").toBool());
        saveThemeShots(*s.window, m_dir, "stats", "full-year", size.w);

        s.model->setTimeframe(3);
        ASSERT_TRUE(settle(s.model));
        EXPECT_EQ(s.model->windowLabel(), "All time");
        saveThemeShots(*s.window, m_dir, "stats", "full-all", size.w);

        s.model->setNovelKey("n1");
        ASSERT_TRUE(settle(s.model));
        EXPECT_EQ(s.model->body().value("books").toList().size(), 1);
        EXPECT_EQ(s.model->chosenNovelTitle(), "Ashes Over the Salt Road");
        saveThemeShots(*s.window, m_dir, "stats", "one-novel", size.w);
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(StatsViewTest, TheGoalSheetStoresEachChoiceAndTheRangePickerSetsACustomWindow)
{
    fillHistory();
    MessageCollector messages;
    for (const Size size : kSizes) {
        Shown s = show(size.w, size.h);
        ASSERT_TRUE(s.model);
        ASSERT_TRUE(settle(s.model));
        QObject *sheet = s.root->findChild<QObject *>("goalSheet");
        ASSERT_TRUE(sheet);
        QMetaObject::invokeMethod(sheet, "open");
        QTest::qWait(200);
        saveThemeShots(*s.window, m_dir, "stats", "goal-sheet", size.w);
        s.model->chooseGoalKind("weeklyChapters");
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.model->goal().value("kind").toString() == "weeklyChapters"; }, 2000));
        EXPECT_EQ(s.model->goal().value("target").toInt(), 20);
        EXPECT_EQ(s.model->goalTargets().size(), 6);
        QMetaObject::invokeMethod(sheet, "close");
        QTest::qWait(100);
        s.model->chooseGoalKind("dailyMinutes");
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.model->goal().value("kind").toString() == "dailyMinutes"; }, 2000));

        QObject *range = s.root->findChild<QObject *>("rangeSheet");
        ASSERT_TRUE(range);
        QMetaObject::invokeMethod(range, "openWith", Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant(s.model->today())));
        QTest::qWait(200);
        saveThemeShots(*s.window, m_dir, "stats", "range-sheet", size.w);
        QMetaObject::invokeMethod(range, "close");
        s.model->setCustomRange(QDate(2026, 1, 1), QDate(2026, 3, 3));
        ASSERT_TRUE(settle(s.model));
        EXPECT_EQ(s.model->timeframe(), 4);
        EXPECT_EQ(s.model->windowLabel(), QString("Jan 1 \u2013 Mar 3"));
        saveThemeShots(*s.window, m_dir, "stats", "custom-62-days", size.w);
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}
