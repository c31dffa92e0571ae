/*
 * Pins the numbers that decide how much cosmetic motion a device gets. Settings and memory set a
 * ceiling, and an earlier drop, stored as JSON text with its time and app version, may lower the
 * starting point beneath it. This holds for both name effect levels and the cosmetics frame rate.
 * A sliding window of late frames decides when a drop is due. Current time is passed in as a fixed
 * value, so the age checks do not depend on when the tests run.
 */
#include "core/perf/frame_timings.h"
#include "core/perf/perf_rules.h"
#include "core/perf/system_memory.h"
#include "features/cosmetics/clocks/motion_rules.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
const QDateTime kNow(QDate(2026, 5, 20), QTime(10, 0), Qt::UTC);
const QString kVersion = QStringLiteral("3.1+");

// Only object text is parsed. Anything else, including [1,2] and null, is handed on as a string
// value holding the raw text, so those cases test a non-object, not an array or a real null.
QJsonValue json(const char *text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text));
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(QString::fromUtf8(text));
}
} // namespace

TEST(MotionRules, NameEffectCeilingFollowsSettingsAndMemory)
{
    using L = NameEffectLevel;
    // An empty want means no effect at all, which is a different result from the level still.
    struct Case {
        const char *name;
        NameEffectEnvironment env;
        std::optional<L> want;
    };
    // Starts from the defaults and changes one field, so each row shows the effect of that field
    // alone.
    const auto env = [](auto change) {
        NameEffectEnvironment e;
        change(e);
        return e;
    };
    // The memory limit includes 3,328 MB: that gives lite, one more gives full. A reading of 0 is
    // treated like unknown memory, not like a very small device.
    const Case cases[] = {
        {"defaults, memory unknown", {}, L::full},
        {"remote off", env([](auto &e) { e.enabled = false; }), std::nullopt},
        {"mode off", env([](auto &e) { e.mode = NameEffectsMode::off; }), std::nullopt},
        {"mode still", env([](auto &e) { e.mode = NameEffectsMode::still; }), L::still},
        {"no motion", env([](auto &e) { e.motion = false; }), L::still},
        {"e-ink", env([](auto &e) { e.eInk = true; }), L::still},
        {"battery saver", env([](auto &e) { e.batterySaver = true; }), L::still},
        {"3,328 MB", env([](auto &e) { e.ramMb = 3328; }), L::lite},
        {"3,329 MB", env([](auto &e) { e.ramMb = 3329; }), L::full},
        {"0 MB", env([](auto &e) { e.ramMb = 0; }), L::full},
    };
    for (const Case &c : cases)
        EXPECT_EQ(deviceCeiling(c.env), c.want) << c.name;
    // The budgets are 6, 4.5 and 3 MiB in bytes.
    EXPECT_EQ(nameEffectImageBudget(L::full), 6'291'456);
    EXPECT_EQ(nameEffectImageBudget(L::lite), 4'718'592);
    EXPECT_EQ(nameEffectImageBudget(std::nullopt), 3'145'728);
}

TEST(MotionRules, ALevelDropHoldsSevenDaysWithinOneVersion)
{
    using L = NameEffectLevel;
    const NameEffectEnvironment env;
    const auto stored = [](L level, int daysAgo, const QString &v) {
        return StoredNameEffectLevel{level, kNow.addDays(-daysAgo), v};
    };
    EXPECT_EQ(startLevel(env, kVersion, kNow, std::nullopt), L::full);
    // Six days old and from the same version, the drop still holds; at eight days it has lapsed
    // and the ceiling applies again.
    EXPECT_EQ(startLevel(env, kVersion, kNow, stored(L::lite, 6, kVersion)), L::lite);
    EXPECT_EQ(startLevel(env, kVersion, kNow, stored(L::lite, 8, kVersion)), L::full);
    // Another version does not clear a recent drop but eases it by one step, from still to lite
    // and not straight to full.
    EXPECT_EQ(startLevel(env, kVersion, kNow, stored(L::still, 1, QStringLiteral("3.0+"))), L::lite);
    NameEffectEnvironment off;
    off.mode = NameEffectsMode::off;
    EXPECT_EQ(startLevel(off, kVersion, kNow, stored(L::lite, 1, kVersion)), std::nullopt);
    NameEffectEnvironment still;
    still.mode = NameEffectsMode::still;
    // The ceiling wins when it is lower than the stored level; a stored drop cannot raise the
    // start.
    EXPECT_EQ(startLevel(still, kVersion, kNow, stored(L::lite, 1, kVersion)), L::still);
}

namespace {
QString utcIso(const QDateTime &at)
{
    return at.toUTC().toString(Qt::ISODateWithMs);
}
} // namespace

