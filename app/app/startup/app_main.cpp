#include "app/startup/app_main.h"

#include "app/launch_prompts.h"
#include "app/lifecycle_conductor.h"
#include "app/root_view.h"
#include "app/startup/account_clean_up.h"
#include "app/startup/automation.h"
#include "app/startup/catalogue_links.h"
#include "app/startup/feature_links.h"
#include "app/startup/listening_links.h"
#include "app/startup/neighbour_answers.h"
#include "app/startup/stored_choices.h"
#include "core/ads/ads_config.h"
#include "core/ads/ads_manager.h"
#include "core/ads/app_open_ads.h"
#include "core/app_update/app_update_config.h"
#include "core/app_update/app_update_provider.h"
#include "core/app_update/desktop/desktop_update_center.h"
#include "core/database/database_service.h"
#include "core/desktop/desktop_motion.h"
#include "core/desktop/desktop_open_files.h"
#include "core/desktop/desktop_window.h"
#include "core/desktop/linux_desktop_entry.h"
#include "core/logging/log.h"
#include "core/network/api_address.h"
#include "core/network/api_server_pool.h"
#include "core/network/dio_client.h"
#include "core/network/supabase_service.h"
#include "core/notifications/notification_payload.h"
#include "core/notifications/notification_service.h"
#include "core/platform/app_data_dir.h"
#include "core/platform/clock.h"
#include "core/platform/freed_memory.h"
#include "core/platform/signal_wait.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/router/app_router.h"
#include "core/router/launch_resume.h"
#include "core/router/onboarding_status.h"
#include "core/startup/startup_steps.h"
#include "core/startup/startup_trace.h"
#include "core/state/exit_waits.h"
#include "core/storage/storage_io.h"
#include "core/theme/active_theme.h"
#include "core/theme/interface_fonts.h"
#include "core/theme/theme_mode.h"
#include "features/audiobooks/player/media_player_title.h"
#include "features/auth/data/progress_flusher.h"
#include "features/auth/presentation/account_wiring.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/backup/data/backup_restore_service.h"
#include "features/book_cloud/presentation/book_cloud_service.h"
#include "features/book_intake/domain/dropped_files.h"
#include "features/book_intake/presentation/book_intake_hub.h"
#include "features/book_servers/data/server_progress_sync.h"
#include "features/books/data/local_book_importer.h"
#include "features/books/domain/local_import_queue.h"
#include "features/books/sync/book_sync_scheduler.h"
#include "features/byo/webview/web_html_fetcher.h"
#include "features/comments/presentation/comment_blocklist.h"
#include "features/comments/presentation/comment_quick_links.h"
#include "features/community/profile/profile_notifier.h"
#include "features/community/screens/social_screen_models.h"
#include "features/discover/data/discover_sources.h"
#include "features/feedback/presentation/feedback_wiring.h"
#include "features/glossary/presentation/rule_pack_export_model.h"
#include "features/library_updates/library_sweep.h"
#include "features/library_updates/novels_by_staleness.h"
#include "features/onboarding/domain/welcome_novel.h"
#include "features/reader/data/custom_font_registry.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/screen/reader_screen_controller.h"
#include "features/stats/wiring/stats_wiring.h"
#include "features/tts/data/qt_system_synthesiser.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>
#include <optional>

// The start, in order (each step is a function below or a wiring file beside this one):
//   start()        the features' links to one another, then run();
//   run()          every independent step started at once and timed, the stored choices read, then what the
//                  first frame needs awaited in a fixed order (the network, the data, the fonts, the update
//                  decision, the resume stack, the window), each wait ending the start if a close came meanwhile;
//   startUi()      the router, the screens and the services the views reach, then the root view under the
//                  launch screen;
//   deferredInit() once the first frame is drawn and the root is built: the notices (awaited), then the
//                  background steps, owned by m_background, each timed one checking that the run is still on.
// endRun() ends it all once, from a quit, a window's close or a lost display.

