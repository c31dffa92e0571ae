/*
 * Exercises the administrator and developer settings with GoogleTest, both the C++ objects and the
 * QML pages built on them. Tests that touch stored or shared state first create a temporary data
 * directory and then an application scope, and only after those the objects under test. Account
 * rights, theme mode and update state live in process-wide singletons, so a test sets the state it
 * needs before it reads anything. Page tests load a small QML document into a real window through
 * showInWindow, then check items, save pictures or do both. The recipe tests get their manifest
 * and recipe from a fake CDN server, whose address RecipeCdn writes into the preferences.
 */
#include "app/qml_modules.h"
#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/app_database_tables.h"
#include "core/network/api_address.h"
#include "core/notifications/notification_service.h"
#include "core/platform/clock.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "features/auth/domain/account_state.h"
#include "features/byo/domain/client_fetch.h"
#include "features/byo/recipes/recipe_repository.h"
#include "features/notifications/domain/notification_simulator.h"
#include "features/settings/admin/admin_tools.h"
#include "features/settings/admin/recipe_debug.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/fake_api_server.h"
#include "support/fake_clock.h"
#include "support/message_collector.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The QML modules the admin pages are made of.
void registerAdminViews()
{
    // These calls must come before an engine loads a document that imports the modules; otherwise
    // the import fails and showInWindow reports the component's error.
    registerThemeQml();
    registerComponentsQml();
    registerL10nQml();
    registerAdminQml();
}

// Makes `qml` in `window`'s content and shows the window; null (with the component's error reported) when the
// document does not load.
std::unique_ptr<QObject> showInWindow(QQmlEngine &engine, QQuickWindow &window, const QByteArray &qml, const char *name)
{
    QQmlComponent component(&engine);
    // The document is compiled from memory. The URL names no real resource: it is the base for
    // relative paths and the name that appears in error texts.
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/") + QLatin1String(name)));
    std::unique_ptr<QObject> object(component.create());
    // create() gives null on a syntax error, an unknown type or a failed import. ADD_FAILURE
    // records the reason without leaving the function, so callers still have to assert on the
    // returned pointer.
    if (!object) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    // The root of the document must be an Item, because the cast result is used directly. This
    // sets only the visual parent, so the unique_ptr still owns the object. It also gives
    // "anchors.fill: parent" something to fill, since the item has no parent while it is being
    // created.
    qobject_cast<QQuickItem *>(object.get())->setParentItem(window.contentItem());
    window.show();
    // Waits at most kPatienceMs for the platform to expose the window. On a timeout the object is
    // destroyed on return and the caller gets null, just as for a document that fails to load.
    if (!QTest::qWaitForWindowExposed(&window, kPatienceMs)) {
        ADD_FAILURE() << "the window was not shown";
        return nullptr;
    }
    return object;
}

} // namespace

TEST(AdminApiEndpoint, AcceptsOnlyFullHttpAddresses)
{
    const struct {
        const char *text;
        bool ok;
    } cases[] = {{"", true},
                 {"   ", true},
                 {"  https://api.example.org/v2  ", true},
                 {"http://10.0.0.2:8080", true},
                 {"api.example.org", false},
                 {"ftp://api.example.org", false},
                 {"https://", false},
                 {"javascript:alert(1)", false},
                 {"HTTPS://API.EXAMPLE.ORG", true}};
    for (const auto &c : cases)
        EXPECT_EQ(AdminApiEndpoint::isAcceptableOverride(QString::fromLatin1(c.text)), c.ok) << c.text;
}

