/*
 * Tests the wiring done at start-up, mostly through AppMain's static steps and the singletons they
 * connect. The tests replace the outer edges (a failing task, a messenger that answers at once, a
 * network probe, a local HTTP server) and then observe state, signals, log lines or database rows.
 * Many of the objects involved are shared by the process or by the app scope, so tests set up the
 * scope and data directory before touching them and put back what they replaced. Where work
 * finishes on the event loop, they wait for the resulting state rather than for a call to return.
 */
#include "support/run_task.h"
#include "core/config/preference_store.h"
#include "core/desktop/host_channels.h"
#include "core/logging/log.h"
#include "core/router/resume_last_read_notifier.h"
#include "app/startup/app_main.h"
#include "core/state/app_scope.h"
#include "core/theme/theme_mode.h"
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/tables/sql_value.h"
#include "core/storage/app_paths.h"
#include "features/auth/domain/account_state.h"
#include "features/backup/presentation/backup_notifiers.h"
#include "features/community/profile/profile_notifier.h"
#include "features/settings/seams/settings_neighbours.h"
#include "core/network/http_client.h"
#include "features/downloads/data/chapter_listing_service.h"
#include "core/network/connectivity_guard.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "entry_api.h"
#include "method_codec.h"
#include "support/database_closer.h"
#include "support/fake_http_server.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCborMap>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(AppMainGuard, FailureIsLoggedWithItsStackAndNeverEscapes)
{
    LogCapture log;
    runTask(AppMain::guard("Supabase.init", []() -> QCoro::Task<> {
        throw std::runtime_error("no network");
        // Never reached, but the co_return is what makes this lambda a coroutine; without it the
        // exception would leave the call itself rather than travel in the task.
        co_return;
    }));
    ASSERT_EQ(log.lines().size(), 1);
    const QString line = log.lines().first();
    EXPECT_TRUE(line.startsWith(QStringLiteral("[main] Supabase.init failed (continuing): no network\n"))) << qPrintable(line);
    // The entry is one log line with embedded newlines: section(…, 1) takes everything after the
    // first newline, which is where the stack text sits.
    EXPECT_FALSE(line.section(QLatin1Char('\n'), 1).trimmed().isEmpty()) << "the stack trace, or the note that none was recorded";
}

// The resume step of the automatic downloads stands alone: its failure is its own line and goes no further.
TEST(AppMainResume, AFailedAutoDownloadTopUpIsOneLine)
{
    struct Failing final : AutoDownloadManager {
        int asked = 0;
        QCoro::Task<> onAppResume() override
        {
            ++asked;
            throw std::runtime_error("no listing");
            co_return;
        }
    };
    auto failing = std::make_unique<Failing>();
    // The scope takes ownership in the next statement, so this plain pointer is kept to read the
    // counter and is valid until the reset at the end.
    Failing *manager = failing.get();
    AppScope::instance().set<AutoDownloadManager>(std::move(failing));
    LogCapture log;
    runTask(AppMain::topUpAutoDownloads());
    EXPECT_EQ(manager->asked, 1);
    EXPECT_EQ(log.lines(), QStringList{"[App resume] auto-download top-up failed: no listing"});
    // This test uses no ScopedAppScope, so the failing manager has to be removed by hand or later
    // tests in the process would find it.
    AppScope::instance().reset();
}

TEST(ResumeLastReadNotifier, LoadsOnceAndWritesEveryTime)
{
    TempDataDir dir;
    ScopedAppScope scope;
    PreferenceStore &store = AppScope::instance().prefs();
    EXPECT_TRUE(ResumeLastReadNotifier::load(store)) << "on when absent";
    store.setBool("resume_last_read", false);
    // The store now says false, yet the state is still true: load() ran earlier and its result is
    // used, not a fresh read.
    EXPECT_TRUE(ResumeLastReadNotifier::instance().state()) << "the first build returns the preloaded value";

    QSignalSpy changed(&ResumeLastReadNotifier::instance(), &ResumeLastReadNotifier::stateChanged);
    // State and request are both true, so no signal is due, but the store holds false and must be
    // overwritten. The next call changes the state and gives the single signal.
    runTask(ResumeLastReadNotifier::instance().setEnabled(true));
    EXPECT_EQ(store.getBool("resume_last_read"), true) << "written even when unchanged";
    EXPECT_EQ(changed.size(), 0);
    runTask(ResumeLastReadNotifier::instance().setEnabled(false));
    EXPECT_EQ(store.getBool("resume_last_read"), false);
    EXPECT_EQ(changed.size(), 1);
}

