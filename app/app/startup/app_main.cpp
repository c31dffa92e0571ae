#include "features/audiobooks/player/media_player_title.h"
#include "features/audiobooks/presentation/audiobook_service.h"
#include "features/cosmetics/clocks/cosmetics_clocks.h"
#include "features/cosmetics/painting/cached_pictures.h"
#include "features/library/presentation/screens/library_shelf_controller.h"
#include "features/auth/domain/account_state.h"
#include "features/library_updates/bookmark_transfer_sources.h"
#include "features/library_updates/library_sweep.h"
#include "features/library_updates/live_update_checker.h"
#include "features/library_updates/new_chapter_service.h"
#include "features/library_updates/novels_by_staleness.h"
#include "features/discover/catalogs/views/gutenberg_views.h"
#include "features/notifications/presentation/notification_feed.h"
#include "core/ads/ads_config.h"
#include "core/ads/ads_manager.h"
#include "core/ads/ads_frequency_guard.h"
#include "core/ads/app_open_ads.h"
#include "core/analytics/analytics_service.h"
#include "core/notifications/notification_service.h"
#include "core/perf/perf_tier.h"
#include "app/startup/app_main.h"
#include "app/startup/account_clean_up.h"

#include "features/ambience/ui/ambience_service.h"

#include "features/tts/data/installed_model_registry.h"
#include "features/tts/data/qt_system_synthesiser.h"
#include "features/tts/data/tts_startup_reconciler.h"
#include "features/tts/casting/casting_wiring.h"
#include "features/books/data/local_book_importer.h"
#include "features/books/domain/local_import_queue.h"
#include "features/tts/presentation/providers/tts_notifier.h"
#include "features/tts/presentation/speech_service.h"
#include "features/vocabulary/presentation/vocabulary_models.h"
#include "features/tts/views/system_voice_rules.h"
#include "features/tts/views/tts_playback.h"
#include "features/tts/views/tts_links.h"
#include "features/tts/cast_views/cast_models.h"
#include "features/tts/casting/casting_wiring.h"
#include "features/ambience/ui/ambience_service.h"
#include "features/ambience/presentation/ambience_controller.h"

#include "features/discover/data/discover_sources.h"
#include "app/startup/app_update_wiring.h"
#include "app/startup/novel_page_links.h"
#include "app/startup/shelf_refresh.h"

