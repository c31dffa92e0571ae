#include "app/launch_prompts.h"
#include "core/app_update/app_update_config.h"
#include "core/app_update/app_update_provider.h"
#include "core/app_update/app_update_service.h"
#include "core/app_update/desktop/desktop_update_center.h"
#include "core/app_update/presentation/optional_update_sheet.h"
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "app/startup/app_update_wiring.h"
#include "core/state/app_scope.h"
#include "features/library/presentation/providers/library_banners.h"
#include "shared/navigation/navigation_requests.h"
#include "support/fake_clock.h"
#include "support/https_fake.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct AppUpdateTest : ::testing::Test {
    TempDataDir dir;
    ScopedAppScope scope;
    FakeClock *clock = nullptr;
    QList<QUrl> opened;

    AppUpdateTest()
    {
        auto c = std::make_unique<FakeClock>();
        clock = c.get();
        scope.scope().set<Clock>(std::move(c));
        setOutsideOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    ~AppUpdateTest() override { setOutsideOpener({}); }
    PreferenceStore &prefs() { return AppScope::instance().prefs(); }

    // The configuration a store platform would read: checking on, the texts of the defaults.
    static AppUpdateConfig config(QString latest, QString minimum = {})
    {
        AppUpdateConfig c;
        c.enabled = true;
        c.latestVersion = std::move(latest);
        c.minSupportedVersion = std::move(minimum);
        c.storeUrl = QStringLiteral("https://store.example/velmora");
        c.title = QStringLiteral("A new version is available");
        c.messageOptional = QStringLiteral("Update to get the latest improvements and fixes.");
        c.messageForced = QStringLiteral("This version is no longer supported. Please update to continue.");
        c.ctaUpdate = QStringLiteral("Update now");
        c.ctaLater = QStringLiteral("Later");
        c.ctaSkipVersion = QStringLiteral("Skip this version");
        c.bannerLabel = QStringLiteral("New version available");
        return c;
    }
};

} // namespace

