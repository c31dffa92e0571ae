#include "core/state/app_scope.h"
#include "core/theme/accent.h"
#include "core/theme/active_theme.h"
#include "core/theme/app_theme.h"
#include "core/theme/accent_notifier.h"
#include "core/theme/app_colors.h"
#include "core/theme/interface_fonts.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "support/qml_fixture.h"
#include "support/wait_until.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {
class ThemeQmlFixture : public QmlFixture
{
protected:
    void registerModules() override { registerThemeQml(); }
    QObject *load(const QByteArray &qml) { return loadObject(qml); }
};
} // namespace

TEST(InterfaceFonts, AllThreeFamiliesAreAvailable)
{
    loadInterfaceFonts();
    EXPECT_TRUE(missingInterfaceFonts().isEmpty()) << missingInterfaceFonts().join(", ").toStdString();
}

TEST_F(ThemeQmlFixture, SingletonsReachQmlAndFollowTheNotifiers)
{
    QObject *o = load(R"(
import QtQuick
import Velmora.Theme
QtObject {
    property color background: AppColors.background
    property color accent: AppColors.accent
    property color accentText: AppColors.accentText
    property string titleFamily: AppTheme.styles.titleLarge.font.family
    property int cardRadius: AppTheme.components.card.radius
    property int material: AppTheme.materialTheme
    property bool eink: AppEinkModeNotifier.enabled
    property string accentKey: AppAccentNotifier.key
}
)");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->property("background").value<QColor>().rgba(), 0xFF0E0E10u);
    EXPECT_EQ(o->property("accent").value<QColor>().rgba(), 0xFFD4A574u);
    EXPECT_EQ(o->property("titleFamily").toString(), "Newsreader");
    EXPECT_EQ(o->property("cardRadius").toInt(), 14);
    EXPECT_EQ(o->property("material").toInt(), 1);

    AppAccentNotifier::instance().choosePreset("lavender");
    EXPECT_EQ(o->property("accent").value<QColor>().rgba(), 0xFFA493D6u);
    EXPECT_EQ(o->property("accentText").value<QColor>().rgba(), 0xFFBDB0E8u);
    EXPECT_EQ(o->property("accentKey").toString(), "lavender");

    AppEinkModeNotifier::instance().setEnabled(true);
    EXPECT_TRUE(o->property("eink").toBool());
    EXPECT_EQ(o->property("background").value<QColor>().rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(o->property("material").toInt(), 0);
}

// A line height given as a multiple of the type size is drawn as that many pixels from line to line, for whole
// and half sizes alike (a proportional line height would multiply the font's taller line spacing instead).
TEST_F(ThemeQmlFixture, LineStepsAreMultiplesOfTheTypeSize)
{
    const struct {
        double size;
        double factor;
    } cases[] = {{14, 1.4}, {12.5, 1.4}, {15, 1.55}, {13, 1.0}};
    for (const auto &c : cases) {
        const auto text = [&](int width) {
            return load(QByteArray(R"(
import QtQuick
import Velmora.Theme
Text {
    width: WIDTH
    wrapMode: Text.Wrap
    text: "one two three four five six seven eight"
    font: AppTheme.font(AppTheme.sansFamily, SIZE)
    lineHeightMode: Text.FixedHeight
    lineHeight: AppTheme.lineStep(font, FACTOR)
}
)")
                            .replace("WIDTH", QByteArray::number(width))
                            .replace("SIZE", QByteArray::number(c.size))
                            .replace("FACTOR", QByteArray::number(c.factor)));
        };
        QObject *wrapped = text(60);
        QObject *single = text(2000);
        ASSERT_TRUE(wrapped && single) << c.size;
        const int lines = wrapped->property("lineCount").toInt();
        ASSERT_GT(lines, 2) << c.size;
        ASSERT_EQ(single->property("lineCount").toInt(), 1) << c.size;
        // The last line is laid out alike in both, so the difference is the steps between lines alone.
        const double step = (wrapped->property("contentHeight").toDouble() - single->property("contentHeight").toDouble())
                          / (lines - 1);
        EXPECT_NEAR(step, c.size * c.factor, 0.01) << c.size;
    }
}

// A Thai text is set without letter spacing, whatever the header asks for; every other script keeps its spacing
// exactly, and a spaced text follows its own text, as when the language changes under it.
TEST_F(ThemeQmlFixture, ThaiTextIsSetWithoutLetterSpacing)
{
    const struct {
        const char *text;
        double spacing;
        double expected;
    } cases[] = {
        {"\u0E01\u0E32\u0E23\u0E2D\u0E48\u0E32\u0E19", 1.2, 0},  // การอ่าน, a Thai section header
        {"\u0E2D\u0E35\u0E1A\u0E38\u0E4A\u0E01 EPUB", 0.8, 0},     // Thai beside Latin letters
        {"\u0E00", -0.3, 0},                                            // the first code point of the block
        {"\u0E7F", 1.4, 0},                                             // and the last
        {"READING", 1.2, 1.2},
        {"Lecture en cours", -0.3, -0.3},
        {"\u0427\u0422\u0415\u041D\u0418\u0415", 1.2, 1.2},       // ЧТЕНИЕ
        {"\u8AAD\u66F8", 1.4, 1.4},                                    // 読書
        {"\u0110\u1ECDc sa\u0301ch", 1.2, 1.2},                            // Vietnamese, one mark combining
        {"\u0EA5\u0EB2\u0EA7", 1.2, 1.2},                             // Lao, outside the Thai block
        {"", 1.6, 1.6},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(trackingFor(c.spacing, QString::fromUtf8(c.text)), c.expected) << c.text;

    QObject *o = load(R"(
import QtQuick
import Velmora.Theme
Column {
    property alias header: header
    property alias themed: themed
    Text { id: header; text: "READING"; font.letterSpacing: AppTheme.tracking(1.2, text) }
    Text { id: themed; text: "DATA"; font: AppTheme.font(AppTheme.monoFamily, 10, 400, AppTheme.tracking(0.8, text)) }
}
)");
    ASSERT_TRUE(o);
    QObject *header = o->property("header").value<QObject *>();
    QObject *themed = o->property("themed").value<QObject *>();
    ASSERT_TRUE(header && themed);
    // QFont keeps a spacing in 64ths of a pixel.
    const auto spacing = [](QObject *text) { return text->property("font").value<QFont>().letterSpacing(); };
    EXPECT_NEAR(spacing(header), 1.2, 1.0 / 64);
    EXPECT_NEAR(spacing(themed), 0.8, 1.0 / 64);
    header->setProperty("text", QString::fromUtf8("\u0E01\u0E32\u0E23\u0E2D\u0E48\u0E32\u0E19"));
    themed->setProperty("text", QString::fromUtf8("\u0E02\u0E49\u0E2D\u0E21\u0E39\u0E25"));
    EXPECT_DOUBLE_EQ(spacing(header), 0);
    EXPECT_DOUBLE_EQ(spacing(themed), 0);
    header->setProperty("text", QStringLiteral("LECTURE"));
    EXPECT_NEAR(spacing(header), 1.2, 1.0 / 64);
}

namespace {
// The darkest place accent-hued text is drawn on a light palette: the raised surface under the dim accent.
QColor underTheDimAccent()
{
    const QColor dim = AppColors::accentDim();
    const QColor raised = AppColors::light().surfaceRaised;
    const double a = dim.alphaF();
    return QColor::fromRgbF(dim.redF() * a + raised.redF() * (1 - a), dim.greenF() * a + raised.greenF() * (1 - a),
                            dim.blueF() * a + raised.blueF() * (1 - a));
}
} // namespace

// Accent-coloured text reads at 4.5:1 or more wherever it is drawn: the preset's own tint on the dark palettes,
// darkened on the light ones (also on the raised surface under the dim accent of a selected choice).
TEST_F(ThemeQmlFixture, AccentTextReadsOnEveryPalette)
{
    QObject *o = load(R"(
import QtQuick
import Velmora.Theme
QtObject {
    property color accentText: AppColors.accentText
    property color accentTint: AppColors.accentTint
}
)");
    ASSERT_TRUE(o);
    const auto text = [&] { return o->property("accentText").value<QColor>(); };
    EXPECT_EQ(text().rgba(), 0xFFE8B98Au) << "the dark palette keeps the preset's tint";
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    ASSERT_TRUE(waitUntil([&] { return text().rgba() != 0xFFE8B98Au; }));
    for (const char *key : {"gold", "coral", "rose", "lavender", "ocean", "teal", "sage"}) {
        AppAccentNotifier::instance().choosePreset(QString::fromLatin1(key));
        const QColor under = underTheDimAccent();
        EXPECT_GE(contrastRatio(text(), under), 4.5) << key;
        EXPECT_GE(contrastRatio(text(), AppColors::light().background), 4.5) << key;
        EXPECT_LT(contrastRatio(AppColors::accentText(), under), 4.5) << key << ": the preset's tint alone does not read";
        EXPECT_NEAR(text().hueF(), AppColors::accentText().hueF(), 0.03) << key << ": the same hue, only darker";
        EXPECT_EQ(o->property("accentTint").value<QColor>(), AppColors::accentText()) << key << ": for dark plates";
    }
    // The same rule for any colour on any background, as the reader's chapter list uses it for its own theme.
    QObject *q = load(R"(
import QtQuick
import Velmora.Theme
QtObject {
    property color onLight: AppColors.readableOn("#9C6B3B", "#EAE3D9")
    property color onDark: AppColors.readableOn("#5A4A3A", "#0E0E10")
    property color already: AppColors.readableOn("#1A1714", "#F7F4EE")
}
)");
    ASSERT_TRUE(q);
    EXPECT_LT(contrastRatio(QColor("#9C6B3B"), QColor("#EAE3D9")), 4.5);
    EXPECT_GE(contrastRatio(q->property("onLight").value<QColor>(), QColor("#EAE3D9")), 4.5);
    EXPECT_LT(q->property("onLight").value<QColor>().lightnessF(), QColor("#9C6B3B").lightnessF());
    EXPECT_GE(contrastRatio(q->property("onDark").value<QColor>(), QColor("#0E0E10")), 4.5);
    EXPECT_GT(q->property("onDark").value<QColor>().lightnessF(), QColor("#5A4A3A").lightnessF());
    EXPECT_EQ(q->property("already").value<QColor>(), QColor("#1A1714"));

    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Dark);
    AppAccentNotifier::instance().choosePreset("gold");
    EXPECT_TRUE(waitUntil([&] { return text().rgba() == 0xFFE8B98Au; }));
}

// Text drawn in the accent itself keeps the accent on the dark palettes and is darkened on the light ones, so
// that it reads at 4.5:1 on the page and on the raised surface under the dim accent, for every preset.
TEST_F(ThemeQmlFixture, AccentInkReadsOnEveryPalette)
{
    QObject *o = load("import QtQuick\nimport Velmora.Theme\nQtObject { property color ink: AppColors.accentInk }");
    ASSERT_TRUE(o);
    const auto ink = [&] { return o->property("ink").value<QColor>(); };
    const char *const presets[] = {"gold", "coral", "rose", "lavender", "ocean", "teal", "sage"};
    for (const char *key : presets) {
        AppAccentNotifier::instance().choosePreset(QString::fromLatin1(key));
        EXPECT_EQ(ink(), AppColors::accent()) << key << ": the dark palette draws the accent as it is";
    }
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    ASSERT_TRUE(waitUntil([&] { return ink() != AppColors::accent(); }));
    for (const char *key : presets) {
        AppAccentNotifier::instance().choosePreset(QString::fromLatin1(key));
        const QColor under = underTheDimAccent();
        EXPECT_LT(contrastRatio(AppColors::accent(), AppColors::light().background), 4.5) << key << ": the accent alone does not read";
        EXPECT_GE(contrastRatio(ink(), AppColors::light().background), 4.5) << key;
        EXPECT_GE(contrastRatio(ink(), under), 4.5) << key;
        EXPECT_NEAR(ink().hueF(), AppColors::accent().hueF(), 0.03) << key << ": the same hue, only darker";
    }
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Dark);
    AppAccentNotifier::instance().choosePreset("gold");
    EXPECT_TRUE(waitUntil([&] { return ink() == AppColors::accent(); }));
}

