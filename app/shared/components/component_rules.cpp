/*
 * Works out the layout, motion, colour and text rules that the views ask for. Many ComponentRules
 * methods just convert the views' types for a free function of the same name and turn its result
 * back, with a struct becoming a map and a zero or negative number standing for no value. The
 * others do their work here, on easing curves, text measurement, link segments and UTF-16 text.
 * The code holds no state beyond a few constant curves built on first use, so calls may come in
 * any order.
 */
#include "shared/components/component_rules.h"

#include "core/theme/app_colors.h"
#include "shared/components/detail_chrome_scroll.h"
#include "shared/components/generated_book_cover.h"
#include "shared/components/scope_markers.h"
#include "shared/components/link_segments.h"
#include "shared/layout/breakpoints.h"
#include "shared/layout/cover_grid_metrics.h"
#include "shared/utils/novel_utils.h"
#include "shared/layout/sheet_geometry.h"
#include "shared/utils/text_utils.h"

#include <QEasingCurve>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {
// The standard ease-in curve, cubic (0.42, 0, 1, 1).
const QEasingCurve &easeIn()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        // The arguments are the two control points and the end point; the curve's start at (0, 0)
        // is implied.
        c.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve;
}
} // namespace

double standardEaseIn(double t)
{
    return easeIn().valueForProgress(std::clamp(t, 0.0, 1.0));
}

// Gives 1 for the next tab, -1 for the previous one and 0 to stay. Distance or speed alone is
// enough: a drag of -30 let go at -500 gives 1.
int tabSwipeDirection(double distance, double velocity, bool rightToLeft)
{
    const bool towardNext = distance <= -80 || velocity <= -400;
    const bool towardPrevious = distance >= 80 || velocity >= 400;
    // Both are true when a drag one way ends in a fling the other way, such as a distance of -100
    // with a velocity of 500. That stays on the tab, as does a drag that reaches neither limit.
    if (towardNext == towardPrevious)
        return 0;
    const int direction = towardNext ? 1 : -1;
    return rightToLeft ? -direction : direction;
}

int driftCoverIndex(int column, int slot)
{
    // Column 1, slot 3 gives (5 + 21) % 24 = 2. As 7 shares no factor with 24, the eight slots of
    // a column get eight different covers; slot 8 repeats slot 0.
    return (5 * column + 7 * (slot % 8)) % 24;
}

double driftColumnShift(int column, double v, double tileWidth, double loopLength)
{
    static constexpr int speeds[6] = {4, 3, 4, 3, 4, 3};
    static constexpr double phases[6] = {0.0, 0.45, 0.2, 0.7, 0.1, 0.55};
    // The column must not be negative, since % would keep its sign and index before the tables.
    const int k = column % 6;
    if (loopLength <= 0)
        return 0;
    // Speeds are whole numbers, so v = 0 and v = 1 give the same shift and a v looping between
    // them shows no jump. fmod keeps the sign of v, hence the lift of a negative remainder below.
    double m = std::fmod(v * speeds[k] * loopLength, loopLength);
    if (m < 0)
        m += loopLength;
    // Odd columns move the opposite way to even ones.
    const double x = column % 2 == 0 ? m : loopLength - m;
    // Column 1 with v = 0.1, a tile width of 100 and a loop of 800: m is 240, x is 560 and the
    // phase adds 67.5, so the shift is -627.5.
    return -(x + phases[k] * 1.5 * tileWidth);
}

