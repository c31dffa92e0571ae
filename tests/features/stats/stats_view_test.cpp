// The statistics page at three widths in both palettes: an empty history, a full one for the week, the year and
// all time, the goal sheet and the range picker; fails on any QML warning. Pictures go to
// $VELMORA_STATS_SHOTS (else "stats_shots" beside the test program).

#include "l10n/gen/keys/settings.h"
#include "l10n/localizations.h"
#include "app/qml_modules.h"
#include "core/database/daily_stats_ops.h"
#include "core/database/database_service.h"
#include "core/platform/clock.h"
#include "shared/navigation/navigation_requests.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/theme/app_colors.h"
#include "core/theme/theme_mode.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/settings/seams/settings_neighbours.h"
#include "core/desktop/exported_file_delivery.h"
#include "features/auth/domain/account_state.h"
#include "features/stats/presentation/cross_device_model.h"
#include "features/stats/presentation/stats_screen_model.h"
#include "features/stats/presentation/stats_share_model.h"
#include "features/stats/presentation/year_recap.h"
#include "shared/components/ui_switches.h"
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
#include <QFont>
#include <QRegularExpression>
#include <QImage>
#include <QQmlComponent>
#include <QTemporaryDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <QTcpServer>
#include <QTcpSocket>

#include <qcorotimer.h>

#include <memory>
#include <gtest/gtest.h>

namespace {

const char kBundledCover[] = "asset://assets/welcome_novel/cover.png";
const char kBundledCoverSource[] = "qrc:/assets/welcome_novel/cover.png";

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
        QQuickStyle::setStyle(QStringLiteral("Material")); // the program's control style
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
    // A signed-in reader, for the cards and sheets only members see.
    static void signInMember()
    {
        AppAuthState member;
        member.loaded = true;
        member.isGuest = false;
        member.userId = "u1";
        AccountStateSource::instance().setState(member);
    }
    // A year and a half of reading over four novels, some of it listened to, with a goal of 20 minutes a day.
    void fillHistory()
    {
        const QStringList titles{"The Lantern Keeper of Veyl", "Ashes Over the Salt Road", "A Map of Quiet Rivers",
                                 "Seven Doors of the Winter Court"};
        const QStringList tags{"[\"Fantasy\",\"Adventure\"]", "[\"Drama\"]", "[\"Fantasy\",\"Romance\"]", "[\"Mystery\"]"};
        const qint64 lastRead = QDateTime(QDate(2026, 3, 6), QTime(21, 0)).toSecsSinceEpoch();
        for (int i = 0; i < titles.size(); ++i) {
            // The second title carries a bundled cover, as the welcome novel of a new library does.
            exec("INSERT INTO novels (novel_key, title, author, cover_url, source_url, chapter_count, new_chapter_count, status, "
                 "added_at, last_read_at, tags, synopsis, is_byo_html) VALUES (?, ?, ?, ?, '', ?, 0, ?, 0, ?, ?, '', 0)",
                 {QString("n%1").arg(i), titles[i], i == 2 ? QString() : QString("Author %1").arg(i),
                  QString(i == 1 ? kBundledCover : ""), sqlInt(40 + 100 * i), QString(i == 1 ? "completed" : "ongoing"),
                  sqlInt(lastRead - i * 86400), tags[i]});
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
        const bool done = waitUntil([model] { return !model->loading(); });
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

// Choosing a timeframe: the chip's accent fill comes in and its hairline border goes over the same 150 ms, the
// border fading rather than vanishing at the first frame.
TEST_F(StatsViewTest, ATimeframeChipChangesItsWholeLookGradually)
{
    Shown s = show(kSizes[1].w, kSizes[1].h);
    ASSERT_TRUE(s.model);
    ASSERT_TRUE(settle(s.model));
    auto *month = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "timeframeChip1"));
    ASSERT_TRUE(month);
    QObject *border = month->property("border").value<QObject *>();
    ASSERT_TRUE(border);
    EXPECT_EQ(border->property("width").toReal(), 1.0);
    QTest::mouseClick(s.window, Qt::LeftButton, {}, month->mapToScene({month->width() / 2, month->height() / 2}).toPoint());
    QTest::qWait(50);
    const qreal midway = border->property("width").toReal();
    EXPECT_GT(midway, 0.0);
    EXPECT_LT(midway, 1.0);
    QTest::qWait(250);
    EXPECT_EQ(border->property("width").toReal(), 0.0);
}

// A page kept in the stack while the language changes reads in the new language when it shows again.
TEST_F(StatsViewTest, TheOpenPageFollowsTheLanguage)
{
    Shown s = show(420, 820);
    ASSERT_TRUE(s.model);
    ASSERT_TRUE(settle(s.model));
    ASSERT_EQ(s.model->body().value("lede").toString(), "No reading in this period yet.");
    const QString before = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    const QString french = AppLocalizations::of().text(L10n::settingsStatsLedeEmpty);
    EXPECT_TRUE(settle(s.model));
    EXPECT_EQ(s.model->body().value("lede").toString(), french);
    // The chapters figure is named as the palette names chapters, but in Japanese as the statistics count them.
    const auto chaptersNames = [&] {
        return QStringList{s.model->body().value("cells").toList().value(0).toMap().value("label").toString(),
                           s.model->activity().value("metricLabels").toStringList().value(0)};
    };
    EXPECT_EQ(chaptersNames(), QStringList(2, QStringLiteral("Chapitres")));
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("ja"));
    EXPECT_TRUE(settle(s.model));
    EXPECT_EQ(chaptersNames(), QStringList(2, QString::fromUtf8("話")));
    CurrentLocalizations::instance().setChosenLanguage(before);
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
        // The metric switch is one rounded container in the card's colours, its three segments inside it.
        {
            QObject *card = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (card = findNamed(s.window->contentItem(), "activityCard")); }));
            QObject *metricSwitch = findNamed(s.window->contentItem(), "metricSwitch");
            ASSERT_TRUE(metricSwitch);
            EXPECT_EQ(metricSwitch->property("color").value<QColor>(), card->property("color").value<QColor>());
            QObject *border = metricSwitch->property("border").value<QObject *>();
            ASSERT_TRUE(border);
            EXPECT_GT(border->property("width").toReal(), 0);
            EXPECT_EQ(border->property("color").value<QColor>(),
                      card->property("border").value<QObject *>()->property("color").value<QColor>());
            EXPECT_GT(metricSwitch->property("radius").toReal(), 0);
        }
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
        // A screen reader hears the heatmap as one sentence and each month column on its own.
        const auto spoken = [&](const char *name) {
            QQuickItem *item = nullptr;
            EXPECT_TRUE(waitUntil([&] { return (item = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), name))); }))
                << name;
            QAccessibleInterface *node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
            return node ? node->text(QAccessible::Name) : QString();
        };
        EXPECT_TRUE(QRegularExpression(R"(^\d+ days with reading\. Busiest month: \w{3}\.$)").match(spoken("heatmapCard")).hasMatch())
            << spoken("heatmapCard").toStdString();
        const QString lastMonth = spoken("monthColumn_11");
        EXPECT_TRUE(QRegularExpression(R"(^\w{3}: read \S.*, listened \S.*$)").match(lastMonth).hasMatch()) << lastMonth.toStdString();
        saveThemeShots(*s.window, m_dir, "stats", "full-year", size.w);

        s.model->setTimeframe(3);
        ASSERT_TRUE(settle(s.model));
        EXPECT_EQ(s.model->windowLabel(), "All time");
        saveThemeShots(*s.window, m_dir, "stats", "full-all", size.w);

        s.model->setNovelKey("n1");
        ASSERT_TRUE(settle(s.model));
        const QVariantList books = s.model->body().value("books").toList();
        ASSERT_EQ(books.size(), 1);
        EXPECT_EQ(s.model->chosenNovelTitle(), "Ashes Over the Salt Road");
        // A bundled cover is drawn from the program's resources, in the book row and in the title sheet alike.
        EXPECT_EQ(books[0].toMap().value("coverUrl").toString(), kBundledCoverSource);
        bool optionHasCover = false;
        for (const QVariant &option : s.model->novelOptions())
            optionHasCover |= option.toMap().value("key") == "n1"
                              && option.toMap().value("coverUrl").toString() == kBundledCoverSource;
        EXPECT_TRUE(optionHasCover);
        saveThemeShots(*s.window, m_dir, "stats", "one-novel", size.w);
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