TEST(AppUpdateSemver, StrictComparison)
{
    const struct {
        const char *a;
        const char *b;
        int expected;
    } cases[] = {
        {"1.2", "1.2.0", 0},          {"1.10", "1.9", 1},        {"1.9", "1.10", -1},
        {"2.0.0-beta", "2.0.0", 0},   {"1.2.0+57", "1.2.0", 0},  {"1.2.0-rc.1+5", "1.2.1", -1},
        {" 1.2.0 ", "1.3", -1},       {"1.2.3", "1.2.10", -1},   {"3", "2.99.99", 1},
        // Texts that are not versions never cause an update.
        {"abc", "1.0", 0},            {"1.x", "2", 0},           {"v1.2", "1.3", 0},
        {"", "1.0", 0},               {"1.0", "   ", 0},         {"-beta", "1.0", 0},
        {"+5", "1.0", 0},             {"1..2", "1.3", 0},        {"1.2.", "1.3", 0},
        {"1.-2", "1.3", 0},           {"1. 2", "1.3", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(app_update::compareSemver(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected)
            << c.a << " vs " << c.b;
}

TEST(AppUpdateConfigRead, WithoutAPlatformKeyCheckingIsOffAndThePlatformKeysAreNotRead)
{
    QStringList read;
    AppUpdateConfig::Reader reader;
    reader.getBool = [&read](const QString &key) {
        read << key;
        return true;
    };
    reader.getString = [&read](const QString &key) {
        read << key;
        return key == QLatin1String("app_update_optional_style") ? QStringLiteral(" BOTH ") : QStringLiteral("9.9.9");
    };
    reader.getInt = [&read](const QString &key) {
        read << key;
        return qint64(12);
    };

    const AppUpdateConfig none = AppUpdateConfig::read(reader, std::nullopt);
    EXPECT_FALSE(none.enabled);
    EXPECT_TRUE(none.latestVersion.isEmpty());
    EXPECT_TRUE(none.minSupportedVersion.isEmpty());
    EXPECT_TRUE(none.storeUrl.isEmpty());
    EXPECT_EQ(none.remindAfterHours, 12);
    EXPECT_EQ(none.optionalStyle, OptionalUpdateStyle::both);
    for (const QString &key : read) {
        EXPECT_FALSE(key.startsWith("app_update_latest_version_") || key.startsWith("app_update_min_supported_")
                     || key.startsWith("app_update_store_url_") || key == "app_update_check_enabled")
            << key.toStdString();
    }
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(none.evaluate(QStringLiteral("1.0.0"))));

    read.clear();
    const AppUpdateConfig mac = AppUpdateConfig::read(reader, QStringLiteral("macos"));
    EXPECT_TRUE(mac.enabled);
    EXPECT_EQ(mac.latestVersion, "9.9.9");
    EXPECT_TRUE(read.contains("app_update_latest_version_macos"));
    EXPECT_TRUE(read.contains("app_update_store_url_macos"));

    // This desktop build has no store platform: the compiled-in configuration decides nothing.
    EXPECT_FALSE(AppUpdateConfig::platformKey().has_value());
    EXPECT_FALSE(AppUpdateConfig::fromRemoteConfig().enabled);
}

TEST(AppUpdateConfigRead, StyleFromText)
{
    EXPECT_EQ(parseOptionalUpdateStyle("popup"), OptionalUpdateStyle::popup);
    EXPECT_EQ(parseOptionalUpdateStyle("  Popup "), OptionalUpdateStyle::popup);
    EXPECT_EQ(parseOptionalUpdateStyle("both"), OptionalUpdateStyle::both);
    EXPECT_EQ(parseOptionalUpdateStyle("banner"), OptionalUpdateStyle::banner);
    EXPECT_EQ(parseOptionalUpdateStyle(""), OptionalUpdateStyle::banner);
    EXPECT_EQ(parseOptionalUpdateStyle("sheet"), OptionalUpdateStyle::banner);
    EXPECT_EQ(styleName(OptionalUpdateStyle::popup), "OptionalUpdateStyle.popup");
}

TEST_F(AppUpdateTest, EvaluateDecides)
{
    const auto forced = std::get<ForcedUpdate>(config("", "1.3").evaluate("1.2.0"));
    EXPECT_EQ(forced.latestVersion, "1.3");
    EXPECT_EQ(forced.message, "This version is no longer supported. Please update to continue.");
    EXPECT_EQ(std::get<ForcedUpdate>(config("1.5", "1.3").evaluate("1.2.0")).latestVersion, "1.5");

    EXPECT_TRUE(std::holds_alternative<NoUpdate>(config("1.2").evaluate("1.2.0")));
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(config("1.1").evaluate("1.2.0")));
    const auto optional = std::get<OptionalUpdate>(config("1.2.1").evaluate("1.2.0"));
    EXPECT_EQ(optional.latestVersion, "1.2.1");
    EXPECT_EQ(optional.message, "Update to get the latest improvements and fixes.");
    EXPECT_EQ(optional.remindAfter, 48h);
    EXPECT_EQ(optional.bannerLabel, "New version available");

    // Letters never force nor offer; a disabled check or a blank running version decides nothing.
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(config("", "abc").evaluate("1.2.0")));
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(config("v2.0").evaluate("1.2.0")));
    AppUpdateConfig off = config("9.0", "5.0");
    off.enabled = false;
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(off.evaluate("1.0")));
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(config("9.0", "5.0").evaluate("  ")));
    // A blank minimum is not empty text: it is not a version, so it forces nothing.
    EXPECT_TRUE(std::holds_alternative<OptionalUpdate>(config("9.0", " ").evaluate("1.0")));

    for (const auto &[hours, expected] : {std::pair{qint64(0), 1h}, {qint64(1000), 720h}, {qint64(-5), 1h}, {qint64(7), 7h}}) {
        AppUpdateConfig c = config("2.0");
        c.remindAfterHours = hours;
        EXPECT_EQ(std::get<OptionalUpdate>(c.evaluate("1.0")).remindAfter, expected) << hours;
    }
    AppUpdateConfig unlabeled = config("2.0");
    unlabeled.bannerLabel.clear();
    EXPECT_EQ(std::get<OptionalUpdate>(unlabeled.evaluate("1.0")).bannerLabel, "A new version is available");
}