TEST(AdminApiEndpoint, GateSaveAndReset)
{
    // Declaration order matters here: locals are destroyed in reverse, so the endpoint object goes
    // first, then the scope, and the data directory last.
    TempDataDir data;
    ScopedAppScope scope;
    AdminApiEndpoint admin;
    QSignalSpy messages(&admin, &AdminApiEndpoint::message);
    EXPECT_FALSE(admin.isAdmin()) << "no account yet";
    // A valid address is used on purpose, so only the missing administrator right can explain why
    // nothing is stored. The refusal is silent, which is why the message count stays at zero.
    admin.save(QStringLiteral("https://pinned.example.org"));
    EXPECT_FALSE(ApiBaseUrlOverride::isSet()) << "the page checks its gate itself";
    EXPECT_EQ(messages.count(), 0);

    // This state and the next differ only in the last flag, so that flag alone turns isAdmin() on.
    // The same AdminApiEndpoint object sees the change without being rebuilt.
    AccountStateSource::instance().setState({true, false, QStringLiteral("u"), false});
    EXPECT_FALSE(admin.isAdmin()) << "an ordinary account";
    AccountStateSource::instance().setState({true, false, QStringLiteral("u"), true});
    EXPECT_TRUE(admin.isAdmin());

    admin.save(QStringLiteral("example.org"));
    // An assertion rather than an expectation, because the next line reads last(), which needs a
    // non-empty list.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last()[0].toString(), QStringLiteral("Enter a full URL like https://api.example.com/"));
    EXPECT_FALSE(ApiBaseUrlOverride::isSet());

    admin.save(QStringLiteral("  https://pinned.example.org  "));
    EXPECT_EQ(ApiBaseUrlOverride::value(), QStringLiteral("https://pinned.example.org"));
    EXPECT_EQ(admin.activeUrl(), QStringLiteral("https://pinned.example.org"));
    EXPECT_EQ(messages.last()[0].toString(), QStringLiteral("Saved"));

    // Saving empty text is the way to clear through the same entry point, and it has its own
    // message instead of "Saved".
    admin.save(QString());
    EXPECT_FALSE(ApiBaseUrlOverride::isSet());
    EXPECT_EQ(messages.last()[0].toString(), QStringLiteral("Cleared override — using default"));

    // The spy is made just before reset(), so its count covers that call alone. reset() signals
    // fieldCleared even though the override was already cleared by the save above.
    QSignalSpy cleared(&admin, &AdminApiEndpoint::fieldCleared);
    admin.reset();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(messages.last()[0].toString(), QStringLiteral("Reverted to default base URL"));
}

TEST(NotificationSimulator, BumpsUpToThreeNovelsAndRecordsEach)
{
    TempDataDir data;
    ScopedAppScope scope;
    // The fake clock has to be in the scope before the code below asks AppScope for the time, so
    // the inserted rows and the simulator share one time source.
    scope.scope().set<Clock>(std::make_unique<FakeClock>());
    class Null : public NotificationFacility
    {
    public:
        void show(const Notice &) override {}
        void cancel(int) override {}
    };
    NotificationService::instance().setFacility(std::make_unique<Null>());
    AppDatabase db(data.filePath(AppDatabase::fileName()));
    // With no novels stored the simulator reports 0 and finishes normally.
    EXPECT_EQ(runTask(NotificationSimulator(db, [](int) { return 0; }).simulateNewChapters()), 0);
    const QDateTime now = AppScope::instance().clock().now();
    // Four novels are stored, one more than the simulator will pick, so a result of 3 shows the
    // upper limit and not merely the size of the library.
    for (int i = 0; i < 4; ++i) {
        // Each novel starts with 10 chapters and carries a custom title next to its stored one.
        // The differing titles let the last query tell which of the two the notification used.
        const SqlStatement st = db.novels().insert(NovelsCompanion::insert(QStringLiteral("n%1").arg(i), QStringLiteral("Stored %1").arg(i),
                                                                           QStringLiteral("A"), now, now)
                                                       .withChapterCount(10)
                                                       .withCustomTitle(QStringLiteral("Custom")));
        // The statement is copied into the lambda, and runTask waits for the insert to finish
        // before the next one starts.
        runTask(db.run([st](SqlConnection &c) { return c.execute(st); }));
    }
    // draw(n) = n - 1: the shuffle keeps the order and every bump is 5.
    EXPECT_EQ(runTask(NotificationSimulator(db, [](int n) { return n - 1; }).simulateNewChapters()), 3);
    // The sum covers only novels whose new chapter count is 5. Each of the three went from 10 to
    // 15 chapters, so the total is 3 * 15 = 45; the fourth novel is left out by the WHERE clause.
    const auto counts = runTask(db.run([](SqlConnection &c) {
        return c.selectValue(QStringLiteral("SELECT SUM(chapter_count) FROM novels WHERE new_chapter_count = 5"));
    }));
    EXPECT_EQ(std::get<qint64>(counts), 45);
    const auto titles = runTask(db.run([](SqlConnection &c) {
        return c.selectValue(QStringLiteral("SELECT COUNT(*) FROM notifications WHERE title LIKE 'Stored %'"));
    }));
    EXPECT_EQ(std::get<qint64>(titles), 3) << "announced under the stored title";
    // The two calls pin the singular and plural wording.
    EXPECT_EQ(DeveloperTools::simulationMessage(1), QStringLiteral("Simulated new chapters on 1 novel."));
    EXPECT_EQ(DeveloperTools::simulationMessage(3), QStringLiteral("Simulated new chapters on 3 novels."));
}

