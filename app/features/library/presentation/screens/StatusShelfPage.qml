import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Library

// "/shelf/<status or none>": every novel of one reading status, as a cover grid, framed like every pushed
// sub-page (a fixed header with the status's name, the body at most 760 wide).
FloatingSubpageScaffold {
    id: page
    property var args
    property LibraryShelfController controller: null
    readonly property string status: args && args.status ? args.status : "none"
    title: { AppLocalizations.of.localeName; return LibraryRules.statusFilterLabel(page.status) }
    desktopMaxWidth: 760
    // Read again whenever the shelf changes (the items list is the controller's change marker).
    readonly property var items: controller && controller.items ? controller.itemsWithStatus(status) : []
    readonly property real bodyWidth: grid.width
    // The shared cover grid for the width inside the 20 px sides: the count the width adapts to (the shelf's
    // covers-per-row setting is not applied here), each cell a 2:3 cover over its caption and the since line.
    readonly property var cell: ComponentRules.coverGridCell(bodyWidth - 40, 12, 16, 0, sinceLineHeight, true, 9, 1)
    // Every cell keeps room for the since line, so cells with and without a date line up.
    readonly property real sinceLineHeight: 10 * 1.4 + 2
    readonly property real cellWidth: cell.cellWidth
    // each grid cell carries the 12 px gap on its right; the last one's gap takes part of the right margin

    Component.onCompleted: controller = LibraryShelfRoute.open(page)

    ReadingStatusSheet {
        id: statusSheet
        objectName: "statusShelfStatusSheet"
        property var keys: []
        onPicked: status => {
            if (page.controller && status !== current)
                page.controller.setStatusWithUndo(keys, status)
        }
    }

    GridView {
        id: grid
        objectName: "statusShelfGrid"
        anchors.fill: parent
        leftMargin: 20
        rightMargin: 8
        // The last row ends 24 above the bottom edge (and clear of the shell's dock where it covers the page).
        bottomMargin: 24 + page.contentPadding
        // A short shelf can still be pulled.
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        cellWidth: page.cellWidth + 12
        cellHeight: page.cell.cellHeight + 16
        model: page.items
        header: Column {
            width: grid.width - 40
            spacing: 6
            topPadding: 8
            bottomPadding: 16
            Row {
                spacing: 8
                StatusShelfMark { statusKey: page.status; width: 16; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: AppLocalizations.of.tr("libraryStatusShelfCount", page.items.length)
                    font.family: AppTheme.monoFamily; font.pixelSize: 11
                    color: AppColors.textMuted
                }
            }
            Text {
                textFormat: Text.PlainText
                visible: page.items.length === 0 && page.controller !== null && page.controller.state !== "loading"
                text: AppLocalizations.of.tr("libraryStatusShelfEmpty")
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                topPadding: 40
                font.family: AppTheme.serifFamily; font.pixelSize: 16
                color: AppColors.textSecondary
            }
        }
        delegate: Column {
            width: page.cellWidth
            NovelCard {
                width: page.cellWidth
                height: page.cell.cellHeight - page.sinceLineHeight
                item: modelData
                mode: "grid"
                // A status shelf's cover is the cover and its progress only: no ribbon, no badges.
                plain: true
                selecting: page.controller.selection.active
                onTapped: page.controller.tapNovel(modelData.key)
                // A long press or right click changes the novel's status; it then leaves this shelf.
                onLongPressed: {
                    statusSheet.keys = [modelData.key]
                    statusSheet.current = modelData.status || ""
                    statusSheet.open()
                }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                height: page.sinceLineHeight
                topPadding: 2
                text: modelData.since || ""
                elide: Text.ElideRight
                font.pixelSize: 10
                color: AppColors.textMuted
            }
        }
    }
}