TEST_F(AppUpdateTest, StartUpDecisionLogsAFailedEvaluation)
{
    LogCapture log;
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(decideAppUpdate(std::nullopt, [] { return config("9.0"); })));
    EXPECT_TRUE(std::holds_alternative<OptionalUpdate>(decideAppUpdate(QStringLiteral("1.0"), [] { return config("9.0"); })));
    const AppUpdateDecision failed = decideAppUpdate(QStringLiteral("1.0"), []() -> AppUpdateConfig {
        throw std::runtime_error("remote configuration gone");
    });
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(failed));
    EXPECT_TRUE(log.contains("[main] AppUpdateConfig.evaluate failed: remote configuration gone"));
}

TEST_F(AppUpdateTest, ReminderIntervalsAndSkippedVersions)
{
    AppUpdateService &service = AppUpdateService::instance();
    EXPECT_TRUE(runTask(service.shouldShowOptional(48h, "1.4.0")));
    runTask(service.recordRemindLater());
    EXPECT_EQ(prefs().getInt("app_update_last_remind_at"), clock->nowUtc().toMSecsSinceEpoch());
    clock->advance(47h);
    EXPECT_FALSE(runTask(service.shouldShowOptional(48h, "1.4.0")));
    clock->advance(1h);
    EXPECT_TRUE(runTask(service.shouldShowOptional(48h, "1.4.0")));

    runTask(service.skipVersion("1.4.0"));
    EXPECT_EQ(prefs().getString("app_update_skipped_version"), "1.4.0");
    EXPECT_FALSE(prefs().getInt("app_update_last_remind_at").has_value());
    EXPECT_FALSE(runTask(service.shouldShowOptional(1h, "1.4.0")));
    EXPECT_TRUE(runTask(service.shouldShowOptional(1h, "1.5.0")));
    // A skipped key refuses whatever the stamp says.
    runTask(service.recordRemindLater());
    clock->advance(1000h);
    EXPECT_FALSE(runTask(service.shouldShowOptional(1h, "1.4.0")));
}

TEST_F(AppUpdateTest, StoreOpensOnlyWebAddresses)
{
    AppUpdateService &service = AppUpdateService::instance();
    LogCapture log;
    for (const char *address : {"https://store.example/a", "http://store.example/b", "macappstore://apps.apple.com/app/x",
                                "", "javascript:alert(1)", "file:///etc/passwd", "https://", "not an address"})
        service.openStore(QString::fromUtf8(address));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl("https://store.example/a"), QUrl("http://store.example/b"),
                                   QUrl("https://apps.apple.com/app/x")}));
}

TEST_F(AppUpdateTest, EffectiveDecisionIsTheOverrideElseTheDecision)
{
    AppUpdateProviders &providers = AppUpdateProviders::instance();
    QSignalSpy effective(&providers, &AppUpdateProviders::effectiveChanged);
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(providers.effective()));
    providers.setDecision(ForcedUpdate{"2.0", "https://store.example", "Old", "Too old", "Update"});
    EXPECT_TRUE(providers.forced());
    EXPECT_EQ(providers.forcedTitle(), "Old");
    EXPECT_EQ(effective.count(), 1);

    providers.simulateOptionalUpdate("popup", "9.9");
    const auto simulated = std::get<OptionalUpdate>(providers.effective());
    EXPECT_EQ(simulated.style, OptionalUpdateStyle::popup);
    EXPECT_EQ(simulated.title, "A new version is available");
    // The force-update screen follows the decision, not the override.
    EXPECT_TRUE(providers.forced());
    providers.setDecision(NoUpdate{});
    EXPECT_EQ(effective.count(), 2);
    providers.clearDebugOverride();
    EXPECT_TRUE(std::holds_alternative<NoUpdate>(providers.effective()));
    EXPECT_EQ(effective.count(), 3);

    providers.setDecision(ForcedUpdate{"2.0", "https://store.example/forced", "Old", "Too old", "Update"});
    providers.openForcedStore();
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://store.example/forced")});
}

