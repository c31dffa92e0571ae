#pragma once

#include "features/reader/domain/reader_actions.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The reader bars' rules that need no view: the sleep timer's label, when the top bar lays itself out around a
// vertical crease, which cluster the bottom bar shows beside the progress, where the action menu sits, and
// when the side strip folds its utility buttons into one.
namespace ReaderBarRules {

// Whole minutes, a colon and two-digit seconds; minutes are not folded into hours (3,600 s reads 60:00).
QString sleepRemaining(int seconds);

// A crease splits the top bar when it is taller than wide and both its edges lie more than 160 px from the
// screen's edges.
bool topBarSplitsAt(const QRectF &crease, double screenWidth);

// What stands beside the progress row: nothing, the speed-read chip, the auto-scroll cluster, or both (the
// chip disappears while the page scrolls by itself).
enum class MetaCluster { none, speedRead, autoScroll, both };
MetaCluster metaCluster(bool speedReadAvailable, bool scrollMode, bool autoScrolling);

// The action menu over a button: its width, left edge and the distance from the screen's bottom to its bottom
// edge. `topInset` and `bottomInset` are the safe-area insets.
struct MenuPlacement {
    double width = 0;
    double left = 0;
    double bottom = 0;
    bool operator==(const MenuPlacement &) const = default;
};
MenuPlacement actionMenuPlacement(double screenWidth, double screenHeight, double topInset, double bottomInset,
                                  const QRectF &anchor);

// The side strip: the height its column needs for u utility and m action buttons, and whether the utility
// buttons fold into one more button (only when there are at least two and they do not fit).
double stripNeededHeight(int utilities, int actions);
bool stripFoldsUtilities(int utilities, int actions, double available);
// The strip's action buttons: display appended when it has a callback and is missing, listen moved last.
QList<ReaderAction> stripActions(const QList<ReaderAction> &actions, bool hasDisplay);

// The bar icon of an action (an icon-font ligature) and whether it is drawn in its filled face: the sparkles
// of AI are an outline, and listen's headphones are an outline until speech reads the chapter.
QString readerActionIcon(ReaderAction action, bool listening = false);
bool readerActionIconFilled(ReaderAction action, bool listening = false);

// The actions sheet: the rows an available set shows (display pinned among the shown ones), the hidden rows
// in enumeration order, and the stored list after a drag in the sheet (unavailable actions go behind).
struct SheetRows {
    QList<ReaderAction> shown;
    QList<ReaderAction> hidden;
    int shownCount = 0; // shown actions besides display
};
SheetRows actionsSheetRows(const QList<ReaderAction> &stored, const QList<ReaderAction> &available);
// `to` is the list's drop index before removal (as a reorderable list reports it); none when nothing moves.
std::optional<QList<ReaderAction>> sheetReorder(const QList<ReaderAction> &stored,
                                                const QList<ReaderAction> &available, int from, int to);

} // namespace ReaderBarRules

QList<ReaderAction> readerActionsFromKeys(const QStringList &keys);
QStringList readerActionKeysOf(const QList<ReaderAction> &actions);

// The rules for the bars' QML (singleton `ReaderBars`).
class ReaderBarsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ReaderBars)
    QML_SINGLETON
    // Raised when the user's key bindings change, so the tooltips that name a chord read it again.
    Q_PROPERTY(int shortcutsRevision READ shortcutsRevision NOTIFY shortcutsChanged)
public:
    explicit ReaderBarsQml(QObject *parent = nullptr);
    int shortcutsRevision() const { return m_shortcutsRevision; }
    // A bar action's tooltip: its label, then two spaces and the first chord bound to the reader key that does
    // the same (contents, display options, listening, speed reading, search); the label alone for the others.
    // A binding passes `shortcutsRevision` as `revision`, so it is evaluated again when the bindings change.
    Q_INVOKABLE QString tooltipFor(const QString &label, const QString &action, int revision = 0) const;
    // Whether a bar action has such a reader key (its tooltip then names it).
    Q_INVOKABLE bool hasShortcut(const QString &action) const;
    Q_INVOKABLE QString sleepRemaining(int seconds) const { return ReaderBarRules::sleepRemaining(seconds); }
    Q_INVOKABLE bool topBarSplitsAt(const QRectF &crease, double screenWidth) const
    {
        return ReaderBarRules::topBarSplitsAt(crease, screenWidth);
    }
    // "none", "speedRead", "autoScroll" or "both".
    Q_INVOKABLE QString metaCluster(bool speedReadAvailable, bool scrollMode, bool autoScrolling) const;
    // width, left, bottom.
    Q_INVOKABLE QVariantMap actionMenuPlacement(double screenWidth, double screenHeight, double topInset,
                                                double bottomInset, const QRectF &anchor) const;
    Q_INVOKABLE bool stripFoldsUtilities(int utilities, int actions, double available) const
    {
        return ReaderBarRules::stripFoldsUtilities(utilities, actions, available);
    }
    Q_INVOKABLE QStringList stripActions(const QStringList &actions, bool hasDisplay) const;
    Q_INVOKABLE QString icon(const QString &action, bool listening = false) const;
    Q_INVOKABLE bool iconFilled(const QString &action, bool listening = false) const;
    // The catalogue key of an action's label.
    Q_INVOKABLE QString labelKey(const QString &action) const;
    Q_INVOKABLE double contentWidth(const QString &margin, bool spread, double viewportWidth) const
    {
        return readerBarContentWidth(margin, spread, viewportWidth);
    }
    Q_INVOKABLE bool chapterPanelFromLeft(const QStringList &rendered, bool rightToLeft) const;

signals:
    void shortcutsChanged();

private:
    int m_shortcutsRevision = 0;
};