// A screen reader walking the one-column page stops on each entry in the column's order: the plain entries read
// as one stop each, their parts out of the walk; the chart keeps its metric switch reachable inside its stop.
TEST_F(StatsViewTest, AScreenReaderWalksTheColumnEntryByEntry)
{
    fillHistory();
    Shown s = show(420, 860);
    ASSERT_TRUE(s.model);
    ASSERT_TRUE(settle(s.model));
    struct Node {
        QAccessibleInterface *node;
        bool stop;
    };
    QList<Node> walked;
    const auto walk = [&](auto &&self, QAccessibleInterface *node) -> void {
        for (int i = 0; node && i < node->childCount(); ++i) {
            QAccessibleInterface *child = node->child(i);
            if (!child)
                continue;
            const bool stop = child->object()
                              && QByteArray(child->object()->metaObject()->className()).startsWith("ScreenReaderWalkStop");
            walked << Node{child, stop};
            self(self, child);
        }
    };
    walk(walk, QAccessible::queryAccessibleInterface(s.window));
    const QString lede = s.model->body().value("lede").toString();
    ASSERT_FALSE(lede.isEmpty());
    const auto stopNamed = [&](const auto &test) -> QAccessibleInterface * {
        for (const Node &n : walked)
            if (n.stop && test(n.node->text(QAccessible::Name)))
                return n.node;
        return nullptr;
    };
    QAccessibleInterface *ledeStop = stopNamed([&](const QString &name) { return name == lede; });
    QAccessibleInterface *figures = stopNamed([](const QString &name) { return name.startsWith("Chapters"); });
    ASSERT_TRUE(ledeStop && figures);
    EXPECT_EQ(ledeStop->role(), QAccessible::StaticText);
    EXPECT_EQ(ledeStop->childCount(), 0);
    EXPECT_EQ(figures->childCount(), 0);
    EXPECT_TRUE(figures->text(QAccessible::Name).contains("Words read")) << figures->text(QAccessible::Name).toStdString();
    // Merged, the lede itself is no second stop.
    int ledeNodes = 0;
    for (const Node &n : walked)
        ledeNodes += n.node->text(QAccessible::Name) == lede;
    EXPECT_EQ(ledeNodes, 1);
    const auto stopAround = [&](const char *name) -> QAccessibleInterface * {
        auto *inner = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), name));
        for (QQuickItem *up = inner; up; up = up->parentItem())
            if (QByteArray(up->metaObject()->className()).startsWith("ScreenReaderWalkStop"))
                return QAccessible::queryAccessibleInterface(up);
        return nullptr;
    };
    // The header row holds the goal chip: its stop is a button that reads the window and the goal.
    QAccessibleInterface *header = stopAround("goalPill");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->role(), QAccessible::Button);
    EXPECT_TRUE(header->text(QAccessible::Name).startsWith(s.model->body().value("label").toString()))
        << header->text(QAccessible::Name).toStdString();
    // The chart's stop keeps its parts: the metric switch is reached inside it.
    QAccessibleInterface *chartStop = stopAround("metricSwitch");
    ASSERT_TRUE(chartStop);
    EXPECT_EQ(chartStop->role(), QAccessible::Grouping);
    EXPECT_GT(chartStop->childCount(), 0);
    // The stops come in the column's order.
    const auto at = [&](QAccessibleInterface *node) {
        for (qsizetype i = 0; i < walked.size(); ++i)
            if (walked[i].node == node)
                return i;
        return qsizetype(-1);
    };
    EXPECT_LT(at(header), at(ledeStop));
    EXPECT_LT(at(ledeStop), at(figures));
    EXPECT_LT(at(figures), at(chartStop));
}