TEST(AppMainEinkSeed, AnEinkFirstStartSwitchesTheReaderThemeOnce)
{
    TempDataDir dir;
    ScopedAppScope scope;
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    PreferenceStore &store = AppScope::instance().prefs();
    ReaderPrefsNotifier reader;
    runTask(reader.whenLoaded());

    // Without the marker (a normal start) the reader keeps its theme.
    runTask(AppMain::applyEinkReaderSeed(store, reader));
    EXPECT_EQ(reader.state().theme, "sepia");

    // Leaves the marker that the next step looks for. That step removes it after switching the
    // theme, which is why the third call further down finds nothing to do and "dark" survives.
    AppEinkModeNotifier::seedFromAutoDetect(store);
    runTask(AppMain::applyEinkReaderSeed(store, reader));
    EXPECT_EQ(reader.state().theme, "eink");
    EXPECT_FALSE(store.containsKey(ThemePrefKeys::einkSeedReaderTheme)) << "the marker is taken";

    // A theme the user picks later stands on the next start.
    runTask(reader.updatePrefs([](const ReaderPrefs &p) { return p.copyWith({.theme = QStringLiteral("dark")}); }));
    runTask(AppMain::applyEinkReaderSeed(store, reader));
    EXPECT_EQ(reader.state().theme, "dark");
}

namespace {
// A host end that answers directly, standing in for the host program.
class LoopMessenger : public velmora::Messenger
{
public:
    void send(const QString &channel, const QByteArray &call, Reply reply) override
    {
        sent.append({channel, call});
        // A caller that wants no answer may pass an empty reply, and calling that would throw.
        if (reply)
            reply(velmora::codec::encodeSuccess());
    }
    void setHandler(const QString &channel, Handler handler) override { handlers.insert(channel, handler); }
    QList<QPair<QString, QByteArray>> sent;
    QHash<QString, Handler> handlers;
};
} // namespace

TEST(HostChannels, CaptionStateAndLinksFromTheHost)
{
    ScopedAppScope scope;
    LoopMessenger host;
    HostChannels &channels = HostChannels::instance();
    channels.attach(&host);

    channels.setMaximizeButton(1000, 0, 46, 32);
    ASSERT_EQ(host.sent.size(), 1);
    const auto call = velmora::codec::decodeCall(host.sent[0].second);
    EXPECT_EQ(host.sent[0].first, "velmora/window_caption");
    EXPECT_EQ(call.method, "setMaximizeButton");
    // QCborValue keeps integers and doubles apart, so 1000 encoded as an integer would fail here.
    EXPECT_TRUE(call.args.toMap().value(QStringLiteral("x")).isDouble()) << "numbers travel as floats";

    QSignalSpy stateChanged(&channels, &HostChannels::captionButtonStateChanged);
    QByteArray reply;
    QCborMap state{{QStringLiteral("hover"), true}, {QStringLiteral("pressed"), false}};
    // Plays the host's side by calling the handler that attach() registered; the reply arrives
    // through the lambda.
    host.handlers["velmora/window_caption"](velmora::codec::encodeCall("maximizeButtonState", state),
                                            [&](const QByteArray &r) { reply = r; });
    EXPECT_TRUE(channels.maximizeHover());
    EXPECT_EQ(stateChanged.size(), 1);
    EXPECT_EQ(velmora::codec::decodeReply(reply).status, velmora::codec::Status::Ok);

    LogCapture log;
    QByteArray linkReply;
    // A link handed over before link handling starts waits for it, unanswered.
    host.handlers["velmora/app_links"](velmora::codec::encodeCall("link", QStringLiteral("quillnest://auth?code=s3cret")),
                                       [&](const QByteArray &r) { linkReply = r; });
    EXPECT_TRUE(linkReply.isEmpty());
    QStringList links;
    // Setting the sink delivers the waiting link at once, and the host's reply goes out when done
    // is called. That is why linkReply, empty above, can be decoded right after this call.
    channels.setLinkSink([&](const QStringList &given, std::function<void(const QCborValue &)> done) {
        links << given;
        done(QCborMap{{QStringLiteral("queued"), 0}});
    });
    EXPECT_EQ(links, QStringList{"quillnest://auth?code=s3cret"});
    EXPECT_EQ(velmora::codec::decodeReply(linkReply).status, velmora::codec::Status::Ok);
    // The query is cut from the log, so the sign-in code after the question mark does not end up
    // there.
    EXPECT_EQ(log.lines(), QStringList{"[AppLinks] link received: quillnest://auth"});
    // The sink refers to the local list, so it is removed before that list goes out of scope.
    channels.setLinkSink({});

    // The file path is passed over and the first argument with the app's scheme is taken as the
    // link.
    channels.setInitialLinkFromArguments({"/a.epub", "quillnest://novel/x"});
    EXPECT_EQ(channels.initialLink(), "quillnest://novel/x");
}

// The automatic backup's "Unmetered networks only" switch (on by default) lets a wired desktop, or one whose
// platform cannot tell its connection, back up; only a mobile connection holds it back.
TEST(BackupHooksWiring, TheAutomaticBackupRunsOnEveryUnmeteredNetwork)
{
    ScopedAppScope scope;
    ConnectivityGuard::MediumProbe &probe = ConnectivityGuard::mediumProbe();
    // The probe above is a reference to a slot shared by the process, so its original value is
    // copied here and put back after the loop.
    const ConnectivityGuard::MediumProbe platform = probe;
    AppMain::installBackupHooks();
    const auto &unmetered = BackupHooks::instance().isOnUnmeteredNetwork;
    ASSERT_TRUE(unmetered);
    using Medium = ConnectivityGuard::Medium;
    const std::pair<Medium, bool> cases[] = {
        {Medium::wired, true}, {Medium::wifi, true}, {Medium::unknown, true}, {Medium::cellular, false}};
    for (const auto &[medium, expected] : cases) {
        probe = [medium = medium] { return medium; };
        // EXPECT rather than ASSERT: a failed case must not leave the function before the probe is
        // restored.
        EXPECT_EQ(unmetered(), expected) << int(medium);
    }
    probe = platform;
}