TEST_F(AppUpdateTest, ForcedDecisionPinsTheRouterToTheForceUpdateScreen)
{
    OnboardingStatus::instance().setRow(true);
    AppRouter &router = AppRouter::instance();
    router.setUpdateDecision(decideAppUpdate(QStringLiteral("1.2.0"), [] { return config("", "1.3"); }));
    router.go("/");
    EXPECT_EQ(router.location(), "/force-update");
    router.go("/settings/shortcuts");
    EXPECT_EQ(router.location(), "/force-update");
    EXPECT_FALSE(router.canPop());

    router.setUpdateDecision(decideAppUpdate(QStringLiteral("1.2.0"), [] { return config("1.2.1"); }));
    router.go("/force-update");
    EXPECT_EQ(router.path(), "/");
}

TEST_F(AppUpdateTest, OptionalSheetOpensSixSecondsInWhenTheRemindersAllow)
{
    OptionalUpdateSheet &sheet = OptionalUpdateSheet::instance();
    sheet.setPresenterReady(true);
    AppUpdateProviders::instance().setDebugOverride(AppUpdateDecision(config("1.4.0").optionalUpdate("1.4.0")));
    {
        // A banner-only offer opens no sheet.
        bool result = true, done = false;
        auto runner = [&]() -> QCoro::Task<> {
            auto prompt = optionalUpdateAtLaunch(*clock, 6000ms);
            result = co_await prompt;
            done = true;
        };
        auto task = runner();
        clock->advance(6s);
        EXPECT_TRUE(done);
        EXPECT_FALSE(result);
    }

    OptionalUpdate popup = config("1.4.0").optionalUpdate("1.4.0");
    popup.style = OptionalUpdateStyle::both;
    AppUpdateProviders::instance().setDebugOverride(AppUpdateDecision(popup));
    QSignalSpy closeRequested(&sheet, &OptionalUpdateSheet::closeRequested);
    bool result = false, done = false;
    auto runner = [&]() -> QCoro::Task<> {
        auto prompt = optionalUpdateAtLaunch(*clock, 6000ms);
        result = co_await prompt;
        done = true;
    };
    auto task = runner();
    clock->advance(5999ms);
    EXPECT_FALSE(sheet.isOpen());
    clock->advance(1ms);
    ASSERT_TRUE(sheet.isOpen());
    EXPECT_EQ(sheet.versionLabel(), "v1.4.0");
    sheet.update();
    EXPECT_EQ(closeRequested.count(), 1);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://store.example/velmora")});
    sheet.finish();
    QCoreApplication::processEvents();
    EXPECT_TRUE(done);
    EXPECT_TRUE(result);
    EXPECT_TRUE(prefs().getInt("app_update_last_remind_at").has_value());

    // Within the reminder interval nothing opens; after "Skip" the version never opens again.
    done = false;
    auto again = runner();
    clock->advance(6s);
    EXPECT_TRUE(done);
    EXPECT_FALSE(result);
    sheet.open(popup);
    sheet.skip();
    sheet.finish();
    EXPECT_EQ(prefs().getString("app_update_skipped_version"), "1.4.0");
    clock->advance(100h);
    done = false;
    auto skipped = runner();
    clock->advance(6s);
    EXPECT_TRUE(done);
    EXPECT_FALSE(result);
    // A button on a closed sheet does nothing.
    sheet.later();
    EXPECT_EQ(closeRequested.count(), 2);
}