TEST_F(StatsViewTest, NewReadingTimeUpdatesTheOpenPageInPlace)
{
    fillHistory();
    Shown s = show(420, 860);
    ASSERT_TRUE(s.model);
    ASSERT_TRUE(settle(s.model));
    auto *body = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "statsBody"));
    ASSERT_TRUE(body);
    ASSERT_GT(body->property("contentHeight").toReal(), body->height() + 500);
    body->setProperty("contentY", 500);
    const auto timeShown = [&s] { return s.model->body().value("cells").toList().value(2).toMap().value("value").toString(); };
    const QString before = timeShown();
    bool blanked = false;
    QObject::connect(s.model, &StatsScreenModel::statsChanged, s.model, [&] { blanked = blanked || s.model->loading(); });

    // Two pieces of reading while the page is open: each shows in place, the page neither blanks nor scrolls.
    for (int piece = 0; piece < 2; ++piece) {
        const QString shown = timeShown();
        runTask(bumpDailySeconds(DatabaseService::instance().db(), "n0", 1800, 0,
                                 QDateTime(QDate(2026, 3, 7), QTime(17, piece), Qt::LocalTime)));
        ASSERT_TRUE(waitUntil([&] { return timeShown() != shown; }));
    }
    EXPECT_NE(timeShown(), before);
    EXPECT_FALSE(blanked);
    EXPECT_EQ(body->property("contentY").toReal(), 500);

    // Another window still loads afresh.
    s.model->setTimeframe(1);
    EXPECT_TRUE(s.model->loading());
    ASSERT_TRUE(settle(s.model));
}

namespace {
QQuickItem *item(QQuickWindow *window, const char *name);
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
        ASSERT_TRUE(waitUntil([&] { return s.model->goal().value("kind").toString() == "weeklyChapters"; }));
        EXPECT_EQ(s.model->goal().value("target").toInt(), 20);
        EXPECT_EQ(s.model->goalTargets().size(), 6);
        QMetaObject::invokeMethod(sheet, "close");
        QTest::qWait(100);
        s.model->chooseGoalKind("dailyMinutes");
        ASSERT_TRUE(waitUntil([&] { return s.model->goal().value("kind").toString() == "dailyMinutes"; }));
        // The chip's ring: a circle 2.5 inside its 20 square (7.5 across the middle of the stroke), 3 wide, the
        // progress with round ends.
        QQuickItem *ring = item(s.window, "goalRing");
        ASSERT_TRUE(ring);
        EXPECT_DOUBLE_EQ(ring->width(), 20);
        EXPECT_DOUBLE_EQ(ring->property("strokeWidth").toReal(), 3);
        int arcs = 0;
        int rounded = 0;
        for (QObject *part : ring->findChildren<QObject *>()) {
            if (QByteArray(part->metaObject()->className()).contains("PathAngleArc")) {
                ++arcs;
                EXPECT_DOUBLE_EQ(part->property("radiusX").toReal(), 7.5);
            }
            if (QByteArray(part->metaObject()->className()).contains("ShapePath") &&
                part->property("capStyle").toInt() == int(Qt::RoundCap))
                ++rounded;
        }
        EXPECT_EQ(arcs, 2);
        EXPECT_GE(rounded, 1);

