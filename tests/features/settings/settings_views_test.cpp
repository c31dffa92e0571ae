// Renders the settings hub and the preference screens inside the real root view at 420, 800 and 1400 wide, in
// light and dark, and checks what the rows show and do. Pictures land in $VELMORA_SETTINGS_SHOTS (default:
// settings-shots/ beside the test program); run under xvfb-run to see them as a user would.
#include "support/drawn_text.h"
#include "app/root_view.h"
#include "core/database/database_service.h"
#include "core/router/app_router.h"
#include "core/router/nav_prefs.h"
#include "core/theme/app_colors.h"
#include "core/router/onboarding_status.h"
#include "core/router/resume_last_read_notifier.h"
#include "core/state/app_scope.h"
#include "core/theme/accent_notifier.h"
#include "core/theme/theme_mode.h"
#include "core/config/preference_store.h"
#include "core/config/secure_store.h"
#include "core/logging/log.h"
#include "features/auth/domain/account_state.h"
#include "features/cosmetics/clocks/cosmetics_clocks.h"
#include "features/cosmetics/clocks/name_effects_mode.h"
#include "features/auth/domain/auth_actions.h"
#include "support/fake_clock.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/sheets/reader_settings_sheet_model.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/settings/seams/community_profile.h"
#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include <functional>
#include <QDir>
#include <QQmlProperty>
#include <QQmlContext>
#include <QFile>
#include "features/settings/prefs/speech_settings.h"
#include "features/settings/seams/settings_neighbours.h"
#include "features/settings/hub/settings_hub.h"
#include "features/settings/prefs/ai_settings.h"
#include "support/database_closer.h"
#include "support/design_system_qml.h"
#include "support/message_collector.h"
#include "support/pointer_drag.h"
#include "support/stored_rule_order.h"
#include "support/pull_refresh.h"
#include "features/settings/account_states.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/shown_root.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QAccessible>
#include <QFont>
#include <QFontDatabase>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScopeGuard>
#include <QSignalSpy>
#include "l10n/localizations.h"
#include <QCoro/QCoroTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWheelEvent>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

// The first shown item with that name.
QQuickItem *findShown(QQuickItem *item, const QString &name)
{
    if (!item->isVisible() || item->opacity() == 0)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findShown(child, name))
            return found;
    return nullptr;
}

QString textOf(QQuickItem *tile)
{
    return tile ? tile->property("title").toString() : QString();
}

void click(QQuickWindow &window, QQuickItem *item)
{
    QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// One data folder for the whole program: the database's folder is resolved once per process.
void sharedDataDir()
{
    static TempDataDir data;
}

// A Flickable's position, through its properties.
void scrollTo(QQuickItem *flickable, double y)
{
    flickable->setProperty("contentY", std::max(0.0, y));
}

void scrollToEnd(QQuickItem *flickable)
{
    scrollTo(flickable, flickable->property("contentHeight").toDouble() - flickable->height());
}

struct ShownRoot {
    QQuickWindow window;
    std::unique_ptr<RootView> view;
    explicit ShownRoot(int width)
    {
        window.resize(width, 900);
        view = std::make_unique<RootView>(&window);
    }
};

class Neighbours : public SettingsNeighbours
{
public:
    QString nickname;
    int blocked = 0;
    QString profileNickname() const override { return nickname; }
    int blockedReadersCount() const override { return blocked; }
};

// An account service that is there (so the screen follows the account state) and a loaded public profile.
class ShownAuth : public AuthActions
{
public:
    bool serviceInstalled() const override { return true; }
};
// An account service whose removal answers only when the test lets it.
class SlowDeleteAuth : public ShownAuth
{
public:
    int deletions = 0;
    bool answered = false;
    QCoro::Task<std::optional<AuthError>> deleteAccount() override
    {
        ++deletions;
        while (!answered)
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return std::nullopt;
    }
};
class ShownProfile : public CommunityProfileSource
{
public:
    Status status() const override { return Status::loaded; }
    CommunityProfile profile() const override
    {
        return {QStringLiteral("lin_reads"), QStringLiteral("🦊"), QDateTime(QDate(2024, 3, 14), QTime(9, 0)), {}};
    }
};

// The account screen's services in a test's scope: a memory secret store, an account service that is there and
// the given public profile.
void installAccountSources(ScopedAppScope &scope, std::unique_ptr<CommunityProfileSource> profile)
{
    scope.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
    scope.scope().set<AuthActions>(std::make_unique<ShownAuth>());
    scope.scope().set<CommunityProfileSource>(std::move(profile));
}

// The shown buttons whose label the control style puts in capitals, not as the catalogue writes it.
QStringList buttonsInCapitals(QQuickItem *item)
{
    QStringList out;
    if (!item->isVisible())
        return out;
    if (item->inherits("QQuickButton") && !item->property("text").toString().isEmpty()
        && item->property("font").value<QFont>().capitalization() != QFont::MixedCase)
        out << item->property("text").toString();
    for (QQuickItem *child : item->childItems())
        out << buttonsInCapitals(child);
    return out;
}

// Scrolls the page that holds `item` until it is in the middle of the window, then clicks it.
void clickInView(QQuickWindow &window, QQuickItem *item)
{
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->inherits("QQuickFlickable")) {
            QQuickItem *contentItem = up->property("contentItem").value<QQuickItem *>();
            const double at = item->mapToItem(contentItem, QPointF(0, item->height() / 2)).y();
            scrollTo(up, std::min(at - up->height() / 2, up->property("contentHeight").toDouble() - up->height()));
            QTest::qWait(100);
            break;
        }
    }
    click(window, item);
}

// The first shown button with that label.
QQuickItem *buttonLabelled(QQuickItem *item, const QString &label)
{
    if (!item->isVisible())
        return nullptr;
    if (item->inherits("QQuickAbstractButton") && item->property("text").toString() == label)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = buttonLabelled(child, label))
            return found;
    return nullptr;
}

// Onboarded, the root shown, then `path` opened: the window's content, or nullptr when the root did not show.
QQuickItem *showRootAt(ShownRoot &root, const QString &path)
{
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    if (!showRootView(root.window, *root.view, 400))
        return nullptr;
    AppRouter::instance().go(path);
    return root.window.contentItem();
}

// The account page of a signed-in member on a shown root, onboarded; the window's content item, or nullptr when
// the root did not show.
// The shown window's content with the account screen opened for `state` (a member unless told).
QQuickItem *showAccount(ShownRoot &root,
                        const AppAuthState &state = loadedState(false, QStringLiteral("u1"), QStringLiteral("lin@example.com")))
{
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    if (!showRootView(root.window, *root.view, 400))
        return nullptr;
    AccountStateSource::instance().setState(state);
    AppRouter::instance().go(QStringLiteral("/settings/account"));
    return root.window.contentItem();
}

void writeBytes(const QString &path, int bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(bytes, 'x'));
}

} // namespace

// The reader preferences page draws its font tiles and preview in the reader's own faces even when no chapter
// was opened before it (first in this file, so that no earlier test has loaded the faces already).
TEST(SettingsViews, TheReaderPreferencesModelReadiesTheBundledFaces)
{
    sharedDataDir();
    ScopedAppScope scope;
    ReaderSettingsSheetModel model;
    const QStringList families = QFontDatabase::families();
    for (const char *family : {"Lora", "Literata", "Merriweather"})
        EXPECT_TRUE(families.contains(QLatin1String(family))) << family;
}

// Every screen the area registers compiles and is made without an error.
TEST(SettingsViews, EveryRegisteredScreenLoads)
{
    sharedDataDir();
    ScopedAppScope scope;
    scope.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    OnboardingStatus::instance().setRow(true);
    ShownRoot root(800);
    ASSERT_TRUE(showRootView(root.window, *root.view, 200));
    QQmlEngine *engine = qmlEngine(root.window.contentItem()->childItems().first());
    ASSERT_TRUE(engine);
    for (const auto &[name, url] : settingsScreens()) {
        QQmlComponent component(engine, url);
        std::unique_ptr<QObject> made(component.create());
        EXPECT_TRUE(made) << name.toStdString() << ": " << component.errorString().toStdString();
    }
}

// The speech page's segment rows light only a stored value they offer: a speed between the steps, or a follow
// position another device or an old backup stored, selects no segment rather than the first one.
TEST(SettingsViews, TheSpeechRowsSelectOnlyAStoredValueTheyOffer)
{
    sharedDataDir();
    ScopedAppScope scope;
    scope.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    ShownRoot root(800);
    ASSERT_TRUE(showRootView(root.window, *root.view, 200));
    QQuickItem *content = root.window.contentItem();
    AppRouter::instance().go(QStringLiteral("/settings/tts-prefs"));
    ASSERT_TRUE(waitUntil([&] { return findShown(content, QStringLiteral("followRow")); }));
    const struct {
        double speed;
        const char *follow;
        int speedIndex;
        int followIndex;
    } cases[] = {{1.0, "center", 1, 0}, {1.005, "top", 1, 1}, {1.25, "middle", -1, -1}, {3.0, "", 5, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.follow);
        runTask(ReaderPrefsNotifier::instance().updatePrefs([&c](const ReaderPrefs &p) {
            ReaderPrefs next = p;
            next.ttsSpeed = c.speed;
            next.ttsFollowAlignment = QLatin1String(c.follow);
            return next;
        }));
        EXPECT_TRUE(waitUntil([&] {
            return findShown(content, QStringLiteral("speedRow"))->property("selectedIndex").toInt() == c.speedIndex;
        }));
        EXPECT_TRUE(waitUntil([&] {
            return findShown(content, QStringLiteral("followRow"))->property("selectedIndex").toInt() == c.followIndex;
        }));
    }
    AppRouter::instance().go(QStringLiteral("/"));
    QTest::qWait(200);
}

TEST(SettingsViews, ATabPickMovesTheMarksAndTheSwapsTagOfBothSlots)
{
    sharedDataDir();
    ScopedAppScope scope;
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    OnboardingStatus::instance().setRow(true);
    runTask(NavTabsNotifier::instance().reset());
    AppRouter::instance().go(QStringLiteral("/"));
    ShownRoot root(1000);
    ASSERT_TRUE(showRootView(root.window, *root.view, 400));
    AppRouter::instance().go(QStringLiteral("/settings/tab-bar"));
    QQuickItem *content = root.window.contentItem();
    ASSERT_TRUE(waitUntil([&] { return findShown(content, QStringLiteral("slot1_stats")); }));
    const auto row = [&](const char *name) { return findShown(content, QLatin1String(name)); };
    const auto state = [&](const char *name) {
        QQuickItem *r = row(name);
        return r ? QStringLiteral("%1/%2").arg(r->property("checked").toBool() ? "on" : "off", r->property("tag").toString()).toStdString()
                 : std::string("missing");
    };
    EXPECT_EQ(state("slot1_discover"), "on/");
    EXPECT_EQ(state("slot1_stats"), "off/Swaps");
    EXPECT_EQ(state("slot2_stats"), "on/");
    EXPECT_EQ(state("slot2_discover"), "off/Swaps");

    // Choosing the third tab's Stats for the second slot swaps the two, and every row shows it at once.
    ASSERT_TRUE(QMetaObject::invokeMethod(row("slot1_stats"), "chosen"));
    ASSERT_TRUE(waitUntil([&] { return NavTabsNotifier::instance().value().slot1 == AppTab::stats; }));
    QTest::qWait(50);
    EXPECT_EQ(state("slot1_stats"), "on/");
    EXPECT_EQ(state("slot1_discover"), "off/Swaps");
    EXPECT_EQ(state("slot2_discover"), "on/");
    EXPECT_EQ(state("slot2_stats"), "off/Swaps");
    EXPECT_TRUE(row("resetTabs"));
    runTask(NavTabsNotifier::instance().reset());
    QTest::qWait(50);
    EXPECT_EQ(state("slot1_discover"), "on/");
    AppRouter::instance().go(QStringLiteral("/"));
    QTest::qWait(200);
}

TEST(SettingsViews, HubRowsFollowTheirSources)
{
    sharedDataDir();
    ScopedAppScope scope;
    auto neighbours = std::make_unique<Neighbours>();
    Neighbours *hubNeighbours = neighbours.get();
    scope.scope().set<SettingsNeighbours>(std::move(neighbours));
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    ShownRoot root(800);
    ASSERT_TRUE(showRootView(root.window, *root.view, 400));
    AppRouter::instance().go(QStringLiteral("/settings"));
    QQuickItem *content = root.window.contentItem();
    EXPECT_TRUE(waitUntil([&] { return findShown(content, QStringLiteral("accountRow")); }));

    QQuickItem *account = findShown(content, QStringLiteral("accountRow"));
    ASSERT_TRUE(account);
    EXPECT_EQ(textOf(account), QStringLiteral("Sign in / Register"));
    // The coins row leads with the wallet's coin, at 22.
    QQuickItem *coin = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (coin = findShown(content, QStringLiteral("coinGlyph"))) && coin->property("status").toInt() == 1; }));
    EXPECT_DOUBLE_EQ(coin->property("item").value<QQuickItem *>()->property("size").toDouble(), 22);
    // A row's icon stands 20 in and its texts 16 after the icon; the coin takes the icon's place the same way.
    for (const auto &[row, textX] : {std::pair{"accountRow", 54.0}, std::pair{"coinsRow", 58.0}}) {
        SCOPED_TRACE(row);
        QQuickItem *tile = findShown(content, QLatin1String(row));
        ASSERT_TRUE(tile);
        QQuickItem *lead = tile->findChild<QQuickItem *>(QStringLiteral("hubTileLead"));
        QQuickItem *texts = tile->findChild<QQuickItem *>(QStringLiteral("hubTileTexts"));
        ASSERT_TRUE(lead && texts);
        EXPECT_DOUBLE_EQ(lead->x(), 20);
        EXPECT_DOUBLE_EQ(texts->x(), textX);
    }
    AppAuthState signedIn;
    signedIn.loaded = true;
    signedIn.isGuest = false;
    signedIn.email = QStringLiteral("reader@example.com");
    hubNeighbours->nickname = QStringLiteral("  ");
    AccountStateSource::instance().setState(signedIn);
    QTest::qWait(50);
    settleUntil([&] { return textOf(account) == QStringLiteral("reader@example.com"); });
    EXPECT_EQ(textOf(account), QStringLiteral("reader@example.com"));
    hubNeighbours->nickname = QStringLiteral("Lin");
    emit hubNeighbours->changed();
    QTest::qWait(50);
    settleUntil([&] { return textOf(account) == QStringLiteral("Lin"); });
    EXPECT_EQ(textOf(account), QStringLiteral("Lin"));
    EXPECT_FALSE(findShown(content, QStringLiteral("adminRow")));
    signedIn.isAdmin = true;
    AccountStateSource::instance().setState(signedIn);
    QTest::qWait(50);
    settleUntil([&] { return findShown(content, QStringLiteral("adminRow")); });
    EXPECT_TRUE(findShown(content, QStringLiteral("adminRow")));

    // Blocked readers only when somebody is blocked; no progression without its area.
    EXPECT_FALSE(findShown(content, QStringLiteral("blockedRow")));
    hubNeighbours->blocked = 2;
    emit hubNeighbours->changed();
    QTest::qWait(50);
    settleUntil([&] { return bool(findShown(content, QStringLiteral("blockedRow"))); });
    QQuickItem *blocked = findShown(content, QStringLiteral("blockedRow"));
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->property("subtitle").toString(), QStringLiteral("2 readers"));
    EXPECT_FALSE(findShown(content, QStringLiteral("progressRow")));

    // The downloads row goes while a bar slot holds the downloads tab.
    EXPECT_TRUE(findShown(content, QStringLiteral("downloadsRow")));
    runTask(NavTabsNotifier::instance().setSlot(2, AppTab::downloads));
    QTest::qWait(50);
    settleUntil([&] { return !(findShown(content, QStringLiteral("downloadsRow"))); });
    EXPECT_FALSE(findShown(content, QStringLiteral("downloadsRow")));
    runTask(NavTabsNotifier::instance().setSlot(2, AppTab::stats));

    // Appearance line and the resume switch, which stores its preference.
    QQuickItem *appearance = findShown(content, QStringLiteral("appearanceRow"));
    ASSERT_TRUE(appearance);
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::System);
    QTest::qWait(50);
    settleUntil([&] { return appearance->property("subtitle").toString() == QStringLiteral("Auto"); });
    EXPECT_EQ(appearance->property("subtitle").toString(), QStringLiteral("Auto"));
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Dark);
    QTest::qWait(50);
    settleUntil([&] { return appearance->property("subtitle").toString() == QStringLiteral("Dark"); });
    EXPECT_EQ(appearance->property("subtitle").toString(), QStringLiteral("Dark"));
    QQuickItem *resume = findShown(content, QStringLiteral("resumeRow"));
    ASSERT_TRUE(resume);
    EXPECT_TRUE(resume->property("value").toBool());
    QQuickItem *list = findShown(content, QStringLiteral("settingsList"));
    ASSERT_TRUE(list);
    scrollTo(list, resume->mapToItem(list->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y() - 200);
    QTest::qWait(100);
    click(root.window, resume);
    ASSERT_TRUE(waitUntil([] { return !ResumeLastReadNotifier::instance().state(); }));
    QTest::qWait(50);
    settleUntil([&] { return !(resume->property("value").toBool()); });
    EXPECT_FALSE(resume->property("value").toBool());
    EXPECT_TRUE(waitUntil([] { return AppScope::instance().prefs().getBool(QStringLiteral("resume_last_read")) == false; }));

    // The version label's five-second press opens the server switcher.
    QQuickItem *version = findShown(content, QStringLiteral("versionLabel"));
    ASSERT_TRUE(version);
    scrollToEnd(list);
    QTest::qWait(150);
    const QPoint at = version->mapToScene(QPointF(version->width() / 2, version->height() / 2)).toPoint();
    QTest::mousePress(&root.window, Qt::LeftButton, {}, at);
    QTest::qWait(1500);
    QTest::mouseRelease(&root.window, Qt::LeftButton, {}, at);
    QTest::qWait(100);
    settleUntil([&] { return bool(list->parentItem()->findChild<QObject *>(QStringLiteral("serverSwitcherSheet"))); });
    QObject *sheet = list->parentItem()->findChild<QObject *>(QStringLiteral("serverSwitcherSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->property("opened").toBool()) << "a short press does nothing";
    QTest::mousePress(&root.window, Qt::LeftButton, {}, at);
    QTest::qWait(5300);
    QTest::mouseRelease(&root.window, Qt::LeftButton, {}, at);
    EXPECT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); })) << "five seconds open the switcher";
    QMetaObject::invokeMethod(sheet, "close");
    QTest::qWait(300);
    AppRouter::instance().go(QStringLiteral("/"));
    QTest::qWait(200);
}

