/*
 * Pins down the accent presets, the text tint derived from a custom colour, the hex form, the
 * equality of choices, and how a choice is loaded, applied and saved. The plain tests check values
 * straight from functions. The fixture tests read and write preferences through the application
 * scope and then look at the three places an accent shows up: the notifier's choice, the AppColors
 * slots and the stored keys.
 */
#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "core/theme/accent_notifier.h"
#include "core/theme/app_colors.h"
#include "support/temp_data_dir.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {
// GoogleTest builds a new fixture object for each test, so every test gets its own data directory
// and scope.
class AccentFixture : public ::testing::Test
{
protected:
    PreferenceStore &prefs() { return AppScope::instance().prefs(); }
    // Declared before the scope, so the directory is constructed first and destroyed last.
    TempDataDir dataDir;
    ScopedAppScope scope;
};
} // namespace

TEST(Accent, PresetsInOrderWithKeysAndColours)
{
    const QList<AppAccent> &all = allAppAccents();
    ASSERT_EQ(all.size(), 7);
    const QStringList keys = {"gold", "coral", "rose", "lavender", "ocean", "teal", "sage"};
    const QRgb colors[] = {0xFFD4A574, 0xFFE0866B, 0xFFD98BA0, 0xFFA493D6, 0xFF6FA3D8, 0xFF5FB3A8, 0xFF8FB07A};
    const QRgb texts[] = {0xFFE8B98A, 0xFFF0A48C, 0xFFEBA9BB, 0xFFBDB0E8, 0xFF93BCE6, 0xFF82CAC0, 0xFFAAC797};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(appAccentKey(all[i]), keys[i]);
        EXPECT_EQ(appAccentColor(all[i]).rgba(), colors[i]);
        EXPECT_EQ(appAccentTextColor(all[i]).rgba(), texts[i]);
        EXPECT_EQ(appAccentFromKey(keys[i]), all[i]);
    }
    // The lookup is case-sensitive, and "custom" is no preset key: whatever matches no preset
    // falls back to gold.
    for (const QString &other : {QString(), QString(""), QString("custom"), QString("Gold")})
        EXPECT_EQ(appAccentFromKey(other), AppAccent::gold) << other.toStdString();
}