// The application shuts down inside the prompt's opening wait: the wait ends with the stop, no sheet opens then
// or when the six seconds would have passed, and nothing after the prompt starts.
TEST_F(AppUpdateTest, StoppingThePromptsInTheOpeningWaitOpensNothing)
{
    OptionalUpdateSheet &sheet = OptionalUpdateSheet::instance();
    sheet.setPresenterReady(true);
    OptionalUpdate popup = config("1.4.0").optionalUpdate("1.4.0");
    popup.style = OptionalUpdateStyle::popup;
    AppUpdateProviders::instance().setDebugOverride(AppUpdateDecision(popup));
    LibraryBanners banners;
    LaunchPrompts prompts;
    DesktopUpdateCenter desktop(DesktopInstallKind::none);
    wireAppUpdate(AppUpdateProviders::instance(), banners, prompts, desktop);
    prompts.setMounted([] { return true; });
    bool slotRan = false;
    prompts.addLaunchSlot([&slotRan]() -> QCoro::Task<> {
        slotRan = true;
        co_return;
    });

    auto run = prompts.run();
    clock->advance(5s);
    EXPECT_FALSE(run.isReady());
    prompts.stop();
    EXPECT_TRUE(run.isReady()) << "the wait ended with the stop";
    clock->advance(2s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet.isOpen());
    EXPECT_FALSE(slotRan);
    EXPECT_FALSE(prefs().getInt("app_update_last_remind_at").has_value());
    auto later = prompts.run();
    EXPECT_TRUE(later.isReady()) << "a stopped chain does not start again";
}

TEST_F(AppUpdateTest, BannerFollowsTheEffectiveDecision)
{
    LibraryBanners banners;
    LaunchPrompts prompts;
    DesktopUpdateCenter desktop(DesktopInstallKind::none);
    AppUpdateProviders &providers = AppUpdateProviders::instance();
    wireAppUpdate(providers, banners, prompts, desktop);
    EXPECT_FALSE(banners.showUpdate());

    OptionalUpdate offer = config("2.1.0").optionalUpdate("2.1.0");
    offer.style = OptionalUpdateStyle::both;
    providers.setDebugOverride(AppUpdateDecision(offer));
    EXPECT_TRUE(banners.showUpdate());
    EXPECT_EQ(banners.updateLabel(), QStringLiteral("New version available · v2.1.0"));
    EXPECT_EQ(banners.updateButtonText(), "Update now");
    banners.openUpdate();
    EXPECT_EQ(prefs().getInt("app_update_last_remind_at"), clock->nowUtc().toMSecsSinceEpoch());
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://store.example/velmora")});

    offer.style = OptionalUpdateStyle::popup;
    providers.setDebugOverride(AppUpdateDecision(offer));
    EXPECT_FALSE(banners.showUpdate());
    offer.style = OptionalUpdateStyle::banner;
    providers.setDebugOverride(AppUpdateDecision(offer));
    EXPECT_TRUE(banners.showUpdate());
    providers.clearDebugOverride();
    EXPECT_FALSE(banners.showUpdate());
}

namespace {

struct LaunchCheckTest : AppUpdateTest {
    QTemporaryDir work;
    HttpsFake fake{work.path()};
    QStringList calls;

    LaunchCheckTest()
    {
        const QByteArray package = "the new package";
        const QString sha = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
        fake.bodies["/desktop/latest.json"] =
            QStringLiteral(R"({"version":"1.4.0","build":57,"notes":"- Faster","packages":{"linux-deb":{"url":"%1","sha256":"%2","size":%3}}})")
                .arg(fake.url("/pkg/velmora_1.4.0.deb"), sha)
                .arg(package.size())
                .toUtf8();
    }
    std::unique_ptr<DesktopUpdateCenter> center(DesktopInstallKind kind, qint64 build = 56)
    {
        auto c = std::make_unique<DesktopUpdateCenter>(kind);
        c->setManifestUrl(QUrl(fake.url("/desktop/latest.json")));
        c->setInstalledBuild([build]() -> QCoro::Task<qint64> { co_return build; });
        c->setUpdaterSetup([this](DesktopUpdater &updater) {
            updater.setSslConfiguration(fake.trusting());
            updater.setDownloadParent(work.path());
            DesktopUpdater::Platform platform;
            platform.startDetached = [this](const QString &program, const QStringList &) {
                calls << program;
                return true;
            };
            platform.openOutside = [this](const QUrl &url) { calls << url.toString(); };
            platform.quit = [this] { calls << "quit"; };
            platform.appImagePath = [] { return QString(); };
            platform.processId = [] { return qint64(1); };
            updater.setPlatform(platform);
        });
        c->setPresenterReady(true);
        return c;
    }
    // Runs the launch check; a dialog that opens is answered with `answer` and closed.
    bool launch(DesktopUpdateCenter &c, std::function<void()> answer, int *dialogs)
    {
        QObject::connect(&c, &DesktopUpdateCenter::dialogRequested, &c, [&c, answer, dialogs] {
            ++*dialogs;
            QTimer::singleShot(0, &c, [&c, answer] {
                answer();
                c.dialogClosed();
            });
        });
        return runTask(c.launchPrompt());
    }
};

} // namespace

