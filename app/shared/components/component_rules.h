#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QQuickItem>

#include "shared/components/scope_markers.h"
#include <QRectF>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// Decides, for a horizontal drag over the home tabs, which way to switch: +1 next, -1 previous, 0 none.
// Toward next is a drag of at least 80 to the left or a fling of at least 400 px/s leftward; both directions
// at once, or neither, do nothing. Right-to-left layouts swap the meaning.
int tabSwipeDirection(double distance, double velocity, bool rightToLeft);

// The standard ease-in curve, cubic (0.42, 0, 1, 1), of a progress from 0 to 1 (the motions that "ease in"
// without a named power: the dock panels' closing, the cover zoom's fading cover).
double standardEaseIn(double t);

// Drifting covers: the cover shown in a slot of a column, and a column's vertical shift at animation value v.
int driftCoverIndex(int column, int slot);
double driftColumnShift(int column, double v, double tileWidth, double loopLength);
// The part of a picture (in texture coordinates, 0 to 1) that covers a box of the given size when the picture is
// scaled to cover it and centred; the whole picture when either size is empty.
QRectF coverCrop(double imageWidth, double imageHeight, double boxWidth, double boxHeight);

// The pure rules of the shared views, reachable from QML as the singleton ComponentRules, so views bind to
// answers instead of computing them.
class ComponentRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ComponentRules(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE static QString countBadgeText(int count);
    // Outside text made safe to put into the program's own StyledText or RichText: &, <, > and " as entities,
    // so a title or a query with markup in it shows as typed and no tag in it is read or fetched.
    Q_INVOKABLE static QString escaped(const QString &text) { return text.toHtmlEscaped(); }
    // Outside text for a place the control style draws as AutoText (a ToolTip's text, a Dialog's title), which
    // Qt Quick reads as styled text once it looks like markup: escaped, its line breaks and runs of spaces kept,
    // and marked so it is always read as styled text, so it shows exactly as typed and no tag in it is read or
    // fetched. Escaping alone would show a lone "&" as "&amp;" there, since text without a tag stays plain. An
    // empty text stays empty, so what hides without text still hides.
    Q_INVOKABLE static QString plainForAutoText(const QString &text);
    // Where a field over its limit is cut: the code unit from which its text goes, or -1 while it is within the
    // limit. The limit counts characters (code points) when `inCharacters`, else UTF-16 code units; a cut never
    // falls between the two halves of one character.
    Q_INVOKABLE static int overLimitCut(const QString &text, int limit, bool inCharacters);
    // How many characters (code points) the text holds: a character of two UTF-16 code units counts once.
    Q_INVOKABLE static int characterCount(const QString &text);
    Q_INVOKABLE static int adaptiveGridColumns(double width);
    Q_INVOKABLE static int readerSpreadColumns(double width, double height, const QString &preference);
    Q_INVOKABLE static bool isExpandedWidth(double width);
    Q_INVOKABLE static double gridTitleBlockHeight(double textScale = 1);
    Q_INVOKABLE static double gridCaptionHeight(double textScale, double metaFontSize, bool hasMeta = true);
    // { columns, cellWidth, cellHeight } of a cover grid; columns <= 0 means automatic.
    Q_INVOKABLE static QVariantMap coverGridCell(double width, double columnGap, double rowGap, int columns = 0,
                                                 double extraCaptionHeight = 0, bool hasMeta = true,
                                                 double metaFontSize = 9, double textScale = 1);
    Q_INVOKABLE static double listRowContentHeight(double textScale = 1);

    // The narrowest width, at most `maxWidth`, at which `text` in `font` word-wraps into as many lines as it
    // does at `maxWidth`: a centred text laid out at it has lines of like length instead of a last word left
    // alone. `maxWidth` itself when the text fits on one line or nothing narrower keeps the line count.
    Q_INVOKABLE static double balancedTextWidth(const QString &text, const QFont &font, double maxWidth);

    // Sheets. constraintMaxWidth < 0 means no constraint.
    Q_INVOKABLE static double sheetDialogMaxWidth(double windowWidth, double constraintMaxWidth = -1);
    Q_INVOKABLE static double sheetDialogMaxHeight(double windowHeight, bool scrollControlled);
    Q_INVOKABLE static double sidePanelWidth(double windowWidth);

    // Dock panels: { left, right, bottom, top (or -1), maxHeight } for a window and an anchor.
    Q_INVOKABLE static QVariantMap dockPanelLayout(double windowWidth, double windowHeight, double safeTop,
                                                   double safeBottom, double keyboardInset, double stripWidth,
                                                   const QRectF &anchor, bool fill);
    // { color, transparent }; the first three may be undefined (absent).
    Q_INVOKABLE static QVariantMap dockPanelColor(const QVariant &panelColor, const QVariant &backgroundColor,
                                                  const QVariant &themeSheetColor, const QColor &surfaceContainerLow);
    Q_INVOKABLE static double dockScrimAlpha(bool dark, bool lite);
    // A panel item's entrance value (0..1, before easing) at route animation value t.
    Q_INVOKABLE static double dockItemProgress(int index, double t, bool closing);

    // Dock panel motion at route value t: opacity and scale (0.14 -> 1 with a slight overshoot when opening).
    Q_INVOKABLE static double dockPanelOpacity(double t, bool closing);
    Q_INVOKABLE static double dockPanelScale(double t, bool closing);
    Q_INVOKABLE static double easeOutCubic(double t);
    Q_INVOKABLE static double easeInCubic(double t);

    Q_INVOKABLE static bool looksDark(bool darkTheme, const QColor &background);
    Q_INVOKABLE static QColor inkOnFill(const QColor &fill);

    Q_INVOKABLE static int tabSwipeDirection(double distance, double velocity, bool rightToLeft);
    Q_INVOKABLE static double driftColumnShift(int column, double v, double tileWidth, double loopLength);
    // The pictures of a column's eight slots: the shipped cover of each, or "" where none is shipped.
    Q_INVOKABLE static QStringList driftColumnCovers(int column);

    // Linkified text: rich text with escaped plain parts and anchors, whether there is any link, and the
    // address a tapped link opens.
    // How content is presented, found by walking up from an item.
    Q_INVOKABLE static bool isDialog(QQuickItem *item);
    Q_INVOKABLE static bool inStripPanel(QQuickItem *item);
    Q_INVOKABLE static StripPanelScope *stripPanel(QQuickItem *item);
    Q_INVOKABLE static SideStripScope *sideStrip(QQuickItem *item);
    // What an image element loads for a stored cover or picture address (a bundled "asset://" one included).
    Q_INVOKABLE static QString imageSource(const QString &address);
    // The generated cover's tone for a title.
    Q_INVOKABLE static QColor coverTone(const QString &title);

    Q_INVOKABLE static QString linkRichText(const QString &text, const QColor &linkColor);
    Q_INVOKABLE static bool hasLinks(const QString &text);
    Q_INVOKABLE static QString linkSpokenText(const QString &text);
    // Each link of the text as {start, end, text}: character positions in the shown text.
    Q_INVOKABLE static QVariantList linkStops(const QString &text);
    Q_INVOKABLE static QString normalizeLinkUrl(const QString &link);
    Q_INVOKABLE static QString savedFileLocationLabel(const QString &path);
    // Whether a "qrc:" or "file:" address names an existing file (so views never ask for a missing picture).
    Q_INVOKABLE static bool resourceExists(const QUrl &url);
};
