// The settings hub's rules, the share texts, the notification preferences and the daily reading reminder.
#include "shared/app_info/app_version.h"
#include "shared/app_info/whats_new.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/app_database_tables.h"
#include "core/notifications/notification_ids.h"
#include "core/notifications/notification_service.h"
#include "core/platform/clock.h"
#include "core/router/settings_pages.h"
#include "core/state/app_scope.h"
#include "features/auth/domain/account_state.h"
#include "features/settings/hub/settings_hub.h"
#include "features/settings/hub/settings_rules.h"
#include "core/network/api_address.h"
#include "features/settings/hub/share_app_service.h"
#include "features/settings/prefs/notification_prefs_notifier.h"
#include "features/settings/prefs/reading_reminder.h"
#include "features/settings/prefs/rate_app.h"
#include "features/settings/prefs/speech_settings.h"
#include "features/settings/prefs/faq_page.h"
#include "core/storage/app_paths.h"
#include "features/ai/presentation/hosted_ai_entry.h"
#include "features/settings/prefs/ai_settings.h"
#include "features/settings/seams/settings_neighbours.h"
#include "l10n/app_localizations_qml.h"
#include "l10n/gen/keys/ai.h"
#include "l10n/gen/keys/ambience.h"
#include "l10n/gen/keys/books.h"
#include "l10n/gen/keys/feedback.h"
#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/nav.h"
#include "l10n/gen/keys/reader.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/localizations.h"
#include "features/reader/domain/reader_prefs.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/presentation/sheets/tts_filter_rule_models.h"
#include "features/settings/prefs/appearance_settings.h"
#include "features/settings/prefs/tab_bar_settings.h"
#include "core/config/preference_store.h"
#include "core/config/secure_store.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Builds a signed-in state: loaded, not a guest, with a fixed user id. The email stays empty
// unless it is given, which lets a test reach the title's last fallback, the one for a member with
// neither nickname nor email.
AppAuthState member(const QString &email = {})
{
    AppAuthState s;
    s.loaded = true;
    s.isGuest = false;
    s.userId = QStringLiteral("u1");
    s.email = email;
    return s;
}

// No time zone is passed, so the result is in the machine's local time. The reminder cases are
// therefore wall-clock times on both sides of the comparison.
QDateTime local(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

} // namespace

TEST(SettingsHubRules, AccountTitleFirstMatchWins)
{
    // Left as constructed, so it is not yet loaded. A nickname is passed all the same: until the
    // state is a loaded member, the sign-in title wins over it.
    AppAuthState loading;
    EXPECT_EQ(settingsAccountTitle(loading, QStringLiteral("Nick")), QStringLiteral("Sign in / Register"));
    EXPECT_EQ(settingsAccountSubtitle(loading), QStringLiteral("Reading as guest"));
    AppAuthState guest;
    guest.loaded = true;
    EXPECT_EQ(settingsAccountTitle(guest, {}), QStringLiteral("Sign in / Register"));
    EXPECT_EQ(settingsAccountTitle(member(QStringLiteral("a@b.c")), QStringLiteral("  Lin  ")), QStringLiteral("Lin"));
    // A nickname of spaces is empty once trimmed and counts as none, so the title falls through to
    // the email. With no email either, the next case ends at the plain word "Account".
    EXPECT_EQ(settingsAccountTitle(member(QStringLiteral("a@b.c")), QStringLiteral("   ")), QStringLiteral("a@b.c"));
    EXPECT_EQ(settingsAccountTitle(member(), {}), QStringLiteral("Account"));
    EXPECT_EQ(settingsAccountSubtitle(member()), QStringLiteral("Signed in · nickname & avatar"));
}

TEST(SettingsHubRules, AppearanceSummary)
{
    const AccentChoice gold;
    // With the default accent and both flags off, the mode name stands alone. Each choice that
    // differs adds a part after " · ", in the order mode, accent, then black or e-ink.
    EXPECT_EQ(appearanceSummary(AppThemeModeValues::Dark, gold, false, false), QStringLiteral("Dark"));
    EXPECT_EQ(appearanceSummary(AppThemeModeValues::System, gold, false, false), QStringLiteral("Auto"));
    EXPECT_EQ(appearanceSummary(AppThemeModeValues::Dark, AccentChoice::fromPreset(AppAccent::rose), true, false),
              QStringLiteral("Dark · Rose · AMOLED black"));
    // A custom colour has no preset name to show, so the fixed word "Custom" takes the accent's
    // place whatever the colour is.
    EXPECT_EQ(appearanceSummary(AppThemeModeValues::Light, AccentChoice::fromCustom(Qt::red), false, true),
              QStringLiteral("Light · Custom · E-ink high contrast"));
}

TEST(SettingsHubRules, UpdateRowLineAndEnabling)
{
    const AppVersionInfo version{QStringLiteral("1.4.0"), QStringLiteral("52")};
    DesktopUpdateState state;
    EXPECT_EQ(desktopUpdateSubtitle(state, version), QStringLiteral("Version 1.4.0 (52)"));
    // Until the version is known the line is empty, not a "Version" with nothing after it.
    EXPECT_EQ(desktopUpdateSubtitle(state, std::nullopt), QString());
    state.phase = DesktopUpdatePhase::checking;
    EXPECT_EQ(desktopUpdateSubtitle(state, version), QStringLiteral("Checking for updates…"));
    EXPECT_FALSE(desktopUpdateRowEnabled(state));
    state.phase = DesktopUpdatePhase::upToDate;
    EXPECT_EQ(desktopUpdateSubtitle(state, version), QStringLiteral("You’re on the latest version"));
    state.phase = DesktopUpdatePhase::failed;
    EXPECT_EQ(desktopUpdateSubtitle(state, version), QStringLiteral("Couldn’t check for updates"));
    EXPECT_TRUE(desktopUpdateRowEnabled(state)) << "a failed check can be retried";
    DesktopUpdateManifest manifest;
    manifest.version = QStringLiteral("1.5.0");
    // The phase is still failed here, yet the next line expects the release to be named: a known
    // manifest outranks the phase in the subtitle.
    state.manifest = manifest;
    EXPECT_EQ(desktopUpdateSubtitle(state, version), QStringLiteral("Version 1.5.0 is available"));
    // A busy phase alone closes the row, as checking did above without a manifest. Here the
    // manifest is still set, and that is what keeps the row enabled.
    state.phase = DesktopUpdatePhase::downloading;
    EXPECT_TRUE(desktopUpdateRowEnabled(state)) << "a known release keeps the row open";
}