TEST(SettingsViews, HubAndPreferenceScreensAtThreeWidthsInBothThemes)
{
    sharedDataDir();
    ScopedAppScope scope;
    scope.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
    MessageCollector messages;
    const QString out = shotDirectory("VELMORA_SETTINGS_SHOTS", QStringLiteral("settings-shots"));
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    ShownRoot root(1400);
    ASSERT_TRUE(showRootView(root.window, *root.view, 400));
    QQuickWindow &window = root.window;
    for (const char *theme : {"light", "dark"}) {
        AppThemeModeNotifier::instance().setMode(QLatin1String(theme) == QLatin1String("dark") ? AppThemeModeNotifier::Dark
                                                                                               : AppThemeModeNotifier::Light);
        for (int width : {420, 800, 1400}) {
            window.resize(width, 900);
            AppRouter::instance().go(QStringLiteral("/settings"));
            if (shotsWanted()) {
                QTest::qWait(450);
                saveShot(window, QStringLiteral("%1/hub-%2-%3.png").arg(out).arg(width).arg(QLatin1String(theme)));
                if (QQuickItem *list = findShown(window.contentItem(), QStringLiteral("settingsList"))) {
                    scrollToEnd(list);
                    QTest::qWait(150);
                    saveShot(window, QStringLiteral("%1/hub-end-%2-%3.png").arg(out).arg(width).arg(QLatin1String(theme)));
                    scrollTo(list, 0);
                }
            }

            // Each preference page, by its route and an item that shows once it is up.
            const std::pair<const char *, const char *> pages[] = {
                {"notifications", "switch_downloads"}, {"appearance", "amoledSwitch"}, {"tab-bar", "tabBarPreview"},
                {"download-prefs", "aheadChoices"}, {"faq", "tutorialRow"}, {"tts-prefs", "speedRow"},
                {"tts-filters", "rulesCount"}, {"ambience", "autoStart"},
                {"ai", "keyField"}, {"app-icon", "appIconHero"}};
            for (const auto &[page, marker] : pages) {
                AppRouter::instance().go(QStringLiteral("/settings/") + QLatin1String(page));
                ASSERT_TRUE(waitUntil([&] { return findShown(window.contentItem(), QLatin1String(marker)); })) << page;
                settleForShot(400);
                // A page above the hub offers the way back, except beside the settings pane of a wide window.
                EXPECT_EQ(findShown(window.contentItem(), QStringLiteral("scaffoldBack")) != nullptr, width < 1280)
                    << page << " at " << width;
                saveShot(window,
                    QStringLiteral("%1/%2-%3-%4.png").arg(out, QLatin1String(page)).arg(width).arg(QLatin1String(theme)));
                if (QLatin1String(page) == QLatin1String("faq") && width == 1400) {
                    // The replay question's buttons read "Cancel" and "Show tutorial", not in capitals.
                    click(window, findShown(window.contentItem(), QStringLiteral("tutorialRow")));
                    QQuickItem *cancel = nullptr;
                    ASSERT_TRUE(waitUntil([&] { return (cancel = buttonLabelled(window.contentItem(), QStringLiteral("Cancel"))); }));
                    EXPECT_TRUE(buttonLabelled(window.contentItem(), QStringLiteral("Show tutorial")));
                    EXPECT_EQ(buttonsInCapitals(window.contentItem()).join(QStringLiteral(", ")).toStdString(), "");
                    click(window, cancel);
                    EXPECT_TRUE(waitUntil([&] { return !buttonLabelled(window.contentItem(), QStringLiteral("Cancel")); }));
                    // An opened answer sets its lines 1.55 times its 15 px type apart, not 1.55 times the font's own
                    // line spacing.
                    QQuickItem *first = findShown(window.contentItem(), QStringLiteral("faq_0"));
                    ASSERT_TRUE(first);
                    first->setProperty("expanded", true);
                    QQuickItem *answer = nullptr;
                    ASSERT_TRUE(waitUntil([&] { return (answer = findShown(window.contentItem(), QStringLiteral("faqAnswer_0"))); }));
                    const int lines = answer->property("lineCount").toInt();
                    ASSERT_GT(lines, 1);
                    EXPECT_NEAR(answer->property("contentHeight").toDouble() / lines, 15 * 1.55, 0.6);
                    first->setProperty("expanded", false);
                }
                if (QLatin1String(page) == QLatin1String("appearance") && width == 1400 && QLatin1String(theme) == QLatin1String("light")) {
                    // How names with effects move in the community: the row names the mode the cosmetics keep.
                    QQuickItem *row = findShown(window.contentItem(), QStringLiteral("nameEffectsRow"));
                    ASSERT_TRUE(row);
                    EXPECT_EQ(row->property("subtitle").toString(), QStringLiteral("Automatic"));
                    NameEffectsModeNotifier &mode = CosmeticsClocks::instance().nameEffectsMode();
                    for (const auto &[value, label] : {std::pair{NameEffectsMode::still, "Still"}, std::pair{NameEffectsMode::off, "Off"},
                                                       std::pair{NameEffectsMode::automatic, "Automatic"}}) {
                        mode.set(value);
                        EXPECT_TRUE(waitUntil([&] { return row->property("subtitle").toString() == QLatin1String(label); })) << label;
                    }
                    // A language chosen while the page stays in the stack names the mode in that language.
                    const QString was = CurrentLocalizations::instance().chosenLanguage();
                    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
                    const QString french = row->property("subtitle").toString();
                    CurrentLocalizations::instance().setChosenLanguage(was);
                    EXPECT_EQ(french, QStringLiteral("Automatique"));

                    // A newly chosen theme button's outline grows in with its fill rather than jumping.
                    QQuickItem *dark = findShown(window.contentItem(), QStringLiteral("themeOption2"));
                    ASSERT_TRUE(dark);
                    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Dark);
                    ASSERT_TRUE(waitUntil([&] { return dark->property("selected").toBool(); }));
                    EXPECT_LT(QQmlProperty::read(dark, QStringLiteral("border.width")).toDouble(), 0.95);
                    EXPECT_TRUE(waitUntil([&] { return QQmlProperty::read(dark, QStringLiteral("border.width")).toDouble() == 1.0; }));
                    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
                    QTest::qWait(300);
                }
                if (QLatin1String(page) == QLatin1String("app-icon") && width == 1400) {
                    // The platform note steps its lines 1.5 times its 12 px type.
                    QQuickItem *note = findShown(window.contentItem(), QStringLiteral("appIconNote"));
                    ASSERT_TRUE(note);
                    EXPECT_NEAR(note->property("contentHeight").toDouble() / std::max(1, note->property("lineCount").toInt()),
                                12 * 1.5, 0.3);
                }
                if (QLatin1String(page) == QLatin1String("download-prefs") && width == 1400) {
                    // The new-chapters row reads its second line in the secondary colour, the plain switch rows
                    // in the tertiary one; the last row keeps its hairline above.
                    QQuickItem *autoNew = findShown(window.contentItem(), QStringLiteral("autoNew"));
                    QQuickItem *wifi = findShown(window.contentItem(), QStringLiteral("wifiOnly"));
                    QQuickItem *open = findShown(window.contentItem(), QStringLiteral("openAfterImport"));
                    ASSERT_TRUE(autoNew && wifi && open);
                    const auto subtitleOf = [](QQuickItem *row) {
                        QQuickItem *text = findShown(row, QStringLiteral("toggleSubtitle"));
                        return text ? text->property("color").value<QColor>() : QColor();
                    };
                    EXPECT_EQ(subtitleOf(autoNew).alpha(), 0x9E) << "secondary text, 62 %";
                    EXPECT_EQ(subtitleOf(wifi).alpha(), 0x61) << "tertiary text, 38 %";
                    EXPECT_TRUE(open->property("topHairline").toBool());
                    // A chip's outline changes with its fill over 150 ms.
                    QQuickItem *ahead = findShown(window.contentItem(), QStringLiteral("aheadChoices"));
                    QQuickItem *five = ahead ? findShown(ahead, QStringLiteral("chip_5")) : nullptr;
                    ASSERT_TRUE(five);
                    runTask(ReaderPrefsNotifier::instance().updatePrefs([](const ReaderPrefs &p) {
                        ReaderPrefs next = p;
                        next.autoDownloadAhead = 5;
                        return next;
                    }));
                    ASSERT_TRUE(waitUntil([&] { return five->property("isSelected").toBool(); }));
                    EXPECT_LT(QQmlProperty::read(five, QStringLiteral("border.width")).toDouble(), 0.95);
                    EXPECT_TRUE(waitUntil([&] { return QQmlProperty::read(five, QStringLiteral("border.width")).toDouble() == 1.0; }));
                    runTask(ReaderPrefsNotifier::instance().updatePrefs([](const ReaderPrefs &p) {
                        ReaderPrefs next = p;
                        next.autoDownloadAhead = 0;
                        return next;
                    }));
                    QTest::qWait(250);
                }
                if (QLatin1String(page) == QLatin1String("tts-prefs") && width == 1400) {
                    // A newly chosen speed segment's outline changes with its fill over 120 ms.
                    QQuickItem *speeds = findShown(window.contentItem(), QStringLiteral("speedRow"));
                    ASSERT_TRUE(speeds);
                    QQuickItem *fast = nullptr;
                    runTask(ReaderPrefsNotifier::instance().updatePrefs([](const ReaderPrefs &p) {
                        ReaderPrefs next = p;
                        next.ttsSpeed = 2.0;
                        return next;
                    }));
                    ASSERT_TRUE(waitUntil([&] {
                        for (int i = 0; i < 6 && !fast; ++i) {
                            QQuickItem *segment = findShown(speeds, QStringLiteral("segment_%1").arg(i));
                            if (segment && segment->property("isSelected").toBool() && i > 2)
                                fast = segment;
                        }
                        return fast != nullptr;
                    }));
                    EXPECT_LT(QQmlProperty::read(fast, QStringLiteral("border.width")).toDouble(), 0.95);
                    EXPECT_TRUE(waitUntil([&] { return QQmlProperty::read(fast, QStringLiteral("border.width")).toDouble() == 1.0; }));
                    runTask(ReaderPrefsNotifier::instance().updatePrefs([](const ReaderPrefs &p) {
                        ReaderPrefs next = p;
                        next.ttsSpeed = 1.0;
                        return next;
                    }));
                    QTest::qWait(200);
                }
                if (QLatin1String(page) == QLatin1String("app-icon")) {
                    // Under the grid, the note on how the switch is announced.
                    QQuickItem *note = findShown(window.contentItem(), QStringLiteral("appIconNote"));
                    ASSERT_TRUE(note);
                    EXPECT_EQ(note->property("text").toString(),
                              QStringLiteral("iPhone shows a short note each time the icon changes."));
                }
                if (QLatin1String(page) == QLatin1String("ai")) {
                    QQuickItem *provider = findShown(window.contentItem(), QStringLiteral("providerBox"));
                    ASSERT_TRUE(provider);
                    EXPECT_EQ(provider->property("displayText").toString(), QStringLiteral("Google Gemini"))
                        << "a fresh install names its provider";
                    // The drop-downs wear the look of the screen's other fields: the raised fill, a half-point
                    // hairline and corners of 8.
                    QQuickItem *keyField = findShown(window.contentItem(), QStringLiteral("keyField"));
                    ASSERT_TRUE(keyField);
                    auto *keyFrame = keyField->property("background").value<QQuickItem *>();
                    ASSERT_TRUE(keyFrame);
                    for (const char *name : {"providerBox", "modelBox"}) {
                        QQuickItem *box = findShown(window.contentItem(), QLatin1String(name));
                        ASSERT_TRUE(box) << name;
                        auto *frame = box->property("background").value<QQuickItem *>();
                        ASSERT_TRUE(frame) << name;
                        EXPECT_EQ(frame->property("radius").toDouble(), 8.0) << name;
                        EXPECT_EQ(QQmlProperty::read(frame, QStringLiteral("border.width")).toDouble(), 0.5) << name;
                        EXPECT_EQ(QQmlProperty::read(frame, QStringLiteral("border.color")).value<QColor>(),
                                  QQmlProperty::read(keyFrame, QStringLiteral("border.color")).value<QColor>()) << name;
                        EXPECT_EQ(frame->property("color").value<QColor>(), keyFrame->property("color").value<QColor>())
                            << name;
                    }
                }
            }
            AppRouter::instance().go(QStringLiteral("/settings/notifications"));
            QTest::qWait(300);
        }
    }

    // A fresh row: all six on and 8:00 PM; switching the reminder off hides the time row.
    QQuickItem *content = window.contentItem();
    for (const char *name : {"switch_downloads", "switch_readingReminder", "switch_newChapter", "switch_coinAvailable",
                             "switch_communityReplies", "switch_announcements"}) {
        QQuickItem *row = findShown(content, QLatin1String(name));
        ASSERT_TRUE(row) << name;
        EXPECT_TRUE(row->property("value").toBool()) << name;
    }
    QQuickItem *hourText = findShown(content, QStringLiteral("reminderHourText"));
    ASSERT_TRUE(hourText);
    EXPECT_EQ(hourText->property("text").toString(), QStringLiteral("8:00 PM"));
    QQuickItem *hourRow = findShown(content, QStringLiteral("reminderHourRow"));
    ASSERT_TRUE(hourRow);
    click(window, hourRow);
    QTest::qWait(400);
    saveShot(window, QStringLiteral("%1/notifications-hour-picker-1400-dark.png").arg(out));
    QObject *picker = nullptr;
    for (QQuickItem *i = hourRow; i && !picker; i = i->parentItem())
        picker = i->findChild<QObject *>(QStringLiteral("reminderHourPicker"));
    ASSERT_TRUE(picker);
    // Each wheel shows its chosen row in the middle: 8, 00, PM for 20:00.
    const auto middleText = [&](const char *wheelName) {
        auto *wheel = picker->findChild<QQuickItem *>(QLatin1String(wheelName));
        if (!wheel)
            return QString();
        QString best;
        double distance = 1e9;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->inherits("QQuickText") && item->isVisible()) {
                const double y = item->mapToItem(wheel, QPointF(0, item->height() / 2)).y();
                if (std::abs(y - wheel->height() / 2) < distance) {
                    distance = std::abs(y - wheel->height() / 2);
                    best = item->property("text").toString();
                }
            }
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(wheel);
        return best;
    };
    EXPECT_EQ(middleText("hours"), QStringLiteral("8"));
    EXPECT_EQ(middleText("minutes"), QStringLiteral("00"));
    EXPECT_EQ(middleText("half"), QStringLiteral("PM"));
    // A mouse sets the time too: a notch of the wheel down, then a click on the row below, gives 10 PM.
    auto *hours = picker->findChild<QQuickItem *>(QStringLiteral("hours"));
    ASSERT_TRUE(hours);
    const QPointF centre = hours->mapToScene(QPointF(hours->width() / 2, hours->height() / 2));
    QWheelEvent notch(centre, window.mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&window, &notch);
    EXPECT_EQ(hours->property("currentIndex").toInt(), 8) << "9 o'clock";
    EXPECT_TRUE(waitUntil([&] { return !hours->property("moving").toBool(); }));
    QTest::mouseClick(&window, Qt::LeftButton, {},
                      hours->mapToScene(QPointF(hours->width() / 2, hours->height() * 5 / 6)).toPoint());
    EXPECT_EQ(hours->property("currentIndex").toInt(), 9) << "10 o'clock";
    click(window, findShown(content, QStringLiteral("confirmHour")));
    EXPECT_TRUE(waitUntil([&] { return hourText->property("text").toString() == QStringLiteral("10:00 PM"); }))
        << hourText->property("text").toString().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !picker->property("visible").toBool(); }));
    click(window, findShown(content, QStringLiteral("switch_readingReminder")));
    ASSERT_TRUE(waitUntil([&] { return !findShown(content, QStringLiteral("reminderHourRow")); }));
    AppRouter::instance().go(QStringLiteral("/"));
    QTest::qWait(200);
    EXPECT_TRUE(messages.messages().filter(QStringLiteral(".qml")).isEmpty())
        << messages.messages().join(QLatin1Char('\n')).toStdString();
}