#include "app/root_view.h"
#include "core/config/preference_store.h"
#include "core/database/chapter_cache_eviction.h"
#include "core/app_update/app_update_config.h"
#include "core/app_update/app_update_provider.h"
#include "core/app_update/desktop/desktop_update_center.h"
#include "core/database/database_service.h"
#include "core/desktop/desktop_open_files.h"
#include "features/book_intake/domain/dropped_files.h"
#include "core/desktop/desktop_window.h"
#include "core/desktop/sidebar_layout.h"
#include "core/shortcuts/app_shortcuts_host.h"
#include "core/shortcuts/shortcut_bindings_notifier.h"
#include "core/desktop/desktop_motion.h"
#include "core/desktop/linux_desktop_entry.h"
#include <QDir>
#include "core/logging/log.h"
#include "core/network/api_address.h"
#include "core/network/api_server_pool.h"
#include "core/network/app_review_service.h"
#include "core/network/connectivity_guard.h"
#include "core/network/dio_client.h"
#include "core/network/supabase_service.h"
#include "features/auth/data/progress_flusher.h"
#include "features/book_servers/data/server_progress_sync.h"
#include "features/byo/recipes/recipe_repository.h"
#include "features/books/seams/book_reader_links.h"
#include "features/auth/presentation/account_lifecycle.h"
#include "features/ai/wiring/ai_wiring.h"
#include "features/book_search/presentation/book_search_qml.h"
#include "features/dictionary/presentation/dictionary_qml.h"
#include "features/dictionary/presentation/dictionary_sheet_model.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/circles/presentation/circles_screens.h"
#include "features/lamps/presentation/providers/lamps_providers.h"
#include "features/circles/presentation/providers/circles_providers.h"
#include "features/community/screens/social_screen_models.h"
#include "features/glossary/presentation/rule_pack_export_model.h"
#include "features/community/moderation/community_moderation_wiring.h"
#include "features/community/moderation/blocked_users.h"
#include "features/community/profile/profile_notifier.h"
#include "features/feedback/presentation/feedback_wiring.h"
#include "features/comments/presentation/comment_blocklist.h"
#include "features/glossary/presentation/glossary_qml.h"
#include "features/glossary/wiring/glossary_wiring.h"
#include "features/story/ask/presentation/story_ask_wiring.h"
#include "features/story/codex/presentation/story_codex_wiring.h"
#include "features/story/notes/presentation/story_notes_wiring.h"
#include "features/story/summary/story_summary_wiring.h"
#include "features/story/wiring/story_wiring.h"
#include "features/reader/screen/reader_screen_controller.h"
#include "features/stats/data/reading_time_recorder.h"
#include "features/stats/wiring/stats_wiring.h"
#include "features/cultivation/live/live_cultivation_tracker.h"
#include "features/achievements/live/achievement_engine.h"
#include "features/achievements/presentation/achievement_celebrations.h"
#include "features/wallet/presentation/wallet_view.h"
#include "features/wallet/presentation/wallet_wiring.h"
#include "features/wallet/presentation/check_in/daily_check_in.h"
#include "features/cultivation/views/progress_views_wiring.h"
#include "features/cultivation/views/progress_model.h"
#include "features/wallet/presentation/providers/wallet_notifier.h"
#include "features/settings/seams/settings_neighbours.h"
#include "features/auth/presentation/account_wiring.h"
#include "features/reader/presentation/providers/custom_fonts_notifier.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/ai/data/ai_keys.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "core/remote_config/remote_config_manager.h"
#include "app/launch_prompts.h"
#include "app/lifecycle_conductor.h"
#include "app/startup/automation.h"
#include "core/router/app_locale.h"
#include "core/router/app_router.h"
#include "core/router/launch_resume.h"
#include "core/router/nav_prefs.h"
#include "core/router/onboarding_status.h"
#include "features/onboarding/domain/welcome_novel.h"
#include "core/router/resume_last_read_notifier.h"
#include "app/root_shell.h"
#include "features/book_intake/presentation/book_intake_hub.h"
#include "core/startup/startup_steps.h"
#include "core/startup/startup_trace.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "core/storage/character_portrait_storage.h"
#include "core/storage/cover_storage.h"
#include "core/storage/reader_background_storage.h"
#include "features/library/presentation/providers/now_reading_feed.h"
#include "features/library/presentation/providers/shelf_notifiers.h"
#include "core/storage/reader_font_storage.h"
#include "core/storage/storage_io.h"
#include "features/books/data/book_repository.h"
#include "features/books/seams/book_cloud_kicks.h"
#include "features/books/seams/book_cloud_links.h"
#include "features/books/sync/book_sync.h"
#include "features/books/sync/book_sync_scheduler.h"
#include "features/books/sync/book_sync_wiring.h"
#include "features/novel/chapters/data/chapter_reads_controller.h"
#include "features/settings/prefs/rate_app.h"
#include "features/settings/prefs/reading_reminder.h"
#include "features/settings/prefs/speech_settings.h"
#include "features/downloads/data/auto_download_manager.h"
#include "features/downloads/data/client_batch_orchestrator.h"
#include "features/reader/data/custom_font_registry.h"
#include "features/auth/data/cross_device_sync.h"
#include "features/auth/domain/library_sync.h"
#include "features/backup/data/backup_reminder.h"
#include "features/backup/data/backup_restore_service.h"
#include "features/backup/data/backup_writer.h"
#include "features/backup/presentation/backup_notifiers.h"
#include "features/backup/presentation/cloud_backup_notifier.h"
#include "features/book_cloud/presentation/book_cloud_service.h"
#include "features/book_cloud/presentation/book_cloud_views.h"
#include "features/books/presentation/screens/library_remote_shelf.h"
#include "features/books/domain/remote_shelf.h"
#include "features/discover/catalogs/gutenberg_catalog.h"
#include "features/discover/catalogs/librivox_catalog.h"
#include "features/discover/catalogs/views/audiobook_catalog_views.h"
#include "features/discover/catalogs/views/catalog_downloads.h"
#include "features/settings/storage/storage_notifier.h"
#include "core/platform/app_data_dir.h"
#include "features/reader/presentation/reader_data_qml.h"
#include "core/platform/clock.h"
#include "core/platform/freed_memory.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/state/exit_waits.h"

#include <QPointer>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>
#include <cstdio>
#include "features/byo/webview/web_html_fetcher.h"
#include "core/theme/accent_notifier.h"
#include "core/theme/active_theme.h"
#include "core/theme/interface_fonts.h"
#include "core/theme/theme_mode.h"
#include "features/reader/screen/chapter_drawer_model.h"
#include "features/books/data/import_leftovers.h"
#include "features/comments/presentation/comment_quick_links.h"
#include "l10n/localizations.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <optional>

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

DecorationLifecycle decorationLifecycleOf(LifecycleConductor::State state)
{
    switch (state) {
    case LifecycleConductor::State::resumed: return DecorationLifecycle::resumed;
    case LifecycleConductor::State::inactive: return DecorationLifecycle::inactive;
    case LifecycleConductor::State::hidden: return DecorationLifecycle::hidden;
    case LifecycleConductor::State::paused: return DecorationLifecycle::paused;
    case LifecycleConductor::State::detached: return DecorationLifecycle::detached;
    }
    return DecorationLifecycle::paused;
}
} // namespace