        QObject *range = s.root->findChild<QObject *>("rangeSheet");
        ASSERT_TRUE(range);
        QMetaObject::invokeMethod(range, "openWith", Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant(s.model->today())));
        QTest::qWait(200);
        saveThemeShots(*s.window, m_dir, "stats", "range-sheet", size.w);
        // Its buttons read as the catalogue writes them ("Cancel", "OK"), not in capitals.
        for (const char *button : {"rangeCancel", "rangeConfirm"}) {
            auto *control = range->findChild<QQuickItem *>(button);
            ASSERT_TRUE(control) << button;
            EXPECT_EQ(control->property("font").value<QFont>().capitalization(), QFont::MixedCase) << button;
        }
        QMetaObject::invokeMethod(range, "close");
        s.model->setCustomRange(QDate(2026, 1, 1), QDate(2026, 3, 3));
        ASSERT_TRUE(settle(s.model));
        EXPECT_EQ(s.model->timeframe(), 4);
        EXPECT_EQ(s.model->windowLabel(), QString("Jan 1 \u2013 Mar 3"));
        saveThemeShots(*s.window, m_dir, "stats", "custom-62-days", size.w);
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

namespace {
QQuickItem *item(QQuickWindow *window, const char *name)
{
    return qobject_cast<QQuickItem *>(findNamed(window->contentItem(), name));
}
void click(QQuickWindow *window, QQuickItem *target, QPointF at = {-1, -1})
{
    if (at.x() < 0)
        at = QPointF(target->width() / 2, target->height() / 2);
    QTest::mouseClick(window, Qt::LeftButton, {}, target->mapToScene(at).toPoint());
}
// Saved cards go straight into a folder of their own, the save dialog taking the name it proposes; the names
// asked for are kept. The program's own dialog and folder come back at the end.
struct SavedCards {
    QTemporaryDir folder;
    QStringList names;
    SavedCards()
    {
        ExportedFiles::setDownloadsDirectory(folder.path());
        ExportedFiles::setSaveDialog([this](QString name, QString into, QString) -> QCoro::Task<std::optional<QString>> {
            names << name;
            co_return into + QStringLiteral("/") + name;
        });
    }
    ~SavedCards()
    {
        ExportedFiles::setSaveDialog({});
        ExportedFiles::setDownloadsDirectory(std::nullopt);
    }
};
} // namespace

