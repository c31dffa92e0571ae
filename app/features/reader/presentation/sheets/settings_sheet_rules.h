#pragma once

#include "features/reader/domain/reader_prefs.h"

#include <QString>
#include <QStringList>
#include <optional>

// The rules of the reader settings sheet that do not need a view: the remembered tab, the text tab's read-outs
// and custom spacing, the reading tab's visible rows and the layout arithmetic of the row kit.
namespace SheetRules {

// The tab every new sheet starts on; every tab change writes it. Lives for the process, never stored.
int rememberedTab();
void setRememberedTab(int tab);

// Size row: the slider sits at the stored size clamped to 15..60; the number shows the stored size rounded.
double fontSliderPosition(double fontSize);
QString fontSizeText(double fontSize);

// The three custom-spacing fields of the text tab.
enum class SpacingField { paragraphSpacing, lineHeight, margin };
struct SpacingSpec {
    double min = 0;
    double max = 0;
    int divisions = 0;
    QStringList presets; // keys in pill order
};
SpacingSpec spacingSpec(SpacingField field);
// The value the reader uses for a stored text (a preset key or a number, clamped; anything else "normal").
double spacingValue(SpacingField field, const QString &stored);
// The read-out beside a custom slider: "<n> px" rounded half away from zero, or the line height with two
// decimals.
QString spacingValueText(SpacingField field, double value);
// What tapping Custom writes: the preset's number as a custom value; none when the field already is custom.
std::optional<QString> customSpacingFromTap(SpacingField field, const QString &stored);

// Which optional rows of the reading tab show.
struct ReadingTabRows {
    bool paged = false;
    bool spread = false;        // paged and the window at least 800 wide
    bool pageTurnGroup = false; // paged
    bool infiniteScroll = false;
    bool tapScroll = false;     // continuous and tap zones not "off"
    bool chapterEndComments = false; // continuous, web novels only
    bool chapterEndNote = false;     // continuous
    bool chapterLinks = false;       // a reload or a report action was given
};
ReadingTabRows readingTabRows(const ReaderPrefs &prefs, double windowWidth, bool isBook, bool hasReload,
                              bool hasReport);
// The tap-scroll slider's position (stored value clamped to 20..100); the read-out shows the stored number.
double tapScrollSliderPosition(int stored);

// The reader actions offered for what the reader shows, and how many of the visible ones the toolbar link
// counts (display never). A book has no comments and nothing to download; a novel made on this device neither
// (no community thread, nothing on a server); an empty key (not known yet) takes nothing away but a book's.
QList<ReaderAction> availableReaderActions(const QString &familyKey, bool isBook);
int visibleToolbarActionCount(const QList<ReaderAction> &visible, const QString &familyKey, bool isBook);

// Row kit arithmetic.
// Scale for a setting row's label whose widest word measures `widestWord` at the base style: 1 up to 52.
double labelScale(double widestWord);
// Columns of a swatch grid: floor((W + 10) / (p + 10)) clamped to 4..maximum.
int swatchColumns(double width, double preferredWidth, int maximumColumns);
double swatchTileWidth(double width, int columns);
// The tab bar's thumb position on the scale -1 (start) to 1 (end).
double tabThumbX(int count, int selected);
// Fading edges of a tab page: fade at the top when scrolled more than half a pixel from the top, at the
// bottom while more than half a pixel remains below.
struct FadeEdges {
    bool top = false;
    bool bottom = false;
};
FadeEdges fadeEdges(double offset, double minExtent, double maxExtent);

} // namespace SheetRules