TEST_F(LaunchCheckTest, OffersANewerBuildUnlessPostponedOrSkipped)
{
    EXPECT_EQ(DesktopUpdateCenter::manifestPath(), "/desktop/latest.json");
    auto first = center(DesktopInstallKind::linuxDeb);
    int dialogs = 0;
    EXPECT_TRUE(launch(*first, [&] { first->later(); }, &dialogs));
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(first->dialogModel()->version().startsWith("1.4.0"));
    EXPECT_TRUE(first->dialogModel()->hasManifest());
    EXPECT_EQ(prefs().getInt("app_update_last_remind_at"), clock->nowUtc().toMSecsSinceEpoch());
    EXPECT_TRUE(fake.requested.contains("/desktop/latest.json"));

    // "Later" postpones the next launch's dialog for 48 hours.
    auto second = center(DesktopInstallKind::linuxDeb);
    dialogs = 0;
    clock->advance(47h);
    EXPECT_FALSE(launch(*second, [] {}, &dialogs));
    EXPECT_EQ(dialogs, 0);
    clock->advance(1h);
    auto third = center(DesktopInstallKind::linuxDeb);
    EXPECT_TRUE(launch(*third, [&] { third->skip(); }, &dialogs));
    EXPECT_EQ(prefs().getString("app_update_skipped_version"), "1.4.0+57");

    // A skipped release stays quiet; a copy already on the manifest's build is up to date.
    dialogs = 0;
    auto fourth = center(DesktopInstallKind::linuxDeb);
    EXPECT_FALSE(launch(*fourth, [] {}, &dialogs));
    prefs().remove("app_update_skipped_version");
    auto current = center(DesktopInstallKind::linuxDeb, 57);
    EXPECT_FALSE(launch(*current, [] {}, &dialogs));
    EXPECT_EQ(current->currentUpdater()->state().phase, DesktopUpdatePhase::upToDate);
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(LaunchCheckTest, UnsupportedCopiesAndUnreachableManifestsShowNothing)
{
    int dialogs = 0;
    const qsizetype before = fake.requested.size();
    auto store = center(DesktopInstallKind::store);
    EXPECT_FALSE(store->supported());
    EXPECT_FALSE(launch(*store, [] {}, &dialogs));
    EXPECT_EQ(fake.requested.size(), before);

    LogCapture log;
    auto missing = center(DesktopInstallKind::linuxTar);
    missing->setManifestUrl(QUrl(fake.url("/nowhere.json")));
    EXPECT_FALSE(launch(*missing, [] {}, &dialogs));
    EXPECT_EQ(missing->currentUpdater()->state().phase, DesktopUpdatePhase::failed);
    EXPECT_TRUE(log.contains("[DesktopUpdater] check failed: "));
    EXPECT_EQ(dialogs, 0);
}

TEST_F(LaunchCheckTest, ACheckStillOutAtTheExitEndsWhileTheLoopTurns)
{
    // The manifest's answer stops before its body: the check waits for it as for a slow network.
    fake.stallAfter["/desktop/latest.json"] = 0;
    auto c = center(DesktopInstallKind::linuxDeb);
    auto prompt = c->launchPrompt();
    ASSERT_TRUE(waitUntil([&] { return fake.requested.contains("/desktop/latest.json"); }));
    QTest::qWait(50);
    ASSERT_FALSE(prompt.isReady());

    c->abortForExit();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    ASSERT_TRUE(prompt.isReady());
    EXPECT_FALSE(runTask(prompt));
    EXPECT_EQ(c->currentUpdater()->state().phase, DesktopUpdatePhase::failed);
}
