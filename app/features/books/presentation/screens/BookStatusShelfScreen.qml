import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Books
import Velmora.Library

// The books of one reading status ("/books/shelf/<status>", "none" for books without one) as a cover grid,
// as the Books tab would show them (its category, filters and sort apply).
FloatingSubpageScaffold {
    id: root
    property var args
    title: root.controller.statusTitle
    desktopMaxWidth: 760
    property BooksTabController controller: BooksTabController {
        onlyStatus: root.args && root.args.status !== undefined ? root.args.status : "none"
    }
    readonly property real gutter: width < 600 ? 16 : 24

    BookStatusSheet { id: statusSheet; objectName: "statusShelfStatusSheet"; controller: root.controller }

    Flickable {
        anchors.fill: parent
        // Taller than the column so even a short page scrolls.
        contentHeight: Math.max(column.implicitHeight + 16 + 24 + root.contentPadding, height + 1)
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        Column {
            id: column
            x: root.gutter
            y: 16
            width: parent.width - 2 * root.gutter
            spacing: 16
            Row {
                spacing: 8
                StatusShelfMark {
                    objectName: "statusShelfMark"
                    statusKey: root.controller.onlyStatus
                    width: 16
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("libraryStatusShelfCount", root.controller.books.length)
                    color: AppColors.textSecondary
                }
            }
            Text {
                textFormat: Text.PlainText
                visible: root.controller.books.length === 0
                width: column.width
                topPadding: 60
                horizontalAlignment: Text.AlignHCenter
                text: AppLocalizations.of.tr("libraryStatusShelfEmpty")
                color: AppColors.textMuted
            }
            Grid {
                id: grid
                objectName: "statusShelfGrid"
                // The count the width adapts to (the tab's covers-per-row setting is not applied here); each
                // cell a 2:3 cover over a caption sized for 10-point meta text.
                readonly property var cell: ComponentRules.coverGridCell(column.width, 12, 16, 0, 0, true, 10, 1)
                columns: cell.columns
                readonly property real cellWidth: cell.cellWidth
                width: column.width
                columnSpacing: 12
                rowSpacing: 16
                Repeater {
                    model: root.controller.books
                    delegate: BookGridCard {
                        required property var modelData
                        book: modelData
                        width: grid.cellWidth
                        height: grid.cell.cellHeight
                        onTapped: root.controller.openDetail(modelData.key)
                        onLongPressed: statusSheet.openFor([modelData.key], modelData.status, false)
                    }
                }
            }
        }
    }
}