TEST_F(ThemeQmlFixture, PaletteChangeAnimatesToTheNewPalette)
{
    QObject *o = load("import QtQuick\nimport Velmora.Theme\nQtObject { property color background: AppColors.background }");
    ASSERT_TRUE(o);
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    EXPECT_NE(o->property("background").value<QColor>().rgba(), 0xFFF5F2ECu); // still on its way
    EXPECT_TRUE(waitUntil([&] { return o->property("background").value<QColor>().rgba() == 0xFFF5F2ECu; }));
}

namespace {
const QByteArray kPickerWindow = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
ApplicationWindow {
    width: 420; height: 640; visible: true
    // what the application root applies to the Material style
    Material.theme: AppTheme.materialTheme
    Material.accent: AppColors.accent
    Material.primary: AppColors.accent
    Material.background: AppColors.background
    Material.foreground: AppColors.text
    font.family: AppTheme.sansFamily
    color: AppColors.background
    property alias row: row
    AccentSwatchRow { id: row; objectName: "row"; x: 10; y: 10; width: 344; maxSwatch: 40 }
    AccentSwatchRow { id: narrow; objectName: "narrow"; y: 80; width: 270; maxSwatch: 40 }
}
)";
} // namespace

TEST_F(ThemeQmlFixture, AccentSwatchRowSizesAndPicks)
{
    auto *window = qobject_cast<QQuickWindow *>(load(kPickerWindow));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
    QObject *row = window->findChild<QObject *>("row");
    QObject *narrow = window->findChild<QObject *>("narrow");
    EXPECT_DOUBLE_EQ(row->property("swatchSize").toDouble(), 36);
    EXPECT_DOUBLE_EQ(narrow->property("swatchSize").toDouble(), 28);

    // The third swatch (rose): swatches of 36 with (344 - 288) / 7 = 8 between them.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(10 + 2 * 44 + 18, 10 + 18));
    EXPECT_EQ(AppAccentNotifier::instance().key(), "rose");

    // The custom swatch opens the dialog from the rose colour; Save stores it as a custom accent.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(10 + 7 * 44 + 18, 10 + 18));
    QObject *dialog = nullptr;
    for (QObject *child : row->findChildren<QObject *>()) {
        if (child->inherits("QQuickDialog"))
            dialog = child;
    }
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
    EXPECT_EQ(dialog->property("pickedColor").value<QColor>().rgba(), 0xFFD98BA0u);
    QMetaObject::invokeMethod(dialog, "chosen", Q_ARG(QColor, QColor::fromRgba(0x80123456)));
    EXPECT_TRUE(AppAccentNotifier::instance().isCustom());
    EXPECT_EQ(AppColors::accent().rgba(), 0xFF123456u);
    window->grabWindow(); // renders the swatches and the dialog once
}

// The window's fill shows through the title strip: it follows the shown theme, also a screen's loaned one, so
// the caption glyphs drawn for that theme's brightness stay readable.
TEST(ActiveThemeWindow, TheWindowFillFollowsTheShownTheme)
{
    ScopedAppScope scope;
    QQuickWindow window;
    ActiveTheme &active = ActiveTheme::instance();
    active.paintWindow(window);
    EXPECT_EQ(window.color(), active.shownColors().background);
    AppTheme other = active.theme();
    other.colors = other.isDark() ? AppColors::light() : AppColors::dark();
    other.brightness = other.isDark() ? AppBrightness::light : AppBrightness::dark;
    active.lendTheme(&other);
    EXPECT_TRUE(waitUntil([&] { return window.color() == other.colors.background; }))
        << window.color().name().toStdString();
    active.lendTheme(nullptr);
    EXPECT_TRUE(waitUntil([&] { return window.color() == active.theme().colors.background; }))
        << window.color().name().toStdString();
}
