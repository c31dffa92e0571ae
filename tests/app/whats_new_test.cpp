// Release notes: the compiled-in list and its platform narrowing, version comparison, the last-seen
// bookkeeping, the sheet's listing and the launch offer.
#include "shared/app_info/app_version.h"
#include "app/launch_prompts.h"
#include "shared/app_info/whats_new.h"
#include "shared/app_info/whats_new_sheet.h"
#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "l10n/localizations.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// Reduces releases to their version strings in list order, so one comparison checks both which
// releases are present and how they are sorted.
QStringList versions(const QList<WhatsNewRelease> &releases)
{
    QStringList out;
    for (const WhatsNewRelease &r : releases)
        out << r.version;
    return out;
}

// Adds up the sections of every release, which shows how many items narrowing to a platform
// removed even when the number of releases stays the same.
int sectionCount(const QList<WhatsNewRelease> &releases)
{
    int n = 0;
    for (const WhatsNewRelease &r : releases)
        n += int(r.sections.size());
    return n;
}

// Builds a minimal release with one section of one line. Its last two fields are left empty, so it
// carries no translations and no platform restriction; a test that needs either sets it on the
// result.
WhatsNewRelease release(const QString &version)
{
    return WhatsNewRelease{version, QStringLiteral("What's New"),
                           {WhatsNewSection{QStringLiteral("Item"), QStringLiteral("bolt"), {QStringLiteral("line")}, {}, {}}}};
}

} // namespace

TEST(WhatsNewList, HoldsTheReleasesNewestFirstWithTheirPlatformGroupsAndTranslations)
{
    const QList<WhatsNewRelease> &all = whatsNewAllReleases();
    EXPECT_EQ(versions(all),
              QStringList({"1.2.15", "1.2.14", "1.2.13", "1.2.12", "1.2.11", "1.2.10", "1.2.9", "1.2.7", "1.2.5",
                           "1.2.4", "1.2.3", "1.2.1", "1.2.0", "1.1.1", "1.1.0", "1.0.38", "1.0.37", "1.0.35",
                           "1.0.33", "1.0.30", "1.0.29", "1.0.28"}));
    // The full list counts every platform variant separately. Each desktop sees 136 of these 155
    // sections, so narrowing drops 19 sections per desktop but no whole release.
    EXPECT_EQ(sectionCount(all), 155);
    const QSet<QString> languages{"de", "es", "fr", "id", "ja", "ko", "pt", "ru", "th", "vi", "zh"};
    int translated = 0;
    for (const WhatsNewRelease &r : all) {
        EXPECT_EQ(r.title, QStringLiteral("What's New"));
        EXPECT_GE(r.sections.size(), 5) << r.version.toStdString();
        EXPECT_LE(r.sections.size(), 12) << r.version.toStdString();
        // Only 1.2.13, 1.2.14 and 1.2.15 carry translations. Older releases must have none at all,
        // so a half-translated old entry fails here too.
        const bool newest = compareSemver(r.version, QStringLiteral("1.2.13")) >= 0;
        for (const WhatsNewSection &s : r.sections) {
            EXPECT_GE(s.bullets.size(), 1);
            EXPECT_LE(s.bullets.size(), 6);
            if (!newest) {
                EXPECT_TRUE(s.translations.isEmpty()) << r.version.toStdString();
                continue;
            }
            ++translated;
            // The key set has to match exactly, so a missing language fails and so does an extra
            // one. English is not among the keys because the section's own title and bullets are
            // the English text.
            EXPECT_EQ(QSet<QString>(s.translations.keyBegin(), s.translations.keyEnd()), languages);
            // A translation with a different number of lines would not be shown: textFor would
            // return the English text instead, without any error.
            for (const WhatsNewText &t : s.translations)
                EXPECT_EQ(t.bullets.size(), s.bullets.size()) << s.title.toStdString();
        }
    }
    // Pins how many sections went through the translation checks above, so they cannot pass merely
    // because few sections reached them.
    EXPECT_EQ(translated, 29);

    // Every item that differs between platforms is split so each desktop sees exactly one variant.
    for (const QString os : {"windows", "linux", "macos"}) {
        const QList<WhatsNewRelease> narrowed = whatsNewReleasesFor(all, os);
        EXPECT_EQ(narrowed.size(), 22) << os.toStdString();
        EXPECT_EQ(sectionCount(narrowed), 136) << os.toStdString();
    }
}

