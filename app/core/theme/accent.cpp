/*
 * Turns an accent, either a preset from a fixed table or a custom color, into the colors the
 * interface draws with. Presets carry a hand-set text color, while custom colors get theirs by
 * shifting lightness in HSL. `readableOn` uses the same HSL round trip, stepping the lightness
 * until `contrastRatio` is high enough. AccentChoice holds one of the two kinds, and its equality
 * and hash must keep agreeing.
 */
#include "core/theme/accent.h"

#include "core/state/app_scope.h"

#include <QHashFunctions>
#include <algorithm>
#include <cmath>

namespace {
struct PresetInfo {
    AppAccent accent;
    const char *key;
    QRgb color;
    QRgb textColor;
};

// Indexed by the enum's numeric value in `info`, so the rows must stay in the enum's order with no
// gaps. Colors are 0xAARRGGBB, and the keys are what `appAccentFromKey` matches.
constexpr PresetInfo kPresets[] = {
    {AppAccent::gold, "gold", 0xFFD4A574, 0xFFE8B98A},         {AppAccent::coral, "coral", 0xFFE0866B, 0xFFF0A48C},
    {AppAccent::rose, "rose", 0xFFD98BA0, 0xFFEBA9BB},         {AppAccent::lavender, "lavender", 0xFFA493D6, 0xFFBDB0E8},
    {AppAccent::ocean, "ocean", 0xFF6FA3D8, 0xFF93BCE6},       {AppAccent::teal, "teal", 0xFF5FB3A8, 0xFF82CAC0},
    {AppAccent::sage, "sage", 0xFF8FB07A, 0xFFAAC797},
};

const PresetInfo &info(AppAccent accent)
{
    return kPresets[static_cast<int>(accent)];
}

// HSL with the conventions the accent text rule is defined by: a grey (three equal channels) has hue and
// saturation 0; conversion back rounds each channel to the nearest integer.
struct Hsl {
    double h, s, l;
};

// Works on the 8-bit channels and drops alpha.
Hsl toHsl(const QColor &color)
{
    const QRgb rgb = color.rgba();
    const double r = qRed(rgb) / 255.0, g = qGreen(rgb) / 255.0, b = qBlue(rgb) / 255.0;
    const double maxC = std::max({r, g, b});
    const double minC = std::min({r, g, b});
    const double delta = maxC - minC;
    double hue = 0;
    if (delta != 0) {
        if (maxC == r)
            hue = 60 * std::fmod((g - b) / delta, 6);
        else if (maxC == g)
            hue = 60 * ((b - r) / delta + 2);
        else
            hue = 60 * ((r - g) / delta + 4);
    }
    // fmod keeps the sign, so reds leaning to blue come out negative: r = 1, g = 0, b = 0.5 gives
    // -30, which becomes 330.
    if (hue < 0)
        hue += 360;
    const double lightness = (maxC + minC) / 2;
    // White would divide by zero and is caught here. Black also gives 0 / 0, but its delta is 0,
    // so the return below discards the result.
    const double saturation = lightness == 1.0 ? 0.0 : std::clamp(delta / (1 - std::abs(2 * lightness - 1)), 0.0, 1.0);
    return {hue, delta == 0 ? 0.0 : saturation, lightness};
}

// Expects a hue from 0 up to 360. Hue 30, saturation 1, lightness 0.5 gives chroma 1, secondary
// 0.5 and match 0, hence (255, 128, 0). The result is opaque.
QColor fromHsl(const Hsl &hsl)
{
    const double chroma = (1 - std::abs(2 * hsl.l - 1)) * hsl.s;
    const double secondary = chroma * (1 - std::abs(std::fmod(hsl.h / 60, 2) - 1));
    const double match = hsl.l - chroma / 2;
    double r = 0, g = 0, b = 0;
    if (hsl.h < 60) {
        r = chroma, g = secondary;
    } else if (hsl.h < 120) {
        r = secondary, g = chroma;
    } else if (hsl.h < 180) {
        g = chroma, b = secondary;
    } else if (hsl.h < 240) {
        g = secondary, b = chroma;
    } else if (hsl.h < 300) {
        r = secondary, b = chroma;
    } else {
        r = chroma, b = secondary;
    }
    const auto channel = [match](double c) { return std::clamp(int(std::lround((c + match) * 255)), 0, 255); };
    return QColor(channel(r), channel(g), channel(b), 255);
}
} // namespace

QString appAccentKey(AppAccent accent)
{
    return QString::fromLatin1(info(accent).key);
}

