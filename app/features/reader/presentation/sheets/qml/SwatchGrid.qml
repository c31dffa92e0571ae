import QtQuick
import Velmora.Reader.Sheets

// Tiles in columns of floor((W + 10) / (p + 10)), held between 4 and `maxColumns`, 10 apart, lines 12 apart,
// in a box exactly W wide.
Grid {
    id: grid
    property real preferredWidth: 80
    property int maxColumns: 8
    width: parent ? parent.width : 0
    columnSpacing: 10
    rowSpacing: 12
    columns: SheetLayout.swatchColumns(width, preferredWidth, maxColumns)
    readonly property real tileWidth: SheetLayout.swatchTileWidth(width, columns)
}