TEST(AdminScreens, DeveloperToolsAndEndpointRenderInBothThemes)
{
    TempDataDir data;
    ScopedAppScope scope;
    registerAdminViews();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Binding errors and other runtime QML problems do not make create() return null. They are
    // gathered here from both screens and both themes and checked once at the end.
    QStringList warnings;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError> &list) {
        for (const QQmlError &e : list)
            warnings << e.toString();
    });
    const QString out = shotDirectory("VELMORA_SHOT_DIR", QStringLiteral("admin"));
    // The account is an administrator so that the endpoint page is rendered with its override
    // controls and not with the notice ordinary accounts get.
    AccountStateSource::instance().setState({true, false, QStringLiteral("u"), true});
    for (const char *screen : {"DeveloperToolsScreen", "AdminApiEndpointScreen"}) {
        QQuickWindow window;
        window.resize(760, 860);
        // The screen name is spliced into the document text, so one loop body serves both types.
        // The object is declared after the window and is therefore destroyed before it.
        const auto object = showInWindow(
            engine, window, QByteArray("import QtQuick\nimport Velmora.Settings.Admin\n") + screen + " { anchors.fill: parent }",
            "Admin.qml");
        ASSERT_TRUE(object);
        for (auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
            AppThemeModeNotifier::instance().setMode(mode);
            // Runs the event loop for a moment so the new theme can be applied and painted before
            // the picture is taken.
            QTest::qWait(150);
            saveShot(window, QStringLiteral("%1/%2-%3.png")
                                 .arg(out, QString::fromLatin1(screen),
                                              mode == AppThemeModeNotifier::Light ? QStringLiteral("light") : QStringLiteral("dark")));
        }
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

#include "features/settings/admin/api_server_switcher.h"

TEST(ApiServerSwitcher, MasksAddressesForEveryoneButAdministrators)
{
    // The first three characters of the host stay, and the rest of its first label becomes dots,
    // at least one and at most six. "backend" has 7 letters, so 4 dots; "api" has none left but
    // still gets 1; a 14-letter label would need 11 and gets 6. The last label is kept as the
    // ending, except for "localhost", which has no second label. Text without a usable host
    // becomes three dots.
    const struct {
        const char *address;
        const char *label;
    } cases[] = {{"https://backend.velmora.app/", "bac\u2022\u2022\u2022\u2022.app"},
                 {"https://api.velmora.app/", "api\u2022.app"},
                 {"https://abcdefghijklmn.example.org/", "abc\u2022\u2022\u2022\u2022\u2022\u2022.org"},
                 {"http://localhost:8080/", "loc\u2022\u2022\u2022\u2022\u2022\u2022"},
                 {"not a url", "\u2022\u2022\u2022"}};
    for (const auto &c : cases)
        EXPECT_EQ(ApiServerSwitcher::serverDisplayLabel(QString::fromUtf8(c.address), false), QString::fromUtf8(c.label))
            << c.address;
    // For administrators the address comes back unchanged, scheme and trailing slash included.
    EXPECT_EQ(ApiServerSwitcher::serverDisplayLabel(QStringLiteral("https://x.y/"), true), QStringLiteral("https://x.y/"));
}

TEST(ApiServerSwitcher, PinsAddsAndDeletes)
{
    TempDataDir data;
    ScopedAppScope scope;
    ApiServerSwitcher switcher;
    QSignalSpy toasts(&switcher, &ApiServerSwitcher::toast);
    // Loading finishes some time after construction, so the event loop has to run before loaded()
    // turns true. The assertion stops the test here if it never does.
    QTest::qWait(10);
    settleUntil([&] { return switcher.loaded(); });
    ASSERT_TRUE(switcher.loaded());
    switcher.add(QStringLiteral("https://mine.example.org"));
    EXPECT_FALSE(ApiBaseUrlOverride::isSet()) << "only administrators add";

    AccountStateSource::instance().setState({true, false, QStringLiteral("u"), true});
    // The account now has the right to add, so the toast comes from the address check: the text
    // lacks a scheme.
    switcher.add(QStringLiteral("mine.example.org"));
    EXPECT_EQ(toasts.last()[0].toString(), QStringLiteral("Enter a full URL like https://api.example.com/"));
    // The input is trimmed and gains a trailing slash, and one call both stores the address and
    // pins it. The single custom row is therefore marked as selected.
    switcher.add(QStringLiteral(" https://mine.example.org "));
    EXPECT_EQ(toasts.last()[0].toString(), QStringLiteral("Added and switched to https://mine.example.org/"));
    EXPECT_TRUE(switcher.pinned());
    ASSERT_EQ(switcher.customRows().size(), 1);
    EXPECT_TRUE(switcher.customRows()[0].toMap()[QStringLiteral("selected")].toBool());

    // Removal is given the address in its stored form, with the slash, and not as it was typed.
    switcher.remove(QStringLiteral("https://mine.example.org/"));
    EXPECT_FALSE(switcher.pinned()) << "deleting the pinned address returns to automatic";
    EXPECT_TRUE(switcher.customRows().isEmpty());
    // An empty address stands for the automatic choice.
    switcher.select(QString());
    EXPECT_EQ(toasts.last()[0].toString(), QStringLiteral("Automatic — pool decides"));
}

TEST(AdminScreens, ServerSwitcherRendersInBothThemes)
{
    TempDataDir data;
    ScopedAppScope scope;
    registerAdminViews();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QStringList warnings;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError> &list) {
        for (const QQmlError &e : list)
            warnings << e.toString();
    });
    const QString out = shotDirectory("VELMORA_SHOT_DIR", QStringLiteral("admin"));
    for (bool admin : {false, true}) {
        AccountStateSource::instance().setState({true, false, QStringLiteral("u"), admin});
        QQuickWindow window;
        window.resize(760, 860);
        // The sheet sits inside a plain Item because a sheet is opened by a call, not by being
        // created. openSheet() on the root lets the C++ side reach it through invokeMethod.
        const auto object = showInWindow(engine, window,
                                         "import QtQuick\nimport QtQuick.Controls\nimport Velmora.Settings.Admin\n"
                                         "Item { anchors.fill: parent; function openSheet() { s.open() } ApiServerSwitcherSheet { id: s; objectName: \"sheet\" } }",
                                         "Switcher.qml");
        ASSERT_TRUE(object);
        QMetaObject::invokeMethod(object.get(), "openSheet");
        for (auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
            AppThemeModeNotifier::instance().setMode(mode);
            // Besides the repaint, the first wait covers the opening of the sheet; the check of
            // "opened" below relies on it having finished.
            QTest::qWait(300);
            saveShot(window, QStringLiteral("%1/switcher-%2-%3.png")
                                 .arg(out, admin ? QStringLiteral("admin") : QStringLiteral("user"),
                                              mode == AppThemeModeNotifier::Light ? QStringLiteral("light") : QStringLiteral("dark")));
        }
        // It closes like every other sheet, Escape included.
        QObject *sheet = object->findChild<QObject *>(QStringLiteral("sheet"));
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(sheet->property("opened").toBool());
        // The search starts at the window's content item and not at the loaded object, because an
        // open popup shows its content in the window's overlay. The field has to be found for
        // ordinary accounts as well as administrators.
        QQuickItem *add = findItemByName(window.contentItem(), QStringLiteral("serverAddField"));
        ASSERT_TRUE(add);
        EXPECT_EQ(unfilledFieldReason(add).toStdString(), "") << "the new address field is a filled field";
        // The text is typed in but never submitted, so it can only survive into the next opening
        // through the field itself.
        add->setProperty("text", QStringLiteral("https://typed.example.org"));
        QTest::keyClick(&window, Qt::Key_Escape);
        // Closing takes time, so the test polls until the sheet is no longer visible before it
        // opens it again.
        EXPECT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
        // A second opening starts with an empty address field, not the text left by the first.
        QMetaObject::invokeMethod(object.get(), "openSheet");
        ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
        // The field is looked up afresh, since the second opening may have built new items and the
        // earlier pointer could be stale.
        add = findItemByName(window.contentItem(), QStringLiteral("serverAddField"));
        ASSERT_TRUE(add);
        EXPECT_EQ(add->property("text").toString().toStdString(), "");
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

#include "shared/app_info/whats_new.h"
#include "shared/app_info/whats_new_sheet.h"
#include "core/app_update/app_update_provider.h"
#include "core/app_update/presentation/optional_update_sheet.h"
#include "core/remote_config/remote_config_manager.h"
#include "features/settings/seams/reading_habits.h"

TEST(DeveloperTools, RatingShortcutsWhatsNewAndTheSimulatedUpdate)
{
    TempDataDir data;
    ScopedAppScope scope;
    // Counts calls in place of the real rating service. The co_return makes the second method a
    // coroutine, which its Task return type needs.
    struct Rating : RateAppService {
        int prompts = 0;
        int cardResets = 0;
        void debugShowPrompt() override { ++prompts; }
        QCoro::Task<> debugForceShowInlineCard() override
        {
            ++cardResets;
            co_return;
        }
    };
    auto rating = std::make_unique<Rating>();
    // The raw pointer is taken before ownership moves into the scope. It stays usable because the
    // scope keeps the service alive until the end of the test.
    Rating *rate = rating.get();
    scope.scope().set<RateAppService>(std::move(rating));

    DeveloperTools tools;
    QList<QPair<QString, int>> messages;
    // Records both signal arguments, the text and how long it should be shown, so the duration of
    // 4000 ms can be checked too.
    QObject::connect(&tools, &DeveloperTools::message, [&](const QString &text, int ms) { messages.append({text, ms}); });

    tools.showRatePrompt();
    EXPECT_EQ(rate->prompts, 1);
    EXPECT_TRUE(messages.isEmpty()) << "the prompt row shows no message";
    tools.resetInlineRateCard();
    EXPECT_EQ(rate->cardResets, 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], qMakePair(QStringLiteral("Inline rate card reset — see the top of Settings"), 4000));

    // Every bundled release of this platform opens in the sheet.
    const QList<WhatsNewRelease> releases = whatsNewReleasesFor(whatsNewAllReleases(), whatsNewOsName());
    tools.showAllWhatsNew();
    QTest::qWait(20);
    EXPECT_EQ(WhatsNewSheet::instance().isOpen(), !releases.isEmpty());
    EXPECT_EQ(WhatsNewSheet::instance().releases().size(), releases.size());
    WhatsNewSheet::instance().finish();
    // The close reaches the waiting sheet on the next turn of the event loop, before the scope goes.
    QTest::qWait(20);

    // The simulated update is the update area's developer override (which the banner and the sheet follow):
    // an optional update of 99.0.0 in both styles, then cleared back to the start-up decision.
    AppUpdateProviders &updates = AppUpdateProviders::instance();
    // Both toggles below fall within this spy's life, which gives the final count of 2: one for
    // switching on and one for switching off.
    QSignalSpy flips(&tools, &DeveloperTools::simulatedUpdateChanged);
    EXPECT_FALSE(tools.simulatedUpdate());
    tools.toggleSimulatedUpdate();
    EXPECT_TRUE(tools.simulatedUpdate());
    const auto *offer = std::get_if<OptionalUpdate>(&*updates.debugOverride());
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->latestVersion, QStringLiteral("99.0.0"));
    EXPECT_EQ(offer->style, OptionalUpdateStyle::both);
    // The store address comes from remote config, and the check after it makes sure the comparison
    // did not pass merely because both sides were empty.
    EXPECT_EQ(offer->storeUrl, RemoteConfigManager::instance().getString(QStringLiteral("app_update_store_url_android")));
    EXPECT_FALSE(offer->storeUrl.isEmpty());
    EXPECT_EQ(messages.last().first, QStringLiteral("Update banner enabled — check the Library tab."));
    // The offer's popup opens with it.
    EXPECT_TRUE(OptionalUpdateSheet::instance().isOpen());
    EXPECT_EQ(OptionalUpdateSheet::instance().versionLabel(), QStringLiteral("v99.0.0"));
    // The popup belongs to a process-wide sheet object, so it is closed here before the offer
    // behind it is withdrawn.
    OptionalUpdateSheet::instance().finish();
    tools.toggleSimulatedUpdate();
    EXPECT_FALSE(tools.simulatedUpdate());
    // With the override gone, the effective decision is again the start-up one, which in this test
    // is NoUpdate.
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(updates.effective()));
    EXPECT_EQ(messages.last().first, QStringLiteral("Simulated update cleared."));
    EXPECT_EQ(flips.count(), 2);
}

