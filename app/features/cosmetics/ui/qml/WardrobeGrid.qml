import QtQuick

// Tiles in columns fitted to the width (one per 112 px, at least 3, at most `maxColumns`), cells 8 px apart;
// a row is as tall as its tallest tile, never shorter than cell width / aspect. Cells are placed at their exact
// (fractional) places, so that the last column ends at the grid's width; a layout that rounds each cell to
// whole pixels pushed a row of seven some pixels past it.
Item {
    id: grid
    property var tiles: []
    property int columns: 3
    property real cellWidth: 0
    property real aspect: 0.68
    property Component delegate
    // Bumped whenever a tile's own height changes, so that the rows are measured again.
    property int measured: 0
    readonly property int rowCount: Math.ceil(cells.count / Math.max(1, columns))
    readonly property var rowHeights: {
        measured
        const least = aspect > 0 ? cellWidth / aspect : 0
        const heights = []
        for (let r = 0; r < rowCount; ++r) {
            let tallest = least
            for (let c = 0; c < columns; ++c) {
                const cell = cells.itemAt(r * columns + c)
                if (cell && cell.item)
                    tallest = Math.max(tallest, cell.item.implicitHeight)
            }
            heights.push(tallest)
        }
        return heights
    }
    function rowTop(row) {
        let y = 0
        for (let r = 0; r < row && r < rowHeights.length; ++r)
            y += rowHeights[r] + 8
        return y
    }
    implicitHeight: rowCount > 0 ? rowTop(rowCount - 1) + (rowHeights[rowCount - 1] || 0) : 0

    Repeater {
        id: cells
        model: grid.tiles
        onItemAdded: grid.measured++
        onItemRemoved: grid.measured++
        delegate: Loader {
            required property var modelData
            required property int index
            readonly property int row: Math.floor(index / Math.max(1, grid.columns))
            x: (index % Math.max(1, grid.columns)) * (grid.cellWidth + 8)
            y: grid.rowTop(row)
            width: grid.cellWidth
            height: grid.rowHeights[row] || 0
            sourceComponent: grid.delegate
            property var tileData: modelData
            onLoaded: grid.measured++
            Connections {
                target: item
                function onImplicitHeightChanged() { grid.measured++ }
            }
        }
    }
}