QRectF coverCrop(double imageWidth, double imageHeight, double boxWidth, double boxHeight)
{
    // A size that is not known yet gives the whole picture, and the divisions below never meet a
    // zero.
    if (imageWidth <= 0 || imageHeight <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return {0, 0, 1, 1};
    // The result is the centred part that fills the box, in fractions of the picture. For a 200 by
    // 100 picture in a square box the ratios are 2 and 1, so w is 0.5 and the crop starts at 0.25.
    const double picture = imageWidth / imageHeight, box = boxWidth / boxHeight;
    if (picture > box) {
        const double w = box / picture;
        return {(1 - w) / 2, 0, w, 1};
    }
    const double h = picture / box;
    return {0, (1 - h) / 2, 1, h};
}

QString ComponentRules::countBadgeText(int count)
{
    return ::countBadgeText(count);
}

int ComponentRules::adaptiveGridColumns(double width)
{
    return ::adaptiveGridColumns(width);
}

int ComponentRules::readerSpreadColumns(double width, double height, const QString &preference)
{
    return ::readerSpreadColumns(QSizeF(width, height), preference);
}

bool ComponentRules::isExpandedWidth(double width)
{
    return ::isExpandedWidth(width);
}

double ComponentRules::gridTitleBlockHeight(double textScale)
{
    return ::gridTitleBlockHeight(textScale);
}

double ComponentRules::gridCaptionHeight(double textScale, double metaFontSize, bool hasMeta)
{
    return ::gridCaptionHeight(textScale, metaFontSize, hasMeta);
}

QVariantMap ComponentRules::coverGridCell(double width, double columnGap, double rowGap, int columns,
                                          double extraCaptionHeight, bool hasMeta, double metaFontSize,
                                          double textScale)
{
    const CoverGridCell cell =
        ::coverGridCell(width, columnGap, rowGap, textScale, columns > 0 ? std::optional(columns) : std::nullopt,
                        extraCaptionHeight, hasMeta, metaFontSize);
    return {{QStringLiteral("columns"), cell.columns},
            {QStringLiteral("cellWidth"), cell.cellWidth},
            {QStringLiteral("cellHeight"), cell.cellHeight}};
}

double ComponentRules::listRowContentHeight(double textScale)
{
    return ::listRowContentHeight(textScale);
}

double ComponentRules::balancedTextWidth(const QString &text, const QFont &font, double maxWidth)
{
    // Written as a negated test so that a NaN width is caught too; std::max then returns 0 for it.
    // Empty text with a real width gets that width back.
    if (!(maxWidth > 0) || text.isEmpty())
        return std::max(0.0, maxWidth);
    const int lines = wrappedLineCount(text, font, maxWidth);
    // A single line has nothing to balance.
    if (lines <= 1)
        return maxWidth;
    // The line count only grows as the width shrinks: search the whole pixels for the least that keeps it.
    int low = int(std::floor(maxWidth / lines));
    int high = int(std::ceil(maxWidth));
    // high is a width taken to keep the line count, and low moves past widths that fail. For 300
    // and two lines the search covers 150 to 300; if 180 is the least that holds two lines, low
    // and high meet there and 181 is returned.
    while (low < high) {
        const int mid = (low + high) / 2;
        if (wrappedLineCount(text, font, mid) <= lines)
            high = mid;
        else
            low = mid + 1;
    }
    // A pixel to spare, so the view's own layout of the same text never breaks one word sooner.
    return std::min(maxWidth, double(high) + 1);
}

double ComponentRules::sheetDialogMaxWidth(double windowWidth, double constraintMaxWidth)
{
    // A negative limit means none is given; 0 is passed on as a real limit.
    return ::sheetDialogMaxWidth(windowWidth,
                                 constraintMaxWidth < 0 ? std::nullopt : std::optional(constraintMaxWidth));
}

double ComponentRules::sheetDialogMaxHeight(double windowHeight, bool scrollControlled)
{
    return ::sheetDialogMaxHeight(windowHeight, scrollControlled);
}

double ComponentRules::sidePanelWidth(double windowWidth)
{
    return ::sidePanelWidth(windowWidth);
}

QVariantMap ComponentRules::dockPanelLayout(double windowWidth, double windowHeight, double safeTop,
                                            double safeBottom, double keyboardInset, double stripWidth,
                                            const QRectF &anchor, bool fill)
{
    const DockPanelLayout l = ::dockPanelLayout(
        {windowWidth, windowHeight, safeTop, safeBottom, keyboardInset, stripWidth, anchor, fill});
    // A top of -1 tells the view that the layout gave none.
    return {{QStringLiteral("left"), l.left},
            {QStringLiteral("right"), l.right},
            {QStringLiteral("bottom"), l.bottom},
            {QStringLiteral("top"), l.top.value_or(-1)},
            {QStringLiteral("maxHeight"), l.maxHeight}};
}

QVariantMap ComponentRules::dockPanelColor(const QVariant &panelColor, const QVariant &backgroundColor,
                                           const QVariant &themeSheetColor, const QColor &surfaceContainerLow)
{
    // An unset value arrives invalid or null, and one that is no colour converts to an invalid
    // QColor. Each becomes nullopt, so it is not mistaken for a chosen black.
    const auto opt = [](const QVariant &v) -> std::optional<QColor> {
        const QColor c = v.value<QColor>();
        return v.isValid() && !v.isNull() && c.isValid() ? std::optional(c) : std::nullopt;
    };
    const DockPanelColor c =
        ::dockPanelColor(opt(panelColor), opt(backgroundColor), opt(themeSheetColor), surfaceContainerLow);
    return {{QStringLiteral("color"), c.color}, {QStringLiteral("transparent"), c.transparentContent}};
}

double ComponentRules::dockScrimAlpha(bool dark, bool lite)
{
    return ::dockScrimAlpha(dark, lite);
}

double ComponentRules::dockItemProgress(int index, double t, bool closing)
{
    // The index plays no part here: items leave together, while on opening each index has an
    // interval of its own.
    if (closing)
        return easeIn().valueForProgress(intervalProgress({0.55, 1.0}, t));
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(intervalProgress(dockPanelItemIn(index), t));
}

double ComponentRules::dockPanelOpacity(double t, bool closing)
{
    if (closing)
        return std::clamp(easeIn().valueForProgress(intervalProgress({0, 0.8}, t)), 0.0, 1.0);
    return std::clamp(easeOutCubic(intervalProgress({0, 160.0 / 340.0}, t)), 0.0, 1.0);
}

double ComponentRules::dockPanelScale(double t, bool closing)
{
    static const QEasingCurve overshoot = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.34, 1.2), QPointF(0.64, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    // t is clamped but the curve's value is not: with a control point at 1.2 the opening panel
    // grows slightly past full size before it settles. Closing at t = 0.5 gives 0.14 + 0.86 *
    // 0.125 = 0.2475.
    const double v = closing ? easeInCubic(t) : overshoot.valueForProgress(std::clamp(t, 0.0, 1.0));
    return 0.14 + (1 - 0.14) * v;
}

double ComponentRules::easeOutCubic(double t)
{
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(t, 0.0, 1.0));
}