// The page holds the override controls behind its own gate and nothing else: the server switcher belongs to the
// settings screen's version label alone.
TEST(AdminScreens, EndpointPageShowsOnlyItsOverrideControlsBehindItsGate)
{
    TempDataDir data;
    ScopedAppScope scope;
    registerAdminViews();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    for (bool admin : {false, true}) {
        AccountStateSource::instance().setState({true, false, QStringLiteral("u"), admin});
        QQuickWindow window;
        window.resize(760, 860);
        const auto object = showInWindow(
            engine, window, "import QtQuick\nimport Velmora.Settings.Admin\nAdminApiEndpointScreen { anchors.fill: parent }",
            "Endpoint.qml");
        ASSERT_TRUE(object);
        auto *adminOnly = object->findChild<QQuickItem *>(QStringLiteral("adminOnly"));
        auto *field = object->findChild<QQuickItem *>(QStringLiteral("overrideField"));
        ASSERT_TRUE(adminOnly && field);
        // The item named adminOnly is the notice for everybody else: it shows exactly when the
        // account is not an administrator, and the override field shows exactly when it is.
        EXPECT_EQ(adminOnly->isVisible(), !admin);
        EXPECT_EQ(field->isVisible(), admin);
        EXPECT_EQ(unfilledFieldReason(field).toStdString(), "") << "the address field is a filled field";
        // Both lookups must find nothing for either kind of account. The loop after them also
        // checks every item's title, which catches a switcher row under another object name.
        EXPECT_EQ(object->findChild<QObject *>(QStringLiteral("serverSwitcherEntry")), nullptr);
        EXPECT_EQ(object->findChild<QObject *>(QStringLiteral("serverSwitcherSheet")), nullptr);
        for (auto *item : object->findChildren<QQuickItem *>())
            EXPECT_NE(item->property("title").toString(), QStringLiteral("API server")) << "no switcher row on the page";
    }
}