// The account screen as a guest, under its loading dialog and as a member; the storage page with an importer leftover;
// the reader preferences page. Each at 420, 800 and 1400 wide in light and dark.
TEST(SettingsViews, AccountStorageAndReaderPagesAtThreeWidthsInBothThemes)
{
    sharedDataDir();
    ScopedAppScope scope;
    installAccountSources(scope, std::make_unique<ShownProfile>());
    MessageCollector messages;
    const QString out = shotDirectory("VELMORA_SETTINGS_SHOTS", QStringLiteral("settings-shots"));
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    OnboardingStatus::instance().setRow(true);
    // A novel with downloaded chapters and AI translations in two languages, a local PDF, a server book with
    // cached sections, downloaded ambience sounds and an importer leftover.
    runTask(DatabaseService::instance().db().run([](SqlConnection &c) {
        c.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) "
                                 "VALUES ('src:mist', 'The Mist Valley', '', 0, 0)"));
        c.execute(QStringLiteral("INSERT INTO user_books (book_key, title, format, source, created_at) "
                                 "VALUES ('atlas', 'Atlas of Rivers', 'pdf', 'local', 0)"));
        c.execute(QStringLiteral("INSERT INTO user_books (book_key, title, format, source, created_at) "
                                 "VALUES ('tides', 'A Grammar of Tides', 'epub', 'server', 0)"));
    }));
    const QString base = AppPaths::documentsPath();
    for (int i = 0; i < 12; ++i)
        writeBytes(base + QStringLiteral("/chapters/src_mist/%1.txt").arg(i), 9000);
    writeBytes(base + QStringLiteral("/chapters/src_mist/1.ai.de.txt"), 4000);
    writeBytes(base + QStringLiteral("/chapters/src_mist/2.ai.de.txt"), 4000);
    writeBytes(base + QStringLiteral("/chapters/src_mist/2.ai.xx~device.txt"), 3000);
    writeBytes(base + QStringLiteral("/books/atlas/book.pdf"), 60000);
    for (int i = 0; i < 3; ++i)
        writeBytes(base + QStringLiteral("/books/tides/sections/%1.txt").arg(i), 5000);
    writeBytes(base + QStringLiteral("/books/.tmp-import-7.epub"), 30000);
    writeBytes(base + QStringLiteral("/ambience/rain.ogg"), 2 * 1024 * 1024);

    AccountStateSource::instance().setState(loadedState(true));
    AppRouter::instance().go(QStringLiteral("/"));
    ShownRoot root(1400);
    ASSERT_TRUE(showRootView(root.window, *root.view, 400));
    QQuickWindow &window = root.window;
    QQuickItem *content = window.contentItem();
    for (const char *theme : {"light", "dark"}) {
        AppThemeModeNotifier::instance().setMode(QLatin1String(theme) == QLatin1String("dark") ? AppThemeModeNotifier::Dark
                                                                                               : AppThemeModeNotifier::Light);
        for (int width : {420, 800, 1400}) {
            window.resize(width, 900);
            const auto shot = [&](const char *name) {
                saveShot(window, QStringLiteral("%1/%2-%3-%4.png").arg(out, QLatin1String(name)).arg(width).arg(QLatin1String(theme)));
            };
            AccountStateSource::instance().setState(loadedState(true));
            AppRouter::instance().go(QStringLiteral("/settings/account"));
            ASSERT_TRUE(waitUntil([&] { return findShown(content, QStringLiteral("accountGuestView")); }));
            // The last block of the entrance starts at 490 ms and rises for 480.
            settleForShot(1300);
            shot("account-guest");

            QQuickItem *screen = findShown(content, QStringLiteral("accountScreen"));
            ASSERT_TRUE(screen);
            // The sheets' and dialogs' buttons read as the catalogue writes them ("Cancel", "Sign out").
            const bool checkCase = width == 1400 && QLatin1String(theme) == QLatin1String("light");
            if (checkCase) {
                QQuickItem *magic = nullptr;
                ASSERT_TRUE(waitUntil([&] { return (magic = findShown(content, QStringLiteral("magicLinkButton"))); }));
                ASSERT_TRUE(magic);
                clickInView(window, magic);
                QQuickItem *cancel = nullptr;
                ASSERT_TRUE(waitUntil([&] { return (cancel = buttonLabelled(content, QStringLiteral("Cancel"))); }));
                EXPECT_EQ(buttonsInCapitals(content).join(QStringLiteral(", ")).toStdString(), "") << "the sign-in e-mail sheet";
                click(window, cancel);
                EXPECT_TRUE(waitUntil([&] { return !buttonLabelled(content, QStringLiteral("Cancel")); }));
            }
            QObject *model = screen->property("model").value<QObject *>();
            ASSERT_TRUE(model);
            QMetaObject::invokeMethod(model, "showLoading", Q_ARG(QString, QStringLiteral("Creating your account")),
                                      Q_ARG(QString, QStringLiteral("preparing your library…")));
            QMetaObject::invokeMethod(model, "showLoading", Q_ARG(QString, QStringLiteral("Second")), Q_ARG(QString, QString()));
            QMetaObject::invokeMethod(model, "reportProgress", Q_ARG(int, 3), Q_ARG(int, 10));
            settleForShot(500);
            shot("account-loading");
            // Without shaders the page behind is a small grab drawn scaled up; with them, the blur's own layer.
            if (window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
                QQuickItem *blurred = nullptr;
                ASSERT_TRUE(waitUntil([&] { return (blurred = findShown(content, QStringLiteral("loadingBackdrop"))); }))
                    << "the page behind the loading dialog is blurred";
                EXPECT_TRUE(waitUntil([&] { return blurred->property("status").toInt() == 1; })) << "its grab is ready";
            }
            EXPECT_EQ(model->property("loadingTitle").toString(), QStringLiteral("Creating your account")) << "one dialog";
            QMetaObject::invokeMethod(model, "hideLoading");
            QTest::qWait(300);

            AccountStateSource::instance().setState(
                loadedState(false, QStringLiteral("u1"), QStringLiteral("lin@example.com")));
            ASSERT_TRUE(waitUntil([&] { return findShown(content, QStringLiteral("accountMemberView")); }));
            settleForShot(1100);
            shot("account-member");
            if (checkCase) {
                for (const char *opener : {"signOutTile", "deleteAccountButton"}) {
                    QQuickItem *row = nullptr;
                    ASSERT_TRUE(waitUntil([&] { return (row = findShown(content, QLatin1String(opener))); })) << opener;
                    clickInView(window, row);
                    QQuickItem *cancel = nullptr;
                    ASSERT_TRUE(waitUntil([&] { return (cancel = buttonLabelled(content, QStringLiteral("Cancel"))); }))
                        << opener;
                    EXPECT_EQ(buttonsInCapitals(content).join(QStringLiteral(", ")).toStdString(), "") << opener;
                    if (QLatin1String(opener) == QLatin1String("signOutTile")) {
                        settleForShot(300);
                        shot("account-sign-out");
                    }
                    click(window, cancel);
                    EXPECT_TRUE(waitUntil([&] { return !buttonLabelled(content, QStringLiteral("Cancel")); })) << opener;
                }
            }
            // The member view's blocks enter one after another.
            QQuickItem *email = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (email = findShown(content, QStringLiteral("memberEmail"))); }));
            EXPECT_EQ(email->property("text").toString(), QStringLiteral("lin@example.com"));
            // Without a progression the avatar wears no aura: the disc in its halo, with its accent border.
            QQuickItem *aura = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (aura = findShown(content, QStringLiteral("heroAura"))); }));
            EXPECT_EQ(aura->property("item").value<QObject *>(), nullptr);
            QQuickItem *hero = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (hero = findShown(content, QStringLiteral("heroGroup"))); }));
            EXPECT_DOUBLE_EQ(hero->width(), 112 * 1.18);

            AppRouter::instance().go(QStringLiteral("/settings/storage"));
            ASSERT_TRUE(waitUntil([&] { return findShown(content, QStringLiteral("storageTile3")); }));
            if (shotsWanted()) {
                QTest::qWait(400);
                shot("storage");
                if (QQuickItem *list = findShown(content, QStringLiteral("storageList"))) {
                    scrollToEnd(list);
                    QTest::qWait(200);
                    shot("storage-end");
                    scrollTo(list, 0);
                }
            }

            AppRouter::instance().go(QStringLiteral("/settings/reader-prefs"));
            ASSERT_TRUE(waitUntil([&] { return findShown(content, QStringLiteral("readerPreview")); }));
            settleForShot(400);
            shot("reader-prefs");
            // A swatch names its theme in the theme's accent when chosen (sepia by default), else in its
            // secondary text colour.
            for (const char *key : {"sepia", "light"}) {
                QQuickItem *swatch = findShown(content, QStringLiteral("swatch_") + QLatin1String(key));
                ASSERT_TRUE(swatch) << key;
                QQuickItem *name = findShown(swatch, QStringLiteral("swatchLabel"));
                ASSERT_TRUE(name) << key;
                const ReaderColors colours = ReaderTheme::colorsFor(QLatin1String(key));
                EXPECT_EQ(name->property("color").value<QColor>(),
                          QLatin1String(key) == QLatin1String("sepia") ? colours.accent : colours.textSecondary)
                    << key;
            }
            if (checkCase) {
                // The chosen swatch's ring grows into place over 150 ms rather than jumping.
                const auto setReader = [](const QString &theme, bool follow) {
                    runTask(ReaderPrefsNotifier::instance().updatePrefs([&](const ReaderPrefs &p) {
                        ReaderPrefs next = p;
                        next.theme = theme;
                        next.themeFollowSystem = follow;
                        return next;
                    }));
                };
                QQuickItem *light = nullptr;
                setReader(QStringLiteral("light"), false);
                ASSERT_TRUE(waitUntil([&] {
                    light = findShown(content, QStringLiteral("swatch_light"));
                    return light && light->property("selected").toBool();
                }));
                EXPECT_LT(QQmlProperty::read(light, QStringLiteral("border.width")).toDouble(), 1.4);
                EXPECT_TRUE(waitUntil([&] { return QQmlProperty::read(light, QStringLiteral("border.width")).toDouble() == 1.5; }));

                // A font tile chosen elsewhere keeps its place in the strip and grows its outline over 150 ms.
                runTask(ReaderPrefsNotifier::instance().updatePrefs([](const ReaderPrefs &p) {
                    ReaderPrefs next = p;
                    next.fontFamily = QStringLiteral("lora");
                    return next;
                }));
                QQuickItem *lora = nullptr;
                ASSERT_TRUE(waitUntil([&] {
                    lora = findShown(content, QStringLiteral("fontTile_lora"));
                    return lora && lora->property("selected").toBool();
                }));
                EXPECT_LT(QQmlProperty::read(lora, QStringLiteral("border.width")).toDouble(), 0.95);
                EXPECT_TRUE(waitUntil([&] { return QQmlProperty::read(lora, QStringLiteral("border.width")).toDouble() == 1.0; }));
                runTask(ReaderPrefsNotifier::instance().updatePrefs([](const ReaderPrefs &p) {
                    ReaderPrefs next = p;
                    next.fontFamily = QStringLiteral("newsreader");
                    return next;
                }));
                QTest::qWait(200);

                // Following the device, each slot pill tells a screen reader which mode it serves.
                setReader(QStringLiteral("sepia"), true);
                QQuickItem *day = nullptr;
                QQuickItem *night = nullptr;
                ASSERT_TRUE(waitUntil([&] {
                    return (day = findShown(content, QStringLiteral("followDay")))
                        && (night = findShown(content, QStringLiteral("followNight")));
                }));
                EXPECT_EQ(QQmlProperty(day, QStringLiteral("Accessible.name"), qmlContext(day)).read().toString(),
                          QStringLiteral("Theme in light mode: Sepia"));
                EXPECT_EQ(QQmlProperty(night, QStringLiteral("Accessible.name"), qmlContext(night)).read().toString(),
                          QStringLiteral("Theme in dark mode: Dark"));
                setReader(QStringLiteral("sepia"), false);
                ASSERT_TRUE(waitUntil([&] { return !findShown(content, QStringLiteral("followDay")); }));
            }
            if (QQuickItem *list = findShown(content, QStringLiteral("readerPrefsList"))) {
                if (shotsWanted()) {
                    scrollTo(list, 900);
                    QTest::qWait(200);
                    shot("reader-prefs-middle");
                }
                scrollToEnd(list);
                QTest::qWait(200);
                shot("reader-prefs-end");
                // The selection toolbar editor ends the page; scrolled to the end it stands clear of the dock.
                QQuickItem *editor = findShown(content, QStringLiteral("selectionToolbarEditor"));
                ASSERT_TRUE(editor);
                if (width == 420)
                    EXPECT_LT(editor->mapToScene(QPointF(0, editor->height())).y(), window.height() - 90)
                        << "the end of the page scrolls clear of the floating dock";
            }
        }
    }
    // The storage summary over that library.
    AppRouter::instance().go(QStringLiteral("/settings/storage"));
    ASSERT_TRUE(waitUntil([&] { return findShown(content, QStringLiteral("storageTotal")); }));
    QQuickItem *line = findShown(content, QStringLiteral("storageLine"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->property("text").toString(), QStringLiteral("1 novel · 2 books cached"));
    // Largest first: the novel (its size includes the translations), the local book, the leftover, the server book.
    const char *subtitles[] = {"12 chapters · 116.2 KB · AI 10.7 KB", "PDF · 58.6 KB", "1 file · 29.3 KB", "3 sections · 14.6 KB"};
    for (int i = 0; i < 4; ++i) {
        QQuickItem *tile = findShown(content, QStringLiteral("storageTile%1").arg(i));
        ASSERT_TRUE(tile) << i;
        QQuickItem *subtitle = findShown(tile, QStringLiteral("tileSubtitle"));
        ASSERT_TRUE(subtitle) << i;
        EXPECT_EQ(subtitle->property("text").toString().toStdString(), std::string(subtitles[i])) << i;
        // A book without a cover shows the painted cover with its title, as on the shelf; a novel, a leftover
        // or the image cache keeps the kind's icon.
        const bool book = i == 1 || i == 3;
        EXPECT_EQ(findShown(tile, QStringLiteral("tileGeneratedCover")) != nullptr, book) << i;
        QQuickItem *leading = findShown(tile, QStringLiteral("tileLeading"));
        ASSERT_TRUE(leading) << i;
        EXPECT_EQ(leading->property("radius").toReal(), i == 2 ? 8.0 : 6.0) << "covers sit in a frame rounded by 6";
    }
    // As drawn: a cover is cut to its frame's rounded corners, the breakdown bar is rounded at its two ends only,
    // and the legend keeps 14 between entries and 6 between its lines.
    {
        settleForShot(300);
        const QImage drawn = window.grabWindow();
        const qreal dpr = drawn.devicePixelRatio();
        const auto pixel = [&](QQuickItem *item, QPointF p) {
            const QPointF s = item->mapToScene(p) * dpr;
            return drawn.pixelColor(int(s.x()), int(s.y()));
        };
        // The rounded cuts are shader masks, which the software scene graph of the offscreen runs does not draw;
        // on a window drawn with shaders (tools/xvfb_test.sh) they are judged by the pixels.
        const bool shaders = window.rendererInterface()->graphicsApi() != QSGRendererInterface::Software;
        QQuickItem *bookLeading = findShown(findShown(content, QStringLiteral("storageTile1")), QStringLiteral("tileLeading"));
        ASSERT_TRUE(bookLeading);
        if (shaders) {
            EXPECT_EQ(pixel(bookLeading, {0.5, 0.5}), pixel(bookLeading, {-3, 0.5})) << "the cover's corner is cut round";
            EXPECT_NE(pixel(bookLeading, {0.5, 24}), pixel(bookLeading, {-3, 24})) << "the cover fills its frame";
            QQuickItem *segment = findShown(content, QStringLiteral("breakdownSegment"));
            ASSERT_TRUE(segment);
            // Edge pixels are smoothed, so they are judged as near one colour or the other.
            const auto near = [](const QColor &a, const QColor &b) {
                return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())}) < 40;
            };
            const QColor card = pixel(segment, {0.5, -4});
            const QColor fill = pixel(segment, {segment->width() / 2, 3});
            EXPECT_TRUE(near(pixel(segment, {0.5, 0.5}), card)) << "the bar's first end is rounded";
            EXPECT_TRUE(near(pixel(segment, {segment->width() - 1, 0.5}), fill)) << "where two blocks meet the bar stays square";
        }
        QQuickItem *legend = findShown(content, QStringLiteral("breakdownLegend"));
        ASSERT_TRUE(legend);
        QList<QQuickItem *> entries;
        for (QQuickItem *child : legend->childItems())
            if (QQuickItem *entry = child->objectName() == QStringLiteral("legendEntry") ? child : findShown(child, QStringLiteral("legendEntry")))
                entries << entry;
        ASSERT_GE(entries.size(), 2);
        const auto inLegend = [&](QQuickItem *entry) { return entry->mapToItem(legend, QPointF(0, 0)); };
        EXPECT_EQ(inLegend(entries[1]).x() - (inLegend(entries[0]).x() + entries[0]->width()), 14.0);
        legend->setWidth(40); // one entry to a line
        QTest::qWait(50);
        EXPECT_EQ(inLegend(entries[1]).y() - (inLegend(entries[0]).y() + entries[0]->height()), 6.0);
    }
    // Pulled past its top, the page scans again, with the pull's indicator shown until the scan has ended.
    {
        QQuickItem *pull = findShown(content, QStringLiteral("storagePull"));
        ASSERT_TRUE(pull);
        auto *controller = qobject_cast<PullActionsController *>(pull->property("controller").value<QObject *>());
        QObject *model = findShown(content, QStringLiteral("storageScreen"))->findChild<QObject *>(QStringLiteral("storageModel"));
        ASSERT_TRUE(controller && model);
        QSignalSpy scanned(model, SIGNAL(refreshed()));
        const PullRefreshSeen seen = pullToRefresh(*controller, [&] { return scanned.size() == 1; });
        EXPECT_TRUE(seen.ended);
        EXPECT_TRUE(seen.indicatorShown);
        EXPECT_TRUE(seen.indicatorGone);
        EXPECT_TRUE(waitUntil([&] { return findShown(content, QStringLiteral("storageTile3")); }));
    }
    // The ambience files are measured on a worker each time the page opens.
    ASSERT_TRUE(waitUntil([&] { return findShown(content, QStringLiteral("ambienceStorageTile")); }));
    QQuickItem *ambience = findShown(content, QStringLiteral("ambienceStorageTile"));
    QQuickItem *ambienceLine = findShown(ambience, QStringLiteral("extraSubtitle"));
    ASSERT_TRUE(ambienceLine);
    EXPECT_EQ(ambienceLine->property("text").toString(), QStringLiteral("Downloaded music and sounds · 2.0 MB"));
    EXPECT_FALSE(findShown(content, QStringLiteral("deviceLanguagesTile"))) << "no on-device translation here";

    // The novel's translations, largest first, by language name and flag; an unknown code gets the globe.
    click(window, findShown(content, QStringLiteral("storageTile0")));
    // The sheet is a popup: its items live under the window's overlay, not under the content item.
    // Its delegates are created without an object parent, so they are found through the visual tree.
    const auto languageTitles = [&] {
        QList<QQuickItem *> found;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName() == QStringLiteral("aiLanguageTitle"))
                found << item;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(window.contentItem()->parentItem() ? window.contentItem()->parentItem() : window.contentItem());
        return found;
    };
    EXPECT_TRUE(waitUntil([&] { return !languageTitles().isEmpty(); }));
    settleForShot(400);
    saveShot(window, QStringLiteral("%1/storage-ai-sheet-1400-dark.png").arg(out));
    QStringList languages;
    for (QQuickItem *title : languageTitles())
        languages << title->property("text").toString();
    EXPECT_EQ(languages, (QStringList{QStringLiteral("🇩🇪  German"), QStringLiteral("🌐  XX · On-device")}));

    // Deleting the ambience downloads needs no confirmation; the tile goes and the files with it.
    QQuickItem *storageScreen = findShown(content, QStringLiteral("storageScreen"));
    ASSERT_TRUE(storageScreen);
    QObject *aiSheet = storageScreen->findChild<QObject *>(QStringLiteral("aiTranslationsSheet"));
    ASSERT_TRUE(aiSheet);
    EXPECT_TRUE(waitUntil([&] { return aiSheet->property("opened").toBool(); })); // once its entrance ends
    QMetaObject::invokeMethod(aiSheet, "close");
    QTest::qWait(300);
    settleUntil([&] { return bool(findShown(content, QStringLiteral("storageList"))); });
    QQuickItem *list = findShown(content, QStringLiteral("storageList"));
    ASSERT_TRUE(list);
    scrollToEnd(list);
    QTest::qWait(200);
    settleUntil([&] { return bool(findShown(content, QStringLiteral("ambienceDeleteButton"))); });
    QQuickItem *deleteAmbience = findShown(content, QStringLiteral("ambienceDeleteButton"));
    ASSERT_TRUE(deleteAmbience);
    click(window, deleteAmbience);
    EXPECT_TRUE(waitUntil([&] { return !findShown(content, QStringLiteral("ambienceStorageTile")); }));
    EXPECT_FALSE(QFile::exists(base + QStringLiteral("/ambience/rain.ogg")));

    // On the page the editor's drag survives the scrolling list: a chip held still, then dragged, is not taken
    // over by the list, and lands in front of the toolbar chip it is dropped on.
    AppRouter::instance().go(QStringLiteral("/settings/reader-prefs"));
    ASSERT_TRUE(waitUntil([&] { return findShown(content, QStringLiteral("readerPrefsList")); }));
    QTest::qWait(300);
    scrollToEnd(findShown(content, QStringLiteral("readerPrefsList")));
    QTest::qWait(300);
    {
        QQuickItem *speak = findShown(content, QStringLiteral("chip_speak"));
        QQuickItem *translate = findShown(content, QStringLiteral("chip_translate"));
        ASSERT_TRUE(speak && translate);
        const QPoint from = speak->mapToScene(QPointF(speak->width() / 2, speak->height() / 2)).toPoint();
        const QPoint to = translate->mapToScene(QPointF(translate->width() / 2, translate->height() / 2)).toPoint();
        const QList<SelectionQuickAction> before = ReaderPrefsNotifier::instance().state().mainSelectionActions;
        QTest::mousePress(&window, Qt::LeftButton, {}, from);
        QTest::qWait(400);
        for (int i = 1; i <= 10; ++i) {
            QTest::mouseMove(&window, from + (to - from) * i / 10);
            QTest::qWait(10);
        }
        QTest::mouseRelease(&window, Qt::LeftButton, {}, to);
        ASSERT_TRUE(waitUntil([&] { return ReaderPrefsNotifier::instance().state().mainSelectionActions != before; }));
        const QList<SelectionQuickAction> after = ReaderPrefsNotifier::instance().state().mainSelectionActions;
        EXPECT_EQ(after.indexOf(SelectionQuickAction::speak) + 1, after.indexOf(SelectionQuickAction::translate));
    }

    // The preview's paragraph indent: both sample lines start 1.5 text sizes in, only on their first line.
    AppRouter::instance().go(QStringLiteral("/settings/reader-prefs"));
    ASSERT_TRUE(waitUntil([&] { return findShown(content, QStringLiteral("previewLine1")); }));
    const auto firstGlyphX = [&](const char *name) {
        QQuickItem *text = findShown(content, QLatin1String(name));
        return text ? text->property("firstLineX").toDouble() : -1.0;
    };
    const auto setIndent = [](bool on) {
        runTask(ReaderPrefsNotifier::instance().updatePrefs([on](const ReaderPrefs &p) {
            ReaderPrefs next = p;
            next.paragraphIndent = on;
            next.fontSize = 20.0;
            return next;
        }));
        QTest::qWait(200);
    };
    setIndent(true);
    EXPECT_NEAR(firstGlyphX("previewLine0"), 30.0, 0.5);
    EXPECT_NEAR(firstGlyphX("previewLine1"), 30.0, 0.5);
    saveShot(window, QStringLiteral("%1/reader-prefs-indent-1400-dark.png").arg(out));
    setIndent(false);
    EXPECT_NEAR(firstGlyphX("previewLine0"), 0.0, 0.5);
    // Set as the reader sets its body text: the same slight negative tracking on both lines.
    for (const char *name : {"previewLine0", "previewLine1"}) {
        QQuickItem *line = findShown(content, QLatin1String(name));
        ASSERT_TRUE(line) << name;
        // The font keeps its spacing in 1/64ths of a pixel.
        EXPECT_NEAR(line->property("font").value<QFont>().letterSpacing(),
                    ReaderTheme::textStyleFor(ReaderPrefsNotifier::instance().state()).letterSpacing.value_or(0.0), 0.02)
            << name;
    }

    // The preview wears the chosen theme's page colours: sepia, sage and light are told apart, as in the reader.
    for (const char *theme : {"sepia", "sage", "light", "dark"}) {
        runTask(ReaderPrefsNotifier::instance().updatePrefs([theme](const ReaderPrefs &p) {
            return p.copyWith({.theme = QString::fromLatin1(theme)});
        }));
        const ReaderColors want = ReaderTheme::colorsForPrefs(ReaderPrefsNotifier::instance().state());
        QQuickItem *box = findShown(content, QStringLiteral("readerPreview"));
        QQuickItem *line = findShown(content, QStringLiteral("previewLine0"));
        ASSERT_TRUE(box && line);
        EXPECT_TRUE(waitUntil([&] {
            return box->property("color").value<QColor>() == want.bg && line->property("color").value<QColor>() == want.text;
        })) << theme << " shows " << box->property("color").value<QColor>().name().toStdString();
    }
    AppRouter::instance().go(QStringLiteral("/"));
    QTest::qWait(200);
    AccountStateSource::instance().setState(AppAuthState{});
    EXPECT_TRUE(messages.messages().filter(QStringLiteral(".qml")).isEmpty())
        << messages.messages().join(QLatin1Char('\n')).toStdString();
}

