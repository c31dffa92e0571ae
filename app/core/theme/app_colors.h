#pragma once

#include <QColor>

// The eight colours every screen draws with, in one of four fixed palettes. The light, dark and black palettes
// derive every text and line colour from one ink at fixed alphas; the e-ink palette uses only opaque black,
// white and greys. The accent is not part of a palette: it is read through the static getters, which answer
// from the current-accent slot (see accent.h).
struct AppColors {
    QColor background;
    QColor surface;
    QColor surfaceRaised;
    QColor text;
    QColor textSecondary;
    QColor textMuted;
    QColor hairline;
    QColor border;

    static AppColors light();
    static AppColors dark();
    static AppColors black();
    static AppColors eink();

    // Colour-wise linear interpolation (per channel, alpha included) between this palette and `other`.
    AppColors lerp(const AppColors &other, double t) const;

    bool operator==(const AppColors &other) const;
    bool operator!=(const AppColors &other) const { return !(*this == other); }

    // The current accent, its dim form (alpha 38 of 255) and its text colour, from the current-accent slot.
    static QColor accent();
    static QColor accentDim();
    static QColor accentText();
};

// Fixed colours beside the palettes.
namespace AppInk {
// Text and icons on an accent fill, whatever the palette.
inline constexpr QRgb onAccent = 0xFF1A1714;
// Icons on dark fills.
inline constexpr QRgb paper = 0xFFF2EEE8;
inline constexpr QRgb error = 0xFFC97B6B;
inline constexpr QRgb green = 0xFF7FB77E;
inline constexpr int accentDimAlpha = 38;
} // namespace AppInk

// Relative luminance (sRGB, 0..1) of a colour, alpha ignored.
double colorLuminance(const QColor &color);

// The foreground for a fill: the dark ink on a light fill (luminance above 0.5), the paper colour otherwise.
QColor foregroundOnFill(const QColor &fill);

// Whether a colour is estimated dark: (luminance + 0.05)^2 at most 0.15, so white text reads best on it.
bool colorEstimatedDark(const QColor &color);

// The colour interpolation the theme animation uses: each channel (and alpha) moved linearly, rounded.
QColor lerpColor(const QColor &a, const QColor &b, double t);
