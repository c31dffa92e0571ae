// The account's devices in the statistics: the service's answers read strictly, the card's offer, the sheet's
// list, preview and confirmation, and the status line.

#include "core/network/http_types.h"
#include "features/stats/data/stats_repository.h"
#include "features/stats/presentation/cross_device_model.h"
#include "l10n/app_localizations.h"
#include "l10n/localizations.h"
#include "support/run_task.h"
#include "support/wait_until.h"

#include <QCoro/QCoroTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Text that does not parse would come back as an empty object, not as an error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}
// Fields not set here keep their defaults; chapters above zero are what makes a device count in
// the rules below.
StatsDevice device(QString id, qint64 chapters, std::optional<QDateTime> pushed = {})
{
    StatsDevice d;
    d.deviceId = std::move(id);
    d.chapters = chapters;
    d.lastPushAt = pushed;
    return d;
}
} // namespace

TEST(CrossDeviceWire, AnswersTakeTheirDefaultsAndAWrongTypeFailsTheWhole)
{
    // The fraction of the day key is cut off, 20260307.9 to 20260307, and the entry 5, which is no
    // object, is skipped. A missing listen_seconds stays unset, which is kept apart from a sent 0.
    StatsPull pull = StatsRepository::parsePull(json(R"({"rows": [{"device_id": "a", "day_key": 20260307.9, "seconds": 60},
        {"device_id": "b", "listen_seconds": 0}, 5]})"));
    ASSERT_EQ(pull.rows.size(), 2);
    EXPECT_EQ(pull.rows[0].dayKey, 20260307);
    EXPECT_EQ(pull.rows[0].listenSeconds, std::nullopt);
    EXPECT_EQ(pull.rows[1].listenSeconds, std::optional<qint64>(0));
    EXPECT_EQ(pull.cursor, std::nullopt);
    EXPECT_TRUE(StatsRepository::parsePull(json(R"({"cursor": "c9"})")).rows.isEmpty());
    // A number sent as text is not converted: one such field rejects the whole answer, not just
    // its row.
    EXPECT_THROW(StatsRepository::parsePull(json(R"({"rows": [{"seconds": "60"}]})")), StatsWireError);

    // An unreadable date leaves the push time unset instead of failing, and the 4 among the
    // excluded ids is dropped.
    StatsDevices d = StatsRepository::parseDevices(json(R"({"devices": [{"device_id": "x", "last_push_at": "yesterday"},
        {"device_id": "y", "last_push_at": "2026-03-01T10:00:00Z", "progress_xp": 3}], "progress_excluded_devices": ["y", 4],
        "preview": {"chapters": 12}})"));
    ASSERT_EQ(d.devices.size(), 2);
    EXPECT_FALSE(d.devices[0].lastPushAt);
    EXPECT_TRUE(d.devices[1].lastPushAt);
    // Progress points alone make a device active: this one has 3 and no chapters.
    EXPECT_TRUE(d.devices[1].active());
    EXPECT_FALSE(d.devices[0].active());
    EXPECT_EQ(d.excludedDevices, QStringList{"y"});
    EXPECT_EQ(d.combinedThrough, std::nullopt);
    // Rank and level start at 1 when the answer leaves them out, while the chapters it did send
    // are kept.
    EXPECT_EQ(d.preview.rank, 1);
    EXPECT_EQ(d.preview.level, 1);
    EXPECT_EQ(d.preview.chapters, 12);
    EXPECT_THROW(StatsRepository::parseDevices(json(R"({"preview": []})")), StatsWireError);
}

TEST(CrossDeviceWire, ARefusalAsGuestBecomesItsOwnError)
{
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // error is therefore stored in the task and comes out when guard awaits it, not when the
    // lambda is called.
    const auto failing = [](int status) -> QCoro::Task<HttpResponse> {
        HttpResponse response;
        response.statusCode = status;
        throw HttpRequestError(HttpErrorKind::BadResponse, {}, response, QStringLiteral("refused"));
        co_return response;
    };
    // A 403 is turned into the guest error; a 500 passes through with its own type.
    EXPECT_THROW(runTask(StatsRepository::guard(failing(403))), ProgressGuestException);
    EXPECT_THROW(runTask(StatsRepository::guard(failing(500))), HttpRequestError);
}

