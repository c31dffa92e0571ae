/*
 * Offers the arithmetic of SheetRules to QML as calls that only forward and keep no state, so
 * views and C++ code share the same formulas. The count from swatchColumns is at least 4, which
 * makes it a valid divisor for swatchTileWidth.
 */
#pragma once

#include "features/reader/presentation/sheets/settings_sheet_rules.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The row kit's layout rules for the views (QML singleton SheetLayout).
class SheetLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE double labelScale(double widestWord) const { return SheetRules::labelScale(widestWord); }
    Q_INVOKABLE int swatchColumns(double width, double preferredWidth, int maximumColumns) const
    {
        return SheetRules::swatchColumns(width, preferredWidth, maximumColumns);
    }
    Q_INVOKABLE double swatchTileWidth(double width, int columns) const
    {
        return SheetRules::swatchTileWidth(width, columns);
    }
    Q_INVOKABLE double tabThumbX(int count, int selected) const { return SheetRules::tabThumbX(count, selected); }
    // FadeEdges is a plain struct whose fields QML cannot read, so each edge has its own call
    // returning a bool.
    Q_INVOKABLE bool fadeTop(double offset, double minExtent, double maxExtent) const
    {
        return SheetRules::fadeEdges(offset, minExtent, maxExtent).top;
    }
    Q_INVOKABLE bool fadeBottom(double offset, double minExtent, double maxExtent) const
    {
        return SheetRules::fadeEdges(offset, minExtent, maxExtent).bottom;
    }
};
