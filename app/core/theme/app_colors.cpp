/*
 * Builds the four fixed palettes and supplies the colour arithmetic around them: blending,
 * luminance and the choices based on it. Palettes are plain values, while the accent getters read
 * the current-accent slot afresh on each call, so their answer can change between calls. Blending
 * and palette comparison both work on 8-bit ARGB values.
 */
#include "core/theme/app_colors.h"

#include "core/theme/accent.h"

#include <cmath>

namespace {
QColor argb(QRgb value)
{
    // The QColor constructor that takes a QRgb ignores its alpha, so fromRgba is needed for
    // translucent values.
    return QColor::fromRgba(value);
}

// The light, dark and black palettes: every text and line colour is the ink at a fixed alpha.
AppColors inkPalette(QRgb background, QRgb surface, QRgb raised, QRgb ink, int hairlineAlpha, int borderAlpha)
{
    const auto withAlpha = [ink](int alpha) {
        QColor c = argb(ink);
        c.setAlpha(alpha);
        return c;
    };
    // The values follow the field order of AppColors. Secondary text has alpha 158 of 255 (about
    // 62%) and muted text 97 (about 38%).
    return AppColors{argb(background), argb(surface), argb(raised), argb(ink),
                     withAlpha(0x9E),   withAlpha(0x61), withAlpha(hairlineAlpha), withAlpha(borderAlpha)};
}

double channelToLinear(double c)
{
    // Undoes the sRGB transfer curve, which is linear near black: 0.5 becomes about 0.214.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
} // namespace

AppColors AppColors::light()
{
    return inkPalette(0xFFF5F2EC, 0xFFEDEAE2, 0xFFE5E2DA, 0xFF1A1714, 0x14, 0x24);
}

AppColors AppColors::dark()
{
    return inkPalette(0xFF0E0E10, 0xFF17171A, 0xFF1F1F23, 0xFFEDEAE3, 0x14, 0x24);
}

AppColors AppColors::black()
{
    return inkPalette(0xFF000000, 0xFF0C0C0E, 0xFF161619, 0xFFD8D5CE, 0x1F, 0x2E);
}

AppColors AppColors::eink()
{
    return AppColors{argb(0xFFFFFFFF), argb(0xFFFFFFFF), argb(0xFFFFFFFF), argb(0xFF000000),
                     argb(0xFF222222), argb(0xFF3D3D3D), argb(0xFF9E9E9E), argb(0xFF000000)};
}

AppColors AppColors::lerp(const AppColors &other, double t) const
{
    return AppColors{lerpColor(background, other.background, t),   lerpColor(surface, other.surface, t),
                     lerpColor(surfaceRaised, other.surfaceRaised, t), lerpColor(text, other.text, t),
                     lerpColor(textSecondary, other.textSecondary, t), lerpColor(textMuted, other.textMuted, t),
                     lerpColor(hairline, other.hairline, t),       lerpColor(border, other.border, t)};
}

bool AppColors::operator==(const AppColors &o) const
{
    // Comparing rgba() makes colours equal when their 8-bit values match, even if one is held as
    // HSL and the other as RGB.
    return background.rgba() == o.background.rgba() && surface.rgba() == o.surface.rgba()
        && surfaceRaised.rgba() == o.surfaceRaised.rgba() && text.rgba() == o.text.rgba()
        && textSecondary.rgba() == o.textSecondary.rgba() && textMuted.rgba() == o.textMuted.rgba()
        && hairline.rgba() == o.hairline.rgba() && border.rgba() == o.border.rgba();
}

QColor AppColors::accent()
{
    return CurrentAccentSlot::instance().current().color();
}

QColor AppColors::accentDim()
{
    QColor dim = accent();
    dim.setAlpha(AppInk::accentDimAlpha);
    return dim;
}

QColor AppColors::accentText()
{
    return CurrentAccentSlot::instance().current().accentText();
}

double colorLuminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * channelToLinear(rgb.redF()) + 0.7152 * channelToLinear(rgb.greenF())
         + 0.0722 * channelToLinear(rgb.blueF());
}

QColor foregroundOnFill(const QColor &fill)
{
    return argb(colorLuminance(fill) > 0.5 ? AppInk::onAccent : AppInk::paper);
}

bool colorEstimatedDark(const QColor &color)
{
    const double l = colorLuminance(color);
    // The limit lies at a luminance of about 0.337. A luminance of 0.4 gives 0.2025 and is not
    // dark, although foregroundOnFill still picks the paper colour for it.
    return (l + 0.05) * (l + 0.05) <= 0.15;
}

QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    // Halfway from 14 to 245 is 129.5, rounded to 130. The clamp keeps channels valid when t lies
    // outside 0 to 1.
    const auto mix = [t](int x, int y) { return std::clamp(int(std::lround(x + (y - x) * t)), 0, 255); };
    const QRgb pa = a.rgba();
    const QRgb pb = b.rgba();
    return QColor(mix(qRed(pa), qRed(pb)), mix(qGreen(pa), qGreen(pb)), mix(qBlue(pa), qBlue(pb)),
                  mix(qAlpha(pa), qAlpha(pb)));
}