TEST_F(StatsViewTest, TheShareScreenHasTheRecapThenOneCardPerTitleAndSendsTheShownOne)
{
    fillHistory();
    // A member with a public nickname: the recap card is headed by the handle.
    struct Nicknamed : SettingsNeighbours {
        QString profileNickname() const override { return QStringLiteral(" ada_reads "); }
    };
    m_scope.scope().set<SettingsNeighbours>(std::make_unique<Nicknamed>());
    SavedCards saves;
    QStringList &saved = saves.names;
    const QTemporaryDir &downloads = saves.folder;
    MessageCollector messages;
    for (const Size size : {kSizes[0], kSizes[2]}) {
        Shown s = show(size.w, size.h);
        ASSERT_TRUE(s.model);
        ASSERT_TRUE(settle(s.model));
        s.model->setTimeframe(3);
        ASSERT_TRUE(settle(s.model));
        QQuickItem *shareButton = item(s.window, "shareStats");
        ASSERT_TRUE(shareButton);
        QMetaObject::invokeMethod(shareButton, "tapped");
        QObject *screen = findNamed(s.window->contentItem(), "statsShareScreen");
        ASSERT_TRUE(screen);
        auto *share = qvariant_cast<StatsShareModel *>(screen->property("model"));
        ASSERT_TRUE(share);
        ASSERT_TRUE(waitUntil([&] { return !share->loading(); }));
        EXPECT_EQ(share->pageCount(), 5); // the recap and four titles
        EXPECT_EQ(share->rangeLabel(), "All time");
        EXPECT_EQ(share->recap().value("header").toString(), "@ada_reads");
        QTest::qWait(300);
        saveThemeShots(*s.window, m_dir, "stats", "share-recap", size.w);
        // The ring shown while the card is prepared stands out on the accent button, in its label's colour.
        QQuickItem *preparing = item(s.window, "sharePreparingRing");
        ASSERT_TRUE(preparing);
        EXPECT_EQ(preparing->property("color").value<QColor>(), QColor("#1A1510"));
        // The page the screen opens on, the recap, is sent as it is.
        const qsizetype first = saved.size();
        click(s.window, item(s.window, "shareImageButton"));
        ASSERT_TRUE(waitUntil([&] { return saved.size() == first + 1; }));
        ASSERT_TRUE(waitUntil([&] { return screen->property("busy") == false; }));

        // The chip of the title with the bundled cover turns to its card, which loads its own figures.
        int page = 0;
        for (int i = 0; i < share->books().size(); ++i)
            page = share->books()[i].toMap().value("title") == "Ashes Over the Salt Road" ? i + 1 : page;
        ASSERT_GT(page, 0);
        QQuickItem *chip = item(s.window, QString("shareChip%1").arg(page).toLatin1().constData());
        ASSERT_TRUE(chip);
        QQuickItem *bar = item(s.window, "cardTypeBar");
        ASSERT_TRUE(bar);
        // Flick the chip row first where the chip is out of sight.
        bar->setProperty("contentX", std::max(0.0, std::min(chip->x(), bar->property("contentWidth").toReal() - bar->width())));
        QTest::qWait(50);
        click(s.window, chip);
        ASSERT_TRUE(waitUntil([&] { return share->currentPage() == page; }));
        ASSERT_TRUE(waitUntil([&] { return share->novelCard(page).value("state") == "ready"; }));
        QTest::qWait(400);
        settleUntil([&] { return bool(qvariant_cast<QQuickItem *>(screen->property("currentCard"))); });
        auto *slot = qvariant_cast<QQuickItem *>(screen->property("currentCard"));
        ASSERT_TRUE(slot);
        QQuickItem *card = qobject_cast<QQuickItem *>(findNamed(slot, "novelShareCard"));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->property("cardData").toMap().value("title"), share->books()[page - 1].toMap().value("title"));
        // The cover is drawn, not left blank: a picture the pixmap cache already holds still reaches the
        // rounded canvas.
        QObject *cover = findNamed(card, "shareCoverImage");
        ASSERT_TRUE(cover);
        EXPECT_TRUE(waitUntil([&] { return cover->property("ready").toBool(); }));
        QQuickItem *star1 = qobject_cast<QQuickItem *>(findNamed(card, "star1"));
        ASSERT_TRUE(star1);
        click(s.window, star1);
        EXPECT_EQ(card->property("rating").toInt(), 1);
        click(s.window, star1);
        EXPECT_EQ(card->property("rating").toInt(), 0); // the first star again: none
        saveThemeShots(*s.window, m_dir, "stats", "share-title", size.w);

        // The picture of the card shown, at three times its size.
        const qsizetype before = saved.size();
        click(s.window, item(s.window, "shareImageButton"));
        ASSERT_TRUE(waitUntil([&] { return saved.size() == before + 1; }));
        EXPECT_EQ(saved.last(), "velmora_reading_recap.png");
        const QImage picture(downloads.path() + "/velmora_reading_recap.png");
        EXPECT_EQ(picture.width(), 358 * 3);
        EXPECT_EQ(picture.pixelColor(1, 1).alpha(), 0); // outside the rounded corner
        QMetaObject::invokeMethod(screen, "close");
        QTest::qWait(100);
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(StatsViewTest, TheYearRecapOpensFromItsCardAndTellsTheYearInSixPages)
{
    fillHistory();
    // Most of last year's reading at night, between 23:00 and 01:00.
    for (int hour : {23, 0, 1, 9})
        exec("INSERT OR REPLACE INTO daily_hour_stats (day_key, hour, seconds) VALUES (?, ?, ?)",
             {sqlInt(20250614), sqlInt(hour), sqlInt(hour == 9 ? 600 : hour == 1 ? 900 : 3600)});
    // 10 January: the card offers last year.
    m_scope.scope().set<Clock>(std::make_unique<FakeClock>(QDateTime(QDate(2026, 1, 10), QTime(18, 0), Qt::LocalTime).toUTC()));
    SavedCards saves;
    QStringList &saved = saves.names;
    const QTemporaryDir &downloads = saves.folder;
    MessageCollector messages;
    for (const Size size : {kSizes[0], kSizes[2]}) {
        Shown s = show(size.w, size.h);
        ASSERT_TRUE(s.model);
        ASSERT_TRUE(settle(s.model));
        const char *cardName = size.w >= 960 ? "yearRecapCard" : "yearRecapCardNarrow";
        QQuickItem *card = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            card = item(s.window, cardName);
            return card && card->isVisible() && card->height() > 0;
        }));
        QTest::qWait(200);
        saveThemeShots(*s.window, m_dir, "stats", "recap-card", size.w);
        click(s.window, card);
        QObject *screen = findNamed(s.window->contentItem(), "yearRecapScreen");
        ASSERT_TRUE(screen);
        auto *recap = qvariant_cast<YearRecapModel *>(screen->property("model"));
        ASSERT_TRUE(recap);
        EXPECT_EQ(recap->year(), 2025);
        ASSERT_TRUE(waitUntil([&] { return !recap->loading(); }));
        ASSERT_TRUE(recap->hasPages());
        QQuickItem *previous = item(s.window, "recapPrevious");
        QQuickItem *next = item(s.window, "recapNext");
        ASSERT_TRUE(previous && next);
        click(s.window, previous);
        EXPECT_EQ(screen->property("page").toInt(), 0);
        // A drag swipes the pages through the tap layer: on from the first page, and back.
        QQuickItem *pagesView = item(s.window, "recapPages");
        ASSERT_TRUE(pagesView);
        const auto drag = [&](double from, double to) {
            const QPointF start = pagesView->mapToScene(QPointF(pagesView->width() * from, pagesView->height() / 2));
            const QPointF end = pagesView->mapToScene(QPointF(pagesView->width() * to, pagesView->height() / 2));
            QTest::mousePress(s.window, Qt::LeftButton, {}, start.toPoint());
            for (int step = 1; step <= 12; ++step)
                QTest::mouseMove(s.window, (start + (end - start) * step / 12.0).toPoint(), 16);
            QTest::mouseRelease(s.window, Qt::LeftButton, {}, end.toPoint(), 16);
        };
        drag(0.8, 0.2);
        ASSERT_TRUE(waitUntil([&] { return screen->property("page").toInt() == 1; }));
        QTest::qWait(350);
        drag(0.2, 0.8);
        ASSERT_TRUE(waitUntil([&] { return screen->property("page").toInt() == 0; }));
        QTest::qWait(350);
        const char *names[] = {"cover", "topbook", "genres", "when", "streak", "share"};
        for (int page = 0; page < 6; ++page) {
            ASSERT_TRUE(waitUntil([&] { return screen->property("page").toInt() == page; })) << page;
            QTest::qWait(350);
            saveThemeShots(*s.window, m_dir, "stats", QString("recap-%1").arg(names[page]), size.w);
            if (page < 5)
                click(s.window, next);
        }
        EXPECT_FALSE(next->isVisible() && previous->parentItem()->isVisible()); // no tap layer on the last page

        // The closing page is shared as it is shown, its (now disabled) button in the picture.
        QQuickItem *shareButton = item(s.window, "recapShareButton");
        QQuickItem *sharePage = item(s.window, "recapShare");
        ASSERT_TRUE(shareButton && sharePage);
        const qsizetype before = saved.size();
        click(s.window, shareButton);
        ASSERT_TRUE(waitUntil([&] { return saved.size() == before + 1; }));
        ASSERT_TRUE(waitUntil([&] { return !screen->property("busy").toBool(); }));
        EXPECT_EQ(saved.last(), "velmora_reading_recap.png");
        const QImage picture(downloads.path() + "/velmora_reading_recap.png");
        ASSERT_EQ(picture.width(), qRound(sharePage->width() * 3));
        const QRectF button = shareButton->mapRectToItem(sharePage, QRectF(0, 0, shareButton->width(), shareButton->height()));
        const QColor background = picture.pixelColor(2, 2);
        int drawn = 0;
        for (int y = int(button.top() * 3); y < int(button.bottom() * 3); y += 2)
            for (int x = int(button.left() * 3); x < int(button.right() * 3); x += 2)
                drawn += picture.pixelColor(x, y) != background;
        EXPECT_GT(drawn, 100);
        QMetaObject::invokeMethod(screen, "close");
        QTest::qWait(100);
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(StatsViewTest, AMemberSeesTheDevicesCardSheetAndMenu)
{
    fillHistory();
    signInMember();
    MessageCollector messages;
    for (const Size size : {kSizes[0], kSizes[2]}) {
        Shown s = show(size.w, size.h);
        ASSERT_TRUE(s.model);
        ASSERT_TRUE(settle(s.model));
        auto *devices = qobject_cast<CrossDeviceModel *>(findNamed(s.window->contentItem(), "crossDevices"));
        ASSERT_TRUE(devices);
        StatsDevices listed;
        const auto device = [](QString id, QString label, qint64 chapters, qint64 seconds, QString platform, int daysAgo) {
            StatsDevice d;
            d.deviceId = id;
            d.label = label.isEmpty() ? std::nullopt : std::optional<QString>(label);
            d.platform = platform;
            d.chapters = chapters;
            d.seconds = seconds;
            d.lastPushAt = AppScope::instance().clock().now().addDays(-daysAgo);
            return d;
        };
        listed.devices = {device("me", "Desk", 120, 45000, "android", 0), device("tab", "Tablet", 40, 9000, "android", 2),
                          device("ph", "", 7, 3600, "ios", 20)};
        QStringList combinedExcluded;
        devices->thisDeviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("me"); };
        devices->fetchDevices = [listed](std::optional<QStringList> ids) -> QCoro::Task<StatsDevices> {
            StatsDevices answer = listed;
            if (ids)
                answer.preview = CombinePreview{167, 57600, ids->size() > 2 ? 2 : 0, 3, 4};
            co_return answer;
        };
        devices->combine = [&combinedExcluded](bool, QStringList excluded) -> QCoro::Task<> {
            combinedExcluded = excluded;
            co_return;
        };
        devices->knownDevices = [] { return QSet<QString>(); };
        devices->setKnownDevices = [](QStringList) {};
        devices->refresh();
        ASSERT_TRUE(waitUntil([&] { return devices->card().value("count").toInt() == 3; }));
        EXPECT_TRUE(item(s.window, "devicesMenuButton")->isVisible());
        QTest::qWait(200);
        {
            // The card keeps 18 free below itself before the next entry of its column.
            QQuickItem *card = nullptr;
            std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
                if (at->objectName() == QLatin1String("crossDeviceCard") && at->isVisible())
                    card = at;
                for (QQuickItem *child : at->childItems())
                    walk(child);
            };
            walk(s.window->contentItem());
            ASSERT_TRUE(card) << size.w;
            QQuickItem *entry = card;
            while (entry->parentItem() && !entry->parentItem()->inherits("QQuickColumn"))
                entry = entry->parentItem();
            QQuickItem *column = entry->parentItem();
            ASSERT_TRUE(column) << size.w;
            const QList<QQuickItem *> entries = column->childItems();
            QQuickItem *next = nullptr;
            for (qsizetype i = entries.indexOf(entry) + 1; i < entries.size() && !next; ++i)
                if (entries.at(i)->isVisible() && entries.at(i)->height() > 0)
                    next = entries.at(i);
            ASSERT_TRUE(next) << size.w;
            const qreal cardBottom = card->mapToItem(column, QPointF(0, card->height())).y();
            EXPECT_DOUBLE_EQ(next->y() - cardBottom, 18.0) << size.w;
        }
        saveThemeShots(*s.window, m_dir, "stats", "devices-card", size.w);

        QObject *sheet = findNamed(s.window->contentItem(), "crossDeviceSheet");
        ASSERT_TRUE(sheet);
        QMetaObject::invokeMethod(sheet, "open");
        ASSERT_TRUE(waitUntil([&] { return !devices->sheetLoading() && !devices->preview().isEmpty(); }));
        QTest::qWait(250);
        saveThemeShots(*s.window, m_dir, "stats", "devices-sheet", size.w);
        devices->toggle("ph", false);
        devices->confirm();
        ASSERT_TRUE(waitUntil([&] { return !combinedExcluded.isEmpty(); }));
        EXPECT_EQ(combinedExcluded, QStringList{"ph"});
        QTest::qWait(250);

        // "This device only" from the menu.
        devices->setThisDeviceOnly(true);
        EXPECT_EQ(devices->statusLine(), "Stats from this device only");
        devices->setThisDeviceOnly(false);
    }
    AccountStateSource::instance().setState(AppAuthState{});
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