double ComponentRules::easeInCubic(double t)
{
    return QEasingCurve(QEasingCurve::InCubic).valueForProgress(std::clamp(t, 0.0, 1.0));
}

bool ComponentRules::looksDark(bool darkTheme, const QColor &background)
{
    // A dark theme decides by itself; the background's luminance matters only in a light one.
    return darkTheme || colorLuminance(background) < 0.2;
}

QColor ComponentRules::inkOnFill(const QColor &fill)
{
    return foregroundOnFill(fill);
}

int ComponentRules::tabSwipeDirection(double distance, double velocity, bool rightToLeft)
{
    return ::tabSwipeDirection(distance, velocity, rightToLeft);
}

double ComponentRules::driftColumnShift(int column, double v, double tileWidth, double loopLength)
{
    return ::driftColumnShift(column, v, tileWidth, loopLength);
}

QStringList ComponentRules::driftColumnCovers(int column)
{
    QStringList covers;
    for (int slot = 0; slot < 8; ++slot) {
        const QUrl asset(QStringLiteral("qrc:/assets/onboarding/covers/%1.webp")
                             .arg(driftCoverIndex(column, slot), 2, 10, QLatin1Char('0')));
        // The number is padded to two digits, so cover 2 is looked up as 02.webp. A missing file
        // leaves an empty string, which keeps eight entries with each position matching its slot.
        covers.append(resourceExists(asset) ? asset.toString() : QString());
    }
    return covers;
}

QString ComponentRules::linkRichText(const QString &text, const QColor &linkColor)
{
    // The underline is the link's colour at half strength.
    QColor underline = linkColor;
    underline.setAlphaF(linkColor.alphaF() * 0.5f);
    // HexArgb carries the underline's halved alpha into the markup; HexRgb leaves the link
    // colour's own alpha out.
    return linkSegmentsToRichText(parseLinkSegments(text), linkColor.name(QColor::HexRgb), underline.name(QColor::HexArgb));
}

QVariantList ComponentRules::linkStops(const QString &text)
{
    QVariantList out;
    for (const LinkStop &stop : ::linkStops(parseLinkSegments(text)))
        out.append(QVariantMap{{QStringLiteral("start"), int(stop.start)},
                               {QStringLiteral("end"), int(stop.end)},
                               {QStringLiteral("text"), stop.text}});
    return out;
}

QString ComponentRules::linkSpokenText(const QString &text)
{
    return linkSegmentsSpokenText(parseLinkSegments(text));
}