namespace {
// A loaded profile that wears a name effect, and a frame or only avatar art.
class WearingProfile : public ShownProfile
{
public:
    QString frame;
    QString art;
    CommunityProfile profile() const override
    {
        CommunityProfile p = ShownProfile::profile();
        p.nameEffect = QStringLiteral("liquid_gold");
        return p;
    }
    bool nameEffectsOffered() const override { return true; }
    QString wornFrameId() const override { return frame; }
    QString wornAvatarId() const override { return art; }
};
} // namespace

// The focused nickname box lies in its accent glow, and the save bar that a change brings up casts its shadow
// upwards and shows its dot in a glow.
TEST(SettingsViews, TheNicknameFieldAndTheSaveBarGlow)
{
    sharedDataDir();
    ScopedAppScope scope;
    installAccountSources(scope, std::make_unique<ShownProfile>());
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    ShownRoot root(1000);
    QQuickItem *content = showAccount(root);
    ASSERT_TRUE(content);
    QQuickItem *field = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (field = findShown(content, QStringLiteral("nicknameField"))); }));
    QQuickItem *nicknameRoot = field->parentItem()->parentItem();
    QQuickItem *glow = nicknameRoot->findChild<QQuickItem *>(QStringLiteral("nicknameGlow"));
    ASSERT_TRUE(glow);
    EXPECT_FALSE(glow->isVisible());
    field->forceActiveFocus();
    EXPECT_TRUE(waitUntil([&] { return glow->isVisible(); }));
    QTest::keyClick(&root.window, 'x');
    QQuickItem *bar = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (bar = findShown(content, QStringLiteral("saveBar"))) && bar->opacity() > 0.99; }));
    for (const char *name : {"saveBarShadow", "saveDotGlow"}) {
        QQuickItem *effect = bar->findChild<QQuickItem *>(QLatin1String(name));
        ASSERT_TRUE(effect) << name;
        EXPECT_TRUE(effect->isVisible()) << name;
    }
    AppRouter::instance().go(QStringLiteral("/"));
}

// The guest view's chosen mode tab is raised with a small shadow, which moves to the other tab over 180 ms
// when the mode changes.
TEST(SettingsViews, TheChosenModeTabCarriesItsShadow)
{
    sharedDataDir();
    ScopedAppScope scope;
    installAccountSources(scope, std::make_unique<ShownProfile>());
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    ShownRoot root(1000);
    QQuickItem *content = showAccount(root, loadedState(true, QStringLiteral("g1")));
    ASSERT_TRUE(content);
    QQuickItem *signInTab = nullptr;
    QQuickItem *registerTab = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (signInTab = findShown(content, QStringLiteral("signInTab"))) &&
               (registerTab = findShown(content, QStringLiteral("registerTab")));
    }));
    const auto shadowOf = [](QQuickItem *tab) { return tab->findChild<QQuickItem *>(QStringLiteral("tabShadow")); };
    ASSERT_TRUE(shadowOf(signInTab) && shadowOf(registerTab));
    EXPECT_TRUE(waitUntil([&] { return shadowOf(signInTab)->opacity() == 1.0; }));
    EXPECT_FALSE(shadowOf(registerTab)->isVisible());
    clickInView(root.window, registerTab);
    QTest::qWait(50);
    const double midway = shadowOf(registerTab)->opacity();
    EXPECT_GT(midway, 0.0);
    EXPECT_LT(midway, 1.0);
    EXPECT_TRUE(waitUntil([&] { return shadowOf(registerTab)->opacity() == 1.0 && !shadowOf(signInTab)->isVisible(); }));
    AppRouter::instance().go(QStringLiteral("/"));
}