TEST(CrossDeviceRules, CardListHoursAndExclusions)
{
    StatsDevices d;
    d.devices = {device("me", 3), device("idle", 0), device("tab", 5)};
    // The idle device has no activity and is not counted, so the offer speaks of 2 devices: this
    // one and the tablet.
    EXPECT_EQ(crossDeviceCardState(d, "me", {}), (CrossDeviceCardState{CrossDeviceCardMode::offer, 2}));
    d.excludedDevices = {"tab"};
    EXPECT_EQ(crossDeviceCardState(d, "me", {}), std::nullopt); // only this device and an excluded one
    d.excludedDevices.clear();
    // Once the devices have been combined, the known ids decide: the card stays away while each
    // active device is known, and returns when the phone, which is not in the list, appears. It
    // then counts all 3 active devices.
    d.combinedThrough = 20260301;
    EXPECT_EQ(crossDeviceCardState(d, "me", {"me", "tab"}), std::nullopt);
    d.devices << device("phone", 1);
    EXPECT_EQ(crossDeviceCardState(d, "me", {"me", "tab"}), (CrossDeviceCardState{CrossDeviceCardMode::newDevice, 3}));

    // This device leads even with no chapters. The others follow by latest push, those never
    // pushed come last, and idle ones are left out.
    d.devices = {device("old", 1, QDateTime(QDate(2025, 1, 1), QTime(9, 0))), device("never", 2), device("idle", 0),
                 device("new", 1, QDateTime(QDate(2026, 3, 1), QTime(9, 0))), device("me", 0)};
    QStringList order;
    for (const StatsDevice &x : crossDeviceListed(d, "me"))
        order << x.deviceId;
    EXPECT_EQ(order, (QStringList{"me", "new", "old", "never"}));
    // The last argument holds the ticked ids. The result is the listed devices without a tick, and
    // this device is never among them.
    EXPECT_EQ(crossDeviceExcluded(crossDeviceListed(d, "me"), "me", {"old"}), (QStringList{"new", "never"}));

    // Below 10 hours one decimal is shown, from 10 hours on none. The choice is made before
    // rounding: 35999 s is 9.9997 h and reads 10.0, while 36000 s reads 10. 45000 s is 12.5 h and
    // rounds up to 13.
    for (const auto &[seconds, text] : std::vector<std::pair<qint64, QString>>{{35999, "10.0"}, {36000, "10"}, {3600, "1.0"}, {45000, "13"}})
        EXPECT_EQ(crossDeviceHours(seconds), text) << seconds;
}

TEST(CrossDeviceRules, StatusLine)
{
    const AppLocalizations &t = AppLocalizations::of();
    CrossDeviceFooterFacts facts;
    EXPECT_EQ(crossDeviceStatusText(facts, std::nullopt, t), "Sign in to bring your stats together across devices");
    facts.member = true;
    facts.hasStateRow = true;
    EXPECT_EQ(crossDeviceStatusText(facts, std::nullopt, t), "Stats from this device only"); // never combined
    facts.combinedThrough = 20260301;
    facts.thisDeviceOnly = true;
    EXPECT_EQ(crossDeviceStatusText(facts, std::nullopt, t), "Stats from this device only");
    facts.thisDeviceOnly = false;
    // Without a device list the line counts one device, and a sync time that is not known shows as
    // a dash.
    EXPECT_EQ(crossDeviceStatusText(facts, std::nullopt, t), QString("From 1 device · last sync \u2014"));
    StatsDevices d;
    d.devices = {device("a", 1), device("b", 1), device("c", 1)};
    // Three devices less the excluded c make the 2 in the text.
    facts.excludedDevices = "c";
    const QDateTime now(QDate(2026, 3, 7), QTime(12, 0));
    facts.lastSyncedAt = now.addSecs(-3 * 3600);
    // Just the start is compared, which leaves the wording of the elapsed time open.
    EXPECT_TRUE(crossDeviceStatusText(facts, d, t, now).startsWith("From 2 devices · last sync "));
    EXPECT_EQ(crossDeviceStanding(4, 3, t), "Scholar · Level 3");
}

// The footer line follows a language chosen while the statistics page stays in the stack.
TEST(CrossDeviceSheet, TheFooterFollowsTheLanguage)
{
    CrossDeviceModel model;
    QSignalSpy changed(&model, &CrossDeviceModel::changed);
    const QString before = CurrentLocalizations::instance().chosenLanguage();
    // Picks a language that differs from the chosen one, so that there is a change to report.
    CurrentLocalizations::instance().setChosenLanguage(before == QStringLiteral("fr") ? QStringLiteral("de")
                                                                                      : QStringLiteral("fr"));
    EXPECT_GE(changed.count(), 1);
    // The language is shared by the process, and other tests compare English texts, so the former
    // choice is put back.
    CurrentLocalizations::instance().setChosenLanguage(before);
}