namespace {

// A recipe CDN with a manifest of two hosts, the first one's recipe published under its checksum.
struct RecipeCdn {
    FakeCdnServer cdn;
    // Needs a live application scope, because the last step writes the manifest address into its
    // preferences. Tests therefore create the scope before the CDN.
    RecipeCdn()
    {
        const QByteArray recipe = QJsonDocument(QJsonObject{{"host", "site.example"}, {"version", 4}, {"fetch", "webview"},
                                                            {"container", "#main"}, {"body", "p"},
                                                            {"remove", QJsonArray{".ads"}}})
                                      .toJson(QJsonDocument::Compact);
        // The bytes served here are the very ones hashed below. Serializing the recipe a second
        // time in another format would change the checksum.
        cdn.put("/r/site.json", recipe, "application/json");
        const QString sha = QString::fromLatin1(QCryptographicHash::hash(recipe, QCryptographicHash::Sha256).toHex());
        // Only the first host has a recipe file and a checksum. The second exists as a manifest
        // entry, enough to check the listing and its order.
        const QJsonObject hosts{{"site.example", QJsonObject{{"version", 4}, {"fetch", "webview"}, {"wait_for", "#main p"},
                                                             {"url", cdn.base() + "/r/site.json"}, {"sha256", sha}}},
                                {"other.example", QJsonObject{{"version", 1}, {"url", cdn.base() + "/r/other.json"}}}};
        // Using the application's own fingerprint makes defaultsMatch() true later. The minimum of
        // 20 characters is what separates the good run from the failed one in cacheAndRun.
        cdn.put("/manifest.json",
                QJsonDocument(QJsonObject{{"schemaMax", 2}, {"defaultsFingerprint", builtInRecipeDefaultsFingerprint()},
                                          {"minChars", 20}, {"hosts", hosts}})
                    .toJson(),
                "application/json");
        AppScope::instance().prefs().setString(RecipeRepository::kManifestUrlKey, cdn.base() + "/manifest.json");
    }
    // Fetches the site's recipe into the repository and runs it once over a page of `words` words.
    void cacheAndRun(int words)
    {
        RecipeHint hint;
        hint.host = "site.example";
        const auto recipe = runTask(RecipeChapterResolver::instance().recipeFor(hint, 0, "k"));
        // A failed assertion leaves only this method. The calling test goes on and fails at its
        // own checks.
        ASSERT_TRUE(recipe);
        // "word " repeated 10 times is 50 characters, or 49 once the trailing space is dropped,
        // which passes the minimum of 20. Repeated twice it gives "word word", 9 characters, and
        // the run is recorded as failed with "too_short".
        RecipeChapterResolver::instance().run(*recipe,
                                              "<div id=main><p>" + QString("word ").repeated(words) + "</p></div>",
                                              "https://site.example/c/1");
    }
};

} // namespace