// The member's avatar wears what the wardrobe put on, and the display name is drawn with the member's effect.
TEST(SettingsViews, MemberViewWearsTheFrameTheArtAndTheNameEffect)
{
    sharedDataDir();
    ScopedAppScope scope;
    auto wearing = std::make_unique<WearingProfile>();
    WearingProfile *profile = wearing.get();
    profile->frame = QStringLiteral("frame_pearls");
    profile->art = QStringLiteral("art_moth");
    installAccountSources(scope, std::move(wearing));
    MessageCollector messages;
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    ShownRoot root(1000);
    QQuickItem *content = showAccount(root);
    ASSERT_TRUE(content);
    ASSERT_TRUE(waitUntil([&] { return findShown(content, QStringLiteral("accountMemberView")); }));

    // The view a shown loader of that name has made, once it has made it.
    const auto loadedBy = [&](const char *name) -> QQuickItem * {
        QQuickItem *loader = nullptr;
        if (!waitUntil([&] { return (loader = findShown(content, QLatin1String(name))) && loader->property("status").toInt() == 1; }))
            return nullptr;
        return loader->property("item").value<QQuickItem *>();
    };

    // A worn frame: the framed author avatar with that frame and the art, no disc and no halo behind it.
    QQuickItem *framed = loadedBy("heroFramed");
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->property("frameId").toString(), QStringLiteral("frame_pearls"));
    EXPECT_EQ(framed->property("avatarId").toString(), QStringLiteral("art_moth"));
    EXPECT_EQ(framed->property("emoji").toString(), QStringLiteral("🦊"));
    EXPECT_DOUBLE_EQ(framed->property("size").toDouble(), 112);
    EXPECT_FALSE(findShown(content, QStringLiteral("heroDisc")));
    EXPECT_FALSE(findShown(content, QStringLiteral("heroHalo")));
    EXPECT_TRUE(findShown(content, QStringLiteral("heroBadge")));

    // The name in the member's effect, in place of the plain name.
    QQuickItem *name = loadedBy("displayNameEffect");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->property("effectId").toString(), QStringLiteral("liquid_gold"));
    EXPECT_EQ(name->property("nickname").toString(), QStringLiteral("lin_reads"));
    EXPECT_FALSE(findShown(content, QStringLiteral("displayName")));

    // Art without a frame: the disc holds the art at four fifths of its size in the emoji's place.
    profile->frame.clear();
    emit profile->changed();
    QQuickItem *art = loadedBy("heroArt");
    ASSERT_TRUE(art);
    EXPECT_EQ(art->property("avatarId").toString(), QStringLiteral("art_moth"));
    EXPECT_DOUBLE_EQ(art->property("size").toDouble(), 112 * 0.8);
    EXPECT_TRUE(findShown(content, QStringLiteral("heroDisc")));
    EXPECT_FALSE(findShown(content, QStringLiteral("heroFramed")));

    // Taking the art off swaps the emoji in: the emoji fades in and grows from 60 % while the art fades out under
    // it, the two drawn together over the same 420 ms.
    QQuickItem *discContent = findShown(content, QStringLiteral("heroDiscContent"));
    ASSERT_TRUE(discContent && findShown(content, QStringLiteral("heroArt")));
    QElapsedTimer swap;
    swap.start();
    profile->art.clear();
    emit profile->changed();
    QQuickItem *leaving = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (leaving = findShown(content, QStringLiteral("heroDiscLeaving"))); }))
        << "the old content stays drawn while it fades out";
    QQuickItem *leavingArt = loadedBy("heroArtLeaving");
    ASSERT_TRUE(leavingArt);
    EXPECT_EQ(leavingArt->property("avatarId").toString(), QStringLiteral("art_moth"));
    ASSERT_TRUE(waitUntil([&] { return discContent->scale() > 0.7 && leaving->opacity() < 0.9; }));
    if (findShown(content, QStringLiteral("heroDiscLeaving"))) {
        EXPECT_GT(leaving->opacity(), 0.0);
        EXPECT_GT(discContent->opacity(), 0.0) << "the new content comes in while the old one is still there";
        EXPECT_EQ(findShown(discContent, QStringLiteral("heroArt")), nullptr) << "the art no longer in the disc itself";
    }
    ASSERT_TRUE(waitUntil([&] {
        return !findShown(content, QStringLiteral("heroDiscLeaving")) && discContent->opacity() == 1 && discContent->scale() == 1;
    }));
    EXPECT_GE(swap.elapsed(), 400) << "the swap takes 420 ms";
    EXPECT_TRUE(findShown(content, QStringLiteral("heroDisc")));
    EXPECT_TRUE(messages.messages().filter(QStringLiteral(".qml")).isEmpty())
        << messages.messages().join(QLatin1Char('\n')).toStdString();
}

// The account screen's bar: a failure stays on the danger colour until OK; the reset confirmation comes on the
// accent colour without an action and goes by itself.
TEST(SettingsViews, AccountFailuresStayAndTheResetConfirmationGoes)
{
    sharedDataDir();
    ScopedAppScope scope;
    installAccountSources(scope, std::make_unique<ShownProfile>());
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    ShownRoot root(1000);
    QQuickItem *content = showAccount(root, loadedState(true));
    ASSERT_TRUE(content);
    QQuickItem *screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (screen = findShown(content, QStringLiteral("accountScreen"))); }));
    QObject *model = screen->property("model").value<QObject *>();
    ASSERT_TRUE(model);
    const auto bar = [&] { return findShown(content, QStringLiteral("errorBar")); };
    const auto tint = [&](QQuickItem *item) { return item->property("color").value<QColor>(); };

    QMetaObject::invokeMethod(model, "infoShown", Q_ARG(QString, QStringLiteral("If an account exists for lin@example.com, a reset link is on its way.")));
    ASSERT_TRUE(waitUntil([&] { return bar(); }));
    QColor accent = AppAccentNotifier::instance().choice().color();
    accent.setAlphaF(0.92);
    EXPECT_EQ(tint(bar()).rgba(), accent.rgba());
    EXPECT_FALSE(findShown(content, QStringLiteral("errorBarOk"))) << "no action";
    EXPECT_TRUE(waitUntil([&] { return !bar(); })) << "gone after its 8 seconds";

    QMetaObject::invokeMethod(model, "errorShown", Q_ARG(QString, QStringLiteral("Too many attempts. Please wait a moment and try again.")));
    ASSERT_TRUE(waitUntil([&] { return bar(); }));
    EXPECT_EQ(tint(bar()).rgba(), QColor::fromRgbF(0xC9 / 255.0, 0x7B / 255.0, 0x6B / 255.0, 0.92).rgba());
    QQuickItem *ok = findShown(content, QStringLiteral("errorBarOk"));
    ASSERT_TRUE(ok);
    QObject *timer = bar()->findChild<QObject *>(QStringLiteral("messageBarTimer"));
    ASSERT_TRUE(timer);
    EXPECT_FALSE(timer->property("running").toBool()) << "a failure stays until its OK";
    click(root.window, ok);
    EXPECT_TRUE(waitUntil([&] { return !bar(); }));
}

// The code sheet takes the code as soon as it opens: typed keys reach its field without a click, and only
// digits stay.
TEST(SettingsViews, TheCodeSheetTakesTypedDigitsAtOnce)
{
    sharedDataDir();
    ScopedAppScope scope;
    installAccountSources(scope, std::make_unique<ShownProfile>());
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    ShownRoot root(1000);
    QQuickItem *content = showAccount(root, loadedState(true));
    ASSERT_TRUE(content);
    QQuickItem *screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (screen = findShown(content, QStringLiteral("accountScreen"))); }));
    QObject *sheet = screen->findChild<QObject *>(QStringLiteral("emailCodeSheet"));
    ASSERT_TRUE(sheet);
    QMetaObject::invokeMethod(sheet, "openFor", Q_ARG(QVariant, QStringLiteral("lin@example.com")));
    QQuickItem *field = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (field = findShown(content, QStringLiteral("codeField"))); }));
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); })) << "focused when the sheet opens";
    EXPECT_EQ(unfilledFieldReason(field).toStdString(), "") << "the code field is a filled field";
    QQuickItem *hint = field->findChild<QQuickItem *>(QStringLiteral("codeHint"));
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isVisible()) << "the hint shows in the focused, empty field";
    for (const char key : QByteArrayLiteral("12a-34 56"))
        QTest::keyClick(&root.window, key);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("123456"));
    EXPECT_FALSE(hint->isVisible());
    QQuickItem *verify = findShown(content, QStringLiteral("codeVerify"));
    ASSERT_TRUE(verify);
    EXPECT_TRUE(verify->isEnabled()) << "six digits may be sent";

    // The field's focused edge tells its state: the accent once the code is whole, the border colour while it is
    // short, the error colour after a refused code (no account service answers here), the accent again once typed.
    QQuickItem *frame = field->property("background").value<QQuickItem *>();
    ASSERT_TRUE(frame);
    const auto edge = [&] { return QQmlProperty::read(frame, QStringLiteral("border.color")).value<QColor>(); };
    const QColor danger(0xC9, 0x7B, 0x6B);
    EXPECT_TRUE(waitUntil([&] { return edge() == AppColors::accent(); })) << edge().name().toStdString();
    QTest::keyClick(&root.window, Qt::Key_Backspace);
    EXPECT_TRUE(waitUntil([&] { return field->property("text").toString().size() == 5; }));
    EXPECT_NE(edge(), AppColors::accent()) << "a short code is not yet whole";
    EXPECT_NE(edge(), danger);
    QTest::keyClick(&root.window, '6');
    QTest::keyClick(&root.window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return findShown(content, QStringLiteral("codeMessage")) && field->isEnabled(); }));
    field->forceActiveFocus();
    EXPECT_TRUE(waitUntil([&] { return edge() == danger; })) << edge().name().toStdString();
    QTest::keyClick(&root.window, Qt::Key_Backspace);
    QTest::keyClick(&root.window, '6');
    EXPECT_TRUE(waitUntil([&] { return edge() == AppColors::accent(); })) << "typing clears the error";
}

// An account service whose sign-in by code succeeds, counting the codes it was given.
class CodeSignInAuth : public ShownAuth
{
public:
    QStringList codes;
    QCoro::Task<std::optional<AuthError>> signInWithEmailCode(QString code, QString) override
    {
        codes << code;
        co_return std::nullopt;
    }
};

// The code sheet's state lives as long as one showing of it: its cooldown counts from the opening, not from the
// page being built; closed and opened again it holds no old code or countdown; after a sign-in by code it opens
// again ready for the next one, not still verifying.
TEST(SettingsViews, TheCodeSheetStartsAfreshAtEveryOpening)
{
    sharedDataDir();
    ScopedAppScope scope;
    auto fake = std::make_unique<FakeClock>();
    FakeClock *clock = fake.get();
    scope.scope().set<Clock>(std::move(fake));
    installAccountSources(scope, std::make_unique<ShownProfile>());
    auto owned = std::make_unique<CodeSignInAuth>();
    CodeSignInAuth *auth = owned.get();
    scope.scope().set<AuthActions>(std::move(owned));
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    ShownRoot root(1000);
    QQuickItem *content = showAccount(root, loadedState(true));
    ASSERT_TRUE(content);
    QQuickItem *screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (screen = findShown(content, QStringLiteral("accountScreen"))); }));
    QObject *sheet = screen->findChild<QObject *>(QStringLiteral("emailCodeSheet"));
    ASSERT_TRUE(sheet);
    const auto open = [&] {
        QMetaObject::invokeMethod(sheet, "openFor", Q_ARG(QVariant, QStringLiteral("lin@example.com")));
        return waitUntil([&] { return sheet->property("opened").toBool() && findShown(content, QStringLiteral("codeField")); });
    };
    const auto resendText = [&] {
        QQuickItem *resend = findShown(content, QStringLiteral("codeResend"));
        return resend ? resend->property("text").toString() : QString();
    };
    const auto closeSheet = [&] {
        QMetaObject::invokeMethod(sheet, "close");
        return waitUntil([&] { return !sheet->property("visible").toBool(); });
    };

    // A minute on the page first: the cooldown still starts at 60 when the sheet opens.
    clock->advance(std::chrono::seconds(61));
    ASSERT_TRUE(open());
    EXPECT_EQ(resendText(), QStringLiteral("Send a new code in 60s"));
    clock->advance(std::chrono::seconds(5));
    EXPECT_TRUE(waitUntil([&] { return resendText() == QStringLiteral("Send a new code in 55s"); }));
    for (const char key : QByteArrayLiteral("1234"))
        QTest::keyClick(&root.window, key);
    EXPECT_EQ(findShown(content, QStringLiteral("codeField"))->property("text").toString(), QStringLiteral("1234"));

    // Closed and opened again: no old code, the countdown from 60 again.
    ASSERT_TRUE(closeSheet());
    clock->advance(std::chrono::seconds(10));
    ASSERT_TRUE(open());
    EXPECT_EQ(findShown(content, QStringLiteral("codeField"))->property("text").toString(), QString());
    EXPECT_EQ(resendText(), QStringLiteral("Send a new code in 60s"));

    // Signed in by code: the sheet closes with true; opened again it verifies the next code.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 2)
            ASSERT_TRUE(open());
        QQuickItem *field = findShown(content, QStringLiteral("codeField"));
        ASSERT_TRUE(field);
        ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
        EXPECT_TRUE(field->isEnabled());
        for (const char key : QByteArray::number(round).repeated(6))
            QTest::keyClick(&root.window, key);
        QQuickItem *verify = findShown(content, QStringLiteral("codeVerify"));
        ASSERT_TRUE(verify);
        EXPECT_FALSE(verify->property("loading").toBool());
        ASSERT_TRUE(verify->isEnabled());
        click(root.window, verify);
        ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
        EXPECT_EQ(sheet->property("result").toBool(), true);
        EXPECT_EQ(auth->codes.size(), round);
    }
    EXPECT_EQ(auth->codes, (QStringList{"111111", "222222"}));
}

// "Delete forever" closes the sheet at once, reading "Deleting…" as it goes; the removal then runs under the
// loading dialog alone, and its answer ends it with "Account deleted.".
TEST(SettingsViews, DeleteForeverClosesTheSheetAndTheRemovalRunsUnderTheLoadingDialog)
{
    sharedDataDir();
    ScopedAppScope scope;
    scope.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
    auto owned = std::make_unique<SlowDeleteAuth>();
    SlowDeleteAuth *auth = owned.get();
    scope.scope().set<AuthActions>(std::move(owned));
    scope.scope().set<CommunityProfileSource>(std::make_unique<ShownProfile>());
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    ShownRoot root(1000);
    QQuickItem *content = showAccount(root);
    ASSERT_TRUE(content);
    QQuickItem *screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (screen = findShown(content, QStringLiteral("accountScreen"))); }));
    QObject *model = screen->property("model").value<QObject *>();
    QQuickItem *opener = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (opener = findShown(content, QStringLiteral("deleteAccountButton"))); }));
    clickInView(root.window, opener);
    QQuickItem *field = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (field = findShown(content, QStringLiteral("deleteConfirmField"))); }));
    // What is lost reads in 12.5 with lines 1.4 apart.
    for (int i = 0; i < 4; ++i) {
        QQuickItem *loss = findShown(content, QStringLiteral("lossText%1").arg(i));
        ASSERT_TRUE(loss) << i;
        // The half size is kept (set in points at the screen's density), not rounded to 13.
        EXPECT_EQ(loss->property("font").value<QFont>().pixelSize(), -1) << i;
        EXPECT_NEAR(drawnPixels(loss), 12.5, 0.01) << i;
        // 1.4 times the 12.5 type, as drawn: a proportional 1.4 would step by 1.4 times the font's line spacing.
        EXPECT_NEAR(loss->property("contentHeight").toDouble() / std::max(1, loss->property("lineCount").toInt()), 12.5 * 1.4, 0.3) << i;
    }
    field->setProperty("text", QStringLiteral("LIN@example.com "));
    QQuickItem *button = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        button = findShown(content, QStringLiteral("deleteForever"));
        return button && button->isEnabled();
    }));
    QObject *sheet = screen->findChild<QObject *>(QStringLiteral("deleteAccountSheet"));
    ASSERT_TRUE(sheet);
    click(root.window, button);
    EXPECT_EQ(button->property("label").toString(), QStringLiteral("Deleting…"));
    EXPECT_FALSE(sheet->property("opened").toBool()) << "the sheet closes as the removal starts, not after it";
    EXPECT_EQ(sheet->property("result").toBool(), true);
    EXPECT_TRUE(model->property("loadingShown").toBool());
    EXPECT_EQ(auth->deletions, 1);
    // The loading card's subtitle reads in 12.5 and its progress line in 11.5, half sizes kept.
    {
        QObject *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = screen->findChild<QObject *>(QStringLiteral("loadingDialog"))); }));
        const QScreen *shown = QGuiApplication::primaryScreen();
        const double dpi = shown ? shown->logicalDotsPerInchY() : 96;
        for (const auto &[name, size] : {std::pair{"loadingSubtitle", 12.5}, std::pair{"loadingProgress", 11.5}}) {
            QQuickItem *text = dialog->findChild<QQuickItem *>(QLatin1String(name));
            ASSERT_TRUE(text) << name;
            const QFont font = text->property("font").value<QFont>();
            EXPECT_NEAR(font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi / 72, size, 0.01) << name;
        }
    }
    auth->answered = true;
    EXPECT_TRUE(waitUntil([&] { return !model->property("loadingShown").toBool(); }));
    EXPECT_FALSE(model->property("deleting").toBool());
}

namespace {
// The shared data folder, a scope (with the account screen's services when asked) and the open database for one
// test, torn down in reverse.
struct PageServices {
    explicit PageServices(bool accountSources = true)
    {
        if (accountSources)
            installAccountSources(scope, std::make_unique<ShownProfile>());
        runTask(DatabaseService::instance().init());
    }
    struct DataDir {
        DataDir() { sharedDataDir(); }
    } dataDir;
    ScopedAppScope scope;
    DatabaseCloser closer;
};
} // namespace

