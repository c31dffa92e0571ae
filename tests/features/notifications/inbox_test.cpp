/*
 * Covers the notification inbox from its plain rules up to the rendered screen. The rule tests
 * call the functions for sections, ages, covers and icons with a fixed time. The others write rows
 * to a real database, from which the feed and the unread count refresh through table watchers, and
 * then look at the inbox object or at a QML screen in a window. Because those refreshes arrive
 * later than the write, the tests wait for a state before they check it.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/app_database_tables.h"
#include "core/notifications/notification_service.h"
#include "core/platform/clock.h"
#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "core/state/app_scope.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "features/notifications/domain/inbox_rules.h"
#include "features/notifications/presentation/notification_feed.h"
#include "features/notifications/presentation/notification_inbox.h"
#include "l10n/localizations.h"
#include "shared/components/notification_count.h"
#include "shared/components/ui_switches.h"
#include "support/fake_clock.h"
#include "support/find_named.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Gives local time, because the day sections change at local midnight rather than at midnight UTC.
QDateTime local(int y, int m, int d, int h, int min, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// Only the creation time is set; grouping needs nothing else.
NotificationLocal row(const QDateTime &created)
{
    NotificationLocal r;
    r.createdAt = created;
    return r;
}
} // namespace

// Today starts at 00:00:00, and Yesterday is the 24 hours before that. One second before midnight
// is therefore Yesterday even when it is only hours ago, and one second before Yesterday's start
// is Earlier. A time later than now, as with a clock that was set back, counts as Today.
TEST(InboxRules, BucketsAtMidnightAndTwentyFourHoursBefore)
{
    const QDateTime now = local(2026, 5, 10, 15, 0);
    const struct {
        QDateTime created;
        InboxBucket bucket;
    } cases[] = {
        {local(2026, 5, 10, 0, 0, 0), InboxBucket::Today},
        {local(2026, 5, 9, 23, 59, 59), InboxBucket::Yesterday},
        {local(2026, 5, 9, 0, 0, 0), InboxBucket::Yesterday},
        {local(2026, 5, 8, 23, 59, 59), InboxBucket::Earlier},
        {local(2026, 5, 10, 16, 0), InboxBucket::Today},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inboxBucketFor(c.created, now), c.bucket) << c.created.toString().toStdString();

    // Sections without rows are left out, so the list holds one section and not three.
    const auto sections = groupInboxByBucket({row(local(2026, 5, 1, 9, 0)), row(local(2026, 4, 1, 9, 0))}, now);
    ASSERT_EQ(sections.size(), 1) << "only the earlier section";
    EXPECT_EQ(sections[0].label, QStringLiteral("EARLIER"));
    EXPECT_EQ(sections[0].rows.size(), 2);
}

// Ages are rounded down: 59 seconds is still "just now", 23 hours 59 minutes is "23h ago", and 6
// days 23 hours is "6d ago". From seven days on the date is shown instead, 10 May less seven days
// being 2026-05-03. The case of -30 lies in the future and must not give a negative age.
TEST(InboxRules, AgeTextsCoversAndIcons)
{
    const QDateTime now = local(2026, 5, 10, 15, 0);
    const struct {
        qint64 secondsAgo;
        const char *text;
    } ages[] = {{-30, "just now"},    {59, "just now"},  {60, "1m ago"},
                {23 * 3600 + 59 * 60, "23h ago"},      {6 * 86400 + 23 * 3600, "6d ago"},
                {7 * 86400, "2026-05-03"}};
    for (const auto &a : ages)
        EXPECT_EQ(inboxRelativeTime(now.addSecs(-a.secondsAgo), now), QString::fromLatin1(a.text)) << a.secondsAgo;

    // The service's copy comes first, with the source's address to fall back on. If the copy is
    // empty or absent, the source becomes the image itself and no fallback remains, so the same
    // address is not tried twice.
    EXPECT_EQ(inboxCoverPlan(QStringLiteral("cdn"), QStringLiteral("src")).fallback, QStringLiteral("src"));
    EXPECT_EQ(inboxCoverPlan(QString(), QStringLiteral("src")).image, QStringLiteral("src"));
    EXPECT_TRUE(inboxCoverPlan(std::nullopt, QStringLiteral("src")).fallback.isEmpty());
    EXPECT_EQ(inboxTypeIcon(std::nullopt), QStringLiteral("notifications"));
    EXPECT_EQ(inboxTypeIcon(NotificationLocalType::Announcement), QStringLiteral("campaign"));

    NotificationLocal chapter;
    chapter.type = QStringLiteral("newChapter");
    chapter.payloadJson = NotificationPayload::novel(QStringLiteral("k")).encode();
    EXPECT_EQ(inboxCoverNovelKey(chapter), QStringLiteral("k"));
    // The payload is unchanged and still names the novel. The type alone decides that an
    // announcement shows no cover.
    chapter.type = QStringLiteral("announcement");
    EXPECT_FALSE(inboxCoverNovelKey(chapter));
}

namespace {
// Discards notices, so no test here reaches the desktop's own notification service.
class SilentFacility : public NotificationFacility
{
public:
    void show(const Notice &) override {}
    void cancel(int) override {}
};

// Puts the clock, the database and the feed into the app scope, where the inbox and the screen
// find them. The tests reach the clock and the database through plain pointers that the scope's
// objects stand behind.
struct InboxFixture : ::testing::Test {
    TempDataDir data;
    ScopedAppScope scope;
    FakeClock *clock = nullptr;
    AppDatabase *db = nullptr;

    void SetUp() override
    {
        // The time is 15:00 local and only then turned into UTC, so rows placed some hours back
        // fall into the same sections in every time zone.
        auto fake = std::make_unique<FakeClock>(QDateTime(QDate(2026, 5, 10), QTime(15, 0)).toUTC());
        clock = fake.get();
        scope.scope().set<Clock>(std::move(fake));
        // The pointer is taken before the scope takes ownership, and the database is registered
        // before the feed that is built on it.
        auto database = std::make_unique<AppDatabase>(data.filePath(AppDatabase::fileName()));
        db = database.get();
        scope.scope().set<AppDatabase>(std::move(database));
        scope.scope().set<NotificationFeed>(std::make_unique<NotificationFeed>(*db));
        NotificationService::instance().setFacility(std::make_unique<SilentFacility>());
        OnboardingStatus::instance().setRow(true);
    }
    // Inserts through the same call that the app uses and returns once the row is written. In a
    // fresh database the ids count up from 1 in the order of these calls, which some tests rely
    // on.
    void add(const QString &title, const QDateTime &created, const NotificationPayload &payload,
             const QString &type = QStringLiteral("newChapter"))
    {
        runTask(db->insertNotification(
            NotificationsCompanion::insert(type, title, QStringLiteral("Body of ") + title, created)
                .withPayloadJson(payload.encode())));
    }
    // The feed loads on its own after a write. Checking listLoaded() matters most for zero rows,
    // since a feed that has not read anything yet is empty as well.
    void waitForFeed(int rows)
    {
        ASSERT_TRUE(waitUntil([&] {
            return NotificationFeed::instance().listLoaded() && NotificationFeed::instance().rows().size() == rows;
        }));
    }
};
} // namespace

TEST_F(InboxFixture, OpeningMarksReadThenRoutesAndTheCountFollows)
{
    add(QStringLiteral("A"), clock->now().addSecs(-60), NotificationPayload::post(QStringLiteral("p7")));
    add(QStringLiteral("B"), clock->now().addSecs(-30), NotificationPayload::plain(NotificationRoute::Backup),
        QStringLiteral("futureKind"));
    // A payload that is not valid JSON must still be listed and markable as read, so one damaged
    // row does not block the inbox.
    runTask(db->insertNotification(NotificationsCompanion::insert(QStringLiteral("newChapter"), QStringLiteral("C"),
                                                                  QStringLiteral("b"), clock->now())
                                       .withPayloadJson(QStringLiteral("{broken"))));
    waitForFeed(3);
    ASSERT_TRUE(waitUntil([] { return UnreadNotifications::instance().count() == 3; }));

    NotificationInbox inbox;
    EXPECT_EQ(inbox.state(), QStringLiteral("list"));
    // All three rows fall into the first section, newest first: C at the present time, B 30
    // seconds and A 60 seconds back. The indexes 0, 1 and 2 used below follow from that.
    const QVariantList rows = inbox.sections()[0].toMap()[QStringLiteral("rows")].toList();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toMap()[QStringLiteral("title")], QStringLiteral("C"));
    EXPECT_EQ(rows[1].toMap()[QStringLiteral("icon")], QStringLiteral("notifications")) << "unknown type: a bell";
    const qint64 brokenId = rows[0].toMap()[QStringLiteral("id")].toLongLong();
    const qint64 postId = rows[2].toMap()[QStringLiteral("id")].toLongLong();

    AppRouter &router = AppRouter::instance();
    // Gives the router a known place, so that staying put can be told from moving.
    router.go(QStringLiteral("/"));
    const QString before = router.location();
    inbox.open(brokenId);
    // The row is marked as read although it leads nowhere; otherwise the bell would count it for
    // good.
    ASSERT_TRUE(waitUntil([] { return UnreadNotifications::instance().count() == 2; }));
    EXPECT_EQ(router.location(), before) << "a payload that does not decode leads nowhere";

    inbox.open(postId);
    ASSERT_TRUE(waitUntil([&] { return router.location() == QStringLiteral("/posts/p7"); }));
    // The count follows the written mark through the table's watcher, which may come after the route.
    EXPECT_TRUE(waitUntil([] { return UnreadNotifications::instance().count() == 1; }))
        << UnreadNotifications::instance().count();

    // Only B is still unread at this point. Once every row is read, clearing the read ones must
    // leave the inbox empty.
    inbox.markAllRead();
    ASSERT_TRUE(waitUntil([] { return UnreadNotifications::instance().count() == 0; }));
    inbox.clearRead();
    ASSERT_TRUE(waitUntil([&] { return inbox.state() == QStringLiteral("empty"); }));
}

// A count that can no longer be read shows none on the bell, not the last number it had.
TEST_F(InboxFixture, TheCountIsNoneWhileItCannotBeRead)
{
    add(QStringLiteral("A"), clock->now().addSecs(-60), NotificationPayload::post(QStringLiteral("p7")));
    add(QStringLiteral("B"), clock->now().addSecs(-30), NotificationPayload::post(QStringLiteral("p8")));
    waitForFeed(2);
    ASSERT_TRUE(waitUntil([] { return UnreadNotifications::instance().count() == 2; }));

    // The table the count reads loses its column; the write to it makes the count run again, and fail.
    runTask(db->execute(QStringLiteral("ALTER TABLE notifications RENAME TO parked")));
    // A table of the same name without the column for the read state lets the write succeed while
    // the count's query fails.
    runTask(db->execute(QStringLiteral("CREATE TABLE notifications (id INTEGER PRIMARY KEY)")));
    runTask(db->execute(QStringLiteral("INSERT INTO notifications (id) VALUES (1)")));
    EXPECT_TRUE(waitUntil([] { return UnreadNotifications::instance().count() == 0; }))
        << UnreadNotifications::instance().count();
    // The feed and the bell's count are separate objects, and both have to give up the old number.
    EXPECT_EQ(NotificationFeed::instance().unreadCount(), 0);

    runTask(db->execute(QStringLiteral("DROP TABLE notifications")));
    runTask(db->execute(QStringLiteral("ALTER TABLE parked RENAME TO notifications")));
    // The two original rows are back, and the new one makes three. The write also starts the count
    // again, which shows that one failure does not stop it for good.
    add(QStringLiteral("C"), clock->now(), NotificationPayload::post(QStringLiteral("p9")));
    EXPECT_TRUE(waitUntil([] { return UnreadNotifications::instance().count() == 3; }))
        << UnreadNotifications::instance().count();
}

namespace {
// Calls the overload with two arguments, not itself, so every picture of these tests lands in one
// folder.
QString shotDirectory()
{
    return shotDirectory("VELMORA_SHOT_DIR", QStringLiteral("notifications"));
}

// The inbox screen in a window of its own, collecting the engine's warnings.
struct InboxScreen {
    // Members are destroyed in reverse order, so the item tree goes before the window, and both go
    // before the engine that the tree runs on.
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> object;
    QQuickItem *item = nullptr;
    QStringList warnings;
    QString error;

    explicit InboxScreen(QSize size)
    {
        // The types have to be registered before the component is compiled, since its import is
        // resolved at that moment.
        registerThemeQml();
        registerComponentsQml();
        registerL10nQml();
        registerNotificationsQml();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                warnings << e.toString();
        });
        window.resize(size);
        QQmlComponent component(&engine);
        // The screen is made from a short piece of QML. Its anchors take effect once the item is
        // given a parent below.
        component.setData("import QtQuick\nimport Velmora.Notifications\nNotificationsScreen { anchors.fill: parent }",
                          QUrl(QStringLiteral("qrc:/test/Inbox.qml")));
        object.reset(component.create());
        error = component.errorString();
        item = qobject_cast<QQuickItem *>(object.get());
        // If creation failed, the window stays closed and `error` holds the reason, which the
        // tests print when they find no item.
        if (item) {
            item->setParentItem(window.contentItem());
            window.show();
        }
    }
};
} // namespace

TEST_F(InboxFixture, ScreenRendersEmptyAndThreeSectionsInBothThemes)
{
    InboxScreen screen({760, 640});
    ASSERT_TRUE(screen.item) << screen.error.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen.window, kPatienceMs));
    QQuickWindow &window = screen.window;
    const QString out = shotDirectory();
    // Both themes are shown one after the other in the same window. The pause lets the new colours
    // be painted before the picture is taken.
    const auto shoot = [&](const QString &name) {
        for (auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
            AppThemeModeNotifier::instance().setMode(mode);
            QTest::qWait(200);
            saveShot(window, QStringLiteral("%1/inbox-%2-%3.png")
                                 .arg(out, name, mode == AppThemeModeNotifier::Light ? QStringLiteral("light")
                                                                                            : QStringLiteral("dark")));
        }
    };
    waitForFeed(0);
    QTest::qWait(100);
    shoot(QStringLiteral("empty"));

    {
        const QDateTime now = clock->now();
        // The statement is built first and copied into the job, so the job does not refer to
        // locals of this block. The novel has no cover address, which keeps the picture
        // independent of any network.
        const SqlStatement st = db->novels().insert(NovelsCompanion::insert(QStringLiteral("lk"), QStringLiteral("The Lantern Keeper"),
                                                                            QStringLiteral("Mira Sol"), now, now)
                                                        .withCoverUrl(QString()));
        runTask(db->run([st](SqlConnection &c) { return c.execute(st); }));
    }
    // From 15:00, the four ages fill all three sections: 5 minutes and 3 hours back are Today, 20
    // hours back is 19:00 Yesterday, and 3 days back is Earlier.
    add(QStringLiteral("The Lantern Keeper"), clock->now().addSecs(-300), NotificationPayload::novel(QStringLiteral("lk"), true));
    add(QStringLiteral("\U0001F4E2 News"), clock->now().addSecs(-3 * 3600), NotificationPayload::post(QStringLiteral("1")),
        QStringLiteral("announcement"));
    add(QStringLiteral("Reply from the team"), clock->now().addSecs(-20 * 3600),
        NotificationPayload::feedback(QStringLiteral("f")), QStringLiteral("feedbackUpdated"));
    add(QStringLiteral("New reply to your post"), clock->now().addDays(-3), NotificationPayload::post(QStringLiteral("2")),
        QStringLiteral("communityReply"));
    // Id 4 is the last row added, the community reply, so the picture shows read and unread rows
    // together.
    runTask(db->markNotificationRead(4));
    waitForFeed(4);
    QTest::qWait(600);
    shoot(QStringLiteral("sections"));
    // A binding error in QML does not stop the screen from showing, so the collected warnings are
    // what makes the test fail.
    EXPECT_TRUE(screen.warnings.isEmpty()) << screen.warnings.join(QLatin1Char('\n')).toStdString();
    // The item tree is destroyed here while the engine, the window and the warnings list still
    // exist.
    screen.object.reset();
}

// A new-chapter notice whose novel's covers cannot be loaded, the service's copy nor the source's, shows the open
// book of its kind rather than a painted cover.
TEST_F(InboxFixture, ANoticeWhoseCoversFailShowsTheOpenBook)
{
    quint16 refusing = 0;
    {
        // The system picks a free port, and the server closes it again at the end of this block.
        // Connections to it are then refused at once, so the covers fail quickly and without an
        // outside network.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        refusing = closed.serverPort();
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(refusing);
    {
        const QDateTime now = clock->now();
        const SqlStatement st =
            db->novels().insert(NovelsCompanion::insert(QStringLiteral("gone-covers"), QStringLiteral("Broken Covers"),
                                                        QStringLiteral("A. Writer"), now, now)
                                    .withCoverUrl(base + QStringLiteral("source.png"))
                                    .withCdnCoverUrl(base + QStringLiteral("cdn.png")));
        runTask(db->run([st](SqlConnection &c) { return c.execute(st); }));
    }
    add(QStringLiteral("Broken Covers"), clock->now().addSecs(-60), NotificationPayload::novel(QStringLiteral("gone-covers"), true));
    waitForFeed(1);

    InboxScreen screen({760, 420});
    ASSERT_TRUE(screen.item) << screen.error.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen.window, kPatienceMs));
    // The list is rebuilt when the novel's cover pair arrives: the row's items are looked up afresh each time.
    struct Leading {
        QQuickItem *icon = nullptr;
        QQuickItem *cover = nullptr;
    };
    const auto leading = [&] {
        Leading found;
        // The name carries the row's id; the first notice in a fresh database is number 1.
        auto *tile = qobject_cast<QQuickItem *>(findNamed(screen.item, "notif-1"));
        const std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
            // A type defined in QML has a class name with a generated ending, so only its
            // beginning can be compared. The walk follows the visual children, which include items
            // without a name of their own.
            const QString type = QString::fromLatin1(item->metaObject()->className());
            if (type.startsWith(QLatin1String("AppIcon")) && item->property("name") == QStringLiteral("menu_book"))
                found.icon = item;
            if (type.startsWith(QLatin1String("NovelCoverImage")))
                found.cover = item;
            for (QQuickItem *child : item->childItems())
                visit(child);
        };
        if (tile)
            visit(tile);
        return found;
    };
    // Both addresses refused: the chain has given up on pictures.
    ASSERT_TRUE(waitUntil([&] {
        // Before the novel has been read, no picture is shown either. Waiting for a non-empty
        // address as well makes sure that a cover was tried and failed.
        const Leading now = leading();
        return now.icon && now.cover && !now.cover->property("coverUrl").toString().isEmpty()
               && !now.cover->property("showsPicture").toBool();
    }));
    QTest::qWait(100);
    // The items are looked up again after the pause, because a rebuild of the list would have
    // replaced those found before.
    const Leading settled = leading();
    ASSERT_TRUE(settled.icon && settled.cover);
    // Both items exist in the tile, and visibility decides which one the reader sees. isVisible()
    // also takes the parents into account.
    EXPECT_TRUE(settled.icon->isVisible()) << "the open book of a new-chapter notice";
    EXPECT_FALSE(settled.cover->isVisible()) << "no painted cover in its place";
    screen.object.reset();
}

// The list is rebuilt whenever the table changes; a reader scrolled down the inbox stays where they were.
TEST_F(InboxFixture, AScrolledInboxKeepsItsPlaceWhenRowsChange)
{
    InboxScreen screen({760, 420});
    ASSERT_TRUE(screen.item) << screen.error.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen.window, kPatienceMs));
    QQuickItem *item = screen.item;
    // Rows 0 to 6 are one to seven minutes old, and rows 7 to 13 are a day older. The list
    // therefore has two sections, and rebuilding it has to restore headings as well as rows.
    for (int i = 0; i < 14; ++i)
        add(QStringLiteral("Notice %1").arg(i), clock->now().addSecs(-60 * (i + 1) - (i >= 7 ? 86400 : 0)),
            NotificationPayload::post(QString::number(i)), QStringLiteral("announcement"));
    waitForFeed(14);
    auto *list = item->findChild<QQuickItem *>(QStringLiteral("inboxList"));
    ASSERT_TRUE(list);
    const auto contentY = [list] { return list->property("contentY").toDouble(); };
    // The content must be taller than the view by more than 400, or the position set next would
    // lie beyond the end of the list.
    ASSERT_TRUE(waitUntil([&] { return list->property("contentHeight").toDouble() > list->height() + 400; }));
    list->setProperty("contentY", 400.0);
    QTest::qWait(50);

    runTask(db->markAllNotificationsRead());
    ASSERT_TRUE(waitUntil([] { return UnreadNotifications::instance().count() == 0; }));
    // An unchanged position proves something only after the list has been rebuilt, so the test
    // gives it time; the same holds after the deletion.
    QTest::qWait(200);
    EXPECT_NEAR(contentY(), 400, 1) << "marking all read";

    // Id 1 is "Notice 0", the newest and so the topmost row. At position 400 it lies above the
    // visible part, and its removal must not throw the reader back to the start.
    runTask(db->deleteNotification(1));
    waitForFeed(13);
    QTest::qWait(200);
    EXPECT_NEAR(contentY(), 400, 1) << "a row deleted above";
    screen.object.reset();
}