namespace {

// The application's run while it lives, for the toolkit's message handler; the handler it replaced.
AppMain *s_running = nullptr;
QtMessageHandler s_toolkitHandler = nullptr;

// Runs `task` to its end (at most `limit`), delivering only the events posted to this thread: the answers of the
// database's worker, the file writers and the players, and the coroutines they resume. Neither timers nor the
// window system's events are turned, for a run whose window system is gone.
void finishThroughPostedEvents(QCoro::Task<> task, std::chrono::milliseconds limit)
{
    const auto done = std::make_shared<bool>(false);
    auto running = [](QCoro::Task<> inner, std::shared_ptr<bool> finished) -> QCoro::Task<> {
        try {
            co_await inner;
        } catch (...) {
            logLine(QStringLiteral("main"), QStringLiteral("ending the run: ") + describeException(std::current_exception()));
        }
        *finished = true;
    }(std::move(task), done);
    Q_UNUSED(running);
    const QDeadlineTimer deadline(limit);
    while (!*done && !deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents();
        if (!*done)
            QThread::msleep(2);
    }
}
} // namespace

AppMain::AppMain(QStringList arguments, QQuickWindow *window, QObject *parent)
    : QObject(parent), m_arguments(std::move(arguments)), m_window(window)
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppMain::shutdown);
    s_running = this;
    s_toolkitHandler = qInstallMessageHandler(&AppMain::onToolkitMessage);
}

void AppMain::onToolkitMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The X11 platform says so (from its event handling, or Xlib's I/O error handler) right before it ends the
    // process with exit(): the services were then destroyed with the views still up, and one that asked for
    // another while the scope was being reset threw out of a destructor.
    static bool lost = false;
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke")) && QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()
        && s_running && !std::exchange(lost, true)) {
        if (s_toolkitHandler)
            s_toolkitHandler(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(message));
        s_running->endForLostDisplay();
        return;
    }
    if (s_toolkitHandler)
        s_toolkitHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void AppMain::endForLostDisplay()
{
    logRaw(QStringLiteral("[main] the display went away: ending the run as a quit does"));
    m_shuttingDown = true;
    auto players = DesktopWindow::instance().releasePlayersBounded();
    finishThroughPostedEvents(std::move(players), std::chrono::milliseconds(DesktopWindow::kReleasePlayersBoundMs));
    endRun([](QCoro::Task<> task) { finishThroughPostedEvents(std::move(task), std::chrono::seconds(10)); });
    // Then the toolkit's exit() as before, now with nothing left in the scope to take down.
}

AppMain::~AppMain()
{
    if (auto *scheduler = dynamic_cast<LiveBookSyncScheduler *>(AppScope::instance().find<BookSyncScheduler>()))
        scheduler->removeShelfListener(m_bookShelfListener);
}

QCoro::Task<> AppMain::guard(QString label, std::function<QCoro::Task<>()> action)
{
    return guardStartupStep(std::move(label), std::move(action));
}

QCoro::Task<> AppMain::applyEinkReaderSeed(PreferenceStore &prefs, ReaderPrefsNotifier &reader)
{
    if (!AppEinkModeNotifier::takeReaderSeedMarker(prefs))
        co_return;
    auto write = reader.updatePrefs([](const ReaderPrefs &current) {
        return current.copyWith({.theme = QStringLiteral("eink")});
    });
    co_await write;
}

void AppMain::start()
{
    // What the features ask of one another, before anything has started.
    linkFeatures();
    m_running.emplace(run());
}

