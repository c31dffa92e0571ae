/*
 * Checks the stored speed costs of voices and the Supertonic quality derived from them, on
 * preferences kept in a temporary directory. Costs go in through VoicePerfStore and come back as
 * the highest of an engine or through SupertonicQualityNotifier, which answers saver until load()
 * has read the same preferences.
 */
#include "core/config/preference_store.h"
#include "features/tts/data/voice_perf_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(VoicePerf, CostsAreKeptPerVoiceAndTheHighestWins)
{
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath(QStringLiteral("p.ini")));
    VoicePerfStore store(prefs);
    EXPECT_EQ(store.highestCostForEngine(TtsModelEngine::piper), std::nullopt);
    // Zero and NaN are no measurements, so neither creates a key.
    store.recordCost(TtsModelEngine::piper, QStringLiteral("amy"), 0.0);
    store.recordCost(TtsModelEngine::piper, QStringLiteral("amy"), std::nan(""));
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("tts.voice_cost.piper.amy")));
    store.recordCost(TtsModelEngine::piper, QStringLiteral("amy"), 0.4);
    store.recordCost(TtsModelEngine::piper, QStringLiteral("amy"), 0.3); // the latest counts
    store.recordCost(TtsModelEngine::piper, QStringLiteral("ben"), 0.35);
    // The index now names a voice with no stored cost; the lookup skips it and leaves the index as
    // it is.
    prefs.setStringList(QStringLiteral("tts.voice_cost.index.piper"), {"amy", "ben", "gone"});
    // amy's 0.3 replaced her 0.4, so ben's 0.35 is the highest; had the older cost stayed, the
    // answer would be 0.4.
    EXPECT_EQ(store.highestCostForEngine(TtsModelEngine::piper), 0.35);
    EXPECT_EQ(prefs.getStringList(QStringLiteral("tts.voice_cost.index.piper")), (QStringList{"amy", "ben", "gone"}));
    EXPECT_EQ(store.highestCostForEngine(TtsModelEngine::kokoro), std::nullopt);
}

TEST(VoicePerf, SupertonicQualityFromTheChoiceOrTheMeasuredSaverCost)
{
    struct Case {
        std::optional<QString> stored;
        std::optional<double> saverCost;
        SupertonicQuality expected;
    };
    // Without a stored choice the saver cost decides: 0.2 gives high, 0.25 already gives saver,
    // and so does no measurement. A valid stored name wins over the cost, as saver at 0.1 shows.
    const QList<Case> cases = {
        {std::nullopt, std::nullopt, SupertonicQuality::saver},
        {std::nullopt, 0.2, SupertonicQuality::high},
        {std::nullopt, 0.25, SupertonicQuality::saver},
        {QStringLiteral("High"), 0.2, SupertonicQuality::high}, // not a stored name: derived
        {QStringLiteral("saver"), 0.1, SupertonicQuality::saver},
        {QStringLiteral("high"), std::nullopt, SupertonicQuality::high},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        PreferenceStore prefs(dir.filePath(QStringLiteral("p.ini")));
        if (c.stored)
            prefs.setString(QStringLiteral("tts.supertonic_quality"), *c.stored);
        if (c.saverCost)
            VoicePerfStore(prefs).recordSupertonicSaverCost(*c.saverCost);
        SupertonicQualityNotifier setting(prefs);
        // What is stored has no effect before load().
        EXPECT_EQ(setting.quality(), SupertonicQuality::saver);
        setting.load();
        EXPECT_EQ(setting.quality(), c.expected) << c.stored.value_or("-").toStdString() << " " << c.saverCost.value_or(-1);
    }

    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath(QStringLiteral("p.ini")));
    prefs.setString(QStringLiteral("tts.supertonic_quality"), QStringLiteral("high"));
    SupertonicQualityNotifier setting(prefs);
    setting.choose(SupertonicQuality::saver); // before the load: the choice wins
    setting.load();
    EXPECT_EQ(setting.quality(), SupertonicQuality::saver);
    // The choice also replaced the stored "high", so load() had nothing older to bring back.
    EXPECT_EQ(prefs.getString(QStringLiteral("tts.supertonic_quality")), QStringLiteral("saver"));
}

} // namespace