TEST(RecipeDebugModel, OverrideWinsOverTheRemoteFlagUntilCleared)
{
    TempDataDir data;
    ScopedAppScope scope;
    // Fixes the remote flag at false, so the value true seen after "on" can only come from the
    // override.
    RemoteConfigManager::instance().setLocalBoolOverride("recipe_first_enabled", false);
    RecipeDebugModel model;
    QSignalSpy changed(&model, &RecipeDebugModel::changed);
    EXPECT_EQ(model.overrideMode(), "remote");
    EXPECT_FALSE(model.remoteFlag());
    EXPECT_FALSE(model.recipeFirst());

    model.setOverrideMode("on");
    EXPECT_EQ(model.overrideMode(), "on");
    EXPECT_TRUE(model.recipeFirst());
    EXPECT_EQ(AppScope::instance().prefs().getBool(RecipeDebugSettings::kOverrideKey), true);
    EXPECT_TRUE(RecipeChapterResolver::instance().recipeFirst()) << "the loaders read the same setting";

    // The remote flag is now the opposite of the override about to be set. recipeFirst() turning
    // false while remoteFlag() is true shows which of them wins.
    RemoteConfigManager::instance().setLocalBoolOverride("recipe_first_enabled", true);
    model.setOverrideMode("off");
    EXPECT_FALSE(model.recipeFirst());
    EXPECT_TRUE(model.remoteFlag());

    model.setOverrideMode("sideways");
    EXPECT_EQ(model.overrideMode(), "off") << "an unknown mode changes nothing";

    model.setOverrideMode("remote");
    // Going back to "remote" removes the key altogether. A stored false would be read as the "off"
    // choice.
    EXPECT_FALSE(AppScope::instance().prefs().containsKey(RecipeDebugSettings::kOverrideKey));
    EXPECT_TRUE(model.recipeFirst()) << "the remote flag decides again";
    // The three accepted modes "on", "off" and "remote" each signal once; the rejected "sideways"
    // does not.
    EXPECT_EQ(changed.count(), 3);
}