QCoro::Task<> AppMain::run()
{
    StartupTrace &trace = StartupTrace::instance();
    trace.begin();

    DesktopOpenFiles::launchArguments() = m_arguments;

    // The UI binding is the host's QGuiApplication, already running.

    // Make this copy the desktop's handler of its links; never awaited, never fatal.
    m_background.push_back(LinuxDesktopEntry::ensure());
    // The desktop's reduced-motion setting, before the first screen moves.
    DesktopMotion::follow();

    // The media engine's players name themselves after the application. The engine's library itself is loaded
    // by the first player: most sessions never play a sound, and loading it costs a fifth of a second.
    setMediaPlayerTitle(QStringLiteral("Velmora"));

    // The window set-up starts now and is awaited only just before the root view is built: nothing in between
    // needs the window's bounds or state.
    DesktopWindow &desktopWindow = DesktopWindow::instance();
    desktopWindow.setCloseDatabase([this]() -> QCoro::Task<> {
        // A close that comes while the start-up still runs (SIGTERM, the caption button) ends it here: the
        // root view and the work after the first frame are not started against a closing database.
        m_shuttingDown = true;
        // One turn first: the close can come from a handler inside the view (the caption's close button), which
        // must have returned before the view goes.
        auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await turn;
        endBeforeDatabaseClose();
        auto close = DatabaseService::instance().closeForExit();
        co_await close;
    });
    auto windowInit = desktopWindow.init(m_window.data());

    // No crash-report or analytics back end is started on this platform.
    trace.mark(QStringLiteral("firebase"));

    // The interface faces before the window shows: a face added after the window was made has the window drop
    // every font engine and lay all of its text out again at its next frame. Registered now, that frame is the
    // empty one before the root view, not the root view's first.
    loadInterfaceFonts();

    // The independent steps, all started now and awaited below in the order the first frame needs them.
    auto remoteConfig = trace.timed(QStringLiteral("remote_config"), RemoteConfigManager::instance().init());
    auto sharedPrefs = trace.timed(QStringLiteral("shared_prefs"), obtainPreferenceStore());
    auto database = trace.timed(QStringLiteral("database"), initDatabase());
    auto storageRoots = trace.timed(QStringLiteral("storage_roots"), initStorageRoots());
    auto supabase = trace.timed(QStringLiteral("supabase"),
                                guard(QStringLiteral("Supabase.init"), [] { return SupabaseService::init(); }));
    auto apiOverride = trace.timed(QStringLiteral("api_override"),
                                   guard(QStringLiteral("ApiBaseUrlOverride.preload"), []() -> QCoro::Task<> {
                                       ApiBaseUrlOverride::preload();
                                       co_return;
                                   }));
    auto packageInfo = trace.timed(QStringLiteral("package_info"), packageVersion());
    auto sharedIntent = trace.timed(QStringLiteral("shared_intent"), initialSharedMedia());

    PreferenceStore *store = nullptr;
    try {
        store = co_await std::move(sharedPrefs);
    } catch (...) {
        const QString reason = describeException(std::current_exception());
        logRaw(QStringLiteral("[main] cannot open the preference store, Velmora cannot start: ") + reason);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
        co_return;
    }

    // Preference-backed notifiers: read once, synchronously, before the first frame, so the first frame already
    // shows the user's theme, accent and layout.
    PreferenceStore &prefs = *store;
    AppThemeModeNotifier::load(prefs);
    if (!AppEinkModeNotifier::isSet(prefs)) {
        auto detection = trace.timed(QStringLiteral("eink_detect"), detectAndSeedEinkMode(prefs));
        co_await std::move(detection);
    }
    // The stored look, language and layout of the shell, and the reader's launch choices.
    loadStoredChoices(prefs);
    installShellHooks();
    trace.mark(QStringLiteral("prefs"));

    co_await std::move(remoteConfig);
    co_await std::move(apiOverride);
    auto apiPool = trace.timed(QStringLiteral("api_pool"),
                               guard(QStringLiteral("ApiServerPool.preload"), [store]() -> QCoro::Task<> {
                                   ApiServerPool::instance().preload(*store);
                                   co_return;
                               }));
    co_await std::move(apiPool);
    DioClient::instance().init();
    // Pages the service cannot reach are fetched in the embedded browser, hosted by the root window.
    installWebHtmlFetcher(m_window.data());
    trace.mark(QStringLiteral("network"));

    co_await std::move(storageRoots);
    co_await std::move(database);
    co_await std::move(supabase);
    if (m_shuttingDown)
        co_return;
    // A restore the last run did not finish is finished or undone before anything reads the library.
    auto restoreRecovery = guard(QStringLiteral("BackupRestoreService.recoverInterrupted"), []() -> QCoro::Task<> {
        auto recover = BackupRestoreService::recoverInterrupted(DatabaseService::instance().db(), appDataDirectory());
        co_await recover;
    });
    co_await std::move(restoreRecovery);
    installBackupHooks();
    // The onboarding row decides the first screen: its read starts now, beside the font and the resume lookup,
    // so the first build is the right route instead of the library and then the onboarding over it.
    OnboardingStatus::instance().watchDatabase();
    // The account layer: the session ladder behind the shared client, the account state and sign-in links.
    installAccounts();
    // Sign-out and deletion forget the community's cached channels and posts and the watched posts.
    if (auto *accounts = dynamic_cast<AuthNotifier *>(&AuthActions::instance()))
        installAccountCleanUps(accounts->followUps());
    // The rule packs' "Share to community" opens the rules channel's composer with the pack's link.
    RulePackExportModel::communityShare() = [](const QString &link, QObject *origin) {
        shareRulePackToCommunity(link, origin);
    };

    // The reader's imported font before the first frame: at most 3 s, a crash in an earlier load undone.
    CustomFontRegistry::installLookup();
    auto customFont = trace.timed(QStringLiteral("custom_font"),
                                  guard(QStringLiteral("loadActiveCustomFont"),
                                        [] { return CustomFontRegistry::instance().loadActiveCustomFont(); }));
    co_await std::move(customFont);
    if (m_shuttingDown)
        co_return;
    trace.mark(QStringLiteral("data"));

    // The store-update decision for the running version (NoUpdate without one; the desktop copies have no
    // store platform, so the check is off unless the developer override sets a decision).
    const std::optional<QString> version = co_await std::move(packageInfo);
    m_updateDecision = decideAppUpdate(version, [] { return AppUpdateConfig::fromRemoteConfig(); });
    AppUpdateProviders::instance().setDecision(m_updateDecision);

    const std::optional<QString> shared = co_await std::move(sharedIntent);
    // Resume is skipped for a shared item or a forced update.
    const bool skipResume = shared.has_value() || isForcedUpdate(m_updateDecision);
    auto resume = resolveResumeStack(prefs, skipResume);
    m_resumeStack = co_await resume;
    if (m_shuttingDown)
        co_return;
    // The worker answers in order, so the onboarding row read before the resume is normally in already.
    if (OnboardingStatus::instance().isLoading()) {
        auto onboarding = nextSignal(&OnboardingStatus::instance(), &OnboardingStatus::changed);
        co_await onboarding;
        if (m_shuttingDown)
            co_return;
    }
    // A run that ended between the onboarding's end and the welcome novel's seeding (a crash, a killed
    // process) left the row saying done and no guide: it is seeded now, before the library is first shown.
    if (const std::optional<OnboardingStateLocal> row = OnboardingStatus::instance().row();
        row && row->completed && !row->welcomeNovelSeededAt) {
        auto seed = WelcomeNovelSeeder::instance().seedIfNeeded();
        co_await seed;
        if (m_shuttingDown)
            co_return;
    }
    // A library pull that lands before the reopened reader exists leaves that reader's place to it.
    if (!m_resumeStack.isEmpty()) {
        if (const std::optional<QString> family = ReaderSessionStore::read(prefs))
            ReaderPlaceHolds::holdForLaunch(*family);
    }
    trace.mark(QStringLiteral("resume"));

    // The window keeps the bounds the user left it with and closes through the close sequence.
    co_await std::move(windowInit);
    if (m_shuttingDown)
        co_return;
    startUi();
}