TEST(SettingsHubRules, ServerTagAndVersionLabel)
{
    const QList<ApiServer> one{{QStringLiteral("https://a/"), 1}};
    const QList<ApiServer> three{{QStringLiteral("https://a/"), 1}, {QStringLiteral("https://b/"), 1}, {QStringLiteral("https://c/"), 1}};
    // A pool of one server gets no tag, even though the current address is found in it.
    EXPECT_EQ(apiServerTag(std::nullopt, one, QStringLiteral("https://a/")), std::nullopt);
    // A pinned address is looked at before the pool, so it is tagged as custom even where a pool
    // of one would otherwise give no tag.
    EXPECT_EQ(apiServerTag(QStringLiteral("https://x/"), one, QStringLiteral("https://a/")), QStringLiteral("S·custom"));
    EXPECT_EQ(apiServerTag(QString(), three, QStringLiteral("https://b/")), QStringLiteral("S2"));
    // An address that is not in the pool has no place to number, so there is no tag rather than a
    // wrong one.
    EXPECT_EQ(apiServerTag(std::nullopt, three, QStringLiteral("https://z/")), std::nullopt);
    const AppVersionInfo version{QStringLiteral("1.4.0"), QString()};
    EXPECT_EQ(appVersionLabel(version, std::nullopt), QStringLiteral("Version 1.4.0"));
    EXPECT_EQ(appVersionLabel(version, QStringLiteral("S2")), QStringLiteral("Version 1.4.0  ·  S2"));
    // Without a version the whole label is empty; the server tag is not shown by itself.
    EXPECT_EQ(appVersionLabel(std::nullopt, QStringLiteral("S2")), QString());

    // The program's version text carries its build number after "+": the label names both, and the build is
    // what the updater compares with a release's.
    const AppVersionInfo packaged = appVersionFromPackage(QStringLiteral("1.2.15+212"));
    EXPECT_EQ(packaged.version, QStringLiteral("1.2.15"));
    EXPECT_EQ(packaged.buildNumber, QStringLiteral("212"));
    EXPECT_EQ(appVersionLabel(packaged, QStringLiteral("S1")), QStringLiteral("Version 1.2.15 (212)  ·  S1"));
    // Without a "+" the build number is empty, and the label then leaves out the parentheses, as
    // "Version 1.4.0" does above.
    EXPECT_EQ(appVersionFromPackage(QStringLiteral("1.2.15")).buildNumber, QString());
}

// Pinning an origin in the server switcher (or on the endpoint page) marks the label at once, and back on
// automatic the mark goes; the pool's own moves were the only thing the label followed before.
TEST(SettingsHubRules, VersionLabelFollowsThePinnedAddress)
{
    TempDataDir data;
    ScopedAppScope scope;
    // The application version belongs to the whole process. It is kept here and put back at the
    // end so that later tests in the same program find the value they would have had.
    const QString before = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4.0"));
    {
        // The inner block destroys the hub before the application version is put back, so this hub
        // never works with the restored value.
        SettingsHub hub;
        // The label may still be empty right after construction. Waiting for it before the spy is
        // attached keeps that first fill out of the change count below.
        ASSERT_TRUE(waitUntil([&] { return !hub.versionLabel().isEmpty(); }));
        EXPECT_FALSE(hub.versionLabel().contains(QStringLiteral("custom")));
        QSignalSpy changed(&hub, &SettingsHub::versionChanged);
        // The spaces around the address matter to the test: the same address is set again without
        // them further down and must count as no change, which holds only if the value is trimmed
        // before it is compared.
        ApiBaseUrlOverride::set(QStringLiteral(" https://pinned.test "));
        // The count is read without waiting, so the signal has to be emitted during the call to
        // set, not on a later turn of the event loop.
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(hub.versionLabel(), QStringLiteral("Version 1.4.0  ·  S·custom"));
        ApiBaseUrlOverride::set(QStringLiteral("https://pinned.test"));
        EXPECT_EQ(changed.count(), 1) << "the same address again is no change";
        ApiBaseUrlOverride::clear();
        EXPECT_EQ(changed.count(), 2);
        EXPECT_FALSE(hub.versionLabel().contains(QStringLiteral("custom")));
    }
    QCoreApplication::setApplicationVersion(before);
}

TEST(SettingsHubRules, WhatsNewOpensOnTheRunningReleaseElseTheFirst)
{
    QList<WhatsNewRelease> releases(3);
    releases[0].version = QStringLiteral("1.3.0");
    releases[1].version = QStringLiteral("1.2.0");
    releases[2].version = QStringLiteral("1.1.0");
    // The running version is searched for by equality: 1.2.0 sits at index 1. A version that is
    // not listed gives index 0, the first entry.
    EXPECT_EQ(whatsNewStartIndex(releases, QStringLiteral("1.2.0")), 1);
    EXPECT_EQ(whatsNewStartIndex(releases, QStringLiteral("9.9.9")), 0);
    // An empty list has no entry to open, so the result is nullopt. Index 0 would point past the
    // end.
    EXPECT_EQ(whatsNewStartIndex({}, QStringLiteral("1.2.0")), std::nullopt);
}

TEST(ShareAppService, AppAndNovelTexts)
{
    EXPECT_EQ(ShareAppService::appShare().subject, QStringLiteral("Velmora — Offline Novel Reader"));
    // The line break is part of the expected ending, so the address stands on a line of its own
    // after the text.
    EXPECT_TRUE(ShareAppService::appShare().text.endsWith(QStringLiteral("\nhttps://velmora.app")));
    // The author is trimmed, and one made of spaces drops the whole "by" line. An empty source
    // drops its link together with the blank line that would have set it apart, so no double gap
    // is left before the closing line.
    const struct {
        QString author, source, text;
    } cases[] = {
        {QStringLiteral("  Er Gen "), QStringLiteral("https://src/n"),
         QStringLiteral("T\nby Er Gen\n\nhttps://src/n\n\nRead it on Velmora: https://velmora.app")},
        {QStringLiteral("   "), QStringLiteral("https://src/n"), QStringLiteral("T\n\nhttps://src/n\n\nRead it on Velmora: https://velmora.app")},
        {QStringLiteral("A"), QString(), QStringLiteral("T\nby A\n\nRead it on Velmora: https://velmora.app")},
    };
    for (const auto &c : cases) {
        const auto share = ShareAppService::novelShare(QStringLiteral("T"), c.author, c.source);
        EXPECT_EQ(share.text, c.text);
        // The subject is the bare title in every case; author and source go into the text only.
        EXPECT_EQ(share.subject, QStringLiteral("T"));
    }
}