QColor appAccentColor(AppAccent accent)
{
    return QColor::fromRgba(info(accent).color);
}

QColor appAccentTextColor(AppAccent accent)
{
    return QColor::fromRgba(info(accent).textColor);
}

const QList<AppAccent> &allAppAccents()
{
    static const QList<AppAccent> all = [] {
        QList<AppAccent> list;
        for (const PresetInfo &p : kPresets)
            list.append(p.accent);
        return list;
    }();
    return all;
}

// The match is case-sensitive, and an unknown or empty key falls back to gold: "Teal" gives gold,
// "teal" gives teal.
AppAccent appAccentFromKey(const QString &key)
{
    for (const PresetInfo &p : kPresets) {
        if (key == QLatin1String(p.key))
            return p.accent;
    }
    return AppAccent::gold;
}

QColor accentTextFor(const QColor &color)
{
    Hsl hsl = toHsl(color);
    // Lightness 0.6 becomes 0.68, while 0.2 is raised to 0.45 and 0.78 stops at 0.8.
    hsl.l = std::clamp(hsl.l + 0.08, 0.45, 0.8);
    return fromHsl(hsl);
}

namespace {
// Undoes the sRGB curve, because luminance weights apply to linear light.
double channelLuminance(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor &color)
{
    const double a = color.alphaF();
    // Translucent colors are blended over white before measuring, so a fully transparent one has
    // luminance 1.
    const auto over = [a](double c) { return c * a + (1 - a); };
    return 0.2126 * channelLuminance(over(color.redF())) + 0.7152 * channelLuminance(over(color.greenF()))
         + 0.0722 * channelLuminance(over(color.blueF()));
}
} // namespace

// The order of the arguments does not matter. Equal colors give 1, black on white 1.05 / 0.05 =
// 21.
double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor &color, const QColor &background, double ratio)
{
    if (contrastRatio(color, background) >= ratio)
        return color;
    // At luminance 0.18 black reaches a contrast of 4.6 and white about 4.57, so each side of the
    // limit moves toward the extreme with more room.
    const bool darken = relativeLuminance(background) > 0.18;
    Hsl hsl = toHsl(color);
    for (int step = 0; step < 100; ++step) {
        hsl.l = std::clamp(hsl.l + (darken ? -0.01 : 0.01), 0.0, 1.0);
        QColor next = fromHsl(hsl);
        // `fromHsl` returns an opaque color, and alpha changes the measured luminance, so it is
        // restored before the contrast test.
        next.setAlpha(color.alpha());
        // Also stops at black or white, so the returned color can fall short of a ratio that the
        // background does not allow.
        if (contrastRatio(next, background) >= ratio || hsl.l <= 0.0 || hsl.l >= 1.0)
            return next;
    }
    return fromHsl(hsl);
}

QString accentHex(const QColor &color)
{
    const QRgb rgb = color.rgba();
    // Alpha is masked off and zeros pad to six digits: blue 15 alone gives "#00000F".
    return QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

AccentChoice AccentChoice::fromPreset(AppAccent preset)
{
    AccentChoice choice;
    choice.m_preset = preset;
    return choice;
}

AccentChoice AccentChoice::fromCustom(const QColor &color)
{
    AccentChoice choice;
    choice.m_custom = color;
    return choice;
}

QColor AccentChoice::color() const
{
    return m_custom ? *m_custom : appAccentColor(m_preset);
}

QColor AccentChoice::accentText() const
{
    return m_custom ? accentTextFor(*m_custom) : appAccentTextColor(m_preset);
}

// A custom color never equals a preset, even with the same RGB. Custom colors compare by 8-bit
// ARGB, so how the QColor was specified does not count.
bool AccentChoice::operator==(const AccentChoice &other) const
{
    if (isCustom() != other.isCustom())
        return false;
    if (isCustom())
        return m_custom->rgba() == other.m_custom->rgba();
    return m_preset == other.m_preset;
}

size_t qHash(const AccentChoice &choice, size_t seed)
{
    // Uses the same values as operator==, so equal choices hash alike. Preset values index a table
    // and are never negative, which leaves -1 free to mark a custom color.
    const int preset = choice.isCustom() ? -1 : static_cast<int>(*choice.preset());
    const uint argb = choice.isCustom() ? choice.custom()->rgba() : 0u;
    return qHashMulti(seed, preset, argb);
}

CurrentAccentSlot &CurrentAccentSlot::instance()
{
    return AppScope::instance().get<CurrentAccentSlot>();
}