void AppMain::startUi()
{
    if (!m_window || m_shuttingDown)
        return;
    ActiveTheme::instance().paintWindow(*m_window);
    m_window->setTitle(QStringLiteral("Velmora"));
    // The router starts at "/"; the redirect moves it where the onboarding row, read already, and the update
    // decision say it belongs.
    AppRouter &router = AppRouter::instance();
    router.setUpdateDecision(m_updateDecision);
    router.followOnboarding();
    router.go(QStringLiteral("/"));
    LifecycleConductor::instance().attach(m_window);
    startAutomation(m_window, this);
    registerScreens();
    // The shelves' and catalogues' links: today's lamps, the update banner and prompts, the free catalogues.
    linkShelvesAndCatalogues();
    // Speech, the characters' voices, the reader's speech bar and the audiobook controller.
    installListening();
    // Statistics, experience, coins and achievements with their celebrations, and the progress pages.
    installProgression();
    // The comment lists hide the authors this device blocked.
    installCommentBlocklist(this);
    // The words said through speech, and the soundscape beside speech.
    installSoundscape();
    // The reader's community profile: the account screen's source, loaded again with every account change.
    ProfileNotifier::install();
    // One answerer for the settings hub's rows the areas fill; the share cards name the reader by that profile.
    installSettingsNeighbours();
    // Every report entry opens the feedback sheet.
    installFeedbackSheet();
    // Live comment lists drop their realtime channels while the window is away and make them again on return.
    installComments([](std::function<void()> f) { LifecycleConductor::instance().onPause(std::move(f)); },
                    [](std::function<void()> f) { LifecycleConductor::instance().onResume(std::move(f)); });
    m_rootView = std::make_unique<RootView>(m_window, m_resumeStack);
    const bool resumed = !m_resumeStack.isEmpty();
    // The work after the first frame also waits for the root the launch screen covers: the launch prompts and
    // links need its presenters, and meanwhile it would only slow that build down.
    auto awaited = std::make_shared<int>(2);
    auto startDeferred = [this, awaited, resumed] {
        if (--*awaited != 0 || m_shuttingDown)
            return;
        m_background.push_back(guard(QStringLiteral("eink reader seed"), [] {
            return applyEinkReaderSeed(AppScope::instance().prefs(), ReaderPrefsNotifier::instance());
        }));
        m_background.push_back(deferredInit(resumed));
    };
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto reported = std::make_shared<bool>(false);
    *connection = connect(m_window, &QQuickWindow::frameSwapped, this, [this, connection, reported, resumed, startDeferred] {
        // Each frame the render thread swaps before this first call runs queues a call of its own, and
        // disconnecting does not take those back: only the first one reports.
        if (std::exchange(*reported, true) || m_shuttingDown)
            return;
        disconnect(*connection);
        StartupTrace::instance().reportFirstFrame(resumed);
        // Book files named on the command line start importing now, beside the root's build rather than after
        // it: the import needs the database and the queue, not the views, and its notice and the reader it
        // opens wait for the navigator themselves.
        BookIntakeHub::instance().importLaunchFiles();
        emit firstFrameReported(resumed);
        startDeferred();
    }, Qt::QueuedConnection);
    m_rootView->loadUnderSplash(startDeferred);
}

