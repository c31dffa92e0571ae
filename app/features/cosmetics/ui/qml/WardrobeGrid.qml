import QtQuick
import QtQuick.Layouts

// Tiles in columns fitted to the width (one per 112 px, at least 3, at most `maxColumns`), cells 8 px apart;
// a row is as tall as its tallest tile, never shorter than cell width / aspect.
Item {
    id: grid
    property var tiles: []
    property int columns: 3
    property real cellWidth: 0
    property real aspect: 0.68
    property Component delegate
    implicitHeight: layout.implicitHeight
    // As wide as its cells, from the left edge: given the grid's width, a short set (fewer tiles than columns)
    // spread its tiles over the whole row instead of standing in the columns of the grids above it.
    GridLayout {
        id: layout
        columns: grid.columns
        columnSpacing: 8
        rowSpacing: 8
        Repeater {
            model: grid.tiles
            delegate: Loader {
                required property var modelData
                Layout.preferredWidth: grid.cellWidth
                Layout.minimumHeight: grid.cellWidth / grid.aspect
                Layout.fillHeight: true
                sourceComponent: grid.delegate
                property var tileData: modelData
            }
        }
    }
}