TEST(Accent, AccentTextRule)
{
    // The gold row goes from an HSL lightness of about 0.64 to 0.72, inside both limits, so it
    // shows the plain lift without clamping.
    const std::pair<QRgb, QRgb> cases[] = {
        {0xFF000000, 0xFF737373}, // lightness raised to the floor 0.45
        {0xFFFFFFFF, 0xFFCCCCCC}, // clamped to 0.8
        {0xFFD4A574, 0xFFDEB993},
        {0x80000000, 0xFF737373}, // the result is opaque
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(accentTextFor(QColor::fromRgba(in)).rgba(), out) << std::hex << in;
}

TEST(Accent, HexKeepsLeadingZerosAndDropsAlpha)
{
    EXPECT_EQ(accentHex(QColor::fromRgba(0xFFD4A574)), "#D4A574");
    EXPECT_EQ(accentHex(QColor::fromRgba(0xFF0E0E10)), "#0E0E10");
    EXPECT_EQ(accentHex(QColor::fromRgba(0x00000001)), "#000001");
}

TEST(Accent, CustomEqualToPresetColourIsStillCustom)
{
    // Same accent colour, different text colour: a preset brings its own tint from the table,
    // while a custom colour gets the one accentTextFor computes.
    const AccentChoice gold = AccentChoice::fromPreset(AppAccent::gold);
    const AccentChoice custom = AccentChoice::fromCustom(QColor::fromRgba(0xFFD4A574));
    EXPECT_NE(gold, custom);
    EXPECT_EQ(custom, AccentChoice::fromCustom(QColor::fromRgba(0xFFD4A574)));
    EXPECT_EQ(custom.accentText().rgba(), 0xFFDEB993u);
    EXPECT_EQ(gold.accentText().rgba(), 0xFFE8B98Au);
    EXPECT_EQ(AccentChoice(), gold);
    // Three entries collapse to two, which needs the hash to agree with equality.
    QSet<AccentChoice> set{gold, custom, AccentChoice::fromPreset(AppAccent::gold)};
    EXPECT_EQ(set.size(), 2);
}

TEST(Accent, SwatchDiameterAndNames)
{
    // The results fit eight swatches with seven gaps of 8, limited to 28 at the bottom and the
    // given maximum at the top: (344 - 56) / 8 = 36, while 270 would give 26.75 and is raised to
    // 28.
    EXPECT_DOUBLE_EQ(accentSwatchDiameter(270, 40), 28);
    EXPECT_DOUBLE_EQ(accentSwatchDiameter(1000, 40), 40);
    EXPECT_DOUBLE_EQ(accentSwatchDiameter(1000, 38), 38);
    EXPECT_DOUBLE_EQ(accentSwatchDiameter(344, 40), 36);
    AccentTexts texts;
    texts.custom = "Eigene";
    EXPECT_EQ(accentName(texts, AccentChoice::fromCustom(Qt::red)), "Eigene");
    EXPECT_EQ(accentName(texts, AccentChoice::fromPreset(AppAccent::teal)), "Teal");
}

TEST_F(AccentFixture, LoadRules)
{
    EXPECT_EQ(AppAccentNotifier::load(prefs()), AccentChoice());
    prefs().setString("app_accent_color", "ocean");
    EXPECT_EQ(AppAccentNotifier::load(prefs()), AccentChoice::fromPreset(AppAccent::ocean));
    prefs().setString("app_accent_color", "custom");
    EXPECT_EQ(AppAccentNotifier::load(prefs()), AccentChoice()); // custom without a colour loads gold
    prefs().setInt("app_accent_custom", 0x80123456);
    EXPECT_EQ(AppAccentNotifier::load(prefs()), AccentChoice::fromCustom(QColor::fromRgba(0xFF123456)));
    // The custom colour is still stored here, but it counts only while the key is "custom".
    prefs().setString("app_accent_color", "neon");
    EXPECT_EQ(AppAccentNotifier::load(prefs()), AccentChoice());
}

TEST_F(AccentFixture, InitialAccentFillsSlotAndState)
{
    const AccentChoice teal = AccentChoice::fromPreset(AppAccent::teal);
    setInitialAppAccent(teal);
    EXPECT_EQ(AppAccentNotifier::instance().choice(), teal);
    EXPECT_EQ(AppColors::accent().rgba(), 0xFF5FB3A8u);
    // The dim accent is the same RGB at alpha 0x26, about 15 %.
    EXPECT_EQ(AppColors::accentDim().rgba(), 0x265FB3A8u);
    EXPECT_EQ(AppColors::accentText().rgba(), 0xFF82CAC0u);
    EXPECT_TRUE(prefs().keys().isEmpty()); // start-up writes nothing
}

TEST_F(AccentFixture, SetAccentOrderAndWrites)
{
    AppAccentNotifier &notifier = AppAccentNotifier::instance();
    // Read inside the listener, so the test fails if the signal is emitted before AppColors holds
    // the new accent.
    QRgb slotSeenByListener = 0;
    int notifications = 0;
    QObject::connect(&notifier, &AppAccentNotifier::choiceChanged, [&] {
        ++notifications;
        slotSeenByListener = AppColors::accent().rgba();
    });

    notifier.setAccent(AccentChoice()); // the selected preset again: nothing
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(prefs().containsKey("app_accent_color"));

    notifier.chooseCustom(QColor::fromRgba(0x40A1B2C3)); // made opaque
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(slotSeenByListener, 0xFFA1B2C3u);
    EXPECT_EQ(prefs().getString("app_accent_color"), QString("custom"));
    // The unsigned literal widens to a positive 4288787139; the stored number must not come back
    // negative.
    EXPECT_EQ(prefs().getInt("app_accent_custom"), qint64(0xFFA1B2C3));

    notifier.choosePreset("sage");
    EXPECT_EQ(slotSeenByListener, 0xFF8FB07Au);
    EXPECT_EQ(prefs().getString("app_accent_color"), QString("sage"));
    EXPECT_EQ(prefs().getInt("app_accent_custom"), qint64(0xFFA1B2C3)); // kept for the next custom pick
    // With a preset selected, the dialog starts from the stored custom colour, not from sage.
    EXPECT_EQ(notifier.customDialogStartColor().rgba(), 0xFFA1B2C3u);
}

TEST_F(AccentFixture, CustomDialogStartsFromCurrentThenStoredThenPreset)
{
    AppAccentNotifier &notifier = AppAccentNotifier::instance();
    // Nothing custom is stored yet, so the start colour is that of the selected preset, gold.
    EXPECT_EQ(notifier.customDialogStartColor().rgba(), 0xFFD4A574u);
    EXPECT_FALSE(notifier.lastCustom().has_value());
    notifier.chooseCustom(QColor::fromRgba(0xFF102030));
    EXPECT_EQ(notifier.customDialogStartColor().rgba(), 0xFF102030u);
}