// The account views use the settings pages' width: the member's reader card spans the page's column, not a
// narrower one of its own.
TEST(SettingsViews, TheMemberViewSpansThePageColumn)
{
    PageServices services;
    ShownRoot root(1400);
    QQuickItem *content = showAccount(root);
    ASSERT_TRUE(content);
    QQuickItem *card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = findShown(content, QStringLiteral("readerCard"))); }));
    QQuickItem *view = findShown(content, QStringLiteral("accountMemberView"));
    ASSERT_TRUE(view);
    ASSERT_GT(view->width(), 640.0) << "the page leaves room for more than the old column";
    EXPECT_DOUBLE_EQ(card->width(), std::min(760.0, view->width() - 40));

    // Each row of the card sets its small label on the value's baseline, not level with the value's top.
    QQuickItem *label = findShown(card, QStringLiteral("metaLabel"));
    QQuickItem *value = findShown(card, QStringLiteral("metaValue"));
    ASSERT_TRUE(label && value);
    const qreal labelBase = label->mapToItem(card, QPointF(0, label->baselineOffset())).y();
    const qreal valueBase = value->mapToItem(card, QPointF(0, value->baselineOffset())).y();
    EXPECT_NEAR(labelBase, valueBase, 0.5);
}

// A field checked as it is typed stays quiet until its text passes: the removal confirmation turns the danger
// colour only on a match, the sign-in address the accent only once it has the shape of one.
TEST(SettingsViews, CheckedFieldsTakeTheirColourOnlyOnceTheTextPasses)
{
    PageServices services;
    const QColor danger(QStringLiteral("#C97B6B"));
    ShownRoot root(1000);
    QQuickItem *content = showAccount(root);
    ASSERT_TRUE(content);
    QQuickItem *opener = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (opener = findShown(content, QStringLiteral("deleteAccountButton"))); }));
    clickInView(root.window, opener);
    QQuickItem *field = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (field = findShown(content, QStringLiteral("deleteConfirmField"))); }));
    QQuickItem *input = field->property("input").value<QQuickItem *>();
    ASSERT_TRUE(input);
    input->forceActiveFocus();
    struct Typed {
        const char *text;
        bool passes;
    };
    // The icon and the focused underline wear `tint` exactly while the typed text passes.
    const auto expectTint = [](QQuickItem *checked, const QColor &tint, std::initializer_list<Typed> cases) {
        for (const Typed &t : cases) {
            SCOPED_TRACE(t.text);
            checked->setProperty("text", QString::fromUtf8(t.text));
            EXPECT_EQ(checked->property("leadColor").value<QColor>() == tint, t.passes);
            EXPECT_EQ(checked->property("focusColor").value<QColor>() == tint, t.passes);
        }
    };
    expectTint(field, danger, {{"lin@example.co", false}, {" LIN@example.com ", true}});
    // The removal confirmation's text cursor is the danger colour whatever has been typed.
    const auto cursorOf = [](QQuickItem *textField) -> QQuickItem * {
        for (QQuickItem *child : textField->childItems())
            if (QByteArray(child->metaObject()->className()).startsWith("CursorDelegate"))
                return child;
        return nullptr;
    };
    for (const char *typed : {"", "lin@example.co", " LIN@example.com "}) {
        SCOPED_TRACE(typed);
        field->setProperty("text", QString::fromUtf8(typed));
        QQuickItem *cursor = cursorOf(input);
        ASSERT_TRUE(cursor);
        EXPECT_EQ(cursor->property("color").value<QColor>(), danger);
    }
    QQuickItem *screen = findShown(content, QStringLiteral("accountScreen"));
    ASSERT_TRUE(screen);
    QObject *deleteSheet = screen->findChild<QObject *>(QStringLiteral("deleteAccountSheet"));
    ASSERT_TRUE(deleteSheet);
    QMetaObject::invokeMethod(deleteSheet, "close");
    ASSERT_TRUE(waitUntil([&] { return !deleteSheet->property("visible").toBool(); }));

    AccountStateSource::instance().setState(loadedState(true));
    QQuickItem *magic = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (magic = findShown(content, QStringLiteral("magicLinkButton"))); }));
    clickInView(root.window, magic);
    QQuickItem *address = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (address = findShown(content, QStringLiteral("emailSheetField"))); }));
    const QColor accent = address->property("confirmColor").value<QColor>();
    EXPECT_NE(accent, danger);
    expectTint(address, accent, {{"a@b.", false}, {"a@b.c", true}});
    // The sample address stands in the tertiary text colour at 60 %.
    auto *addressInput = address->property("input").value<QQuickItem *>();
    ASSERT_TRUE(addressInput);
    QQmlComponent probe(qmlEngine(address));
    probe.setData("import QtQuick\nimport Velmora.Theme\nQtObject { property color muted: AppColors.textMuted }", QUrl());
    std::unique_ptr<QObject> theme(probe.create());
    ASSERT_TRUE(theme) << probe.errorString().toStdString();
    QColor hint = theme->property("muted").value<QColor>();
    hint.setAlphaF(hint.alphaF() * 0.6);
    const QColor shown = addressInput->property("placeholderTextColor").value<QColor>();
    EXPECT_NEAR(shown.alphaF(), hint.alphaF(), 0.01);
    EXPECT_EQ(shown.rgb(), hint.rgb());
    AccountStateSource::instance().setState(AppAuthState{});
}

// The translations sheet keeps naming the novel it was opened for after the last translation of a novel with
// no downloaded chapters is deleted and the novel leaves the list.
TEST(SettingsViews, TheTranslationsSheetKeepsItsTitleOnceItsItemHasGone)
{
    PageServices services(false);
    OnboardingStatus::instance().setRow(true);
    runTask(DatabaseService::instance().db().run([](SqlConnection &c) {
        c.execute(QStringLiteral("INSERT OR REPLACE INTO novels (novel_key, title, author, added_at, last_read_at) "
                                 "VALUES ('src:lanterns', 'Lost Lanterns', '', 0, 0)"));
    }));
    const QString base = AppPaths::documentsPath();
    writeBytes(base + QStringLiteral("/chapters/src_lanterns/1.ai.fr.txt"), 500000);
    ChapterStorage::setRootForTests(base + QStringLiteral("/chapters"));
    const auto unsetRoot = qScopeGuard([] { ChapterStorage::setRootForTests(QString()); });
    AppRouter::instance().go(QStringLiteral("/"));
    ShownRoot root(1400);
    ASSERT_TRUE(showRootView(root.window, *root.view, 400));
    QQuickItem *content = root.window.contentItem();
    AppRouter::instance().go(QStringLiteral("/settings/storage"));
    QQuickItem *tile = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 0; i < 12 && !tile; ++i) {
            QQuickItem *t = findShown(content, QStringLiteral("storageTile%1").arg(i));
            if (t && t->property("item").toMap().value(QStringLiteral("title")) == QStringLiteral("Lost Lanterns"))
                tile = t;
        }
        return tile != nullptr;
    }));
    click(root.window, tile);
    QQuickItem *remove = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (remove = findShown(content, QStringLiteral("aiLanguageDelete"))); }));
    QTest::qWait(300); // the sheet's entrance
    click(root.window, remove);
    QQuickItem *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = findShown(content, QStringLiteral("aiDeleteConfirm"))); }));
    QTest::qWait(300);
    click(root.window, confirm);
    ASSERT_TRUE(waitUntil([&] { return !findShown(content, QStringLiteral("aiLanguageDelete")); }));
    EXPECT_FALSE(QFile::exists(base + QStringLiteral("/chapters/src_lanterns/1.ai.fr.txt")));
    QQuickItem *title = findShown(content, QStringLiteral("aiSheetItemTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Lost Lanterns"));
    AppRouter::instance().go(QStringLiteral("/"));
}

namespace {
// A profile whose member is offered the name effects, so the profile section shows its rows.
class OfferingProfile : public ShownProfile
{
public:
    bool nameEffectsOffered() const override { return true; }
};

// The screen-reader stops under `node`, as "role|name", walking into every stop that has children.
QStringList readerStops(QAccessibleInterface *node)
{
    QStringList out;
    for (int i = 0; node && i < node->childCount(); ++i) {
        QAccessibleInterface *child = node->child(i);
        if (!child || child->state().invisible)
            continue;
        const QString name = child->text(QAccessible::Name);
        if (!name.isEmpty())
            out << QString::number(int(child->role())) + QLatin1Char('|') + name;
        out << readerStops(child);
    }
    return out;
}

QString stopOf(QAccessible::Role role, const QString &name)
{
    return QString::number(int(role)) + QLatin1Char('|') + name;
}
} // namespace

// The account views' merged blocks are one screen-reader stop each, saying what the block shows, with their
// own parts hidden; a block that is tapped is pressed through its stop. Blocks that are not merged keep their
// parts as stops of their own.
TEST(SettingsViews, MergedAccountBlocksReadAsOneStopEach)
{
    sharedDataDir();
    ScopedAppScope scope;
    installAccountSources(scope, std::make_unique<OfferingProfile>());
    MessageCollector messages;
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    ShownRoot root(1000);
    QQuickItem *content = showAccount(root);
    ASSERT_TRUE(content);
    QQuickItem *view = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (view = findShown(content, QStringLiteral("accountMemberView"))) && findShown(view, QStringLiteral("displayNameBlock")); }));
    // The merged blocks' own parts are not stops besides them: no second "Sign out" or avatar button.
    QStringList member;
    EXPECT_TRUE(waitUntil([&] {
        member = readerStops(QAccessible::queryAccessibleInterface(&root.window));
        return !member.contains(stopOf(QAccessible::Button, QStringLiteral("Sign out")));
    })) << member.join('\n').toStdString();
    for (const QString &stop : {stopOf(QAccessible::Button, QString::fromUtf8("🦊")),
                                stopOf(QAccessible::StaticText, QStringLiteral("@lin_reads")),
                                stopOf(QAccessible::StaticText, QStringLiteral("lin@example.com")),
                                stopOf(QAccessible::StaticText, QStringLiteral("Signed in · Library synced")),
                                stopOf(QAccessible::StaticText, QStringLiteral("DISPLAY NAME")),
                                stopOf(QAccessible::Button, QStringLiteral("Name effect, Make your name stand out in Community")),
                                stopOf(QAccessible::StaticText, QStringLiteral("Reader card, Email lin@example.com, Member since Mar 2024, Sync Enabled · Library synced")),
                                stopOf(QAccessible::Button, QStringLiteral("Sign out, You will continue as a guest.")),
                                stopOf(QAccessible::Button, QStringLiteral("Delete account"))})
        EXPECT_TRUE(member.contains(stop)) << stop.toStdString() << "\n" << member.join('\n').toStdString();
    EXPECT_EQ(member.filter(QString::fromUtf8("🦊")).size(), 1) << member.join('\n').toStdString();
    // The sign-out block's stop is pressed as the row is tapped: the confirmation opens.
    QQuickItem *signOut = findShown(view, QStringLiteral("signOutBlock"));
    ASSERT_TRUE(signOut);
    QAccessibleInterface *signOutStop = QAccessible::queryAccessibleInterface(signOut->findChild<QQuickItem *>(QStringLiteral("entranceStop")));
    ASSERT_TRUE(signOutStop && signOutStop->actionInterface());
    EXPECT_EQ(signOutStop->childCount(), 0);
    QObject *dialog = findShown(content, QStringLiteral("accountScreen"))->findChild<QObject *>(QStringLiteral("signOutDialog"));
    ASSERT_TRUE(dialog);
    signOutStop->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
    QMetaObject::invokeMethod(dialog, "close");
    ASSERT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }));

    // The guest's identity and pitch read as one each; the mode tabs stay tabs of their own.
    AccountStateSource::instance().setState(loadedState(true));
    ASSERT_TRUE(waitUntil([&] { return (view = findShown(content, QStringLiteral("accountGuestView"))) && findShown(view, QStringLiteral("guestIdentityBlock")); }));
    ASSERT_TRUE(waitUntil([&] { return findShown(view, QStringLiteral("guestIdentityBlock"))->findChild<QQuickItem *>(QStringLiteral("entranceStop"))->property("label").toString().size() > 0; }));
    QStringList guest;
    EXPECT_TRUE(waitUntil([&] {
        guest = readerStops(QAccessible::queryAccessibleInterface(&root.window));
        return guest.filter(QStringLiteral("Click to change")).size() == 1;
    })) << guest.join('\n').toStdString();
    for (const QString &stop : {stopOf(QAccessible::Button, QString::fromUtf8("🦊, Click to change")),
                                stopOf(QAccessible::StaticText, QStringLiteral("Sign in to keep your library, highlights, and downloads across every device., Sync, Backup, Welcome bonus")),
                                stopOf(QAccessible::PageTab, QStringLiteral("Sign in")),
                                stopOf(QAccessible::PageTab, QStringLiteral("Create account"))})
        EXPECT_TRUE(guest.contains(stop)) << stop.toStdString() << "\n" << guest.join('\n').toStdString();
    EXPECT_TRUE(messages.messages().filter(QStringLiteral(".qml")).isEmpty())
        << messages.messages().join(QLatin1Char('\n')).toStdString();
}

namespace {
// The first shown item whose name is `name`, or starts with it when it ends in "*".
QQuickItem *findShownNamed(QQuickItem *item, const QString &name)
{
    if (!name.endsWith(QLatin1Char('*')))
        return findShown(item, name);
    if (!item->isVisible() || item->opacity() == 0)
        return nullptr;
    if (item->objectName().startsWith(name.chopped(1)))
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findShownNamed(child, name))
            return found;
    return nullptr;
}

// The screen-reader stop a walked list put around `item`: the nearest enclosing walk stop.
QQuickItem *walkStopAround(QQuickItem *item)
{
    for (QQuickItem *up = item ? item->parentItem() : nullptr; up; up = up->parentItem())
        if (up->property("walkStop").toBool())
            return up;
    return nullptr;
}

bool reachesInterface(QAccessibleInterface *node, QObject *target)
{
    for (int i = 0; node && i < node->childCount(); ++i)
        if (node->child(i) && (node->child(i)->object() == target || reachesInterface(node->child(i), target)))
            return true;
    return false;
}

// What a merged row's stop should say: the row's own title, label or text.
QString shownText(QQuickItem *item)
{
    for (const char *property : {"title", "label", "accessibleLabel", "text"}) {
        const QString text = item->property(property).toString();
        if (!text.isEmpty())
            return text;
    }
    // A hand-made row says it only through its accessible name.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
    return node ? node->text(QAccessible::Name) : QString();
}
} // namespace