TEST(ReadingReminder, FirstTimeFollowsTheLastRead)
{
    // The rule takes the date 24 hours after the last read and sets the hour on it. First row: 10
    // March 21:30 plus 24 hours falls on 11 March, so 20:00 that day. Last row: 9 March 23:00 plus
    // 24 hours falls on 10 March, but 9:00 there is already past at 22:00, so it moves on to 11
    // March 9:00.
    const struct {
        QDateTime now;
        std::optional<QDateTime> lastRead;
        int hour;
        QDateTime expected;
    } cases[] = {
        // Read tonight after the hour: tomorrow at the hour.
        {local(2026, 3, 10, 21, 30), local(2026, 3, 10, 21, 30), 20, local(2026, 3, 11, 20, 0)},
        // Not read for two days: today while the hour is ahead, else tomorrow.
        {local(2026, 3, 10, 10, 0), local(2026, 3, 8, 9, 0), 20, local(2026, 3, 10, 20, 0)},
        {local(2026, 3, 10, 22, 0), local(2026, 3, 8, 9, 0), 20, local(2026, 3, 11, 20, 0)},
        // Never read.
        {local(2026, 3, 10, 10, 0), std::nullopt, 8, local(2026, 3, 11, 8, 0)},
        // Read 23 hours ago: the date of (last read + 24 h), or a day later once that is past.
        {local(2026, 3, 10, 19, 0), local(2026, 3, 9, 20, 0), 21, local(2026, 3, 10, 21, 0)},
        {local(2026, 3, 10, 22, 0), local(2026, 3, 9, 23, 0), 9, local(2026, 3, 11, 9, 0)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readingReminderTime(c.now, c.lastRead, c.hour), c.expected) << c.now.toString().toStdString();
}

TEST(NotificationPrefs, HourTextAndPickerHours)
{
    // The hours 0 and 12 are the edges of a 12-hour clock: both print as 12, told apart by AM and
    // PM. The others are taken modulo 12 without a leading zero, so 20 becomes "8:00 PM".
    const std::pair<int, const char *> texts[] = {{0, "12:00 AM"}, {9, "9:00 AM"}, {12, "12:00 PM"}, {20, "8:00 PM"}, {23, "11:00 PM"}};
    for (const auto &[hour, text] : texts)
        EXPECT_EQ(reminderHourText(hour), QLatin1String(text));
    // The flag stands for PM and adds 12 to the hour, 7 becoming 19. Twelve is the exception both
    // ways: 12 AM is 0 and 12 PM stays 12. The minutes of the picked time are not passed on, as
    // the reminder keeps whole hours.
    EXPECT_EQ(NotificationPrefsNotifier::hourOfDay(7, true), 19) << "7:45 PM";
    EXPECT_EQ(NotificationPrefsNotifier::hourOfDay(12, false), 0);
    EXPECT_EQ(NotificationPrefsNotifier::hourOfDay(12, true), 12);
}

namespace {

// Stands in for the platform's notifications. Shown notices are dropped and cancelled ids are kept
// in call order, repeats included, so a test can tell one cancel from two.
class RecordingFacility : public NotificationFacility
{
public:
    void show(const Notice &) override {}
    void cancel(int id) override { cancelled << id; }
    QList<int> cancelled;
};

// Each test gets its own data folder, scope, fake clock and database. Members are destroyed in
// reverse order, so the folder declared first outlives the database file opened inside it.
struct PrefsFixture : ::testing::Test {
    TempDataDir data;
    ScopedAppScope scope;
    // Borrowed, not owned: the scope owns the clock and the notification service owns the
    // facility. Neither pointer may be deleted here.
    FakeClock *clock = nullptr;
    RecordingFacility *facility = nullptr;
    std::unique_ptr<AppDatabase> db;

    void SetUp() override
    {
        // Local noon on 10 March 2026, handed over as UTC. The expected reminder times in these
        // tests are measured from this moment: an hour after noon is still today, an earlier one
        // is tomorrow.
        auto fake = std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toUTC());
        // The raw pointer has to be taken before the move on the next line, which leaves the
        // unique_ptr null. The facility below follows the same order.
        clock = fake.get();
        scope.scope().set<Clock>(std::move(fake));
        auto recording = std::make_unique<RecordingFacility>();
        facility = recording.get();
        // The notification service is one instance for the whole process, so every test installs a
        // fresh recorder here and starts with an empty cancelled list.
        NotificationService::instance().setFacility(std::move(recording));
        db = std::make_unique<AppDatabase>(data.filePath(AppDatabase::fileName()));
        // Comes after the database is created, because the reminder is given a plain pointer to it
        // and does not own it.
        scope.scope().set<ReadingReminderService>(std::make_unique<DailyReadingReminder>(db.get()));
    }
    // Writes both columns straight into the table, past the notifier, so none of its setters plans
    // a reminder on the way. There is no WHERE, so every row is changed, and an empty table stays
    // empty. The flag is bound as the integer 0 or 1.
    void setHourColumn(qint64 hour, bool enabled)
    {
        runTask(db->run([hour, enabled](SqlConnection &c) {
            c.execute(QStringLiteral("UPDATE notification_prefs SET reading_reminder_hour = ?, reading_reminder_enabled = ?"),
                      {hour, qint64(enabled)});
        }));
    }
    // Asks the service for the planned time, as the recorder keeps only cancels. Nothing planned
    // gives nullopt, so callers check it before they dereference it.
    std::optional<QDateTime> scheduled() const
    {
        return NotificationService::instance().scheduledAt(NotificationIds::readingReminder);
    }
};

} // namespace

TEST_F(PrefsFixture, FreshRowAllOnHourTwentyAndOneColumnPerWrite)
{
    // An emptied table makes the notifier supply the defaults itself: everything on and the hour
    // at 20.
    runTask(db->run([](SqlConnection &c) { c.execute(QStringLiteral("DELETE FROM notification_prefs")); }));
    NotificationPrefsNotifier prefs(*db);
    // Loading finishes after the constructor has returned. Reading the getters earlier could test
    // values from before the load.
    ASSERT_TRUE(waitUntil([&] { return prefs.loaded(); }));
    EXPECT_TRUE(prefs.downloadsEnabled() && prefs.readingReminderEnabled() && prefs.newChapterEnabled()
                && prefs.coinAvailableEnabled() && prefs.communityRepliesEnabled() && prefs.announcementsEnabled());
    EXPECT_EQ(prefs.readingReminderHour(), 20);

    runTask(prefs.setNewChapterEnabled(false));
    ASSERT_TRUE(waitUntil([&] { return !prefs.newChapterEnabled(); }));
    // Taken as a copy after the wait above, when the write is known to have arrived. The other
    // columns must have kept their defaults: a setter that wrote the whole row from stale values
    // would show up here.
    const NotificationPrefsLocal row = *prefs.row();
    EXPECT_TRUE(row.downloadsEnabled && row.readingReminderEnabled && row.coinAvailableEnabled && row.feedbackUpdatedEnabled
                && row.communityRepliesEnabled && row.announcementsEnabled);
    EXPECT_EQ(row.readingReminderHour, 20);
}

