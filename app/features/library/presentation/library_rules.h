#pragma once

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QString>

// The status texts and colours the library's views bind to (QML singleton LibraryRules): ids are the stored
// status texts; anything unrecognised reads as no status.
class LibraryRules : public QObject
{
    Q_OBJECT
public:
    explicit LibraryRules(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE static bool hasStatus(const QString &id);
    Q_INVOKABLE static QString statusLabel(const QString &id);
    // The label of a status filter key: the status's label, or "No status" for "none" and anything else.
    Q_INVOKABLE static QString statusFilterLabel(const QString &key);
    Q_INVOKABLE static QColor statusColour(const QString &id);
    // The status picker's rows, in the statuses' order and "none" last: { id, label, hint, colour }.
    Q_INVOKABLE static QVariantList statusOptions();
    Q_INVOKABLE static QString statusIcon(const QString &id);
    // The status button: its label ("Set status" without a status) and its one screen-reader label.
    Q_INVOKABLE static QString statusButtonLabel(const QString &id);
    Q_INVOKABLE static QString statusButtonA11y(const QString &id);
    // The covers-per-row popover's x relative to its button (layout-independent: always from the left).
    Q_INVOKABLE static double columnsPopoverX(double windowWidth, double buttonX, double buttonWidth, bool rightToLeft);
    Q_INVOKABLE static double miniGridRadius(int count);
    // The shelf item menu of a novel, in order: { id, icon, labelKey, trailing, destructive }, or an empty map
    // for the divider. The trailing status label only when there is a status; "edit", "downloadAll" and
    // "epub" only once the areas behind them have registered their doors.
    Q_INVOKABLE static QVariantList itemMenuEntries(const QString &status, bool canEdit, bool canDownload);
    // The arrange grid's geometry for a width and a column count: { w, h, x0 } (tiles at most 84 wide, 2 : 3,
    // the rows centred within the 14 px insets); the slot a dragged tile's centre (content coordinates) lands
    // on among n tiles; and the edge scroll per 16 ms tick for a pointer y in a visible height (full 14 px at
    // the edge, nothing from 72 px in).
    Q_INVOKABLE static QVariantMap arrangeLayout(double width, int columns);
    Q_INVOKABLE static int arrangeTarget(double centreX, double centreY, int count, int columns, double w, double h,
                                         double x0);
    Q_INVOKABLE static double arrangeEdgeSpeed(double y, double height);
    // The shelf pick's ring angle `ms` into its spin (see ringAngleAt).
    Q_INVOKABLE static double ringAngleAt(double ms, double end);
    // Where the pick's hero stands on a window of this size: { x, y, width, height } of the hero, the ring card's
    // { cardWidth, cardHeight } and the text scale { scale }.
    Q_INVOKABLE static QVariantMap pickStage(double width, double height, double topInset, double bottomInset);
    // The cubic-bezier easing (x1, y1, x2, y2) at t in 0..1; y may overshoot.
    Q_INVOKABLE static double cubic(double x1, double y1, double x2, double y2, double t);
};
