import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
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
                columns: Math.max(2, Math.floor((column.width + 12) / (root.width < 600 ? 110 : 140)))
                readonly property real cellWidth: (column.width - (columns - 1) * 12) / columns
                width: column.width
                columnSpacing: 12
                rowSpacing: 16
                Repeater {
                    model: root.controller.books
                    delegate: BookGridCard {
                        required property var modelData
                        book: modelData
                        width: grid.cellWidth
                        height: grid.cellWidth * 1.5 + 60
                        onTapped: root.controller.openDetail(modelData.key)
                        onLongPressed: statusSheet.openFor([modelData.key], modelData.status, false)
                    }
                }
            }
        }
    }
}