// Walked by a screen reader, each settings page stops once on every plain row, reading the row's text with the
// row's own parts out of the walk; a row of several choices keeps each choice a stop of its own. Each row lies
// inside its stop, so the stops are in the rows' places (also the storage tiles a repeater makes after the page).
TEST(SettingsViews, AScreenReaderWalksEachSettingsPageRowByRow)
{
    sharedDataDir();
    ScopedAppScope scope;
    scope.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
    MessageCollector messages;
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    OnboardingStatus::instance().setRow(true);
    runTask(DatabaseService::instance().db().run([](SqlConnection &c) {
        c.execute(QStringLiteral("INSERT OR IGNORE INTO novels (novel_key, title, author, added_at, last_read_at) "
                                 "VALUES ('src:walk', 'Walked Hills', '', 0, 0)"));
        c.execute(QStringLiteral("INSERT OR IGNORE INTO user_books (book_key, title, format, source, created_at) "
                                 "VALUES ('walkpdf', 'Walked Atlas', 'pdf', 'local', 0)"));
    }));
    TtsFilterRule rule;
    rule.pattern = QStringLiteral("***");
    rule.enabled = true;
    runTask(ReaderPrefsNotifier::instance().addTtsFilterRule(rule));
    const QString base = AppPaths::documentsPath();
    for (int i = 0; i < 3; ++i)
        writeBytes(base + QStringLiteral("/chapters/src_walk/%1.txt").arg(i), 9000);
    writeBytes(base + QStringLiteral("/books/walkpdf/book.pdf"), 60000);
    AppRouter::instance().go(QStringLiteral("/"));
    ShownRoot root(1000);
    ASSERT_TRUE(showRootView(root.window, *root.view, 400));
    QQuickItem *content = root.window.contentItem();

    struct Page {
        const char *route;
        std::vector<const char *> merged;   // items of rows read as one stop
        std::vector<const char *> separate; // choices that stay stops inside their row's stop
    };
    const Page pages[] = {
        {"/settings", {"settingsHeading", "accountRow", "resumeRow"}, {}},
        {"/settings/download-prefs", {"wifiOnly", "openAfterImport"}, {"chip_5", "chip_20"}},
        {"/settings/appearance", {"amoledSwitch", "effectsRow"}, {"themeOption1", "themeOption0"}},
        {"/settings/tab-bar", {"tabBarPreview"}, {"style_floating", "style_classic", "slot1_*", "slot2_*"}},
        {"/settings/tts-prefs", {"multiVoice"}, {"engineDevice", "voiceTile", "segment_0"}},
        {"/settings/notifications", {"switch_downloads", "switch_announcements"}, {}},
        {"/settings/ambience", {"autoStart"}, {"ambientBed"}},
        {"/settings/ai", {}, {"keyVisibility"}},
        {"/settings/faq", {"tutorialRow", "faq_0", "faq_1"}, {}},
        // A rule row is a stop of its own whose switch stays a stop inside it.
        {"/settings/tts-filters", {"rulesCount"}, {"ruleSwitch"}},
        // The preview, the shortcuts row and a card's switch row read as one; a card's pills, the font tiles and
        // the swatches stay stops of their own, also in a spacing section.
        {"/settings/reader-prefs", {"previewLine0", "shortcutsRow", "followDevice"},
         {"fontTile_*", "swatch_sepia", "custom_paragraphSpacing"}},
        // Last: the two storage tiles are looked at again below.
        // A storage tile reads as one, its sizes and its button with it.
        {"/settings/storage", {"storageTotal", "tileSubtitle", "tileAction"}, {}},
    };
    for (const Page &page : pages) {
        SCOPED_TRACE(page.route);
        AppRouter::instance().go(QLatin1String(page.route));
        const char *first = page.separate.empty() ? page.merged.front() : page.separate.back();
        ASSERT_TRUE(waitUntil([&] { return findShownNamed(content, QLatin1String(first)); })) << first;
        const auto inside = [](QQuickItem *item, QQuickItem *stop) {
            const QRectF outer = stop->mapRectToScene(QRectF(0, 0, stop->width(), stop->height()));
            const QRectF inner = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            return outer.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inner);
        };
        for (const char *name : page.merged) {
            QQuickItem *item = findShownNamed(content, QLatin1String(name));
            ASSERT_TRUE(item) << name;
            QQuickItem *stop = walkStopAround(item);
            ASSERT_TRUE(stop) << name << " is no stop of its own";
            EXPECT_TRUE(stop->property("mergeDescendants").toBool()) << name;
            EXPECT_TRUE(inside(item, stop)) << name;
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(stop);
            ASSERT_TRUE(node) << name;
            const QString text = shownText(item);
            ASSERT_FALSE(text.isEmpty()) << name;
            EXPECT_TRUE(waitUntil([&] { return node->text(QAccessible::Name).contains(text); }))
                << name << ": " << node->text(QAccessible::Name).toStdString() << " lacks " << text.toStdString();
            EXPECT_EQ(node->childCount(), 0) << name;
        }
        for (const char *name : page.separate) {
            QQuickItem *item = findShownNamed(content, QLatin1String(name));
            ASSERT_TRUE(item) << name;
            QQuickItem *stop = walkStopAround(item);
            ASSERT_TRUE(stop) << name << " lies in no stop";
            EXPECT_FALSE(stop->property("mergeDescendants").toBool()) << name;
            EXPECT_TRUE(inside(item, stop)) << name;
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(stop);
            ASSERT_TRUE(node) << name;
            EXPECT_EQ(node->role(), QAccessible::Grouping) << name;
            EXPECT_TRUE(reachesInterface(node, item)) << name << " is not a stop inside its row";
        }
    }
    // Two storage tiles are two stops, one below the other.
    QQuickItem *tile0 = walkStopAround(findShown(content, QStringLiteral("storageTile0")));
    QQuickItem *tile1 = walkStopAround(findShown(content, QStringLiteral("storageTile1")));
    ASSERT_TRUE(tile0 && tile1);
    EXPECT_NE(tile0, tile1);
    EXPECT_TRUE(tile0->property("mergeDescendants").toBool());
    // Pressed by a screen reader, a tile asks to clear its item, as its button does.
    QAccessibleInterface *tileNode = QAccessible::queryAccessibleInterface(tile0);
    ASSERT_TRUE(tileNode && tileNode->actionInterface());
    EXPECT_EQ(tileNode->role(), QAccessible::Button);
    tileNode->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QObject *clearDialog = nullptr;
    for (QQuickItem *up = tile0; up && !clearDialog; up = up->parentItem())
        clearDialog = up->findChild<QObject *>(QStringLiteral("clearItemDialog"));
    ASSERT_TRUE(clearDialog);
    EXPECT_TRUE(waitUntil([&] { return clearDialog->property("visible").toBool(); })) << "the press asked nothing";
    QMetaObject::invokeMethod(clearDialog, "close");
    EXPECT_TRUE(waitUntil([&] { return tile1->mapToScene(QPointF()).y() >= tile0->mapToScene(QPointF()).y() + tile0->height(); }))
        << tile0->mapToScene(QPointF()).y() << " + " << tile0->height() << " > " << tile1->mapToScene(QPointF()).y();
    EXPECT_TRUE(messages.messages().filter(QStringLiteral(".qml")).isEmpty())
        << messages.messages().join(QLatin1Char('\n')).toStdString();
}

// The sheets' secondary buttons: the code sheet's resend is in the tertiary colour while it counts down and in
// the accent once a new code may be asked for; the e-mail sheet's cancel is framed beside its filled button.
TEST(SettingsViews, TheSheetsSecondaryButtonsTakeTheirLook)
{
    sharedDataDir();
    ScopedAppScope scope;
    auto fake = std::make_unique<FakeClock>();
    FakeClock *clock = fake.get();
    scope.scope().set<Clock>(std::move(fake));
    installAccountSources(scope, std::make_unique<ShownProfile>());
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    ShownRoot root(1000);
    QQuickItem *content = showAccount(root, loadedState(true));
    ASSERT_TRUE(content);
    QQuickItem *screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (screen = findShown(content, QStringLiteral("accountScreen"))); }));

    QObject *sheet = screen->findChild<QObject *>(QStringLiteral("emailCodeSheet"));
    ASSERT_TRUE(sheet);
    QMetaObject::invokeMethod(sheet, "openFor", Q_ARG(QVariant, QStringLiteral("lin@example.com")));
    QQuickItem *label = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (label = findShown(content, QStringLiteral("codeResendLabel"))); }));
    const auto colour = [](QObject *item, const char *name) { return item->property(name).value<QColor>().rgba(); };
    QQmlEngine *engine = qmlEngine(label);
    ASSERT_TRUE(engine);
    QQmlComponent probe(engine);
    probe.setData("import QtQuick\nimport Velmora.Theme\nQtObject { property color muted: AppColors.textMuted; property color accent: AppColors.accent }", QUrl());
    std::unique_ptr<QObject> theme(probe.create());
    ASSERT_TRUE(theme) << probe.errorString().toStdString();
    EXPECT_EQ(colour(label, "color"), colour(theme.get(), "muted")) << "waiting";
    clock->advance(std::chrono::seconds(60));
    EXPECT_TRUE(waitUntil([&] { return colour(label, "color") == colour(theme.get(), "accent"); })) << "a new code may be asked for";
    QMetaObject::invokeMethod(sheet, "close");
    ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));

    QObject *magic = screen->findChild<QObject *>(QStringLiteral("magicLinkSheet"));
    ASSERT_TRUE(magic);
    QMetaObject::invokeMethod(magic, "openWith", Q_ARG(QVariant, QStringLiteral("lin@example.com")));
    QQuickItem *cancel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (cancel = findShown(content, QStringLiteral("emailSheetCancel"))); }));
    QQuickItem *frame = cancel->property("background").value<QQuickItem *>();
    ASSERT_TRUE(frame);
    EXPECT_GE(frame->property("border").value<QObject *>()->property("width").toDouble(), 1.0);
}

// What the guest typed stays with the screen: after a sign-in and a sign-out the new guest view shows it again.
TEST(SettingsViews, TheTypedAddressAndPasswordOutlastTheMemberView)
{
    PageServices services;
    ShownRoot root(1000);
    QQuickItem *content = showAccount(root, loadedState(true));
    ASSERT_TRUE(content);
    const auto field = [&](const char *name) {
        QQuickItem *found = nullptr;
        return waitUntil([&] { return (found = findShown(content, QLatin1String(name))); }) ? found : nullptr;
    };
    QQuickItem *email = field("emailField");
    QQuickItem *password = field("passwordField");
    ASSERT_TRUE(email && password);
    // As typed: each edit goes through the field's own text.
    email->property("input").value<QQuickItem *>()->setProperty("text", QStringLiteral("lin@example.com"));
    password->property("input").value<QQuickItem *>()->setProperty("text", QStringLiteral(" pass word"));

    AccountStateSource::instance().setState(loadedState(false, QStringLiteral("u1"), QStringLiteral("lin@example.com")));
    ASSERT_TRUE(field("memberEmail"));
    AccountStateSource::instance().setState(loadedState(true));
    ASSERT_TRUE(waitUntil([&] { return !findShown(content, QStringLiteral("memberEmail")); }));
    email = field("emailField");
    password = field("passwordField");
    ASSERT_TRUE(email && password);
    EXPECT_EQ(email->property("text").toString(), QStringLiteral("lin@example.com"));
    EXPECT_EQ(password->property("text").toString(), QStringLiteral(" pass word"));
    AccountStateSource::instance().setState(AppAuthState{});
}

// The bars that lie over the account page (the save bar, the message bar): a click on their button, or on the
// bar beside it, is the bar's alone and never also presses what lies beneath.
TEST(SettingsViews, TheBarsOverTheAccountPageKeepTheirClicks)
{
    struct Case {
        const char *bar;      // the bar under test, made over a page that counts its clicks
        const char *button;   // the bar's button
        const char *done;     // true once the button's click was taken
    };
    const Case cases[] = {
        {"AccountSaveBar { id: bar; shown: true; onSave: taken = true }", "saveButton", "taken"},
        {"AccountMessageBar { id: bar; Component.onCompleted: showError(\"Too many attempts.\") }", "errorBarOk",
         "!bar.visible"},
    };
    for (const Case &c : cases) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(QStringLiteral(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Settings.Account
ApplicationWindow {
    width: 600; height: 300
    property int beneath: 0
    property bool taken: false
    property alias bar: bar
    readonly property bool done: %2
    MouseArea { anchors.fill: parent; onClicked: beneath += 1 }
    %1
})").arg(QLatin1String(c.bar), QLatin1String(c.done)).toUtf8(),
                          QUrl(QStringLiteral("qrc:/test/Bar.qml")));
        std::unique_ptr<QObject> object(component.create());
        auto *window = qobject_cast<QQuickWindow *>(object.get());
        ASSERT_TRUE(window) << c.bar << component.errorString().toStdString();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        auto *bar = object->property("bar").value<QQuickItem *>();
        ASSERT_TRUE(bar);
        QQuickItem *button = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (button = findShown(bar, QLatin1String(c.button))) && bar->opacity() == 1.0; }))
            << c.bar;
        QTest::qWait(400);
        QTest::mouseClick(window, Qt::LeftButton, {}, bar->mapToScene(QPointF(10, bar->height() / 2)).toPoint());
        QTest::qWait(100);
        click(*window, button);
        EXPECT_TRUE(waitUntil([&] { return object->property("done").toBool(); })) << c.bar;
        EXPECT_EQ(object->property("beneath").toInt(), 0) << c.bar;
    }
}

// A field's message goes with the text it was about: editing that field, or switching the form's mode, clears
// it; the other field keeps its own until the next submit.
TEST(SettingsViews, AFieldMessageGoesWhenItsTextOrTheModeChanges)
{
    PageServices services;
    ShownRoot root(1000);
    QQuickItem *content = showAccount(root, loadedState(true));
    ASSERT_TRUE(content);
    QQuickItem *email = nullptr;
    QQuickItem *password = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (email = findShown(content, QStringLiteral("emailField")))
            && (password = findShown(content, QStringLiteral("passwordField")));
    }));
    const auto type = [](QQuickItem *field, const char *text) {
        field->property("input").value<QQuickItem *>()->setProperty("text", QString::fromLatin1(text));
    };
    const auto errors = [&] {
        return std::pair{email->property("error").toString(), password->property("error").toString()};
    };
    const auto submit = [&] {
        clickInView(root.window, findShown(content, QStringLiteral("submitButton")));
        QTest::qWait(100);
    };
    type(email, "ab");
    type(password, "12345");
    submit();
    ASSERT_EQ(errors(), std::pair(QStringLiteral("Enter a valid email"), QStringLiteral("Min. 6 characters")));

    type(password, "123456");
    EXPECT_EQ(errors(), std::pair(QStringLiteral("Enter a valid email"), QString()));
    type(email, "ab@");
    EXPECT_EQ(errors(), std::pair(QString(), QString()));

    type(email, "ab");
    type(password, "1");
    submit();
    ASSERT_EQ(errors(), std::pair(QStringLiteral("Enter a valid email"), QStringLiteral("Min. 6 characters")));
    clickInView(root.window, findShown(content, QStringLiteral("registerTab")));
    EXPECT_TRUE(waitUntil([&] { return errors() == std::pair(QString(), QString()); }));
    AccountStateSource::instance().setState(AppAuthState{});
}

namespace {
// A key store whose provider test answers only when the test lets it.
class HeldKeyTest : public AiKeyStore
{
public:
    bool answered = false;
    int tests = 0;
    bool canTest() const override { return true; }
    QCoro::Task<TestFailure> test(QString, QString, QString, QString) override
    {
        ++tests;
        while (!answered)
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return TestFailure();
    }
};

bool showsText(QQuickItem *item, const QString &text)
{
    if (!item || !item->isVisible())
        return false;
    if (item->property("text").toString() == text)
        return true;
    for (QQuickItem *child : item->childItems())
        if (showsText(child, text))
            return true;
    return false;
}
} // namespace

// "Test key" is an outlined button; while a test runs it is disabled and a small ring takes its label's place.
// A test without a key fails on the page and is logged like any other failed test.
TEST(SettingsViews, TheKeyTestShowsItsRingAndEveryFailureIsLogged)
{
    sharedDataDir();
    ScopedAppScope scope;
    scope.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
    auto held = std::make_unique<HeldKeyTest>();
    HeldKeyTest *keys = held.get();
    scope.scope().set<AiKeyStore>(std::move(held));
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    ShownRoot root(1000);
    ASSERT_TRUE(showRootView(root.window, *root.view, 200));
    QQuickWindow &window = root.window;
    AppRouter::instance().go(QStringLiteral("/settings/ai"));
    QQuickItem *keyField = nullptr;
    QQuickItem *testKey = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        keyField = findShown(window.contentItem(), QStringLiteral("keyField"));
        testKey = findShown(window.contentItem(), QStringLiteral("testKey"));
        return keyField && testKey;
    }));
    QQuickItem *frame = testKey->property("background").value<QQuickItem *>();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->objectName(), QStringLiteral("testKeyFrame"));
    EXPECT_GE(frame->property("border").value<QObject *>()->property("width").toDouble(), 1.0) << "outlined";

    LogCapture log;
    keyField->setProperty("text", QString());
    click(window, testKey);
    EXPECT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("[AiPrefs] provider test failed: ")); }));
    EXPECT_TRUE(waitUntil([&] { return findShown(window.contentItem(), QStringLiteral("aiStatus")); }));
    EXPECT_EQ(keys->tests, 0) << "nothing to try without a key";

    keyField->setProperty("text", QStringLiteral("sk-test"));
    click(window, testKey);
    QQuickItem *busy = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (busy = findShown(window.contentItem(), QStringLiteral("testKeyBusy"))); }));
    EXPECT_FALSE(testKey->isEnabled());
    QQuickItem *face = testKey->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(face);
    EXPECT_FALSE(showsText(face, QStringLiteral("Test key"))) << "the ring stands in for the label";
    settleForShot(300);
    saveShot(window, shotDirectory("VELMORA_SETTINGS_SHOTS", QStringLiteral("settings-shots")) + QStringLiteral("/ai-testing.png"));
    keys->answered = true;
    EXPECT_TRUE(waitUntil([&] { return testKey->isEnabled() && !findShown(window.contentItem(), QStringLiteral("testKeyBusy")); }));
    EXPECT_TRUE(showsText(face, QStringLiteral("Test key")));
    EXPECT_TRUE(showsText(findShown(window.contentItem(), QStringLiteral("aiStatus")), QStringLiteral("Key works")));

    // With a key stored, "Remove key" stands at the far right of the action row, level with the key field's end.
    QQuickItem *remove = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (remove = findShown(window.contentItem(), QStringLiteral("removeKey"))); }));
    const double removeEnd = remove->mapToScene(QPointF(remove->width(), 0)).x();
    const double fieldEnd = keyField->mapToScene(QPointF(keyField->width(), 0)).x();
    EXPECT_NEAR(removeEnd, fieldEnd, 1.0);

    // Removing the key empties its field and the status; the button goes with the stored key.
    click(window, remove);
    EXPECT_TRUE(waitUntil([&] { return !findShown(window.contentItem(), QStringLiteral("removeKey")); }));
    EXPECT_TRUE(waitUntil([&] { return keyField->property("text").toString().isEmpty(); }))
        << keyField->property("text").toString().toStdString();
    EXPECT_FALSE(findShown(window.contentItem(), QStringLiteral("aiStatus")));
}

