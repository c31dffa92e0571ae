/*
 * Does the arithmetic and the choices behind the reader settings sheet: slider positions,
 * read-outs, visible rows and grid sizes, worked out from the arguments. The remembered tab is the
 * only state kept between calls. For spacing, spacingSpec gives the slider range and preset keys,
 * while ReaderTheme turns a stored text into its number.
 */
#include "features/reader/presentation/sheets/settings_sheet_rules.h"

#include "features/reader/domain/reader_theme.h"

#include <algorithm>
#include <cmath>

namespace SheetRules {

namespace {
// The first opening of a run shows the Text tab.
int g_rememberedTab = 0;
} // namespace

int rememberedTab()
{
    return g_rememberedTab;
}

void setRememberedTab(int tab)
{
    // Out-of-range tabs are pulled in: 5 is kept as 2, -1 as 0.
    g_rememberedTab = std::clamp(tab, 0, 2);
}

double fontSliderPosition(double fontSize)
{
    // std::clamp would let NaN through to the slider. Infinity also lands on 15 here, not on 60.
    if (!std::isfinite(fontSize))
        return 15;
    return std::clamp(fontSize, 15.0, 60.0);
}

QString fontSizeText(double fontSize)
{
    // Not clamped, unlike the slider: a stored 72 reads "72" while the slider stands at 60.
    return QString::number(std::llround(fontSize));
}

SpacingSpec spacingSpec(SpacingField field)
{
    // The divisions give steps of 2 px for paragraph spacing (40 / 20), 0.05 for line height (1.4
    // / 28) and 2 px for the margin (64 / 32).
    switch (field) {
    case SpacingField::paragraphSpacing:
        return {0, 40, 20, {QStringLiteral("tight"), QStringLiteral("normal"), QStringLiteral("loose")}};
    case SpacingField::lineHeight:
        return {1, 2.4, 28, {QStringLiteral("compact"), QStringLiteral("normal"), QStringLiteral("relaxed")}};
    case SpacingField::margin:
        return {0, 64, 32, {QStringLiteral("narrow"), QStringLiteral("normal"), QStringLiteral("wide")}};
    }
    return {};
}

double spacingValue(SpacingField field, const QString &stored)
{
    switch (field) {
    case SpacingField::paragraphSpacing:
        return ReaderTheme::paragraphSpacingFor(stored);
    case SpacingField::lineHeight:
        return ReaderTheme::lineHeightValueFor(stored);
    case SpacingField::margin:
        return ReaderTheme::marginValueFor(stored);
    }
    return 0;
}

QString spacingValueText(SpacingField field, double value)
{
    if (field == SpacingField::lineHeight)
        return QString::number(value, 'f', 2);
    // std::lround rounds halves away from zero: 12.5 reads "13 px".
    return QString::number(std::lround(value)) + QStringLiteral(" px");
}

std::optional<QString> customSpacingFromTap(SpacingField field, const QString &stored)
{
    if (ReaderTheme::isCustomSpacing(stored))
        return std::nullopt;
    // A stored text that is neither custom nor one of this field's presets starts from "normal".
    const QString key = spacingSpec(field).presets.contains(stored) ? stored : QStringLiteral("normal");
    return ReaderTheme::spacingValueString(spacingValue(field, key));
}

ReadingTabRows readingTabRows(const ReaderPrefs &prefs, double windowWidth, bool isBook, bool hasReload,
                              bool hasReport)
{
    ReadingTabRows rows;
    rows.paged = prefs.scrollMode == QLatin1String("paginated");
    // Any mode other than "paginated" counts as continuous.
    const bool continuous = !rows.paged;
    rows.spread = rows.paged && windowWidth >= 800;
    rows.pageTurnGroup = rows.paged;
    rows.infiniteScroll = continuous;
    rows.tapScroll = continuous && prefs.tapZoneMode != QLatin1String("off");
    rows.chapterEndComments = continuous && !isBook;
    rows.chapterEndNote = continuous;
    rows.chapterLinks = hasReload || hasReport;
    return rows;
}

double tapScrollSliderPosition(int stored)
{
    return std::clamp(stored, 20, 100);
}

QList<ReaderAction> availableReaderActions(const QString &familyKey, bool isBook)
{
    using A = ReaderAction;
    // Only the kind of work decides: an imported book has no chapter comments and nothing to download; every
    // web novel, one made on this device included, offers all twelve.
    const bool book = isBook || familyKey.startsWith(QLatin1String("book:"));
    QList<ReaderAction> out;
    // This order is the order of the returned list. A book gets ten of the twelve.
    for (const A a : {A::bookmark, A::comments, A::ai, A::download, A::tts, A::toc, A::terms, A::ambience, A::search,
                      A::story, A::rsvp, A::display}) {
        if (book && (a == A::comments || a == A::download))
            continue;
        out << a;
    }
    return out;
}

int visibleToolbarActionCount(const QList<ReaderAction> &visible, const QString &familyKey, bool isBook)
{
    // Stored visible actions that this work does not offer are left out: for a book, bookmark,
    // comments and display count as 1.
    const QList<ReaderAction> available = availableReaderActions(familyKey, isBook);
    return int(std::count_if(visible.cbegin(), visible.cend(), [&](ReaderAction a) {
        return a != ReaderAction::display && available.contains(a);
    }));
}

double labelScale(double widestWord)
{
    // Negated so that NaN also gives 1. A word 104 wide gives 0.5.
    if (!(widestWord > 52))
        return 1;
    return 52 / widestWord;
}

int swatchColumns(double width, double preferredWidth, int maximumColumns)
{
    // There is one gap of 10 fewer than there are columns, so adding 10 to the width lets every
    // column count as tile plus gap: width 440 with tiles of 80 gives 450 / 90 = 5.
    const int columns = int(std::floor((width + 10) / (preferredWidth + 10)));
    // std::max keeps the upper bound from falling below 4, which std::clamp does not allow.
    return std::clamp(columns, 4, std::max(4, maximumColumns));
}

double swatchTileWidth(double width, int columns)
{
    // Shares out what the gaps leave: (440 - 40) / 5 = 80. The column count must not be 0.
    return (width - (columns - 1) * 10) / columns;
}

double tabThumbX(int count, int selected)
{
    // A single tab is centred, which also avoids dividing by zero. Three tabs give -1, 0 and 1.
    if (count <= 1)
        return 0;
    return 2.0 * selected / (count - 1) - 1;
}

FadeEdges fadeEdges(double offset, double minExtent, double maxExtent)
{
    // When the content fits, both extents are equal and neither edge fades at rest.
    return {offset > minExtent + 0.5, offset < maxExtent - 0.5};
}

} // namespace SheetRules