TEST_F(PrefsFixture, HourIsClampedAndEveryChangePlansTheReminder)
{
    NotificationPrefsNotifier prefs(*db);
    ASSERT_TRUE(waitUntil([&] { return prefs.loaded(); }));
    // One past the last hour is clamped to 23, not wrapped to 0. At noon 23:00 is still ahead, so
    // the reminder lands on the same day.
    runTask(prefs.setReadingReminderHour(24));
    ASSERT_TRUE(waitUntil([&] { return prefs.readingReminderHour() == 23; }));
    // Stops the test when nothing is planned, since the next line dereferences the optional.
    ASSERT_TRUE(scheduled());
    EXPECT_EQ(scheduled()->toLocalTime(), QDateTime(QDate(2026, 3, 10), QTime(23, 0)));
    // Below the range the hour is clamped to 0. Midnight of 10 March is already past at noon, so
    // the reminder is planned for 11 March 0:00.
    runTask(prefs.setReadingReminderHour(-1));
    ASSERT_TRUE(waitUntil([&] { return prefs.readingReminderHour() == 0; }));
    EXPECT_EQ(scheduled()->toLocalTime(), QDateTime(QDate(2026, 3, 11), QTime(0, 0)));

    // Off: the reminder is cancelled, and a new hour while off plans nothing.
    facility->cancelled.clear();
    runTask(prefs.setReadingReminderEnabled(false));
    EXPECT_TRUE(facility->cancelled.contains(NotificationIds::readingReminder));
    EXPECT_FALSE(scheduled());
    // The hour is stored although the reminder is off. It shows again below, where switching on
    // plans for 9:00 without the hour being set a second time.
    runTask(prefs.setReadingReminderHour(9));
    EXPECT_FALSE(scheduled());
    // Switching on plans at once with the stored hour. 9:00 has passed on 10 March, hence the
    // morning of the 11th.
    runTask(prefs.setReadingReminderEnabled(true));
    ASSERT_TRUE(scheduled());
    EXPECT_EQ(scheduled()->toLocalTime(), QDateTime(QDate(2026, 3, 11), QTime(9, 0)));

    // The coin reminder is cancelled by its id, also when nothing was planned.
    facility->cancelled.clear();
    runTask(prefs.setCoinAvailableEnabled(false));
    // The whole list is compared, not just searched: exactly one cancel, for the coin id, so the
    // reading reminder is left alone by this switch.
    EXPECT_EQ(facility->cancelled, QList<int>{NotificationIds::coinReminder});
}

TEST_F(PrefsFixture, ReminderFollowsTheLastProgress)
{
    // One hour before the fake clock's noon. The progress row is what makes the difference: with
    // nothing read, 20:00 would still be ahead and the reminder would fall on 10 March.
    const QDateTime readAt = QDateTime(QDate(2026, 3, 10), QTime(11, 0));
    const SqlStatement novel = db->novels().insert(
        NovelsCompanion::insert(QStringLiteral("n1"), QStringLiteral("Stellar Path"), QStringLiteral("A"), readAt, readAt));
    const SqlStatement progress = db->readingProgress().insert(ReadingProgressCompanion::insert(QStringLiteral("n1"), readAt));
    // The novel goes in before the progress row that names its id, and both run in one job.
    runTask(db->run([novel, progress](SqlConnection &c) {
        c.execute(novel);
        c.execute(progress);
    }));
    // Writing the columns directly leaves the explicit reschedule on the next line as the call
    // that plans the reminder in this test.
    setHourColumn(20, true);
    // The cast relies on SetUp having registered a DailyReadingReminder. It is unchecked, so
    // another implementation in the scope would make this undefined behaviour.
    runTask(static_cast<DailyReadingReminder &>(ReadingReminderService::instance()).rescheduleNow());
    ASSERT_TRUE(scheduled());
    // Read today at 11:00: reminded tomorrow at 20:00.
    EXPECT_EQ(scheduled()->toLocalTime(), QDateTime(QDate(2026, 3, 11), QTime(20, 0)));
}

TEST(AppearanceRules, PureBlackAndEinkMoveTheReaderTheme)
{
    // With a fixed theme the answer comes as changes to the theme itself. With a theme that
    // follows the system it comes as pickNight instead, which replaces the night theme and leaves
    // the rest of the preferences untouched.
    ReaderPrefs fixed;
    fixed.themeFollowSystem = false;
    fixed.theme = QStringLiteral("sepia");
    EXPECT_EQ(readerThemeForAmoled(fixed, true).changes->theme, QStringLiteral("amoled")) << "even from a light theme";
    EXPECT_FALSE(readerThemeForAmoled(fixed, false).changes) << "off leaves a theme other than amoled";
    fixed.theme = QStringLiteral("amoled");
    EXPECT_EQ(readerThemeForAmoled(fixed, false).changes->theme, QStringLiteral("dark"));

    ReaderPrefs following;
    following.themeFollowSystem = true;
    following.nightTheme = QStringLiteral("sepia");
    // Switching pure black off has something to undo only if the night theme is amoled. Sepia was
    // the reader's own choice, so neither field is set.
    const ReaderThemeFollow offSepia = readerThemeForAmoled(following, false);
    EXPECT_FALSE(offSepia.pickNight || offSepia.changes) << "only the app preference changes";
    EXPECT_EQ(readerThemeForAmoled(following, true).pickNight, QStringLiteral("amoled"));
    following.nightTheme = QStringLiteral("amoled");
    EXPECT_EQ(readerThemeForAmoled(following, false).pickNight, QStringLiteral("dark"));

    // Here the prefs still follow the system, and e-ink ends that: it must hold by day and by
    // night, so the change fixes the theme and switches following off together.
    const ReaderThemeFollow einkOn = readerThemeForEink(following, true);
    ASSERT_TRUE(einkOn.changes);
    EXPECT_EQ(einkOn.changes->theme, QStringLiteral("eink"));
    EXPECT_EQ(einkOn.changes->themeFollowSystem, false);
    ReaderPrefs eink;
    eink.theme = QStringLiteral("eink");
    EXPECT_EQ(readerThemeForEink(eink, false).changes->theme, QStringLiteral("light"));
    eink.theme = QStringLiteral("dark");
    EXPECT_FALSE(readerThemeForEink(eink, false).changes) << "light only if it was still eink";

    // The device flag changes the label only for "auto"; a mode picked by hand, such as "full",
    // reads the same on a reduced device.
    EXPECT_EQ(effectsModeLabel(QStringLiteral("auto"), true), QStringLiteral("Automatic · reduced on this device"));
    EXPECT_EQ(effectsModeLabel(QStringLiteral("auto"), false), QStringLiteral("Automatic"));
    EXPECT_EQ(effectsModeLabel(QStringLiteral("full"), true), QStringLiteral("Full"));
}