TEST(WhatsNewList, NarrowingKeepsOrderAndPicksThePlatformsVariant)
{
    const QList<WhatsNewRelease> windows = whatsNewReleasesFor(whatsNewAllReleases(), QStringLiteral("windows"));
    // Refers into the local list above, which has to stay alive for as long as this is used.
    const WhatsNewRelease &newest = windows.first();
    ASSERT_EQ(newest.sections.size(), 7);
    QStringList titles;
    for (const WhatsNewSection &s : newest.sections) {
        titles << s.title;
        // A section without a platform list applies everywhere; one with a list must name the
        // requested platform.
        ASSERT_TRUE(!s.platforms || s.platforms->contains(QStringLiteral("windows")));
    }
    EXPECT_EQ(titles, QStringList({"Reading stats", "Smoother speech", "Little things", "Library search",
                                   "Sepia, refined", "Glossary sync", "Fixes"}));
    // Comparing with a plain list also requires the platforms to be set, since an unset value
    // equals no list.
    EXPECT_EQ(newest.sections[2].platforms, QStringList({"macos", "windows"}));
    const QList<WhatsNewRelease> linux = whatsNewReleasesFor(whatsNewAllReleases(), QStringLiteral("linux"));
    // The Linux variant sits at the same index as the shared macOS and Windows one, so choosing a
    // variant does not shift the items around it.
    EXPECT_EQ(linux.first().sections[2].platforms, QStringList({"linux"}));

    // A release left without items is dropped.
    WhatsNewRelease mobileOnly = release(QStringLiteral("2.0.0"));
    mobileOnly.sections[0].platforms = QStringList{QStringLiteral("ios")};
    EXPECT_TRUE(whatsNewReleasesFor({mobileOnly}, QStringLiteral("linux")).isEmpty());
    EXPECT_EQ(whatsNewReleasesFor({mobileOnly}, QStringLiteral("IOS")).size(), 1) << "names compare in lower case";

    auto provided = whatsNewReleasesProvider();
    // All three desktops have 136 sections, so this number holds on whichever of them the test
    // runs.
    EXPECT_EQ(sectionCount(runTask(provided)), 136);
}

// The English fallback covers title and bullets together. German has two lines for two and is
// used; Spanish has one line for two, so even its title is dropped; Hebrew has no entry at all.
TEST(WhatsNewList, TextForFallsBackToEnglishUnlessTheTranslationMatchesLineForLine)
{
    WhatsNewSection s{QStringLiteral("Fixes"), QStringLiteral("bug_report"), {"one", "two"}, {}, {}};
    s.translations.insert(QStringLiteral("de"), WhatsNewText{QStringLiteral("Fehler"), {"eins", "zwei"}});
    s.translations.insert(QStringLiteral("es"), WhatsNewText{QStringLiteral("Errores"), {"uno"}});
    EXPECT_EQ(s.textFor(QStringLiteral("de")), (WhatsNewText{QStringLiteral("Fehler"), {"eins", "zwei"}}));
    EXPECT_EQ(s.textFor(QStringLiteral("es")), (WhatsNewText{QStringLiteral("Fixes"), {"one", "two"}}));
    EXPECT_EQ(s.textFor(QStringLiteral("he")), (WhatsNewText{QStringLiteral("Fixes"), {"one", "two"}}));

    EXPECT_EQ(whatsNewIcon(QStringLiteral("bug_report")), QStringLiteral("bug_report"));
    EXPECT_EQ(whatsNewIcon(QStringLiteral("card_giftcard")), QStringLiteral("card_giftcard"));
    // An icon name that is not recognised becomes auto_awesome instead of being passed through.
    EXPECT_EQ(whatsNewIcon(QStringLiteral("rocket")), QStringLiteral("auto_awesome"));
}