QCoro::Task<> AppMain::deferredInit(bool resumedIntoReader)
{
    // The flag only matters to app-open ads, which this platform does not have.
    Q_UNUSED(resumedIntoReader);
    // Ads are switched off for every user, so the managers only ever answer at their guards; the ready signal
    // still completes, once, before anything that waits for it.
    AdsManager::instance().setAdsDisabled(adsDisabledForUser());
    AdsManager::instance().setRewardedDisabled(rewardedAdsDisabled());
    AdsManager::instance().markSdkReady();
    AppOpenAdManager::instance().setAdsDisabled(adsDisabledForUser());
    // Desktop notices, awaited before the reminders plan theirs: a tap brings the window forward and follows the
    // notice's payload. Without a session bus or a notification server, showing logs one line and the inbox
    // still records.
    auto notifications = guard(QStringLiteral("NotificationService.init"),
                               [window = QPointer<QQuickWindow>(m_window)]() -> QCoro::Task<> {
                                   NotificationService::instance().init();
                                   NotificationService::instance().setLiveTapHandler(
                                       [window](const NotificationPayload &payload) {
                                           if (window) {
                                               window->show();
                                               window->raise();
                                               window->requestActivate();
                                           }
                                           NotificationRouter::handleTap(AppRouter::instance(), payload);
                                       });
                                   co_return;
                               });
    co_await std::move(notifications);
    if (m_shuttingDown)
        co_return;
    // Everything below is started and never awaited. The fetch recipes' manifest, the reminders, the caches and
    // the sweeps of what a killed run left behind first.
    startHousekeeping();
    // The tier, the decorations and the inbox follow the window away and back, and so do the account's syncs.
    followForeground();
    wireBookSync();
    // The book cloud watches the cloud-only books' rows: newly arrived ones start a download pass.
    BookCloud::instance().watchRemoteBooks();
    // The book sync's pending changes and the download engine follow the window away and back.
    followForegroundTransfers();
    // The sites of the library's novels show up among the Discover sources, 8 s after the first frame.
    m_background.push_back([](QPointer<AppMain> self) -> QCoro::Task<> {
        auto wait = AppScope::instance().clock().delay(std::chrono::seconds(8), self.data());
        co_await wait;
        if (!self || !self->m_rootView)
            co_return;
        try {
            auto backfill = DiscoverSources::instance().custom().backfillFromLibrary();
            co_await backfill;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("App"), QStringLiteral("custom-source backfill failed: ") + QString::fromUtf8(e.what()));
        }
        // The last of the start's timed steps. What the steps before it touched after the launch screen's release
        // (the update check's network stack, the library's chapter check, this read) goes once it is quiet, as
        // after a move: otherwise a start that stays on its first screen keeps those pages or not by whether each
        // step came before or after that release, which the start's speed decides.
        FreedMemory::releaseWhenQuiet();
    }(QPointer<AppMain>(this)));
    // The shelf's update-status badge counts the manual novels overdue for a check, following the table.
    NovelsByStaleness::instance();
    // Comics read from a Komga server tell it their page for as long as the application runs.
    AppScope::instance().get<ServerProgressSync>();
    // The library's new chapters, 5 s after the first frame, forced (the resume sweeps are throttled).
    m_background.push_back([](QPointer<AppMain> self) -> QCoro::Task<> {
        auto wait = AppScope::instance().clock().delay(std::chrono::seconds(5), self.data());
        co_await wait;
        if (!self || !self->m_rootView || self->m_shuttingDown)
            co_return;
        try {
            auto sweep = LibrarySweepCoordinator::instance().run(true);
            co_await sweep;
        } catch (...) {
            logLine(QStringLiteral("LibrarySweep"), QStringLiteral("start-up sweep failed: ") + describeException(std::current_exception()));
        }
    }(QPointer<AppMain>(this)));
    // The launch prompts (at most one of the update prompts and what's new), then the launch slots.
    m_background.push_back(LaunchPrompts::instance().run());
    emit deferredInitDone();
    co_return;
}