TEST(TabBarSettings, PickSwapsResetAndTheHint)
{
    TempDataDir data;
    ScopedAppScope scope;
    TabBarSettings tabs;
    // By default slot 1 holds discover and slot 2 holds stats. Each tab offered for the other's
    // slot is therefore already in the bar, so both of the following picks are swaps.
    EXPECT_TRUE(tabs.isDefault());
    EXPECT_TRUE(tabs.swaps(1, QStringLiteral("stats"))) << "slot 1 tags the third tab";
    EXPECT_TRUE(tabs.swaps(2, QStringLiteral("discover")));
    // The two slots sit between library and settings, which stay at the ends of the bar.
    EXPECT_EQ(tabs.previewLabel(), QStringLiteral("Library, Discover, Stats, Settings"));
    EXPECT_EQ(tabs.options().size(), 8) << "library and settings are never options";

    // Stats already sits in slot 2, so the pick exchanges the two slots instead of listing stats
    // twice: discover moves to slot 2, and "stats,discover" is what gets stored.
    tabs.pickTab(1, QStringLiteral("stats"));
    ASSERT_TRUE(waitUntil([&] { return tabs.slot1() == QLatin1String("stats"); }));
    EXPECT_EQ(tabs.slot2(), QStringLiteral("discover"));
    EXPECT_FALSE(tabs.isDefault());
    // Picking a tab also marks the hint as shown. The flag is written after the call has returned,
    // so it is waited for rather than read at once.
    EXPECT_TRUE(waitUntil([] { return AppScope::instance().prefs().getBool(QStringLiteral("nav_tabs_hint_shown_v1")) == true; }));
    EXPECT_EQ(AppScope::instance().prefs().getString(QStringLiteral("nav_tabs_v1")), QStringLiteral("stats,discover"));
    tabs.pickTab(1, QStringLiteral("library"));
    tabs.reset();
    // Reset restores both slots, and the next line confirms that discover is back in the first
    // one.
    ASSERT_TRUE(waitUntil([&] { return tabs.isDefault(); }));
    EXPECT_EQ(tabs.slot1(), QStringLiteral("discover"));
}

TEST(RateApp, MilestonesAndTheDailyKey)
{
    // The result is the highest milestone that the count has reached and that lies above the last
    // one. 120 after 0 gives 100 and skips 5 and 30. 299 after 100 gives none, as 300 is not
    // reached, and 350 after 300 gives none, as 300 is already spent.
    const struct {
        int count, last;
        std::optional<int> expected;
    } cases[] = {{5, 0, 5}, {40, 5, 30}, {350, 100, 300}, {350, 300, std::nullopt}, {299, 100, std::nullopt},
                 {300, 100, 300}, {4, 0, std::nullopt}, {120, 0, 100}, {700, 500, 700}};
    for (const auto &c : cases)
        EXPECT_EQ(rateMilestoneCrossed(c.count, c.last), c.expected) << c.count << " after " << c.last;
    // Month and day are written without leading zeros. The key is stored under this exact text, so
    // padding it would start a new count beside the old one.
    EXPECT_EQ(dailyChapterKey(QDate(2024, 5, 1)), QStringLiteral("stats_ch_2024_5_1"));
}

TEST(RateApp, CountsPerDayAndOwesAPromptOnlyAfterTheFirstDay)
{
    TempDataDir data;
    ScopedAppScope scope;
    // The fake clock has to be in the scope before chapters are counted, since both the day's key
    // and the first-seen time depend on the current moment.
    auto fake = std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toUTC());
    FakeClock *clock = fake.get();
    scope.scope().set<Clock>(std::move(fake));
    PreferenceStore &prefs = AppScope::instance().prefs();
    RateAppCounter rate;
    const QString today = dailyChapterKey(QDate(2026, 3, 10));
    // The first counted chapter only starts the grace day.
    rate.onChapterCompleted(true, QStringLiteral("n1"), 2000);
    EXPECT_EQ(prefs.getInt(today), 1);
    // The start of the grace day is stored in milliseconds since the epoch and matches the fake
    // clock exactly, because that clock moves only when it is told to.
    EXPECT_EQ(prefs.getInt(QStringLiteral("rate_first_seen_ts")), clock->nowUtc().toMSecsSinceEpoch());
    // Six more chapters make seven, beyond the first milestone of 5. Still no prompt is owed: on
    // the grace day the daily and inline counts grow while the milestone count stays at zero.
    for (int i = 0; i < 6; ++i)
        rate.onChapterCompleted(true, QStringLiteral("n1"), 2000);
    EXPECT_FALSE(rate.promptOwed());
    EXPECT_EQ(prefs.getInt(QStringLiteral("rate_completed_count_rc3")).value_or(0), 0) << "no growth in the grace day";
    EXPECT_EQ(prefs.getInt(QStringLiteral("rate_inline_completed_rc3")), 7);
    // A chapter read again while the reader lives counts for the day only.
    rate.onChapterCompleted(false, QStringLiteral("n1"), 2000);
    // The day's count rises from 7 to 8 while the inline count stays at 7, so the first argument
    // decides whether a completion counts beyond the daily figure.
    EXPECT_EQ(prefs.getInt(today), 8);
    EXPECT_EQ(prefs.getInt(QStringLiteral("rate_inline_completed_rc3")), 7);

    // Twenty-five hours carry the clock past the full day since the first counted chapter, so
    // growth towards a milestone starts here.
    clock->advance(std::chrono::hours(25));
    // Listened chapters count as well. The seven from the grace day are not carried over: four
    // give no prompt, and the fifth reaches milestone 5.
    for (int i = 0; i < 4; ++i)
        rate.onChapterListened();
    EXPECT_FALSE(rate.promptOwed());
    rate.onChapterListened();
    EXPECT_TRUE(rate.promptOwed());
    EXPECT_EQ(rate.owedMilestone(), 5);
    EXPECT_EQ(rate.inlineCardMode(), RateInlineCardMode::hidden) << "hidden on this build whatever the counts";
}