// A custom server whose address is still empty is saved like any other setting (the test then says it is not
// set up); only a typed address that is not http(s) keeps the key from being stored.
TEST(SettingsViews, AnEmptyCustomServerAddressIsSavedAndATypedOneMustBeHttp)
{
    sharedDataDir();
    ScopedAppScope scope;
    scope.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
    auto held = std::make_unique<HeldKeyTest>();
    HeldKeyTest *keys = held.get();
    keys->answered = true;
    scope.scope().set<AiKeyStore>(std::move(held));
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    AiSettings page;
    page.selectProvider(QStringLiteral("custom"));
    ASSERT_TRUE(waitUntil([&] { return page.providerId() == QStringLiteral("custom") && page.customBaseUrl(); }));

    page.save(QStringLiteral("sk-custom"), QStringLiteral("my-model"), QString());
    ASSERT_TRUE(waitUntil([&] { return !page.status().isEmpty(); }));
    EXPECT_FALSE(page.statusFailed()) << page.status().toStdString();
    EXPECT_TRUE(page.keyStored());
    EXPECT_EQ(runTask(AiKeyStore::instance().load(QStringLiteral("custom"))), std::optional<QString>(QStringLiteral("sk-custom")));
    EXPECT_TRUE(waitUntil([&] { return page.model() == QStringLiteral("my-model"); }));

    page.test(QStringLiteral("sk-custom"), QStringLiteral("my-model"), QStringLiteral("  "));
    EXPECT_TRUE(waitUntil([&] { return keys->tests == 1 && !page.testing(); })) << "the test runs on the saved settings";

    page.save(QStringLiteral("sk-other"), QStringLiteral("my-model"), QStringLiteral("file:///etc/passwd"));
    ASSERT_TRUE(waitUntil([&] { return page.statusFailed(); }));
    EXPECT_EQ(runTask(AiKeyStore::instance().load(QStringLiteral("custom"))), std::optional<QString>(QStringLiteral("sk-custom")));
}

// A stored key shows in its field each time the page opens: read while the page is still being made, it was
// lost to the page's own first filling of the fields, and a Save or a test then stored the empty field over it.
TEST(SettingsViews, TheStoredKeyShowsInItsFieldOnEveryOpening)
{
    sharedDataDir();
    ScopedAppScope scope;
    scope.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    ShownRoot root(1000);
    ASSERT_TRUE(showRootView(root.window, *root.view, 200));
    AiSettings current;
    runTask(AiKeyStore::instance().save(current.providerId(), QStringLiteral("sk-kept")));
    for (int opening = 1; opening <= 2; ++opening) {
        AppRouter::instance().go(QStringLiteral("/settings/ai"));
        QQuickItem *keyField = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            return (keyField = findShown(root.window.contentItem(), QStringLiteral("keyField")));
        })) << "opening " << opening;
        EXPECT_TRUE(waitUntil([&] { return keyField->property("text").toString() == QStringLiteral("sk-kept"); }))
            << "opening " << opening << ": " << keyField->property("text").toString().toStdString();
        EXPECT_TRUE(findShown(root.window.contentItem(), QStringLiteral("removeKey")));
        AppRouter::instance().go(QStringLiteral("/settings"));
        QTest::qWait(100);
    }
}

// Every field of the AI page shares one look: the typed text of the key and model fields stands inside the frame as
// far from its edge as the provider drop-down's text does, never against the frame itself.
TEST(SettingsViews, TheAiFieldsInsetTheirTextAsTheDropDownDoes)
{
    sharedDataDir();
    ScopedAppScope scope;
    scope.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    ShownRoot root(1000);
    ASSERT_TRUE(showRootView(root.window, *root.view, 200));
    AppRouter::instance().go(QStringLiteral("/settings/ai"));
    QQuickItem *box = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (box = findShown(root.window.contentItem(), QStringLiteral("providerBox"))); }));
    QQuickItem *boxText = box->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(boxText);
    const qreal boxInset = boxText->mapToItem(box, QPointF(0, 0)).x() + boxText->property("leftPadding").toReal();
    EXPECT_GE(boxInset, 8.0);
    for (const char *name : {"keyField", "modelField"}) {
        QQuickItem *field = findShown(root.window.contentItem(), QLatin1String(name));
        if (!field)
            continue; // the model field shows only while the model is typed by hand
        EXPECT_DOUBLE_EQ(field->property("leftPadding").toReal(), boxInset) << name;
    }
    AppRouter::instance().go(QStringLiteral("/settings"));
}

// The switch a sound bed's row carries at its end lines up with the switches of the toggle rows under it.
TEST(SettingsViews, TheSoundBedSwitchLinesUpWithTheToggleRows)
{
    sharedDataDir();
    ScopedAppScope scope;
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    ShownRoot root(1000);
    ASSERT_TRUE(showRootView(root.window, *root.view, 400));
    QQuickItem *content = root.window.contentItem();
    AppRouter::instance().go(QStringLiteral("/settings/ambience"));
    QQuickItem *bed = nullptr;
    QQuickItem *toggle = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        bed = findShown(content, QStringLiteral("ambientBed"));
        QQuickItem *autoStart = findShown(content, QStringLiteral("autoStart"));
        toggle = autoStart ? findShown(autoStart, QStringLiteral("settingsSwitch")) : nullptr;
        return bed && toggle;
    }));
    QQuickItem *trailing = findShown(bed, QStringLiteral("trailing"));
    ASSERT_TRUE(trailing && !trailing->childItems().isEmpty());
    QQuickItem *bedSwitch = trailing->childItems().first();
    const auto indicatorEnd = [](QQuickItem *control) {
        auto *indicator = control->property("indicator").value<QQuickItem *>();
        return indicator->mapToScene(QPointF(indicator->width(), 0)).x();
    };
    EXPECT_DOUBLE_EQ(indicatorEnd(bedSwitch), indicatorEnd(toggle));
}

// Every switch of a settings page is the theme's: on, an accent thumb over the dim accent; off, a thumb in the
// muted text colour over the hairline (not the control style's grey knob and half-strength accent track).
TEST(SettingsViews, SwitchesTakeTheThemesColoursOnAndOff)
{
    sharedDataDir();
    ScopedAppScope scope;
    DatabaseCloser closer; // the shown root opens the database
    ShownRoot root(1000);
    QQuickItem *content = showRootAt(root, QStringLiteral("/settings/appearance"));
    ASSERT_TRUE(content);
    for (const char *path : {"/settings/appearance", "/settings/notifications"}) {
        AppRouter::instance().go(QString::fromLatin1(path));
        QList<QQuickItem *> switches;
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            if (item->inherits("QQuickSwitch"))
                switches << item;
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        ASSERT_TRUE(waitUntil([&] {
            switches.clear();
            collect(content);
            return !switches.isEmpty();
        })) << path;
        const QColor accent = AppColors::accent();
        const QColor dim = AppColors::accentDim();
        const AppColors palette = AppColors::dark();
        for (QQuickItem *toggle : switches) {
            QQuickItem *thumb = findItemByName(toggle, QStringLiteral("switchThumb"));
            QQuickItem *track = findItemByName(toggle, QStringLiteral("switchTrack"));
            ASSERT_TRUE(thumb && track) << path << ": a switch drawn by the control style";
            const bool on = toggle->property("checked").toBool();
            EXPECT_EQ(thumb->property("color").value<QColor>().rgba(), (on ? accent : palette.textMuted).rgba()) << path;
            EXPECT_EQ(track->property("color").value<QColor>().rgba(), (on ? dim : palette.hairline).rgba()) << path;
        }
    }
}

// A novel's cover still on its way shows the tile's tinted box alone; the kind's icon is the stand-in for no
// cover or one that could not be had.
TEST(SettingsViews, AStorageTileShowsItsIconOnlyWithoutACover)
{
    registerDesignSystemQml();
    // A server that takes the request and never answers keeps the cover loading.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held << silent.nextPendingConnection(); });
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 refusing = closed.serverPort();
    closed.close();

    struct Case {
        const char *what;
        QStringList covers;
        bool iconWhileLoading;
        bool iconAtLast;
    };
    const Case cases[] = {
        {"loading, then never answered", {QStringLiteral("http://127.0.0.1:%1/c.jpg").arg(silent.serverPort())}, false, false},
        {"refused", {QStringLiteral("http://127.0.0.1:%1/c.jpg").arg(refusing)}, false, true},
        {"no cover", {}, true, true},
    };
    for (const Case &c : cases) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import Velmora.Settings.Storage
Window {
    width: 500; height: 100; visible: true
    property alias tile: tile
    StorageTile { id: tile }
})", QUrl(QStringLiteral("qrc:/test/Tile.qml")));
        std::unique_ptr<QObject> window(component.create());
        ASSERT_TRUE(window) << c.what << component.errorString().toStdString();
        auto *tile = window->property("tile").value<QQuickItem *>();
        ASSERT_TRUE(tile) << c.what;
        tile->setProperty("item", QVariantMap{{"title", QStringLiteral("Night Library")}, {"icon", QStringLiteral("menu_book")},
                                              {"framed", true}, {"covers", c.covers}});
        QQuickItem *icon = tile->findChild<QQuickItem *>(QStringLiteral("tileIcon"));
        QQuickItem *cover = tile->findChild<QQuickItem *>(QStringLiteral("tileCover"));
        ASSERT_TRUE(icon && cover) << c.what;
        EXPECT_EQ(icon->isVisible(), c.iconWhileLoading) << c.what << ": at once";
        QTest::qWait(500);
        EXPECT_EQ(icon->isVisible(), c.iconAtLast) << c.what << ": once settled";
        EXPECT_FALSE(cover->isVisible()) << c.what;
    }
    qDeleteAll(held);
}

// Between the engine card's rows the hairline starts under the text: the voice row draws no full-width line
// of its own above it, so the one line there is the card's indented divider.
TEST(SettingsViews, TheEngineCardsDividersStartUnderTheText)
{
    sharedDataDir();
    ScopedAppScope scope;
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    ShownRoot root(1000);
    QQuickItem *content = showRootAt(root, QStringLiteral("/settings/tts-prefs"));
    ASSERT_TRUE(content);
    QQuickItem *card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = findShown(content, QStringLiteral("engineCard"))) != nullptr; }));
    QQuickItem *tile = findShown(card, QStringLiteral("voiceTile"));
    ASSERT_TRUE(tile);
    ASSERT_TRUE(waitUntil([&] { return tile->y() > 100; })) << "the card laid out";
    const qreal top = tile->mapToScene(QPointF(0, 0)).y();
    const qreal cardLeft = card->mapToScene(QPointF(0, 0)).x();
    // Every hairline of the card that lies on the voice row's top edge.
    QList<qreal> starts;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            if (child->isVisible() && child->height() == 0.5 && child->width() > 0
                && std::abs(child->mapToScene(QPointF(0, 0)).y() - top) < 1)
                starts << child->mapToScene(QPointF(0, 0)).x() - cardLeft;
            walk(child);
        }
    };
    walk(card);
    ASSERT_FALSE(starts.isEmpty());
    for (qreal start : starts)
        EXPECT_EQ(start, 56) << "a hairline across the icons above the voice row";
}

// The engine card waits for the stored engine choice; a first choice of the offline engine without voices offers
// one only once the choice is stored, and not when it could not be stored or the page has gone meanwhile.
TEST(SettingsViews, TheEngineCardWaitsForTheStoredChoiceAndTheOfferForItsWrite)
{
    class Engines final : public SpeechSettingsSource
    {
    public:
        bool known = false;
        bool answered = false;
        bool storedOk = true;
        int prompts = 0;
        QStringList stored;
        bool engineChoiceKnown() const override { return known; }
        QCoro::Task<bool> storePreferredEngine(QString engine) override
        {
            while (!answered)
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            if (storedOk)
                stored << engine;
            co_return storedOk;
        }
        void showFirstUseOfflinePrompt() override { ++prompts; }
    };
    sharedDataDir();
    ScopedAppScope scope;
    auto made = std::make_unique<Engines>();
    Engines *engines = made.get();
    scope.scope().set<SpeechSettingsSource>(std::move(made));
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    ShownRoot root(1000);
    QQuickItem *content = showRootAt(root, QStringLiteral("/settings/tts-prefs"));
    ASSERT_TRUE(content);
    ASSERT_TRUE(waitUntil([&] { return findShown(content, QStringLiteral("engineLoading")) != nullptr; }));
    EXPECT_FALSE(findShown(content, QStringLiteral("engineCard"))) << "no engine named before the choice is read";
    engines->known = true;
    emit engines->changed();
    ASSERT_TRUE(waitUntil([&] { return findShown(content, QStringLiteral("engineCard")) != nullptr; }));
    EXPECT_FALSE(findShown(content, QStringLiteral("engineLoading")));
    AppRouter::instance().go(QStringLiteral("/"));
    QTest::qWait(100);

    // The model alone: what happens once the write has answered.
    {
        SpeechSettings page;
        page.chooseEngine(QStringLiteral("offline"));
        QTest::qWait(50);
        EXPECT_EQ(engines->prompts, 0) << "offered before the choice was stored";
        engines->answered = true;
        EXPECT_TRUE(waitUntil([&] { return engines->prompts == 1; }));
        EXPECT_EQ(engines->stored, QStringList{QStringLiteral("offline")});
        page.chooseEngine(QStringLiteral("offline"));
        EXPECT_TRUE(waitUntil([&] { return engines->prompts == 2; })) << "chosen again, offered again";
        page.chooseEngine(QStringLiteral("device"));
        EXPECT_TRUE(waitUntil([&] { return engines->stored.size() == 3; }));
        engines->storedOk = false;
        page.chooseEngine(QStringLiteral("offline"));
        QTest::qWait(50);
        EXPECT_EQ(engines->prompts, 2) << "offered for a choice that was not stored";
    }
    engines->storedOk = true;
    engines->answered = false;
    {
        auto page = std::make_unique<SpeechSettings>();
        page->chooseEngine(QStringLiteral("offline"));
        page.reset();
    }
    engines->answered = true;
    QTest::qWait(50);
    EXPECT_EQ(engines->prompts, 2) << "offered after the page had gone";
}

// The speech rules page reorders a rule by a drag of its handle, also once the list has scrolled: the row lands
// two rows further down, where it was let go, and the stored rules follow.
TEST(SettingsViews, ASpeechRuleDraggedByItsHandleMovesInTheStoredList)
{
    sharedDataDir();
    ScopedAppScope scope;
    scope.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    OnboardingStatus::instance().setRow(true);
    storeNumberedSpeechRules(30, QStringLiteral("Word"));
    const auto stored = [] { return storedSpeechRulePatterns(); };
    AppRouter::instance().go(QStringLiteral("/"));
    ShownRoot root(800);
    ASSERT_TRUE(showRootView(root.window, *root.view, 200));
    QQuickItem *content = root.window.contentItem();
    AppRouter::instance().go(QStringLiteral("/settings/tts-filters"));
    QQuickItem *list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = findShown(content, QStringLiteral("rulesList"))) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 30; }));
    scrollTo(list, 300);
    QTest::qWait(200);
    const QRectF shownArea = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    std::vector<QQuickItem *> inView;
    for (QQuickItem *h : shownTopToBottom(list, QStringLiteral("ruleDragHandle")))
        if (shownArea.contains(QPointF(shownArea.center().x(), sceneCentreY(h))))
            inView.push_back(h);
    ASSERT_GE(inView.size(), 4u);
    const auto patternOf = [](QQuickItem *handle) {
        QQuickItem *row = handle;
        while (row && !row->objectName().startsWith(QLatin1String("rule_")))
            row = row->parentItem();
        return row ? row->property("rule").toMap().value("pattern").toString() : QString();
    };
    const QString moved = patternOf(inView[0]);
    QStringList expected = stored();
    const int from = int(expected.indexOf(moved));
    ASSERT_GT(from, 0) << "the list has scrolled";
    expected.move(from, from + 2);
    dragByPointer(inView[0], QPointF(0, sceneCentreY(inView[2]) - sceneCentreY(inView[0]) + 0.25 * (sceneCentreY(inView[1]) - sceneCentreY(inView[0]))));
    EXPECT_TRUE(waitUntil([&] { return stored() == expected; })) << stored().join(", ").toStdString();
    AppRouter::instance().go(QStringLiteral("/"));
    QTest::qWait(200);
}