TEST(RecipeDebugModel, ShowsTheManifestCachedRecipesAndTheLastRun)
{
    TempDataDir data;
    ScopedAppScope scope;
    RecipeCdn cdn;
    RecipeDebugModel model;
    // Building the model starts no fetch: everything is empty, and only the address of the
    // manifest is known from the preferences.
    EXPECT_FALSE(model.manifestLoaded());
    EXPECT_TRUE(model.fetchedAt().isEmpty());
    EXPECT_TRUE(model.hosts().isEmpty());
    EXPECT_TRUE(model.cachedRecipes().isEmpty());
    EXPECT_FALSE(model.hasLastRun());
    EXPECT_EQ(model.manifestUrl(), cdn.cdn.base() + "/manifest.json");

    model.refreshManifest();
    // fetching() is already true when refreshManifest() returns, so waiting for it to turn false
    // cannot end before the request has begun.
    EXPECT_TRUE(model.fetching());
    ASSERT_TRUE(waitUntil([&] { return bool(!model.fetching()); }));
    EXPECT_TRUE(model.fetchError().isEmpty());
    ASSERT_TRUE(model.manifestLoaded());
    EXPECT_FALSE(model.fetchedAt().isEmpty());
    EXPECT_EQ(model.schemaMax(), 2);
    EXPECT_TRUE(model.defaultsMatch());
    EXPECT_EQ(model.minChars(), 20);
    ASSERT_EQ(model.hosts().size(), 2);
    const QVariantMap other = model.hosts()[0].toMap();
    const QVariantMap site = model.hosts()[1].toMap();
    EXPECT_EQ(other["host"], "other.example") << "hosts by name";
    EXPECT_EQ(site["host"], "site.example");
    EXPECT_EQ(site["version"], 4);
    EXPECT_EQ(site["fetch"], "webview");
    EXPECT_EQ(site["waitFor"], "#main p");
    // Fetching the manifest does not download the recipes it lists. The site's recipe is cached
    // only once cacheAndRun asks for it.
    EXPECT_FALSE(site["cached"].toBool());

    cdn.cacheAndRun(10);
    // cacheAndRun works on the resolver directly and not through this model, so the model is told
    // to read the state again.
    model.reload();
    ASSERT_EQ(model.cachedRecipes().size(), 1);
    const QVariantMap cached = model.cachedRecipes()[0].toMap();
    EXPECT_EQ(cached["host"], "site.example");
    EXPECT_EQ(cached["container"], "#main");
    EXPECT_EQ(cached["remove"], ".ads");
    // The tag is made of the host and the recipe version, here site.example and 4.
    EXPECT_EQ(cached["sourceTag"], "recipe:site.example:4");
    EXPECT_TRUE(model.hosts()[1].toMap()["cached"].toBool());
    ASSERT_TRUE(model.hasLastRun());
    EXPECT_TRUE(model.lastRun()["ok"].toBool());
    EXPECT_EQ(model.lastRun()["textLength"], 49);
    EXPECT_EQ(model.lastRun()["url"], "https://site.example/c/1");

    // A failed run replaces the record; a failed fetch is shown and keeps the manifest already held.
    cdn.cacheAndRun(2);
    // Replaces the good manifest at the same address, so the next refresh gets an answer that
    // cannot be parsed.
    cdn.cdn.put("/manifest.json", "not json", "application/json");
    model.refreshManifest();
    ASSERT_TRUE(waitUntil([&] { return bool(!model.fetching()); }));
    // No reload() is needed this time: by the end of the refresh the model also shows the run made
    // just before it.
    EXPECT_FALSE(model.lastRun()["ok"].toBool());
    EXPECT_EQ(model.lastRun()["reason"], "too_short");
    EXPECT_FALSE(model.fetchError().isEmpty());
    EXPECT_TRUE(model.manifestLoaded());
    EXPECT_EQ(model.hosts().size(), 2);
}