// The devices sheet's own spacing: a thin ring with 40 above and below while it loads, 16 between the preview
// and the confirm button, and a small white ring on the accent button while the combination runs.
TEST_F(StatsViewTest, TheDevicesSheetLoadsAndCombinesWithItsOwnRings)
{
    fillHistory();
    signInMember();
    Shown s = show(kSizes[2].w, kSizes[2].h);
    ASSERT_TRUE(s.model);
    ASSERT_TRUE(settle(s.model));
    auto *devices = qobject_cast<CrossDeviceModel *>(findNamed(s.window->contentItem(), "crossDevices"));
    ASSERT_TRUE(devices);
    auto released = std::make_shared<bool>(false);
    const auto hold = [released]() -> QCoro::Task<> {
        while (!*released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    };
    devices->thisDeviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("me"); };
    devices->fetchDevices = [hold](std::optional<QStringList> ids) -> QCoro::Task<StatsDevices> {
        co_await hold();
        StatsDevices answer;
        StatsDevice me;
        me.deviceId = "me";
        me.chapters = 12;
        me.seconds = 7200;
        StatsDevice tab = me;
        tab.deviceId = "tab";
        answer.devices = {me, tab};
        if (ids)
            answer.preview = CombinePreview{24, 14400, 0, 1, 2};
        co_return answer;
    };
    devices->combine = [hold](bool, QStringList) -> QCoro::Task<> { co_await hold(); };
    devices->knownDevices = [] { return QSet<QString>(); };
    devices->setKnownDevices = [](QStringList) {};

    QObject *sheet = findNamed(s.window->contentItem(), "crossDeviceSheet");
    ASSERT_TRUE(sheet);
    QMetaObject::invokeMethod(sheet, "open");
    QQuickItem *loading = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        loading = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "crossDeviceLoading"));
        return loading && loading->isVisible();
    }));
    EXPECT_DOUBLE_EQ(loading->property("strokeWidth").toReal(), 1.5);
    EXPECT_EQ(loading->property("color").value<QColor>(), AppColors::accent());
    EXPECT_DOUBLE_EQ(loading->y(), 40);
    EXPECT_DOUBLE_EQ(loading->parentItem()->height(), loading->height() + 80);

    *released = true;
    ASSERT_TRUE(waitUntil([&] { return !devices->sheetLoading() && !devices->preview().isEmpty(); }));
    QTest::qWait(100);
    QQuickItem *preview = item(s.window, "crossDevicePreview");
    QQuickItem *confirm = item(s.window, "crossDeviceConfirm");
    ASSERT_TRUE(preview && confirm);
    EXPECT_DOUBLE_EQ(confirm->mapToScene(QPointF(0, 0)).y() - preview->mapToScene(QPointF(0, preview->height())).y(), 16);

    *released = false;
    devices->confirm();
    QQuickItem *busy = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        busy = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "crossDeviceBusy"));
        return busy && busy->isVisible();
    }));
    EXPECT_EQ(busy->property("color").value<QColor>(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(busy->property("strokeWidth").toReal(), 2);
    EXPECT_DOUBLE_EQ(busy->width(), 18);
    EXPECT_DOUBLE_EQ(busy->height(), 18);
    *released = true;
    ASSERT_TRUE(waitUntil([&] { return !devices->sheetBusy(); }));
    AccountStateSource::instance().setState(AppAuthState{});
}

// The title sheet's covers: "All novels" carries the chart, a title without a cover the book, and a cover still
// on its way (a server that never answers) the plain raised box; the page waits on a thin accent ring.
TEST_F(StatsViewTest, TheTitleSheetShowsAPlainBoxWhileACoverLoads)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *c = silent.nextPendingConnection())
            held.append(c);
    });
    const QString slowCover = QString("http://127.0.0.1:%1/cover.png").arg(silent.serverPort());
    const qint64 today = 20260307;
    for (const auto &[key, cover] : {std::pair{QString("slow"), slowCover}, std::pair{QString("bare"), QString()}}) {
        exec("INSERT INTO novels (novel_key, title, author, cover_url, source_url, chapter_count, new_chapter_count, status, "
             "added_at, last_read_at, tags, synopsis, is_byo_html) VALUES (?, ?, 'A', ?, '', 10, 0, 'ongoing', 0, 0, '[]', '', 0)",
             {key, "Title " + key, cover});
        exec("INSERT INTO daily_stats (device_id, day_key, novel_key, chapters_read, seconds_read, words_read, listen_seconds, dirty) "
             "VALUES ('', ?, ?, 2, 900, 3000, 0, 0)",
             {sqlInt(today), key});
    }
    Shown s = show(kSizes[2].w, kSizes[2].h);
    ASSERT_TRUE(s.model);
    auto *ring = item(s.window, "statsLoading");
    ASSERT_TRUE(ring);
    EXPECT_DOUBLE_EQ(ring->property("strokeWidth").toReal(), 1.5);
    EXPECT_EQ(ring->property("color").value<QColor>(), AppColors::accent());
    ASSERT_TRUE(settle(s.model));
    ASSERT_TRUE(waitUntil([&] { return s.model->novelOptions().size() == 2; }));
    QObject *sheet = findNamed(s.window->contentItem(), "novelSheet");
    ASSERT_TRUE(sheet);
    QMetaObject::invokeMethod(sheet, "open");
    const auto mark = [&](const char *tile) -> QQuickItem * {
        QObject *row = findNamed(s.window->contentItem(), tile);
        return row ? qobject_cast<QQuickItem *>(findNamed(row, "novelTileMark")) : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return mark("novelTile_all") && mark("novelTile_bare") && mark("novelTile_slow"); }));
    ASSERT_TRUE(waitUntil([&] { return !held.isEmpty(); })); // the cover was asked for and hangs
    QTest::qWait(100);
    EXPECT_TRUE(mark("novelTile_all")->isVisible());
    EXPECT_EQ(mark("novelTile_all")->property("name").toString(), "insights");
    EXPECT_TRUE(mark("novelTile_bare")->isVisible());
    EXPECT_EQ(mark("novelTile_bare")->property("name").toString(), "menu_book");
    EXPECT_FALSE(mark("novelTile_slow")->isVisible());
    QMetaObject::invokeMethod(sheet, "close");

    // The body's book rows follow the same rule.
    const auto rowMark = [&](const char *cover) -> QQuickItem * {
        QObject *box = findNamed(s.window->contentItem(), cover);
        return box ? qobject_cast<QQuickItem *>(findNamed(box, "bookRowMark")) : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return rowMark("bookRowCover_slow") && rowMark("bookRowCover_bare"); }));
    EXPECT_FALSE(rowMark("bookRowCover_slow")->isVisible());
    EXPECT_TRUE(rowMark("bookRowCover_bare")->isVisible());
    EXPECT_EQ(rowMark("bookRowCover_bare")->property("name").toString(), "menu_book");
}