void AppMain::shutdown()
{
    endRun([](QCoro::Task<> task) { QCoro::waitFor(std::move(task)); });
}

void AppMain::endRun(const std::function<void(QCoro::Task<>)> &finish)
{
    if (std::exchange(m_ended, true))
        return;
    logRaw(QStringLiteral("[main] shutting down"));
    CommentBlocklist::install(nullptr);
    m_shuttingDown = true;
    // A launch prompt still in its opening seconds ends without opening anything over the closing window.
    if (LaunchPrompts *prompts = AppScope::instance().find<LaunchPrompts>())
        prompts->stop();
    endBeforeDatabaseClose();
    // Bounded and never failing: the database is closed before the process goes (the window's close sequence
    // has usually closed it already).
    finish(DatabaseService::instance().closeForExit());
    AppScope::instance().reset();
    if (s_running == this)
        s_running = nullptr;
}

void AppMain::endBeforeDatabaseClose()
{
    // A reader still open ends first: its end writes the reading seconds it held and the coins they earn.
    ReaderScreenController::endAll();
    // The system voice's plugin, in an utterance's first moments, still sets up its sound stream on its own
    // thread; the teardown below (the views, the players) crashed it then. Bounded: those moments pass or end.
    QtSystemSynthesiser::settleFirstMoments(2000);
    // Then the views: a reader's position is handed over and a comic's reading time written as they go. Left
    // to the quit, they went after the window's close sequence had closed the database, and were lost.
    m_rootView.reset();
    // Time still counting for a reader or player nothing ended is written before the close too.
    flushReadingTime();
    // The ad gate's callbacks reach the soundscape and speech, which go before the gate does. A start that ended
    // before its window made no conductor, and must not make one now: making one reads the stored interface
    // language, and a start that cannot open the preference store would end in an uncaught error.
    if (LifecycleConductor *conductor = AppScope::instance().find<LifecycleConductor>())
        conductor->stopQuietingAds();
    // Book files this start was given and had not taken in yet (the quit came before the first frame) are kept
    // for the next start.
    if (!bookFilesAmongArguments(DesktopOpenFiles::launchArguments()).isEmpty())
        BookIntakeHub::instance().keepUnusedLaunchFiles();
    // The import queue learns first that the run is ending, so that the imports the importer is about to end are
    // kept for the next start rather than settled as cancelled (and forgotten), and nothing queued starts.
    if (LocalImportQueue *imports = AppScope::instance().find<LocalImportQueue>())
        imports->endWaitsForExit();
    // Imports still running end now: their waits end at once, their parses at the reader's next check, and their
    // temporary copies and partly written books go. Before the waits below, so that the workers those waits
    // wait for are already stopping.
    LocalBookImporter::endWaitsForExit();
    // Stored files still being written are finished first (bounded).
    StorageIo::waitForIdle(std::chrono::milliseconds(2000));
    // So is work handed to the thread pool (a search index folding chapter titles, bounded): its answer comes
    // back through the event loop, which the database's close still turns, so the coroutine waiting for it
    // ends instead of staying suspended past the last turn.
    QThreadPool::globalInstance()->waitForDone(2000);
    // Every wait that only an answer from outside would end (the speech daemon still connecting or owing a list
    // of voices, a voice that never reports) is ended while the loop still turns, so the coroutines waiting
    // end instead of staying suspended past its last turn; from here on such work gives up at once.
    ExitWaits::endAll();
    // The server import jobs are no longer followed: no poll goes out and nothing is mirrored into the closing
    // database. Their rows stay, and the next start follows them again.
    if (BookIntakeHub *intake = AppScope::instance().find<BookIntakeHub>())
        intake->stopFollowingJobs();
    // Likewise the update check or download still out (a launch prompt waits for it).
    if (DesktopUpdateCenter *updates = AppScope::instance().find<DesktopUpdateCenter>())
        updates->abortForExit();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}
