/*
 * Pure functions behind the look and gestures of the speed-reading stage: colours, flash size and
 * placement, drag and fling steps, chapter-end figures. They keep no state beyond one constant
 * accent table, so the same input gives the same result. Colour choices rest on rsvpColorIsDark,
 * and rsvpLensFit measures from the anchor that rsvpLensAnchor gives. Sizes are in pixels and
 * rates in words per minute.
 */
#include "features/reader/rsvp/views/rsvp_view_rules.h"

#include "features/reader/rsvp/rsvp_controller.h"

#include <algorithm>
#include <cmath>

// The background decides the shade, not the accent itself: a dark page gets onDark, any other
// onLight.
QColor RsvpAccent::on(const QColor &background) const
{
    return rsvpColorIsDark(background) ? onDark : onLight;
}

const QList<RsvpAccent> &rsvpAccents()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold on to it.
    static const QList<RsvpAccent> accents{
        {QStringLiteral("red"), QColor(0xD93025), QColor(0xFF5F52)},
        {QStringLiteral("orange"), QColor(0xE2570B), QColor(0xFF8F40)},
        {QStringLiteral("green"), QColor(0x1B873B), QColor(0x3FD77F)},
        {QStringLiteral("blue"), QColor(0x1A6FE0), QColor(0x63A6FF)},
        {QStringLiteral("violet"), QColor(0x7339D9), QColor(0xB592FF)},
        {QStringLiteral("pink"), QColor(0xD12F6C), QColor(0xFF6FA8)},
    };
    return accents;
}

std::optional<RsvpAccent> rsvpAccentById(const QString &id)
{
    for (const RsvpAccent &a : rsvpAccents())
        if (a.id == id)
            return a;
    // Ids match exactly, case included; an unknown or empty id gives no accent, which
    // rsvpColorsFor turns into the unchanged theme.
    return std::nullopt;
}

bool rsvpColorIsDark(const QColor &color)
{
    const double l = ReaderTheme::luminance(color) + 0.05;
    // Solved for luminance, the limit is about 0.337: √0.15 is 0.387, less the 0.05 added above.
    return l * l <= 0.15;
}

QColor rsvpOnAccent(const QColor &accent)
{
    return rsvpColorIsDark(accent) ? QColor(Qt::white) : QColor(0x1A1410);
}

ReaderColors rsvpColorsFor(const ReaderColors &colors, const QString &accentId)
{
    const std::optional<RsvpAccent> accent = rsvpAccentById(accentId);
    if (!accent)
        return colors;
    ReaderColors c = colors;
    c.accent = accent->on(colors.bg);
    return c;
}

double rsvpLensFontSize(double bodyFontSize, double setting)
{
    if (setting > 0)
        return std::clamp(setting, 24.0, 72.0);
    // A body size of 18 gives 28.8, while 12 would give 19.2 and is raised to 24.
    return std::clamp(bodyFontSize * 1.6, 24.0, 72.0);
}

double rsvpLensAnchor(double bandWidth, bool rtl)
{
    return (rtl ? 0.62 : 0.38) * bandWidth;
}

double rsvpLensFit(double pivotCentre, double width, double bandWidth, bool rtl)
{
    const double anchor = rsvpLensAnchor(bandWidth, rtl);
    double scale = 1.0;
    // Each side is checked only when the flash has some extent there, which also keeps zero out of
    // the division.
    if (pivotCentre > 0)
        scale = std::min(1.0, (anchor - 16) / pivotCentre);
    // The tighter side wins. In a 400 px left-to-right band the anchor is 152; a flash 400 wide
    // with its pivot at 60 fits on the left, but on the right has 232 px for 340, so the scale is
    // about 0.68.
    if (width - pivotCentre > 0)
        scale = std::min(scale, (bandWidth - anchor - 16) / (width - pivotCentre));
    return scale;
}

RsvpStageGeometry rsvpStageGeometry(double stageHeight, double lensFontSize, double bodyFontSize, double bodyLineHeight)
{
    RsvpStageGeometry g;
    g.lensHeight = lensFontSize * 1.6 + 32;
    // The band is centred at 44 % of the stage height: 800 high with a 40 px font gives a height
    // of 96 and a top of 304.
    g.lensTop = std::round(stageHeight * 0.44 - g.lensHeight / 2);
    g.bodyLine = (bodyFontSize > 0 ? bodyFontSize : 18.0) * (bodyLineHeight > 0 ? bodyLineHeight : 1.5);
    return g;
}

int rsvpDragRate(int startRate, double dragDy)
{
    // Truncating towards zero leaves a dead zone of 36 px both ways; rounding down would take off
    // 25 wpm at the first pixel downwards. A dy of −80 makes 2 steps, or +50.
    const int steps = int(std::trunc(-dragDy / 36.0));
    return clampRsvpWpm(startRate + 25 * steps);
}

int rsvpFlingStep(double velocityX)
{
    // A NaN speed fails every comparison, so without the finite check it would pass the threshold
    // and count as a step back.
    if (!std::isfinite(velocityX) || std::abs(velocityX) < 200.0)
        return 0;
    return velocityX < 0 ? 1 : -1;
}

RsvpChapterFigures rsvpChapterFigures(int wordsShown, std::chrono::microseconds played)
{
    RsvpChapterFigures f;
    // Whole seconds, rounded down: 9.9 s counts as 9 and stays under the 10 s needed for the card
    // to show figures.
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(played).count();
    f.words = wordsShown;
    // 450 words in 90 s give 2 minutes (1.5 rounded up) and a rate of 300. Shorter times still
    // read as 1 minute, and zero seconds give a rate of 0 instead of a division by zero.
    f.minutes = int(std::clamp<qint64>(std::llround(seconds / 60.0), 1, 1048576));
    f.rate = seconds > 0 ? int(std::llround(double(wordsShown) / double(seconds) * 60.0)) : 0;
    f.shown = seconds >= 10 && wordsShown > 0;
    return f;
}