TEST(AdminScreens, RecipeDebugPageAtThreeWidthsInBothThemes)
{
    TempDataDir data;
    ScopedAppScope scope;
    // Every module: from 1280 wide a settings page shows the desktop settings pane beside it.
    registerQmlModules();
    MessageCollector messages;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QStringList warnings;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError> &list) {
        for (const QQmlError &e : list)
            warnings << e.toString();
    });
    const QString out = shotDirectory("VELMORA_SHOT_DIR", QStringLiteral("admin"));
    RecipeCdn cdn;
    for (bool filled : {false, true}) {
        if (filled) {
            // The filled pass prepares its data once, before its windows are built. The empty pass
            // has to come first, because the recorded run stays in place afterwards.
            runTask(RecipeRepository::instance().refreshManifest(true));
            cdn.cacheAndRun(2);
            // Starts from a stored override, so that the tap on the remote choice further down has
            // something to remove.
            RecipeDebugSettings::setOverride(true);
        }
        for (int width : {420, 800, 1400}) {
            QQuickWindow window;
            window.resize(width, 900);
            const auto object = showInWindow(
                engine, window, "import QtQuick\nimport Velmora.Settings.Admin\nRecipeDebugScreen { anchors.fill: parent }",
                "Recipes.qml");
            ASSERT_TRUE(object);
            auto *empty = object->findChild<QQuickItem *>(QStringLiteral("lastRunEmpty"));
            ASSERT_TRUE(empty);
            EXPECT_EQ(empty->isVisible(), !filled);
            if (filled) {
                auto *outcome = object->findChild<QQuickItem *>(QStringLiteral("lastRunOutcome"));
                ASSERT_TRUE(outcome);
                // Only the beginning is compared, as the rest of the text depends on the run.
                EXPECT_TRUE(outcome->property("text").toString().startsWith("Failed (too_short) after "));
                // Tapping a choice stores it.
                auto *remote = findItemByName(qobject_cast<QQuickItem *>(object.get()), QStringLiteral("override_remote"));
                ASSERT_TRUE(remote);
                // The click needs window coordinates, so a point 10 pixels inside the item is
                // mapped to the scene first.
                QTest::mouseClick(&window, Qt::LeftButton, {}, remote->mapToScene(QPointF(10, 10)).toPoint());
                EXPECT_FALSE(RecipeDebugSettings::storedOverride());
                // Puts the override back for the pictures and for the next width. It is written
                // past the page's model, which must therefore reload to show it.
                RecipeDebugSettings::setOverride(true);
                object->findChild<RecipeDebugModel *>()->reload();
            }
            for (auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
                AppThemeModeNotifier::instance().setMode(mode);
                QTest::qWait(600);
                // The first arg call fills the directory and the state, the next ones the width
                // and the theme, giving names such as "recipes-filled-1400-dark.png".
                saveShot(window, QStringLiteral("%1/recipes-%2-%3-%4.png")
                                     .arg(out, filled ? QStringLiteral("filled") : QStringLiteral("empty"))
                                     .arg(width)
                                     .arg(mode == AppThemeModeNotifier::Light ? QStringLiteral("light") : QStringLiteral("dark")));
            }
        }
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    // A second net besides the engine's warnings: no collected message may mention a .qml file.
    EXPECT_TRUE(messages.messages().filter(QStringLiteral(".qml")).isEmpty()) << messages.messages().join(QLatin1Char('\n')).toStdString();
}

// Toggling the simulated update changes the texts of the last row only: a list scrolled down to that row stays
// where it is.
TEST(AdminScreens, SimulatedUpdateRowChangesInPlace)
{
    TempDataDir data;
    ScopedAppScope scope;
    registerAdminViews();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    // The window is kept low so the list is taller than its view. Without room to scroll, the
    // position check below would prove nothing, hence the assertion that contentY is above 0.
    window.resize(760, 420);
    const auto object = showInWindow(engine, window,
                                     "import QtQuick\nimport Velmora.Settings.Admin\nDeveloperToolsScreen { anchors.fill: parent }",
                                     "DevTools.qml");
    ASSERT_TRUE(object);
    auto *root = qobject_cast<QQuickItem *>(object.get());
    auto *list = findItemByName(root, QStringLiteral("devToolsList"));
    ASSERT_NE(list, nullptr);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    // A list view creates its rows as they come into view, so the last row may not exist until the
    // list has moved to its end.
    ASSERT_TRUE(waitUntil([&] { return findItemByName(root, QStringLiteral("devRow11")) != nullptr; }));
    const qreal scrolled = list->property("contentY").toReal();
    ASSERT_GT(scrolled, 0);
    // Uses the page's own DeveloperTools object, found in its object tree, so the toggle reaches
    // the row through the same bindings as a tap would.
    auto *tools = object->findChild<DeveloperTools *>();
    ASSERT_NE(tools, nullptr);

    tools->toggleSimulatedUpdate();
    // Switching on also opens the update popup, which is closed so that it plays no part in the
    // checks.
    OptionalUpdateSheet::instance().finish();
    QTest::qWait(50);
    // Looked up again rather than kept from before, as the list is free to replace its row items.
    QQuickItem *row = findItemByName(root, QStringLiteral("devRow11"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->property("title").toString(), QStringLiteral("Clear simulated update"));
    EXPECT_EQ(row->property("subtitle").toString(), QStringLiteral("Tap to remove the simulated update"));
    // If the whole list were rebuilt instead of one row's texts, the view could jump back towards
    // the top and contentY would differ.
    EXPECT_EQ(list->property("contentY").toReal(), scrolled);

    // The way back is checked as well: the row regains its first title and the list still has not
    // moved.
    tools->toggleSimulatedUpdate();
    QTest::qWait(50);
    row = findItemByName(root, QStringLiteral("devRow11"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->property("title").toString(), QStringLiteral("Simulate app update"));
    EXPECT_EQ(list->property("contentY").toReal(), scrolled);
}