TEST(CrossDeviceSheet, PreviewsFollowTheLastTickAndConfirmingSavesTheExclusions)
{
    CrossDeviceModel model;
    StatsDevices listed;
    listed.devices = {device("me", 3), device("tab", 5), device("old", 2)};
    listed.excludedDevices = {"old"};
    listed.combinedThrough = 20260301;
    // The first preview after a tick answers late, the second at once: the late one must not win.
    int previews = 0;
    bool slowNext = false;
    model.thisDeviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("me"); };
    // Called without ids for the list and with ids for a preview. The chapters encode the request:
    // 100 times its number plus the count of ids, so 102 is the first preview, for two devices.
    model.fetchDevices = [&](std::optional<QStringList> ids) -> QCoro::Task<StatsDevices> {
        StatsDevices answer = listed;
        if (ids) {
            answer.preview.chapters = 100 * ++previews + ids->size();
            // The flag is cleared before the pause, so a single preview is slow and the next one
            // overtakes it.
            if (std::exchange(slowNext, false)) {
                QCoro::Task<> pause = QCoro::sleepFor(std::chrono::milliseconds(300));
                co_await pause;
            }
        }
        co_return answer;
    };
    std::optional<std::pair<bool, QStringList>> combined;
    model.combine = [&combined](bool first, QStringList excluded) -> QCoro::Task<> {
        combined = std::pair{first, excluded};
        co_return;
    };
    QStringList known;
    model.setKnownDevices = [&known](QStringList ids) { known = ids; };

    model.openSheet();
    ASSERT_TRUE(waitUntil([&] { return !model.sheetLoading(); }));
    const QVariantList tiles = model.sheetDevices();
    ASSERT_EQ(tiles.size(), 3);
    // This device cannot be unticked.
    EXPECT_TRUE(tiles[0].toMap().value("locked").toBool());
    EXPECT_FALSE(tiles[2].toMap().value("ticked").toBool()); // excluded: listed unticked
    // The list says the devices are already combined, so confirming saves a choice; the next test,
    // without that date, reads Combine.
    EXPECT_EQ(model.confirmLabel(), "Save");
    ASSERT_TRUE(waitUntil([&] { return !model.preview().isEmpty(); }));
    EXPECT_EQ(model.preview().value("totals").toString(), "102 chapters · 0.0 h"); // me and tab

    slowNext = true;
    // This asks for preview 2 with three ids, which would read 203 but is held back 300 ms.
    // Unticking the tablet asks for preview 3 with two ids, which answers at once with 302.
    model.toggle("old", true);
    model.toggle("tab", false);
    // Outlasts the 300 ms pause. Without the wait the check could pass before the late answer had
    // its chance to overwrite the newer one.
    QTest::qWait(450);
    settleUntil([&] { return model.preview().value("totals").toString() == "302 chapters · 0.0 h"; });
    EXPECT_EQ(model.preview().value("totals").toString(), "302 chapters · 0.0 h"); // the last ticks: me and old

    QSignalSpy done(&model, &CrossDeviceModel::sheetDone);
    // The combine function above finishes without suspending, so the results can be checked right
    // after the call.
    model.confirm();
    ASSERT_TRUE(combined);
    EXPECT_FALSE(combined->first); // already combined: only the exclusions change
    EXPECT_EQ(combined->second, QStringList{"tab"});
    // Unticked devices are remembered as known too.
    EXPECT_EQ(known, (QStringList{"me", "tab", "old"}));
    EXPECT_EQ(done.size(), 1);
    EXPECT_FALSE(model.sheetBusy());
}

TEST(CrossDeviceSheet, AFirstCombinationReportsHowManyAndAFailureKeepsTheSheet)
{
    CrossDeviceModel model;
    StatsDevices listed;
    listed.devices = {device("me", 3), device("tab", 5)};
    model.thisDeviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("me"); };
    model.fetchDevices = [&](std::optional<QStringList>) -> QCoro::Task<StatsDevices> { co_return listed; };
    bool fail = true;
    // Reads the flag on each call, so one model can first fail and then succeed. The throw is
    // carried by the task to whoever awaits it.
    model.combine = [&fail](bool, QStringList) -> QCoro::Task<> {
        if (fail)
            throw std::runtime_error("offline");
        co_return;
    };
    model.setKnownDevices = [](QStringList) {};
    // The progression's wording, as the progress views install it: the reader's style and own standing.
    struct Installed {
        Installed()
        {
            CrossDeviceModel::standings().standing = [](int rank, int level) { return QString("Realm %1, stage %2").arg(rank).arg(level); };
            CrossDeviceModel::standings().current = [] { return std::optional<QString>("Realm 2, stage 5"); };
        }
        // The wording is static, so it is cleared when the test ends, also when an ASSERT leaves
        // it early.
        ~Installed() { CrossDeviceModel::standings() = {}; }
    } installed;
    // The fetch function holds the list by reference, so this preview, with rank 3 and level 4,
    // still reaches its answers.
    listed.preview = CombinePreview{8, 7200, 0, 3, 4};
    QStringList messages;
    QObject::connect(&model, &CrossDeviceModel::message, [&messages](const QString &m) { messages << m; });
    model.openSheet();
    ASSERT_TRUE(waitUntil([&] { return !model.sheetLoading(); }));
    EXPECT_EQ(model.confirmLabel(), "Combine");
    ASSERT_TRUE(waitUntil([&] { return !model.preview().isEmpty(); }));
    EXPECT_EQ(model.preview().value("standing").toString(), "Realm 3, stage 4"); // in the reader's style
    model.confirm();
    EXPECT_EQ(messages, QStringList{"Couldn't combine right now. Try again later."});
    // A failure must release the busy state, or the second confirm could not go through.
    EXPECT_FALSE(model.sheetBusy());
    EXPECT_EQ(model.sheetDevices().size(), 2); // still open
    fail = false;
    model.confirm();
    ASSERT_EQ(messages.size(), 2);
    // The count covers both ticked devices. The standing comes from the installed current
    // function, 2 and 5, not from the preview's 3 and 4.
    EXPECT_EQ(messages[1], "Combined 2 devices · Realm 2, stage 5"); // the reader's own standing after combining
}