bool ComponentRules::hasLinks(const QString &text)
{
    const auto segments = parseLinkSegments(text);
    return std::any_of(segments.begin(), segments.end(), [](const LinkSegment &s) { return s.isLink; });
}

QString ComponentRules::normalizeLinkUrl(const QString &link)
{
    return ::normalizeLinkUrl(link);
}

QString ComponentRules::savedFileLocationLabel(const QString &path)
{
    return ::savedFileLocationLabel(path);
}

bool ComponentRules::resourceExists(const QUrl &url)
{
    if (url.isLocalFile())
        return QFileInfo::exists(url.toLocalFile());
    // QFileInfo reaches resources by a path starting with a colon, so qrc:/assets/a.webp is looked
    // up as :/assets/a.webp. Other schemes, web addresses among them, give false without being
    // tried.
    if (url.scheme() == QLatin1String("qrc"))
        return QFileInfo::exists(QLatin1Char(':') + url.path());
    return false;
}

bool ComponentRules::isDialog(QQuickItem *item)
{
    return AdaptiveSheetScope::isDialog(item);
}

bool ComponentRules::inStripPanel(QQuickItem *item)
{
    return StripPanelScope::inStripPanel(item);
}

StripPanelScope *ComponentRules::stripPanel(QQuickItem *item)
{
    return StripPanelScope::of(item);
}

SideStripScope *ComponentRules::sideStrip(QQuickItem *item)
{
    return SideStripScope::maybeOf(item);
}

QString ComponentRules::imageSource(const QString &address)
{
    return imageSourceForAddress(address);
}

QColor ComponentRules::coverTone(const QString &title)
{
    return GeneratedBookCover::toneFor(title);
}

int ComponentRules::overLimitCut(const QString &text, int limit, bool inCharacters)
{
    // The result is the UTF-16 index to cut at, or -1 when the text fits. Characters are at most
    // as many as code units, so this quick test holds for both ways of counting.
    if (text.size() <= limit)
        return -1;
    // A cut between the halves of a surrogate pair would leave a broken character, so it moves one
    // back. Two letters and an emoji take 4 units; with a limit of 3 the cut is at 2.
    if (!inCharacters)
        return limit > 0 && text.at(limit - 1).isHighSurrogate() && text.at(limit).isLowSurrogate() ? limit - 1
                                                                                                   : limit;
    // Here a pair counts as one and a lone surrogate also as one. The same text with a limit of 3
    // moves at through 1, 2 and 4, reaches the end and gives -1.
    qsizetype at = 0;
    for (int kept = 0; kept < limit && at < text.size(); ++kept)
        at += text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate() ? 2 : 1;
    return at < text.size() ? int(at) : -1;
}

int ComponentRules::characterCount(const QString &text)
{
    int count = 0;
    // Steps over pairs just as overLimitCut does; the two must agree, or a count shown beside a
    // limit would not match where the text is cut.
    for (qsizetype at = 0; at < text.size(); ++count)
        at += text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate() ? 2 : 1;
    return count;
}

QString ComponentRules::plainForAutoText(const QString &text)
{
    // Empty text stays empty, so a view testing for it does not find the wrapping tags instead.
    if (text.isEmpty())
        return {};
    // <span> is markup to the AutoText test and nothing to the styled-text reader, which shows what is inside.
    QString shown = QStringLiteral("<span>");
    shown.reserve(text.size() + 16);
    // Starting as if after a line break makes a leading space of the whole text non-breaking, like
    // one that opens a later line.
    QChar previous = QLatin1Char('\n');
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            shown += QStringLiteral("<br>");
        else if (c == QLatin1Char(' ') && (previous == QLatin1Char(' ') || previous == QLatin1Char('\n')))
            shown += QStringLiteral("&nbsp;"); // styled text folds a run of spaces, and drops a leading one
        else if (c == QLatin1Char('&'))
            shown += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            shown += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            shown += QStringLiteral("&gt;");
        else if (c == QLatin1Char('"'))
            shown += QStringLiteral("&quot;");
        else
            shown += c;
        // The source character is kept, not what was written for it, so in a run of three spaces
        // the second and third both become non-breaking while the first stays an ordinary space
        // where a line can wrap.
        previous = c;
    }
    shown += QStringLiteral("</span>");
    return shown;
}