TEST(SpeechSettingsRules, SpeedStepsSizesAndFilterLine)
{
    // 1.25 lies between two steps, so no segment is selected. 1.005 is near enough to 1.0 to
    // select index 1, which means the match allows a small difference.
    EXPECT_EQ(speechSpeedStepIndex(1.25), std::nullopt);
    EXPECT_EQ(speechSpeedStepIndex(1.005), 1);
    EXPECT_EQ(speechSpeedSteps().at(1), 1.0) << "the 1x segment stores exactly 1.0";
    EXPECT_EQ(speechSpeedStepIndex(3.0), 5);
    // Sizes are counted in units of 1048576 bytes: 104857600 is exactly 100 of them and prints
    // without a decimal, while 50 prints as "50.0".
    EXPECT_EQ(voiceSizeLabel(104857600), QStringLiteral("100 MB"));
    EXPECT_EQ(voiceSizeLabel(52428800), QStringLiteral("50.0 MB"));
    // One byte short of a full unit is still written in MB, and one decimal rounds it up to 1.0.
    EXPECT_EQ(voiceSizeLabel(1048575), QStringLiteral("1.0 MB"));
    // An empty rule list returns the text the caller passes for it, so the words for "no rules"
    // stay with the caller.
    EXPECT_EQ(ttsFiltersSummary({}, QStringLiteral("none")), QStringLiteral("none"));
    TtsFilterRule on;
    on.pattern = QStringLiteral("---");
    // withEnabled returns a changed copy, so the rule itself stays enabled and the list holds two
    // active entries and one inactive.
    EXPECT_EQ(ttsFiltersSummary({on, on, on.withEnabled(false)}, QStringLiteral("none")), QStringLiteral("2 of 3 active"));
}

// The AI page writes its provider, key and server into the reader settings record.
TEST(ReaderRecordPages, AiProviderKeyAndServer)
{
    TempDataDir data;
    ScopedAppScope scope;
    // The database has to be initialised before the notifier reads from it. The notifier is a
    // single instance that may hold an earlier test's values, which the reload replaces.
    runTask(DatabaseService::instance().init());
    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
    runTask(prefs.reloadFromDb());
    // Never the user's keyring.
    scope.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
    // Starts on a custom server with an address set, so that the switch to a listed provider below
    // has an address to clear. copyWith changes the named fields and keeps the others.
    runTask(prefs.updatePrefs([](const ReaderPrefs &p) {
        return p.copyWith({.aiModel = QString(), .aiProvider = QStringLiteral("custom"), .aiBaseUrl = QStringLiteral("https://x/v1")});
    }));
    AiSettings ai;
    EXPECT_TRUE(ai.customBaseUrl());
    ai.selectProvider(QStringLiteral("openai"));
    // The choice reaches the preferences after the call has returned, so the test waits for the
    // provider before it looks at the model and address that come with it.
    ASSERT_TRUE(waitUntil([&] { return prefs.state().aiProvider == QLatin1String("openai"); }));
    // Switching provider fills in its first listed model and empties the base address, as the
    // address of the previous server would not fit the new provider.
    EXPECT_EQ(prefs.state().aiModel, QStringLiteral("gpt-4o-mini"));
    EXPECT_EQ(prefs.state().aiBaseUrl, QString());
    EXPECT_EQ(ai.keyLabel(), QStringLiteral("OpenAI API key")) << "the key field names the chosen provider";

    // A custom server must be http(s) with a host; nothing is stored otherwise.
    ai.selectProvider(QStringLiteral("custom"));
    ASSERT_TRUE(waitUntil([&] { return ai.customBaseUrl(); }));
    // The key and model are fine and only the address is not. The save must fail as a whole, which
    // the empty key store below proves: the address is checked before the key is written.
    ai.save(QStringLiteral("sk-secret"), QStringLiteral("m"), QStringLiteral("not an address"));
    ASSERT_TRUE(waitUntil([&] { return ai.statusFailed(); }));
    EXPECT_FALSE(runTask(AiKeyStore::instance().load(QStringLiteral("custom"))));
    // All three values carry spaces, and the checks below expect each of them stored trimmed. A
    // key pasted with a stray space would otherwise be sent as typed.
    ai.save(QStringLiteral("  sk-secret  "), QStringLiteral(" m "), QStringLiteral(" https://llm.example.com/v1 "));
    ASSERT_TRUE(waitUntil([&] { return ai.keyStored(); }));
    // No keyring here: the page says the key lasts only until the program quits, never "API key saved".
    EXPECT_EQ(ai.keyLabel(), QStringLiteral("Custom (OpenAI-compatible) API key"));
    EXPECT_TRUE(ai.keyKeptUntilQuit());
    EXPECT_EQ(ai.status(), QStringLiteral("No keyring found: this is kept only until Velmora quits."));
    EXPECT_EQ(runTask(AiKeyStore::instance().load(QStringLiteral("custom"))), QStringLiteral("sk-secret"));
    EXPECT_EQ(prefs.state().aiBaseUrl, QStringLiteral("https://llm.example.com/v1"));
    EXPECT_EQ(prefs.state().aiModel, QStringLiteral("m"));
    EXPECT_FALSE(AppScope::instance().prefs().getString(QStringLiteral("ai_api_key_custom"))) << "never a preference";
    // Removal clears the key of the provider chosen now, and the store is asked directly so that
    // the page's own flag is not the only evidence.
    ai.removeKey();
    ASSERT_TRUE(waitUntil([&] { return !ai.keyStored(); }));
    EXPECT_FALSE(runTask(AiKeyStore::instance().load(QStringLiteral("custom"))));
}

// The AI page kept in the stack: its labels follow a language chosen meanwhile, without refilling the fields
// (which would drop a key being typed).
TEST(ReaderRecordPages, TheAiLabelsFollowTheLanguageAndLeaveTheFields)
{
    TempDataDir data;
    ScopedAppScope scope;
    AppPaths::resetForTests(); // another test of this program may have resolved the folders before
    runTask(DatabaseService::instance().init());
    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
    runTask(prefs.reloadFromDb());
    scope.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
    AiSettings ai;
    ai.selectProvider(QStringLiteral("gemini"));
    ASSERT_TRUE(waitUntil([&] { return prefs.state().aiProvider == QLatin1String("gemini"); }));
    ASSERT_EQ(ai.keyPageLabel(), QStringLiteral("Get an API key from Google Gemini"));
    // The properties are looked up as a QML binding sees them. A binding is evaluated again only
    // when the property's notify signal fires, so a correct getter alone would leave the old
    // language on screen.
    const QMetaObject &meta = AiSettings::staticMetaObject;
    const QMetaProperty pageLabel = meta.property(meta.indexOfProperty("keyPageLabel"));
    const QMetaProperty keyLabel = meta.property(meta.indexOfProperty("keyLabel"));
    // The spies below need valid notify signals, so a property without one stops the test here.
    ASSERT_TRUE(pageLabel.hasNotifySignal() && keyLabel.hasNotifySignal());
    QSignalSpy pageLabelNotified(&ai, pageLabel.notifySignal());
    QSignalSpy keyLabelNotified(&ai, keyLabel.notifySignal());
    // prefsChanged is the signal that refills the fields. It is watched separately because the
    // labels must be announced without it.
    QSignalSpy refill(&ai, &AiSettings::prefsChanged);
    // The chosen language is shared by the whole process, so it is kept here and put back as soon
    // as the French text has been read, before the checks run.
    const QString was = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    const QString after = ai.keyPageLabel();
    CurrentLocalizations::instance().setChosenLanguage(was);
    EXPECT_EQ(after, QStringLiteral("Obtenir une clé API chez Google Gemini"));
    // At least one, not exactly one: the language changes twice here, to French and back, and each
    // change may notify.
    EXPECT_GE(pageLabelNotified.count(), 1);
    EXPECT_GE(keyLabelNotified.count(), 1);
    EXPECT_EQ(refill.count(), 0) << "the fields are not refilled";

    // The status line says what happened, worded when read: after a save it follows the language too.
    ai.save(QStringLiteral("k-123"), QStringLiteral("gemini-2.5-flash"), QString());
    // The save ends after the call has returned, and a status that is no longer empty marks its
    // end.
    ASSERT_TRUE(waitUntil([&] { return !ai.status().isEmpty(); }));
    const QString english = ai.status();
    QSignalSpy statusNotified(&ai, &AiSettings::statusChanged);
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    const QString french = ai.status();
    CurrentLocalizations::instance().setChosenLanguage(was);
    EXPECT_GE(statusNotified.count(), 1);
    // The English text decides which French one is expected, so the check holds for either outcome
    // of the save: key stored in a keyring, or kept only until the program quits.
    EXPECT_EQ(french, english == QStringLiteral("Key saved")
                          ? QStringLiteral("Clé enregistrée")
                          : QStringLiteral("Aucun trousseau trouvé : ceci n’est conservé que jusqu’à la fermeture de Velmora."))
        << english.toStdString();
}