TEST(MotionRules, StoredDropsReadBackOrCountAsNone)
{
    const StoredNameEffectLevel level{NameEffectLevel::lite, kNow, kVersion};
    const auto back = StoredNameEffectLevel::fromJson(json(level.toJsonText().toUtf8().constData()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->level, NameEffectLevel::lite);
    EXPECT_EQ(back->at, kNow);
    EXPECT_EQ(back->v, kVersion);
    // Text that has no usable drop gives an empty result: an unknown level name (case counts, so
    // "Full" is unknown), a missing or unreadable time, or no object at all.
    for (const char *none : {R"({"level":"Full","at":"2026-05-20T10:00:00Z"})", R"({"level":"lite"})",
                             R"({"level":"lite","at":"yesterday"})", R"([1,2])", R"("lite")"})
        EXPECT_FALSE(StoredNameEffectLevel::fromJson(json(none))) << none;
    // The version may be missing and then reads as empty text.
    EXPECT_EQ(StoredNameEffectLevel::fromJson(json(R"({"level":"still","at":"2026-05-20T10:00:00Z"})"))->v, QString());
    // A member of the wrong JSON type throws instead of counting as none.
    for (const char *wrong : {R"({"level":2,"at":"2026-05-20T10:00:00Z"})", R"({"level":"lite","at":5})",
                              R"({"level":"lite","at":"2026-05-20T10:00:00Z","v":3})"})
        EXPECT_THROW(StoredNameEffectLevel::fromJson(json(wrong)), StoredDropError) << wrong;

    // Zero is a real stored rate, meaning standing still, so it must survive the round trip and
    // not be taken for a missing value.
    const StoredCosmeticsFps fps{0, kNow, kVersion};
    // The stored texts keep their members in the order they are written in: the rate or level first.
    EXPECT_EQ(fps.toJsonText(), QStringLiteral(R"({"fps":0,"at":"%1","v":"%2"})").arg(utcIso(kNow), kVersion));
    EXPECT_EQ(level.toJsonText(), QStringLiteral(R"({"level":"lite","at":"%1","v":"%2"})").arg(utcIso(kNow), kVersion));
    const auto fpsBack = StoredCosmeticsFps::fromJson(json(fps.toJsonText().toUtf8().constData()));
    ASSERT_TRUE(fpsBack);
    EXPECT_EQ(fpsBack->fps, 0);
    // The rate is more lenient than the level: text or a fraction such as 20.5 counts as none,
    // where a numeric level throws. A wrongly typed version still throws, as checked below.
    for (const char *none : {R"({"fps":"20","at":"2026-05-20T10:00:00Z"})", R"({"fps":20.5,"at":"2026-05-20T10:00:00Z"})",
                             R"({"fps":20})", R"(null)"})
        EXPECT_FALSE(StoredCosmeticsFps::fromJson(json(none))) << none;
    EXPECT_THROW(StoredCosmeticsFps::fromJson(json(R"({"fps":20,"at":"2026-05-20T10:00:00Z","v":[]})")), StoredDropError);
}

TEST(MotionRules, CosmeticsLadderCeilingAndStartRate)
{
    // Each row is rate, next higher, next lower. The ends hold: 0 cannot go lower and 30 cannot go
    // higher. One step down from 15 is already standing still.
    for (auto [rate, higher, lower] : std::initializer_list<std::tuple<int, int, int>>{
             {0, 15, 0}, {15, 20, 0}, {20, 30, 15}, {30, 30, 20}}) {
        EXPECT_EQ(cosmeticsFpsHigher(rate), higher) << rate;
        EXPECT_EQ(cosmeticsFpsLower(rate), lower) << rate;
    }
    struct Ram {
        bool lite;
        std::optional<qint64> mb;
        int ceiling;
    };
    // The limits sit at 3,584 and 5,632 MB, each belonging to the higher rate. Unknown or zero
    // memory gives the middle rate of 20, and the lite flag caps at 15 however much memory there
    // is.
    for (const Ram &r : {Ram{false, std::nullopt, 20}, Ram{false, 0, 20}, Ram{false, 3583, 15}, Ram{false, 3584, 20},
                         Ram{false, 5631, 20}, Ram{false, 5632, 30}, Ram{true, 16000, 15}})
        EXPECT_EQ(cosmeticsFpsCeiling(r.lite, r.mb), r.ceiling) << r.mb.value_or(-1);
    EXPECT_EQ(frameSpriteBudget(20), 15 * 1024 * 1024);
    EXPECT_EQ(avatarArtBudget(20), 18 * 1024 * 1024);
    EXPECT_EQ(frameSpriteBudget(15), 10 * 1024 * 1024);
    EXPECT_EQ(avatarArtBudget(30), 24 * 1024 * 1024);

    const auto stored = [](int fps, int daysAgo, const QString &v) {
        return StoredCosmeticsFps{fps, kNow.addDays(-daysAgo), v};
    };
    EXPECT_EQ(cosmeticsStartFps(30, kVersion, kNow, std::nullopt), 30);
    EXPECT_EQ(cosmeticsStartFps(30, kVersion, kNow, stored(20, 6, kVersion)), 20);
    EXPECT_EQ(cosmeticsStartFps(30, kVersion, kNow, stored(20, 8, kVersion)), 30);
    EXPECT_EQ(cosmeticsStartFps(20, kVersion, kNow, stored(0, 3, kVersion)), 0) << "still for a week";
    // As with levels, a version change eases the drop by one rung: 0 becomes 15, not the ceiling
    // of 20.
    EXPECT_EQ(cosmeticsStartFps(20, kVersion, kNow, stored(0, 3, QStringLiteral("3.0+"))), 15) << "after an update";
    EXPECT_EQ(cosmeticsStartFps(15, kVersion, kNow, stored(20, 8, kVersion)), 15) << "never above the ceiling";

    // Milliseconds become microseconds, and 0 selects the two second default.
    EXPECT_EQ(jankWindowUsFrom(0), 2'000'000);
    EXPECT_EQ(jankWindowUsFrom(1500), 1'500'000);
    // A percentage becomes a share, 35 giving 0.35; a negative value selects the default of 0.20.
    EXPECT_DOUBLE_EQ(jankThresholdFrom(-3), 0.20);
    EXPECT_DOUBLE_EQ(jankThresholdFrom(35), 0.35);
}

TEST(MotionRules, JankWindowDropsAboveTheShareAfterTheSettleTime)
{
    // 20 frames within the window after the settle second, `janky` of them late.
    const auto run = [](int janky) {
        JankWindow window(2'000'000, 0.20);
        window.restart(0);
        bool dropped = false;
        // The call to add comes first in the or-expression so that it runs for every frame; the
        // other way round, frames after a drop would never be fed in. The late frames lead, so
        // run(4) also shows that a few early samples, all late, cause no drop.
        for (int i = 0; i < 20; ++i)
            dropped = window.add(1'000'000 + i * 16'000, i < janky) || dropped;
        return dropped;
    };
    EXPECT_TRUE(run(5)) << "25 % is above 20 %";
    EXPECT_FALSE(run(4)) << "exactly 20 % is not";

    JankWindow window(2'000'000, 0.20);
    EXPECT_FALSE(window.add(5'000'000, true)) << "nothing counts before the first restart";
    EXPECT_EQ(window.sampleCount(), 0);
    window.restart(0);
    // The last of these is at 870,000 µs, still before the second has passed.
    for (int i = 0; i < 30; ++i)
        EXPECT_FALSE(window.add(i * 30'000, true)) << "inside the settle second";
    EXPECT_EQ(window.sampleCount(), 0) << "discarded, not counted later";
    // After a drop the window is empty and settles again.
    for (int i = 0; i < 19; ++i)
        EXPECT_FALSE(window.add(1'000'000 + i * 1000, true));
    // The twentieth sample is the first that can trigger a drop; the nineteen before it were all
    // late too and returned false.
    EXPECT_TRUE(window.add(1'020'000, true));
    EXPECT_EQ(window.sampleCount(), 0);
    // The drop at 1,020,000 began a new settle second, so a frame at 1,500,000 is discarded.
    EXPECT_FALSE(window.add(1'500'000, true));
    EXPECT_EQ(window.sampleCount(), 0);

    FrameTiming frame;
    frame.buildStartUs = 0;
    frame.buildEndUs = 10'000;
    frame.rasterStartUs = 10'000;
    frame.rasterEndUs = 20'000;
    // With no known refresh rate 60 Hz is assumed, and the fraction is cut off: 1,000,000 / 60
    // gives 16,666.
    const qint64 budget = frameIntervalUs(std::nullopt);
    EXPECT_EQ(budget, 16'666);
    EXPECT_FALSE(isJankyFrame(frame, budget)) << "each phase fits, though together they do not";
    // Raster now takes 20,000 µs, more than the 16,666 allowed for one phase.
    frame.rasterEndUs = 30'000;
    EXPECT_TRUE(isJankyFrame(frame, budget));
    EXPECT_EQ(frameIntervalUs(120.0), 8'333);
}

TEST(MotionRules, TotalMemoryComesFromTheSystemReport)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meminfo"));
    // Opening for writing truncates the file, so each text replaces the last one, and the file is
    // closed when the lambda returns, before it is read. A failed ASSERT leaves only the lambda,
    // not the test.
    const auto write = [&](const QByteArray &text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write("MemTotal:        8046332 kB\nMemFree:  1000 kB\n");
    // 8,046,332 / 1,024 is about 7,857.7, and the fraction is cut off.
    EXPECT_EQ(systemTotalRamMb(path), 7857);
    write("MemFree:  1000 kB\n");
    // Without a MemTotal line, or without the file, the result is empty and not 0.
    EXPECT_FALSE(systemTotalRamMb(path));
    EXPECT_FALSE(systemTotalRamMb(dir.filePath(QStringLiteral("missing"))));
}