namespace {

// The rows of the settings hub and the account screen that other areas answer: the wallet's coins, the progression
// row and the standing the account avatar wears, the blocked readers. One class, so that no area's answers replace
// another's.
class AppSettingsNeighbours final : public SettingsNeighbours
{
public:
    AppSettingsNeighbours()
    {
        connect(&WalletNotifier::instance(), &WalletNotifier::changed, this, &SettingsNeighbours::changed);
        connect(&ProgressModel::instance(), &ProgressModel::changed, this, &SettingsNeighbours::changed);
        connect(&BlockedUsers::instance(), &BlockedUsers::changed, this, &SettingsNeighbours::changed);
    }
    // The community profile's nickname, once its source is installed (followProfile).
    QString profileNickname() const override
    {
        const ProfileNotifier *profile = ProfileNotifier::installed();
        return profile ? profile->profile().nickname : QString();
    }
    void followProfile()
    {
        if (ProfileNotifier *profile = ProfileNotifier::installed())
            connect(profile, &CommunityProfileSource::changed, this, &SettingsNeighbours::changed);
    }
    int coinBalance() const override { return int(WalletNotifier::instance().state().balance); }
    bool progressionEnabled() const override { return ProgressModel::instance().offered(); }
    QString progressSubtitle() const override { return ProgressModel::instance().tileSubtitle(); }
    void openProgress() override { ProgressModel::instance().openProgress(); }
    std::optional<NeighbourStanding> avatarStanding() const override
    {
        const ProgressModel &progress = ProgressModel::instance();
        if (!progress.enabled())
            return std::nullopt;
        return NeighbourStanding{progress.rank(), progress.level()};
    }
    int blockedReadersCount() const override { return communityBlockedReadersCount(); }
    void openBlockedReaders() override { openBlockedReadersScreen(); }
    QCoro::Task<> showCoinReward(int coins, QString title, QString message) override
    {
        auto shown = WalletView::instance().present(
            QStringLiteral("reward"), {{"amount", coins}, {"title", title}, {"message", message}});
        co_await shown;
    }
};

// The comment lists hide the authors this device blocked in the community's moderation.
class BlockedAuthorsOfComments final : public CommentBlocklist
{
public:
    explicit BlockedAuthorsOfComments(QObject *parent) : CommentBlocklist(parent)
    {
        connect(&BlockedUsers::instance(), &BlockedUsers::changed, this, &CommentBlocklist::changed);
    }
    bool isBlocked(const QString &userId) const override { return BlockedUsers::instance().isBlocked(userId); }
};

// The listening screens reach the character voices and the soundscape, which other areas build.
void wireListeningLinks()
{
    TtsLinks &links = TtsLinks::instance();
    links.openCast = [](const QString &novelKey) { openCastScreen(novelKey); };
    links.castHasNoVoices = [](const QString &) { return CastingServices::instance().castHasNoVoices(); };
    links.voiceGenderTags = [] { return CastingServices::instance().genderTags().tags(); };
    // The AI speaker detection row names what would run: the hosted service, the user's own key, or nothing.
    links.aiDetectionState = [] {
        AiServices &ai = AiServices::instance();
        if (!ai.ready())
            return QStringLiteral("none");
        return ai.preset().kind == AiProviderKind::hosted ? QStringLiteral("hosted") : QStringLiteral("ownKey");
    };
    // A key read or a change of provider tells the sheets, once per change of the answer.
    const auto followAi = [&links, last = std::make_shared<QString>(links.aiDetection())] {
        if (const QString now = links.aiDetection(); now != *last) {
            *last = now;
            links.notifyChanged();
        }
    };
    QObject::connect(&AiServices::instance(), &AiServices::readyChanged, &links, followAi);
    QObject::connect(&ReaderPrefsNotifier::instance(), &ReaderPrefsNotifier::prefsChanged, &links, followAi);
    links.setSpeakerChip(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Cast/SpeakerChip.qml")));
    QObject::connect(&CastingServices::instance(), &CastingServices::poolChanged, &links, [&links] { links.notifyChanged(); });
    // The speech bar lives in the reader: the sheet takes the reader's colours, as the reader's own action does.
    links.openAmbience = [] { ReaderScreenHooks::instance().runAction(QStringLiteral("ambience")); };
    links.setAmbienceQuickRows(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Ambience/AmbienceQuickRows.qml")));
    AmbienceController &ambience = AmbienceService::instance().controller();
    const auto followBeds = [&links, &ambience] {
        links.setAmbienceOn(ambience.state().ambient.enabled || ambience.state().music.enabled);
    };
    QObject::connect(&ambience, &AmbienceController::stateChanged, &links, followBeds);
    followBeds();
    links.notifyChanged();
}

// The book cloud's calls into the book sync (restored places, cloud-only books forgotten, shelf pushes).
class BookCloudSyncBridge final : public BookCloudSyncCalls
{
public:
    QCoro::Task<> pullProgressIfNewer(QString bookKey) override
    {
        auto pulling = BookSync::instance().pullProgressIfNewer(bookKey);
        co_await std::move(pulling);
    }
    QCoro::Task<> forgetRemote(QString bookKey) override
    {
        auto forgetting = BookSync::instance().forgetRemote(bookKey);
        co_await std::move(forgetting);
    }
    void shelfChanged() override { BookSyncScheduler::instance().shelfChanged(); }
};

// The lifecycle's kicks and the shelf's changes reach the book cloud's runs.
class LifecycleBookCloudBridge final : public LifecycleBookCloud
{
public:
    void scheduleUpload() override { BookCloud::instance().shelfChanged(); }
    QCoro::Task<> kickUpload(bool resume) override
    {
        auto kicking = BookCloud::instance().kickUpload(resume);
        co_await std::move(kicking);
    }
    QCoro::Task<> kickDownload(bool resume) override
    {
        auto kicking = BookCloud::instance().kickDownload(resume);
        co_await std::move(kicking);
    }
};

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
    // Automatic downloads go through the download engine from the first request on.
    LiveAutoDownloadManager::install();
    // The library's sweep for new chapters asks the service; the novel page counts its comments and lists the
    // work's other sources.
    LiveNewChapterService::install();
    NovelPageQuickLinks::install();
    // The pull on the novels shelf: a forced sweep, then the account's library refresh; the shelf reloads after.
    LibraryShelfController::setShelfRefresh(refreshShelfLibrary);
    // Novels read through client-side fetching are checked by loading their own pages.
    LiveNovelUpdateChecker::install();
    // The bookmarks sheet offers bookmarks of the work's other sources.
    BookmarkTransferSources::install();
    // A server book's next sections are fetched while the reader is on the one before.
    BookRepository::installReaderPrefetch();
    // A chapter read to its end becomes a read mark on the novel page.
    ChapterReadsController::installReaderMarks();
    // Each saved reading progress moves the daily reading reminder.
    DailyReadingReminder::install();
    // Finished chapters are counted per day and towards the rating prompt (which never shows on this build).
    RateAppCounter::install();
    // The AI keys, the chapter translations of open readers and the reader's translated view.
    installAiTranslation();
    // The settings a signed-in account exchanges whole, in this order: the speech filter rules, then the
    // novels' term rules (added by the glossary below).
    AccountLifecycle::instance().addSettingSync([]() -> QCoro::Task<> {
        auto syncing = ReaderPrefsNotifier::instance().syncTtsFilterRules();
        co_await syncing;
    });
    // Term rules in the reader, speech and the library search, and their sync.
    installGlossary();
    installTermRuleSheets();
    installGlossarySheets();
    // Chapter digests from translations, and the story views' AI readiness and recap speaking.
    installStory();
    installStoryNotes();
    installStoryAsk();
    installStoryCodex();
    installStorySummary();
    // The in-book search from the reader, the novel page and the library search.
    installBookSearch();
    // The settings hub's blocked readers over the device's blocklist.
    // The selection's word look-up.
    installDictionarySheet();
    // Imported books follow the account: the shelf, the reading places, moved highlights and covers.
    installBookSync(AppScope::instance());
    // The book sync and the book cloud call each other only through these.
    AppScope::instance().set<BookCloudSyncCalls>(std::make_unique<BookCloudSyncBridge>());
    AppScope::instance().set<LifecycleBookCloud>(std::make_unique<LifecycleBookCloudBridge>());
    // Cloud-only books take their places on the library shelf too, with the Books tab's cards.
    AppScope::instance().set<LibraryRemoteBooks>(std::make_unique<BookCloudLibraryShelf>());
    // The books join the novels on the library's mixed shelf.
    AppScope::instance().set<LibraryShelfBooksFeed>(std::make_unique<BooksLibraryShelfFeed>());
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
    AppEinkModeNotifier::load(prefs);
    AppAmoledModeNotifier::load(prefs);
    setInitialAppAccent(AppAccentNotifier::load(prefs));
    // The interface language: a language code, or follow the system when absent or "system".
    CurrentLocalizations::instance().setChosenLanguage(AppLocaleNotifier::load(prefs));
    ResumeLastReadNotifier::load(prefs);
    ChapterSortDescNotifier::load(prefs);
    NavTabsNotifier::load(prefs);
    NavStyleNotifier::load(prefs);
    HomeGesturesNotifier::load(prefs);
    LibraryShelfKindNotifier::load(prefs);
    PerfTierNotifier::setInitialPerfPrefs(prefs);
    RootShell::instance().setSidebarPreferenceCollapsed(
        prefs.getBool(QStringLiteral("desktop_sidebar_collapsed_v1")).value_or(false));
    ShortcutBindingsNotifier::load(prefs);
    SidebarLayoutNotifier::load(prefs);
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

void AppMain::installShellHooks()
{
    AppShortcutsHooks &hooks = AppShortcutsHooks::instance();
    hooks.toggleSidebar = [] { RootShell::instance().toggleSidebarCollapsed(); };
    // Both sheets are the root view's; before it can present them the shortcut is not taken.
    hooks.showImportSheet = [] {
        BookIntakeHub &intake = BookIntakeHub::instance();
        if (!intake.presenterReady())
            return false;
        intake.showImportSheet();
        return true;
    };
    hooks.showAddNovelSheet = [](const QString &url) { BookIntakeHub::instance().showAddNovelSheet(url); };
    // With no stored choice, the library shelf keeps to novels while the sidebar gives books a row of their own.
    LibraryShelfKindNotifier::setSidebarHasBooks(
        [] { return SidebarLayoutNotifier::instance().layout().contains(SidebarEntry::books); });
}

void AppMain::installSettingsNeighbours()
{
    auto neighbours = std::make_unique<AppSettingsNeighbours>();
    // The hub's account row and the share cards name the reader by the profile's nickname.
    neighbours->followProfile();
    AppScope::instance().set<SettingsNeighbours>(std::move(neighbours));
}

void AppMain::registerScreens()
{
    ScreenRegistry::instance().registerScreens(backupScreens());
    ScreenRegistry::instance().registerScreens(circlesScreens());
    ScreenRegistry::instance().registerScreen(QStringLiteral("LampsScreen"),
                                              QUrl(QStringLiteral("qrc:/qt/qml/Velmora/LampScreens/LampsScreen.qml")));
    ScreenRegistry::instance().registerScreen(
        QStringLiteral("LampsCountryScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/LampScreens/LampsCountryScreen.qml")));
    ScreenRegistry::instance().registerScreen(
        QStringLiteral("RulePackLinkScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Glossary/RulePackLinkScreen.qml")));
    ScreenRegistry::instance().registerScreen(
        QStringLiteral("KeyboardShortcutsScreen"),
        QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Settings/Shortcuts/KeyboardShortcutsScreen.qml")));
    ScreenRegistry::instance().registerScreen(QStringLiteral("WardrobeScreen"),
                                              QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Cosmetics/Ui/WardrobeScreen.qml")));
    ScreenRegistry::instance().registerScreen(QStringLiteral("SavedWordsScreen"),
                                              QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Vocabulary/SavedWordsScreen.qml")));
    ScreenRegistry::instance().registerScreen(QStringLiteral("FlashcardScreen"),
                                              QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Vocabulary/FlashcardScreen.qml")));
    ScreenRegistry::instance().registerScreen(QStringLiteral("WalletScreen"),
                                              QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Wallet/WalletScreen.qml")));
    ScreenRegistry::instance().registerScreen(QStringLiteral("StatsScreen"),
                                              QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Stats/StatsScreen.qml")));
    for (const char *screen : {"ProgressScreen", "ProgressStyleScreen", "RanksScreen", "LeaderboardScreen", "RankShareScreen", "RankUpScreen"})
        ScreenRegistry::instance().registerScreen(QString::fromLatin1(screen),
                                                  QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Cultivation/%1.qml").arg(QLatin1String(screen))));
    ScreenRegistry::instance().registerScreen(
        QStringLiteral("LibraryUpdateStatusScreen"),
        QUrl(QStringLiteral("qrc:/qt/qml/Velmora/LibraryUpdates/LibraryUpdateStatusScreen.qml")));
    ScreenRegistry::instance().registerScreen(
        QStringLiteral("DownloadVoicesScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Tts/DownloadVoicesScreen.qml")));
    ScreenRegistry::instance().registerScreen(QStringLiteral("CastScreen"),
                                              QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Cast/CastScreen.qml")));
    ScreenRegistry::instance().registerScreen(QStringLiteral("SystemVoicePickerScreen"),
                                              QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Tts/SystemVoicePickerScreen.qml")));
    ScreenRegistry::instance().registerScreen(
        QStringLiteral("ForceUpdateScreen"),
        QUrl(QStringLiteral("qrc:/qt/qml/Velmora/AppUpdate/presentation/ForceUpdateScreen.qml")));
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
    // Today's lamps are the account's: a change of account fetches them again.
    auto lampsUser = [] {
        LampsStore::instance().setUserId(LampsStore::userIdOf(AccountStateSource::instance().current()));
    };
    lampsUser();
    QObject::connect(&AccountStateSource::instance(), &AccountStateSource::changed, &LampsStore::instance(),
                     [lampsUser] { lampsUser(); });
    // The banner follows the effective update decision; the launch prompts get the update prompts.
    wireAppUpdate(AppUpdateProviders::instance(), LibraryBanners::instance(), LaunchPrompts::instance(),
                  DesktopUpdateCenter::instance());
    // A shared public-domain book link opens the free catalogue's book sheet.
    wireFreeCatalogs();
    // A remote card's free-catalogue book comes back through the same catalogue downloads.
    RemoteCatalogDownloads::instance().librivoxAccepts = [](const QString &url, const QString &title) {
        return AudiobookCatalogItem::fromPageUrl(url, LibrivoxCatalog::instance().origin(), title, std::nullopt).has_value();
    };
    RemoteCatalogDownloads::instance().download = [](RemoteBookSource source, RemoteBookLocal row) -> QCoro::Task<> {
        const std::optional<QString> author = row.author.isEmpty() ? std::nullopt : std::optional<QString>(row.author);
        if (source == RemoteBookSource::gutenberg) {
            const CatalogBook book{gutenbergEbookId(row.sourceUrl).value_or(QString()).toInt(), row.title, author};
            auto run = CatalogDownloads::instance().add(book);
            co_await std::move(run);
        } else if (source == RemoteBookSource::librivox) {
            const std::optional<AudiobookCatalogItem> item =
                AudiobookCatalogItem::fromPageUrl(row.sourceUrl, LibrivoxCatalog::instance().origin(), row.title, author);
            if (!item)
                throw std::runtime_error("not an audiobook catalogue page");
            auto run = AudiobookCatalogDownloads::instance().add(*item);
            co_await std::move(run);
        }
    };
    // The now-reading pill and the dock pill show the item read now, under its translated title where there is one.
    NowReadingFeed::instance();
    // Speech fills the reader's speech seam, the mini players and the close sequence's audio release.
    SpeechService::instance().wire([](std::function<void()> step) { LifecycleConductor::instance().onResume(std::move(step)); });
    // Chapters with dialogue are planned in their characters' voices.
    installCasting();
    // The reader's speech control bar, and the prompt of a computer without any voice.
    ReaderScreenHooks::instance().setSpeechBar(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Tts/TtsControlBar.qml")));
    TtsPlayback::instance();
    // The speech settings name the chosen system voice as the voice picker does.
    SpeechSettings::describeVoice = SystemVoiceRules::voiceLine;
    // The audiobook controller fills the now-playing slot's audiobook bar and closes the book on close.
    AudiobookService::instance().wire();
    // Reading and listening time, finished chapters and the devices' rows reach the statistics.
    installStats();
    // Finished chapters are credited as experience while the reader is in front or speech plays.
    installCultivation();
    // Coins: the wallet and its service, ad-free time, the check-in, downloads' prices and the rank rewards.
    installWallet();
    LifecycleConductor::instance().onResume(walletResumed);
    // The daily check-in is the first launch slot; the celebrations come after it.
    LaunchPrompts::instance().addLaunchSlot(walletLaunchSlot);
    // Achievements follow the credits, speech, the devices' merges and the collections; a first quiet evaluation
    // records what earlier reading earned.
    installAchievements();
    installAchievementCelebrations();
    wireAchievementCelebrations();
    // Rank pages, the progress page and the gain line.
    installProgressViews();
    // The progress page shows the achievements' entry card, which opens their collection.
    ProgressModel::instance().setAchievementsCard(
        QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Achievements/AchievementsEntryCard.qml")));
    // A claimed rank reward celebrates with the wallet's coin popup.
    ProgressModel::instance().setCoinRewardPopup(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Wallet/CoinRewardPopup.qml")));
    // Coins paid for the day's reading time show on the gain line's second row while the window is in front.
    connect(&WalletNotifier::instance(), &WalletNotifier::readingCoinsPaid, this, [](qint64 coins) {
        if (QGuiApplication::applicationState() == Qt::ApplicationActive)
            ProgressModel::instance().showCoins(coins);
    });
    CommentBlocklist::install(new BlockedAuthorsOfComments(this));
    // The flashcards and the dictionary sheet say their word through speech.
    FlashcardReviewModel::pronouncer() = [](const QString &word, const QString &language) {
        auto speaking = SpeechService::instance().notifier().pronounce(word, language);
        Q_UNUSED(speaking);
    };
    DictionarySheetModel::pronouncer() = [](const QString &word, const QString &locale) {
        return SpeechService::instance().notifier().pronounce(word, locale);
    };
    // The soundscape follows speech and the reader; it rests while the window is away and speech is not playing.
    installAmbience();
    wireListeningLinks();
    LifecycleConductor::instance().onPause([] { AmbienceService::instance().appPaused(); });
    LifecycleConductor::instance().onResume([] { AmbienceService::instance().appResumed(); });
    // While a full-screen ad shows, the soundscape rests and speech that was playing pauses.
    LifecycleConductor::instance().quietWhileAdsShow({
        [](const QString &reason) { AmbienceService::instance().controller().pauseForSystem(reason); },
        [](const QString &reason) { AmbienceService::instance().controller().resumeFromSystem(reason); },
        [] { return SpeechService::instance().notifier().state().status == TtsStatus::playing; },
        [] { SpeechService::instance().notifier().pause(); },
        [] { SpeechService::instance().notifier().resume(); },
    });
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

void AppMain::wireAchievementCelebrations()
{
    // After the launch prompts and the daily check-in's slot, whichever was added first.
    LaunchPrompts::instance().addLaunchSlot([]() -> QCoro::Task<> {
        auto opening = AchievementCelebrations::instance().openLaunchSlot();
        co_await std::move(opening);
    }, LaunchPrompts::kAfterCheckInPlace);
    // On resume both passes come 1.5 s later: a check-in still showing its dialog is waited for.
    AchievementCelebrations::instance().waitForCheckIn = [] { return DailyCheckIn::instance().waitIdle(); };
    LifecycleConductor::instance().onResume([this] {
        AchievementEngine::instance().request(false);
        if (FullscreenAdGate::instance().isActiveOrRecentlyDismissed())
            return;
        auto later = [](QPointer<AppMain> self) -> QCoro::Task<> {
            auto wait = AppScope::instance().clock().delay(std::chrono::milliseconds(1500), self.data());
            co_await wait;
            if (!self || !self->m_rootView || self->m_shuttingDown)
                co_return;
            auto pass = AchievementCelebrations::instance().maybeRun();
            co_await std::move(pass);
        }(QPointer<AppMain>(this));
        Q_UNUSED(later);
    });
}

void AppMain::installBackupHooks()
{
    BackupHooks &hooks = BackupHooks::instance();
    hooks.crossDeviceId = []() -> QCoro::Task<std::optional<QString>> {
        auto id = CrossDeviceId::get();
        co_return co_await id;
    };
    // The switch reads "Unmetered networks only", as the downloads' switch does: a wired desktop backs up.
    hooks.isOnUnmeteredNetwork = [] { return ConnectivityGuard::isOnUnmeteredNetwork(); };
    // A restore replaced files and rows: the storage figures, the reader's font, the reader's settings and the
    // account follow. The settings are read again once the font check (which may reset the face) is done: the
    // next change of a setting writes every column from them, which would put the old ones back.
    hooks.afterRestore = [] {
        StorageNotifier::instance().invalidate();
        CustomFontsNotifier::instance().invalidate();
        auto settings = []() -> QCoro::Task<> {
            auto checking = CustomFontRegistry::instance().afterBackupRestore();
            co_await checking;
            try {
                auto reload = ReaderPrefsNotifier::instance().reloadFromDb();
                co_await reload;
            } catch (const std::exception &error) {
                logLine(QStringLiteral("BackupRestore"), QStringLiteral("reader settings reload: ") + QString::fromUtf8(error.what()));
            }
        }();
        Q_UNUSED(settings);
        auto push = []() -> QCoro::Task<> {
            try {
                auto batch = LibrarySyncService::instance().pushBatch();
                co_await batch;
                LibrarySyncService::instance().pushAnnotations();
            } catch (const std::exception &error) {
                logLine(QStringLiteral("BackupRestore"), QStringLiteral("deferred library push: ") + QString::fromUtf8(error.what()));
            }
        }();
        Q_UNUSED(push);
    };
}

void AppMain::wireBookSync()
{
    // The book pushes run for a signed-in account while the application runs; the shared client carries them.
    const QPointer<AppMain> alive(this);
    auto signedIn = [alive] { return alive && AccountStateSource::instance().current().signedIn(); };
    auto *live = dynamic_cast<LiveBookSyncScheduler *>(&BookSyncScheduler::instance());
    if (!live)
        return;
    LiveBookSyncScheduler &scheduler = *live;
    scheduler.configure(signedIn, signedIn, []() -> HttpClient * {
        return DioClient::instance().isInitialised() ? &DioClient::instance().dio() : nullptr;
    });
    // A shelf change schedules the cloud copies' upload; the book cloud decides whether copies are on.
    m_bookShelfListener = scheduler.addShelfListener([signedIn] {
        if (signedIn())
            LifecycleBookCloud::instance().scheduleUpload();
    });
    // Text fingerprints of books imported before they existed, once, 20 s after set-up.
    m_background.push_back([](QPointer<AppMain> self) -> QCoro::Task<> {
        auto wait = AppScope::instance().clock().delay(std::chrono::seconds(20), self.data());
        co_await wait;
        if (!self)
            co_return;
        try {
            LiveBookSync sync([]() -> AppDatabase & { return DatabaseService::instance().db(); }, [] { return nullptr; });
            auto backfill = sync.backfillTextRevs();
            const int count = co_await backfill;
            if (count > 0)
                logLine(QStringLiteral("BookSync"), QStringLiteral("text fingerprints backfilled: ") + QString::number(count));
        } catch (...) {
            logLine(QStringLiteral("BookSync"), QStringLiteral("fingerprint backfill failed: ") + describeException(std::current_exception()));
        }
    }(alive));
    // The book cloud's runs: upload then download 45 s after start, upload on every return (unless a full-screen
    // ad is up or just closed), both when an account signs in.
    m_background.push_back([](QPointer<AppMain> self) -> QCoro::Task<> {
        auto wait = AppScope::instance().clock().delay(std::chrono::seconds(45), self.data());
        co_await wait;
        if (!self)
            co_return;
        auto uploading = LifecycleBookCloud::instance().kickUpload(true);
        co_await uploading;
        if (!self)
            co_return;
        auto downloading = LifecycleBookCloud::instance().kickDownload(true);
        co_await downloading;
    }(alive));
    LifecycleConductor::instance().onResume([] {
        if (!FullscreenAdGate::instance().isActiveOrRecentlyDismissed()) {
            auto uploading = LifecycleBookCloud::instance().kickUpload(true);
            Q_UNUSED(uploading);
        }
    });
    // Signing in starts an upload and then a download pass: the book cloud follows the account itself.
}

QCoro::Task<> AppMain::topUpAutoDownloads()
{
    try {
        auto check = AutoDownloadManager::instance().onAppResume();
        co_await check;
    } catch (...) {
        logRaw(QStringLiteral("[App resume] auto-download top-up failed: ") + describeException(std::current_exception()));
    }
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
    // Everything below is started and never awaited. The fetch recipes' manifest first: the first page fetched
    // on the device then finds it fresh. The recipe-first setting is read where it is used.
    m_background.push_back(guard(QStringLiteral("RecipeRepository.refreshManifest"), []() -> QCoro::Task<> {
        auto refresh = RecipeRepository::instance().refreshManifest();
        co_await refresh;
    }));
    // Analytics stays inert here (no backend).
    AnalyticsService::instance().init();
    // The store-review status answers whenever it is ready.
    m_background.push_back([]() -> QCoro::Task<> {
        auto review = AppReviewService::instance().init();
        co_await std::move(review);
    }());
    // The daily reading reminder, planned from the stored hour and the last reading.
    ReadingReminderService::instance().reschedule();
    // The daily-coins reminder; planned again after every claim.
    m_background.push_back(rescheduleCoinReminder());
    // The monthly backup reminder, once per start.
    m_background.push_back(BackupReminderService::checkOnLaunch(DatabaseService::instance().db(), AppScope::instance().prefs(),
                                                                QDateTime::currentDateTime()));
    // The chapter cache is trimmed once per launch, in a worker of its own.
    m_background.push_back(evictChapterCache());
    // Archives and working folders of backup jobs a killed run left behind.
    m_background.push_back(guard(QStringLiteral("sweepAbandonedBackups"), []() -> QCoro::Task<> {
        BackupJobDirs::sweepAbandoned();
        BackupWriter::sweepPartials(QDir::tempPath());
        co_return;
    }));
    // Portrait files no cast row names any more. The referenced set is read first; a failure to read it
    // (no database) skips the sweep instead of sweeping against an empty set.
    m_background.push_back(guard(QStringLiteral("CharacterPortraitStorage.sweep"), []() -> QCoro::Task<> {
        NovelCastRepository repository(DatabaseService::instance().db());
        auto referenced = repository.portraitFiles();
        QSet<QString> files = co_await referenced;
        auto sweep = CharacterPortraitStorage::sweep(std::move(files));
        co_await sweep;
    }));
    // Installed voices whose files went missing, an active voice that is gone, week-old interrupted downloads.
    m_background.push_back(guard(QStringLiteral("TtsStartupReconciler"), []() -> QCoro::Task<> {
        AppDatabase &db = DatabaseService::instance().db();
        InstalledModelRegistry registry(db);
        TtsStartupReconciler reconciler(db, registry, AppScope::instance().clock());
        auto run = reconciler.run();
        co_await run;
    }));
    // What a killed import left in the book root: temporary copies and book directories without rows.
    m_background.push_back(guard(QStringLiteral("sweepImportLeftovers"), []() -> QCoro::Task<> {
        auto sweep = sweepImportLeftovers(DatabaseService::instance().db());
        co_await sweep;
    }));
    // The tier probe decides and starts watching frame times.
    PerfTierNotifier::instance().watchWindow(m_window);
    PerfTierNotifier::instance().runProbe();
    // The decorations' clocks pause off the foreground, and hidden or paused empties their image caches.
    CosmeticsClocks::instance();
    // The account screen's name-effect row says when the chosen effect is paused by that setting.
    if (ProfileNotifier *profile = ProfileNotifier::installed())
        profile->followNameEffectsMode(CosmeticsClocks::instance().nameEffectsMode());
    LifecycleConductor::instance().onStateChange([](LifecycleConductor::State state) {
        if (CosmeticsClocks *clocks = AppScope::instance().find<CosmeticsClocks>())
            clocks->applyLifecycle(decorationLifecycleOf(state));
    });
    // The painters draw moving frames and names' rest frames from the byte-budgeted caches.
    useCachedCosmeticPictures();
    // The inbox feed publishes the unread count to the bell.
    NotificationFeed::instance().pollWatchers();
    // The circles' inbox sweep, after the first frame and on every return (its throttle and the one sweep at a
    // time are its own); not awaited, never fails.
    auto circleSweep = Circles::instance().inboxWatcher().poll();
    Q_UNUSED(circleSweep);
    // On every return to the foreground: the circles' inbox sweeps and the tier re-reads the battery saver;
    // unless a full-screen ad is up or just closed, the watchers poll again, a tap kept in the pending slot
    // routes after the next frame and the ad caches refill.
    LifecycleConductor::instance().onResume([] {
        auto sweep = Circles::instance().inboxWatcher().poll();
        Q_UNUSED(sweep);
        PerfTierNotifier::instance().onResume();
    });
    LifecycleConductor::instance().onResumeOutsideAds([] {
        NotificationFeed::instance().pollWatchers();
        if (const std::optional<NotificationPayload> pending = NotificationService::instance().takePendingPayload())
            QTimer::singleShot(0, [payload = *pending] { NotificationRouter::handleTap(AppRouter::instance(), payload); });
        AdsManager::instance().refillIfEmpty();
        // Not awaited; the throttle keeps these to one per 30 minutes.
        []() -> QCoro::Task<> {
            try {
                auto sweep = LibrarySweepCoordinator::instance().run(false);
                co_await sweep;
            } catch (...) {
                logLine(QStringLiteral("LibrarySweep"), QStringLiteral("resume sweep failed: ") + describeException(std::current_exception()));
            }
        }();
        // The automatic downloads of the novel read last top up on their own, whether or not the download
        // engine's own resume went well.
        auto topUp = topUpAutoDownloads();
        Q_UNUSED(topUp);
    });
    // A signed-in account's library and settings sync again on every return; the reader's open novel keeps
    // its place meanwhile.
    LifecycleConductor::instance().onResume([] {
        const bool reading = ReaderScreenHooks::instance().readerActive();
        AccountLifecycle::instance().resumed(reading);
        // A signed-in library outside the reader asks the scheduler, at most once an hour, whether a cloud
        // backup is due (the scheduler decides from the user's settings); not awaited, never throws.
        if (!reading && AccountStateSource::instance().current().signedIn()) {
            auto check = CloudBackupJobNotifier::instance().maybeRunAutoBackup();
            Q_UNUSED(check);
        }
    });
    wireBookSync();
    // The book cloud watches the cloud-only books' rows: newly arrived ones start a download pass.
    BookCloud::instance().watchRemoteBooks();
    // Leaving the window sends the book shelf's and book places' pending changes now (the book sync decides
    // what is pending and whether it may send).
    LifecycleConductor::instance().onPause([] {
        []() -> QCoro::Task<> {
            try {
                auto flushing = BookSyncScheduler::instance().flush();
                co_await flushing;
            } catch (...) {
                logLine(QStringLiteral("AppMain"), QStringLiteral("book sync flush failed: ") + describeException(std::current_exception()));
            }
        }();
    });
    // The download engine follows the window away and back; coming back also re-runs the automatic downloads
    // of the novel read last.
    LifecycleConductor::instance().onPause([] { ClientBatchOrchestrator::instance().pause(); });
    LifecycleConductor::instance().onResume([] {
        []() -> QCoro::Task<> {
            try {
                auto resume = ClientBatchOrchestrator::instance().resume();
                co_await resume;
            } catch (const std::exception &e) {
                logLine(QStringLiteral("AppMain"), QStringLiteral("download resume failed: ") + QString::fromUtf8(e.what()));
            }
        }();
    });
    // Device download jobs a previous run left queued or running go on.
    m_background.push_back(guard(QStringLiteral("ClientBatchOrchestrator.takeUpAtStartup"), []() -> QCoro::Task<> {
        auto takeUp = ClientBatchOrchestrator::instance().takeUpAtStartup();
        co_await takeUp;
    }));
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