TEST(WhatsNewVersions, CompareAndParse)
{
    // Parts compare as numbers, so 1.2.10 is above 1.2.9 although it sorts lower as text. Missing
    // parts count as zero (1.2 equals 1.2.0), as does an empty version or a part that is no
    // number. Anything from a '-' or '+' onwards is ignored, so a beta equals its final release,
    // and surrounding spaces do not matter.
    const struct {
        const char *a;
        const char *b;
        int expected;
    } cases[] = {
        {"1.2.10", "1.2.9", 1},
        {"1.2", "1.2.0", 0},
        {"", "0.0.1", -1},
        {"1.3.0-beta.2", "1.3.0", 0},
        {"1.3.0+42", "1.3.0", 0},
        {"2.0", "1.99.99", 1},
        {"1.x.5", "1.0.5", 0},
        {" 1.2.3 ", "1.2.3", 0},
        {"1.2.14", "1.2.15", -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(compareSemver(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, and equal versions must give 0 both ways.
        EXPECT_EQ(compareSemver(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), -c.expected) << c.b << " vs " << c.a;
    }
    EXPECT_EQ(whats_new_detail::parseParts(QStringLiteral("")), QList<qint64>({0}));
    // Nothing remains once the suffix is cut, yet the result is a single zero and not an empty
    // list.
    EXPECT_EQ(whats_new_detail::parseParts(QStringLiteral("-rc1")), QList<qint64>({0}));
    EXPECT_EQ(whats_new_detail::parseParts(QStringLiteral("1. 2 .x")), QList<qint64>({1, 2, 0}));
}

TEST(WhatsNewService, FirstCheckStoresTheVersionThenListsOnlyNewerReleases)
{
    TempDataDir dir;
    // Declared after the data directory, so it is destroyed first, while the directory object
    // still exists.
    ScopedAppScope scope;
    PreferenceStore &prefs = AppScope::instance().prefs();
    WhatsNewService service;
    // The list includes one entry with an empty version, which must not turn up among the unseen
    // releases, and 1.2.12, which equals the version stored later and so tests that only strictly
    // newer releases are listed.
    const QList<WhatsNewRelease> list{release("1.2.15"), release(""), release("1.2.14"), release("1.2.13"),
                                      release("1.2.12")};

    // With nothing stored yet, the check records the installed version and returns an empty list.
    auto first = service.unseenReleases(list, QStringLiteral("1.2.15"));
    EXPECT_TRUE(runTask(first).isEmpty()) << "a fresh installation sees nothing";
    EXPECT_EQ(prefs.getString(WhatsNewService::prefKey()), QStringLiteral("1.2.15"));

    // Stands for an upgrade that skipped versions: last seen 1.2.12, now 1.2.15, so the three
    // releases in between and up to the installed one are due.
    prefs.setString(WhatsNewService::prefKey(), QStringLiteral("1.2.12"));
    auto skipped = service.unseenReleases(list, QStringLiteral("1.2.15"));
    EXPECT_EQ(versions(runTask(skipped)), QStringList({"1.2.15", "1.2.14", "1.2.13"}));
    EXPECT_EQ(prefs.getString(WhatsNewService::prefKey()), QStringLiteral("1.2.12")) << "only markSeen moves it";

    auto mark = service.markSeen(QStringLiteral("1.2.15"));
    runTask(mark);
    auto after = service.unseenReleases(list, QStringLiteral("1.2.15"));
    EXPECT_TRUE(runTask(after).isEmpty());

    // Arming stores 0.0.0 rather than clearing the value. With no value the next check would count
    // as a first one and list nothing, whereas every release is newer than 0.0.0.
    auto arm = service.debugArmAutoShow();
    runTask(arm);
    EXPECT_EQ(prefs.getString(WhatsNewService::prefKey()), QStringLiteral("0.0.0"));
    const QList<WhatsNewRelease> platform = whatsNewReleasesFor(whatsNewAllReleases(), QStringLiteral("windows"));
    auto armed = service.unseenReleases(platform, QStringLiteral("1.2.15"));
    EXPECT_EQ(runTask(armed).size(), 22);
}

TEST(WhatsNewSheet, ListsVersionLabelsOnlyForSeveralReleasesAndAppendsEarlierOnes)
{
    TempDataDir dir;
    ScopedAppScope scope;
    // Labels and titles follow the chosen language, so it is fixed before any text is compared.
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("en"));
    // The sheet is one shared instance, so each opening has to be finished before the next one or
    // before another test uses it.
    WhatsNewSheet &sheet = WhatsNewSheet::instance();
    const QList<WhatsNewRelease> all = whatsNewReleasesFor(whatsNewAllReleases(), QStringLiteral("windows"));

    // The sheet is already open when show returns, but the task ends only after finish. Running
    // the task before finish would wait for a sheet that nobody closes.
    auto single = sheet.show({all[0]}, all);
    ASSERT_TRUE(sheet.isOpen());
    EXPECT_EQ(sheet.headerVersion(), QStringLiteral("1.2.15"));
    QVariantList listed = sheet.releases();
    ASSERT_EQ(listed.size(), 1);
    // A single release needs no label of its own because the header already names its version.
    EXPECT_FALSE(listed[0].toMap().value("showLabel").toBool());
    EXPECT_EQ(listed[0].toMap().value("sections").toList().size(), 7);
    ASSERT_TRUE(sheet.canExpand());
    sheet.expand();
    // The list has to be fetched again after expanding. The one release shown is followed by the
    // 21 others, and with several listed the labels appear, even on the first.
    listed = sheet.releases();
    ASSERT_EQ(listed.size(), 22);
    EXPECT_TRUE(listed[0].toMap().value("showLabel").toBool());
    EXPECT_EQ(listed[1].toMap().value("version").toString(), QStringLiteral("1.2.14"));
    EXPECT_EQ(listed[1].toMap().value("label").toString(), QStringLiteral("Version 1.2.14"));
    EXPECT_FALSE(sheet.canExpand());
    sheet.finish();
    runTask(single);

    // Reopened: collapsed again; the German texts for the newest releases, English for the older ones.
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("de"));
    // These four are 1.2.15 down to 1.2.12. Index 2 is the oldest release with German texts and
    // index 3 the first without, so the checks below sit on both sides of that border.
    auto several = sheet.show({all[0], all[1], all[2], all[3]}, all);
    EXPECT_FALSE(sheet.expanded());
    listed = sheet.releases();
    ASSERT_EQ(listed.size(), 4);
    // Captures the list by reference, so it reads whatever was fetched last.
    const auto firstTitle = [&](int release) {
        return listed[release].toMap().value("sections").toList()[0].toMap().value("title").toString();
    };
    EXPECT_EQ(firstTitle(0), QStringLiteral("Lesestatistik"));
    EXPECT_EQ(firstTitle(2), QStringLiteral("Seitenweises Lesen"));
    EXPECT_EQ(firstTitle(3), QStringLiteral("Glossary"));
    sheet.finish();
    runTask(several);

    // Earlier releases are those of the whole list not shown, in its order.
    EXPECT_EQ(versions(WhatsNewSheet::earlierReleases({all[1]}, {all[0], all[1], all[2]})),
              QStringList({"1.2.15", "1.2.13"}));
    // The task ends by itself here, with no call to finish.
    auto none = sheet.show({}, all);
    runTask(none);
    EXPECT_FALSE(sheet.isOpen()) << "an empty list shows nothing";
}

namespace {

// Drives the launch chain with its sources replaced; the sheet closes as soon as it opens.
struct LaunchFixture {
    TempDataDir dir;
    ScopedAppScope scope;
    LaunchPrompts prompts;
    // Versions listed by the sheet at its latest opening, in display order.
    QStringList shown;
    // Read each time the chain asks, so a test can change it after construction and before the
    // run.
    bool mounted = true;
    // Records the sheet opening and the launch slots in the order they happened.
    QStringList order;

    explicit LaunchFixture(QString installed, bool closeSheet = true)
    {
        prompts.setReleasesSource([]() -> QCoro::Task<QList<WhatsNewRelease>> {
            co_return whatsNewReleasesFor(whatsNewAllReleases(), QStringLiteral("windows"));
        });
        // The version is captured by value because the source is called after the constructor has
        // returned.
        prompts.setVersionSource([installed]() -> QCoro::Task<AppVersionInfo> { co_return AppVersionInfo{installed, {}}; });
        prompts.setMounted([this] { return mounted; });
        // False means no update prompt was shown, which leaves the launch free to offer the
        // release notes. Tests replace this to take that place.
        prompts.setOptionalUpdatePrompt([]() -> QCoro::Task<bool> { co_return false; });
        prompts.addLaunchSlot([this]() -> QCoro::Task<> {
            order << QStringLiteral("check-in");
            co_return;
        });
        WhatsNewSheet &sheet = WhatsNewSheet::instance();
        // The queued connection delivers the signal from the event loop, so the sheet is not
        // finished from inside the call that opens it.
        QObject::connect(&sheet, &WhatsNewSheet::openRequested, &sheet, [this, closeSheet] {
            order << QStringLiteral("whats-new");
            shown.clear();
            for (const QVariant &r : WhatsNewSheet::instance().releases())
                shown << r.toMap().value("version").toString();
            if (closeSheet)
                WhatsNewSheet::instance().finish();
        }, Qt::QueuedConnection);
    }
    // Empty when no version has been stored, which differs from a stored empty string.
    std::optional<QString> stored() { return AppScope::instance().prefs().getString(WhatsNewService::prefKey()); }
};

} // namespace

TEST(LaunchPrompts, ASlotPlacedAfterTheCheckInRunsAfterItWhicheverWasAddedFirst)
{
    LaunchFixture f(QStringLiteral("1.2.15"));
    AppScope::instance().prefs().setString(WhatsNewService::prefKey(), QStringLiteral("1.2.15"));
    // A separate chain is used because the fixture's own already has a check-in slot. The fixture
    // supplies the preferences and the order list, and is declared first so that it outlives the
    // slots referring to it.
    LaunchPrompts prompts;
    prompts.setReleasesSource([]() -> QCoro::Task<QList<WhatsNewRelease>> { co_return {}; });
    prompts.setMounted([] { return true; });
    prompts.setOptionalUpdatePrompt([]() -> QCoro::Task<bool> { co_return false; });
    // Added first but given a later place, while the check-in below uses the default one. Slots
    // must therefore run by place and not in the order they were added.
    prompts.addLaunchSlot([&f]() -> QCoro::Task<> {
        f.order << QStringLiteral("celebrations");
        co_return;
    }, LaunchPrompts::kAfterCheckInPlace);
    prompts.addLaunchSlot([&f]() -> QCoro::Task<> {
        f.order << QStringLiteral("check-in");
        co_return;
    });
    auto run = prompts.run();
    runTask(run);
    EXPECT_EQ(f.order, QStringList({"check-in", "celebrations"}));
}

TEST(LaunchPrompts, WhatsNewShowsUnseenReleasesOnceThenTheSlotsFollow)
{
    LaunchFixture f(QStringLiteral("1.2.15"));
    AppScope::instance().prefs().setString(WhatsNewService::prefKey(), QStringLiteral("1.2.12"));
    // Last seen is 1.2.12 and installed is 1.2.15, so three releases are offered. The slot waits
    // until the sheet has closed, and by the end of the run the installed version is stored as
    // seen.
    auto run = f.prompts.run();
    runTask(run);
    EXPECT_EQ(f.shown, QStringList({"1.2.15", "1.2.14", "1.2.13"}));
    EXPECT_EQ(f.order, QStringList({"whats-new", "check-in"}));
    EXPECT_EQ(f.stored(), QStringLiteral("1.2.15"));

    f.shown.clear();
    f.order.clear();
    // The same chain can run again: its slots run each time, while the release notes depend on the
    // stored version.
    auto again = f.prompts.run();
    runTask(again);
    EXPECT_TRUE(f.shown.isEmpty()) << "seen versions are not offered again";
    EXPECT_EQ(f.order, QStringList({"check-in"}));
}

TEST(LaunchPrompts, AShownUpdatePromptOrAMissingViewOrVersionSkipsWhatsNew)
{
    {
        // Each case has its own block and fixture, so prompts, recorded events and preferences do
        // not carry over from the case before.
        LaunchFixture f(QStringLiteral("1.2.15"));
        AppScope::instance().prefs().setString(WhatsNewService::prefKey(), QStringLiteral("1.2.14"));
        f.prompts.setOptionalUpdatePrompt([]() -> QCoro::Task<bool> { co_return true; });
        auto run = f.prompts.run();
        runTask(run);
        EXPECT_EQ(f.order, QStringList({"check-in"})) << "at most one prompt per launch; the slots still follow";
        EXPECT_EQ(f.stored(), QStringLiteral("1.2.14"));
    }
    {
        LaunchFixture f(QStringLiteral("1.2.15"));
        AppScope::instance().prefs().setString(WhatsNewService::prefKey(), QStringLiteral("1.2.14"));
        // The fixture's optional prompt still answers false here, so the desktop prompt alone is
        // enough to hold back the release notes.
        f.prompts.setDesktopUpdatePrompt([]() -> QCoro::Task<bool> { co_return true; });
        auto run = f.prompts.run();
        runTask(run);
        EXPECT_EQ(f.order, QStringList({"check-in"}));
    }
    {
        LaunchFixture f(QStringLiteral("1.2.15"));
        AppScope::instance().prefs().setString(WhatsNewService::prefKey(), QStringLiteral("1.2.14"));
        // Without a mounted view the chain stops altogether: the slots do not run either, unlike
        // after an update prompt.
        f.mounted = false;
        auto run = f.prompts.run();
        runTask(run);
        EXPECT_TRUE(f.order.isEmpty());
        EXPECT_EQ(f.stored(), QStringLiteral("1.2.14")) << "a sheet never shown leaves the version unseen";
    }
    {
        LaunchFixture f(QStringLiteral("1.2.15"));
        f.prompts.setVersionSource([]() -> QCoro::Task<AppVersionInfo> {
            // The co_return below is never reached, but it makes the lambda a coroutine, so the
            // exception is kept in the task and appears when that is awaited. The run must absorb
            // it, as nothing here catches it.
            throw std::runtime_error("no package information");
            co_return AppVersionInfo{};
        });
        auto run = f.prompts.run();
        runTask(run);
        EXPECT_FALSE(f.stored()) << "a failed read stores nothing, not even on a fresh installation";
    }
    {
        // A downgrade shows nothing and keeps the stored version.
        LaunchFixture f(QStringLiteral("1.2.13"));
        // Keeping the higher version means that returning to 1.2.15 later does not offer the same
        // notes again.
        AppScope::instance().prefs().setString(WhatsNewService::prefKey(), QStringLiteral("1.2.15"));
        auto run = f.prompts.run();
        runTask(run);
        EXPECT_TRUE(f.shown.isEmpty());
        EXPECT_EQ(f.stored(), QStringLiteral("1.2.15"));
    }
}

TEST(AppVersion, AskedTwiceGivesTheSameVersion)
{
    // The version is read once per process; whatever was read first must come back unchanged every time.
    const QString before = QCoreApplication::applicationVersion();
    // A version is set only if the test program has none, because an empty one would fail the
    // check below.
    if (before.isEmpty())
        QCoreApplication::setApplicationVersion(QStringLiteral("3.2.1"));
    const AppVersionInfo first = runTask(appVersionProvider());
    const AppVersionInfo second = runTask(appVersionProvider());
    EXPECT_FALSE(first.version.isEmpty());
    EXPECT_EQ(second.version, first.version);
    // The application version is global to the process, so the earlier value is put back for other
    // tests.
    QCoreApplication::setApplicationVersion(before);
}