// The hosted service is reached only through the reader's consent, asked once; declining changes nothing.
TEST(ReaderRecordPages, TheHostedProviderNeedsConsentFirst)
{
    TempDataDir data;
    ScopedAppScope scope;
    AppPaths::resetForTests(); // another test of this program may have resolved the folders before
    runTask(DatabaseService::instance().init());
    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
    runTask(prefs.reloadFromDb());
    scope.scope().set<SecureStore>(std::make_unique<SecureStore>(SecureStore::Backend::Memory));
    // Starts from a provider with its own key, so that a refusal has a choice to leave untouched.
    runTask(prefs.updatePrefs([](const ReaderPrefs &p) {
        return p.copyWith({.aiModel = QStringLiteral("gpt-4o"), .aiProvider = QStringLiteral("openai")});
    }));
    // Reads the stored answer afresh on each call. The result is an optional: no stored answer is
    // empty, which differs from a stored false.
    const auto consentStored = [] { return AppScope::instance().prefs().getBool(QStringLiteral("ondrel_ai_consent_v1")); };
    AiSettings ai;
    int asked = 0;
    QObject::connect(&ai, &AiSettings::consentRequested, [&asked] { ++asked; });

    // This call must not raise the question: the count is still 1 after the useHosted call that
    // follows, so the one request came from there.
    ai.selectProvider(QStringLiteral("ondrel")); // never from the provider list
    ai.useHosted();
    ASSERT_EQ(asked, 1);
    ai.answerConsent(false);
    // The test expects that nothing happens, so there is no change to wait for. The pause gives a
    // mistaken late write time to land before the provider is checked.
    QTest::qWait(200);
    settleUntil([&] { return prefs.state().aiProvider == QStringLiteral("openai"); });
    EXPECT_EQ(prefs.state().aiProvider, QStringLiteral("openai"));
    EXPECT_FALSE(ai.hosted());
    EXPECT_FALSE(consentStored()) << "a refusal is not kept";

    // As the refusal was not stored, a second attempt asks again and the count goes to 2.
    ai.useHosted();
    ASSERT_EQ(asked, 2);
    ai.answerConsent(true);
    ASSERT_TRUE(waitUntil([&] { return ai.hosted(); }));
    // Consent moves the provider, the model and the empty base address together, so nothing of the
    // earlier provider's setup stays behind.
    EXPECT_EQ(prefs.state().aiModel, QStringLiteral("ondrel"));
    EXPECT_EQ(prefs.state().aiBaseUrl, QString());
    EXPECT_EQ(consentStored(), true);

    // Back to an own key: the default provider and model, whatever was chosen before; the consent stays.
    ai.useOwnKey();
    ASSERT_TRUE(waitUntil([&] { return !ai.hosted(); }));
    EXPECT_EQ(prefs.state().aiProvider, QStringLiteral("gemini"));
    EXPECT_EQ(prefs.state().aiModel, QStringLiteral("gemini-2.5-flash"));
    // The stored consent now lets the switch go through without a question, and the count stays at
    // 2.
    ai.useHosted();
    ASSERT_TRUE(waitUntil([&] { return ai.hosted(); }));
    EXPECT_EQ(asked, 2) << "asked once";

    // A page that goes while it asks: nothing changes.
    runTask(HostedAiEntry::switchFromOndrelAi());
    // The consent given above is still stored. Without removing it the next page would switch at
    // once and never reach the state of waiting for an answer.
    AppScope::instance().prefs().remove(QStringLiteral("ondrel_ai_consent_v1"));
    {
        // The page is destroyed at the end of this block with its question unanswered. The pause
        // after it leaves time for any work it had started to do harm.
        AiSettings leaving;
        leaving.useHosted();
    }
    QTest::qWait(200);
    settleUntil([&] { return prefs.state().aiProvider == QStringLiteral("gemini"); });
    EXPECT_EQ(prefs.state().aiProvider, QStringLiteral("gemini"));
}

TEST(FaqPage, TwentyOneItemsInTheirOrder)
{
    // English is looked up directly rather than taken from the current language, so an earlier
    // test's language choice cannot affect the result.
    const auto english = lookupAppLocalizations(L10nLocale{QStringLiteral("en"), {}, {}});
    const QList<FaqItem> items = faqItems(*english);
    // An assertion, because the positions read below exist only if the list has its full length.
    ASSERT_EQ(items.size(), 21);
    EXPECT_EQ(items.first().question, QStringLiteral("How do I add a novel?"));
    EXPECT_EQ(items.at(4).question, QStringLiteral("Where are downloaded chapters stored?"));
    EXPECT_EQ(items.last().question, QStringLiteral("How do I delete my account?"));
    EXPECT_FALSE(items.last().answer.isEmpty());
}