// A restore that brought the reader settings back is what the reader shows afterwards, and stays: the next change
// of one setting writes every column from the notifier's record, so a record left from before the restore would
// put the old settings back.
TEST(BackupHooksWiring, ARestoredSettingsRowIsWhatTheReaderShowsAndKeeps)
{
    TempDataDir data;
    ScopedAppScope scope;
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    // Declared after the scope and the directory, so it is destroyed before them, while both still
    // exist.
    DatabaseCloser closer;
    // No target-language repair: its own reload of the row would hide what the restore's follow-up does.
    AppScope::instance().prefs().setBool(QStringLiteral("translate_target_seed_repaired_v1"), true);
    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
    runTask(prefs.whenLoaded());
    // Fixes the starting point: the "dark" seen later can then come only from the row changed by
    // the SQL below, which goes past the notifier.
    ASSERT_EQ(prefs.state().theme, "sepia");
    // What the restore's transaction leaves in row 1.
    runTask(DatabaseService::instance().db().execute(
        QStringLiteral("UPDATE reader_prefs SET theme = 'dark', margin = 'wide' WHERE id = 1")));
    AppMain::installBackupHooks();
    BackupHooks::instance().afterRestore();
    // The reload after a restore is not awaited by the hook's caller, so the test lets the loop
    // run until the new theme shows.
    settleUntil([&] { return prefs.state().theme == QLatin1String("dark"); });
    EXPECT_EQ(prefs.state().theme, "dark");
    EXPECT_EQ(prefs.state().margin, "wide");
    // Touches an unrelated setting on purpose. If the notifier still held its old record, this
    // write would put "sepia" back in the row, so the check below reads the database and not the
    // notifier.
    runTask(prefs.updatePrefs([](const ReaderPrefs &p) { return p.copyWith({.fontSize = 24.0}); }));
    const QList<SqlRow> rows = runTask(DatabaseService::instance().db().select(
        QStringLiteral("SELECT theme, margin, font_size FROM reader_prefs WHERE id = 1")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(sqlValueText(rows.first().values().at(0)), "dark");
    EXPECT_EQ(sqlValueText(rows.first().values().at(1)), "wide");
}

// The settings neighbours the start-up installs name the reader by the community profile's nickname, so the
// statistics' recap and rank cards carry the reader's handle, and a changed profile reaches them.
TEST(SettingsNeighboursWiring, TheReadersHandleComesFromTheCommunityProfile)
{
    TempDataDir data;
    ScopedAppScope scope;
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    DatabaseCloser closer;
    FakeHttpServer server;
    QString nickname = QStringLiteral("Mara");
    // The nickname is captured by reference, so assigning to the variable later changes what the
    // server answers to the next request.
    server.route("GET", "/profile", [&nickname](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"user_id", "u1"}, {"nickname", nickname}, {"avatar_emoji", "🦊"},
                                               {"created_at", "2024-01-02T03:04:05Z"}});
    });
    BaseOptions options;
    options.baseUrl = server.origin();
    HttpClient http(options);
    ProfileRepository repository(http);
    AppAuthState signedIn;
    signedIn.loaded = true;
    signedIn.isGuest = false;
    signedIn.userId = QStringLiteral("u1");
    AccountStateSource::instance().setState(signedIn);
    // The signed-in state is set first, so the notifier starts out with user u1 rather than a
    // guest.
    AppScope::instance().set<CommunityProfileSource>(std::make_unique<ProfileNotifier>(repository));
    AppMain::installSettingsNeighbours();
    SettingsNeighbours &neighbours = SettingsNeighbours::instance();
    ASSERT_TRUE(waitUntil([&] { return neighbours.profileNickname() == QStringLiteral("Mara"); }));
    EXPECT_EQ(neighbours.profileHandle(), QStringLiteral("@Mara"));
    // Attached after the first profile has arrived, so signals from loading "Mara" are not
    // counted.
    QSignalSpy changed(&neighbours, &SettingsNeighbours::changed);
    nickname = QStringLiteral("Juno");
    // The new name exists only on the server until this request fetches it.
    ProfileNotifier::installed()->reload();
    ASSERT_TRUE(waitUntil([&] { return neighbours.profileHandle() == QStringLiteral("@Juno"); }));
    EXPECT_FALSE(changed.isEmpty()) << "the cards hear that the profile changed";
    // A default state replaces the signed-in one, and the handle must become empty rather than a
    // bare "@".
    AccountStateSource::instance().setState(AppAuthState{});
    ASSERT_TRUE(waitUntil([&] { return neighbours.profileHandle().isEmpty(); })) << "a guest has no handle";
}