// Another metric regrows the activity bars over 300 ms rather than redrawing them at once.
TEST_F(StatsViewTest, TheActivityBarsEaseToANewMetric)
{
    fillHistory();
    Shown s = show(kSizes[2].w, kSizes[2].h);
    ASSERT_TRUE(s.model);
    ASSERT_TRUE(settle(s.model));
    s.model->setMetric(0); // chapters
    QTest::qWait(400);
    QQuickItem *bar = item(s.window, "activityBar3"); // four days ago
    ASSERT_TRUE(bar);
    const qreal before = bar->height();
    const qreal end = s.model->activity().value("heights").toList().value(3).toReal();
    s.model->setMetric(1); // minutes
    const qreal target = s.model->activity().value("heights").toList().value(3).toReal();
    ASSERT_NE(before, target);
    EXPECT_EQ(end, before);
    QTest::qWait(100);
    const qreal midway = bar->height();
    EXPECT_GT(std::abs(midway - before), 0.0);
    EXPECT_LT(std::abs(midway - before), std::abs(target - before));
    QTest::qWait(400);
    EXPECT_DOUBLE_EQ(bar->height(), target);
    EXPECT_DOUBLE_EQ(bar->property("radius").toReal(), 2.5);
}

// The words-saved card opens the vocabulary over the statistics, whichever tab they are on (the root stack): a
// plain push would land it on the settings tab its address names, and going back would leave the statistics.
TEST_F(StatsViewTest, TheWordsSavedCardOpensTheVocabularyOverTheStatistics)
{
    fillHistory();
    // One column, tall enough for the whole body: its card is the first of the body's two.
    Shown s = show(kSizes[0].w, 2600);
    ASSERT_TRUE(s.model);
    ASSERT_TRUE(settle(s.model));
    QQuickItem *card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        card = item(s.window, "miniStatWords");
        return card && card->isVisible() && card->width() > 0;
    }));
    QTest::qWait(150);
    QSignalSpy overAll(&NavigationRequests::instance(), &NavigationRequests::pushOnRootRequested);
    QSignalSpy onTab(&NavigationRequests::instance(), &NavigationRequests::pushRequested);
    click(s.window, card);
    ASSERT_EQ(overAll.size(), 1);
    EXPECT_EQ(overAll.first().first().toString(), QStringLiteral("/settings/vocabulary"));
    EXPECT_TRUE(onTab.isEmpty());
    // The highlights card beside it opens nothing.
    click(s.window, item(s.window, "miniStatHighlights"));
    EXPECT_EQ(overAll.size() + onTab.size(), 1);
}