// An answer that sends the reader to a control names it by the label the control shows, in every language: a
// control renamed without its answer leaves the help quoting a label that is nowhere on screen.
TEST(FaqPage, AnswersQuoteTheLabelsOfTheControlsTheyName)
{
    // One claim about one answer: its text must contain at least one of the labels.
    struct Quote {
        L10nKey<> answer;
        std::vector<L10nKey<>> labels; // any of them: the same action under two labels on the way to it
    };
    // An answer may stand in several rows, and each row has to be met by itself. The translate
    // answer must thus quote both the translate and the summarise labels, while labels inside one
    // row are alternatives.
    const std::vector<Quote> quotes = {
        {L10n::settingsFaqImportBooksAnswer, {L10n::booksAddBook}},
        {L10n::settingsFaqDownloadsAnswer, {L10n::settingsWifiOnlyTitle}},
        {L10n::settingsFaqAdsAnswer, {L10n::settingsAdPrivacyTitle}},
        {L10n::settingsFaqMissingChaptersAnswer, {L10n::libraryCheckForUpdates}},
        {L10n::settingsFaqEinkAnswer, {L10n::settingsEinkTitle}},
        {L10n::settingsFaqAiTranslateAnswer, {L10n::aiTranslateChapter}},
        {L10n::settingsFaqAiTranslateAnswer, {L10n::aiSummarizeChapter}},
        {L10n::settingsFaqTermRulesAnswer, {L10n::readerTermReplacer}},
        {L10n::settingsFaqAmbienceAnswer, {L10n::ambienceTitle}},
        // The feedback screen's row and the sheet it opens both name the action: an answer may quote either.
        {L10n::settingsFaqFeedbackAnswer, {L10n::settingsSendFeedback, L10n::feedbackSendButton}},
        {L10n::settingsFaqFeedbackAnswer, {L10n::settingsRequestFeature, L10n::feedbackTypeFeatureRequestLabel}},
        {L10n::settingsFaqFeedbackAnswer, {L10n::feedbackMyFeedbackTitle}},
        {L10n::settingsFaqDeleteAccountAnswer, {L10n::settingsAccountDeleteAccount}},
    };
    for (const QString &code : l10nOfferedLanguageCodes()) {
        const auto l10n = lookupAppLocalizations(L10nLocale{code, {}, {}});
        for (const Quote &quote : quotes) {
            const QString answer = l10n->text(quote.answer);
            QStringList shown;
            for (const L10nKey<> &label : quote.labels)
                shown << l10n->text(label);
            // The label must appear letter for letter, capitals included. A translation that
            // inflects or rewords it inside the sentence fails too, and the message prints the
            // language, the answer and the labels it was checked against.
            EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [&](const QString &s) { return answer.contains(s); }))
                << code.toStdString() << ": " << answer.toStdString() << "\n  quotes none of: "
                << shown.join(QStringLiteral(" | ")).toStdString();
        }
        // A path through the settings starts where the user finds them, by a label shown there: the navigation
        // entry that opens them or the title of the page it opens (two words in some languages).
        const QStringList starts{l10n->text(L10n::navSettings) + QStringLiteral(" > "),
                                 l10n->text(L10n::settingsTitle) + QStringLiteral(" > ")};
        // Answers without " > " describe no path and are skipped. The separator is part of each
        // start text, so the label must stand directly before it; merely mentioning the settings
        // elsewhere in the answer does not pass.
        for (const FaqItem &item : faqItems(*l10n))
            if (item.answer.contains(QStringLiteral(" > ")))
                EXPECT_TRUE(item.answer.contains(starts.first()) || item.answer.contains(starts.last()))
                    << code.toStdString() << ": " << item.answer.toStdString()
                    << "\n  does not start its path at: " << starts.join(QStringLiteral(" or ")).toStdString();
    }
}

TEST(AiSettings, PresetsModelsAndBaseAddresses)
{
    EXPECT_EQ(keyedAiPresets().size(), 6);
    // An unknown id still yields a usable preset with the default provider's label, but without
    // its models, so a stored id that is no longer listed does not break the page.
    EXPECT_EQ(aiProviderById(QStringLiteral("nope")).label, QStringLiteral("Google Gemini"));
    EXPECT_TRUE(aiProviderById(QStringLiteral("nope")).models.isEmpty()) << "the model is then typed";
    const AiProviderPreset openai = aiProviderById(QStringLiteral("openai"));
    // A model outside the preset is trimmed and put in front of the listed ones, so the current
    // choice can be shown as selected.
    EXPECT_EQ(aiModelOptions(openai, QStringLiteral(" my-model ")),
              (QStringList{QStringLiteral("my-model"), QStringLiteral("gpt-4o-mini"), QStringLiteral("gpt-4o")}));
    // A model that is already listed is neither added again nor moved to the front.
    EXPECT_EQ(aiModelOptions(openai, QStringLiteral("gpt-4o")), openai.models);
    // Plain http and a port are accepted, which a model server on the local machine needs.
    for (const char *good : {"https://llm.example.com/v1", "http://localhost:8080/v1"})
        EXPECT_TRUE(isAcceptableAiBaseUrl(QLatin1String(good))) << good;
    for (const char *bad : {"", "llm.example.com/v1", "ftp://example.com", "https://", "file:///etc/passwd", "javascript:alert(1)"})
        EXPECT_FALSE(isAcceptableAiBaseUrl(QLatin1String(bad))) << bad;
}

// The pages' table is read by the hub, the desktop pane and the sidebar as plain strings, which no catalogue
// check sees: a mistyped key shows the raw key, a second row for one route is never reached.
TEST(SettingsPagesTable, EveryTextIsACatalogueKeyAndEveryRouteIsListedOnce)
{
    QSet<QString> routes;
    // The loop variable has to stay a reference, as its address is compared with the lookup's
    // result below; a copy would have another address.
    for (const SettingsPage &page : SettingsPages::all()) {
        const QString route = QString::fromLatin1(page.route);
        EXPECT_TRUE(route.startsWith(QLatin1String("/settings/"))) << page.route;
        EXPECT_FALSE(routes.contains(route)) << page.route;
        routes.insert(route);
        // The lookup must return this very table entry. For a route listed twice it can return
        // only one of the two, so the other fails here as well.
        EXPECT_EQ(SettingsPages::byRoute(route), &page) << page.route;
        // An empty string means that the page has no such text and is skipped. The fields are
        // dereferenced, so they may be empty but not null.
        for (const char *key : {page.section, page.titleKey, page.subtitleKey})
            if (*key)
                EXPECT_GE(AppLocalizationsQml::keyId(QString::fromLatin1(key)), 0) << page.route << " " << key;
        // A page shown in the pane or given a sidebar icon needs both a title and an icon of its
        // own. Other rows may leave them empty.
        if (page.inPane || *page.sidebarIcon)
            EXPECT_TRUE(*page.titleKey && *page.icon) << page.route;
    }
    EXPECT_EQ(SettingsPages::byRoute(QStringLiteral("/settings")), nullptr) << "the hub is no page of its own";
}
