import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Books

// The books of one reading status ("/books/shelf/<status>", "none" for books without one) as a cover grid,
// as the Books tab would show them (its category, filters and sort apply).
Item {
    id: root
    property var args
    property BooksTabController controller: BooksTabController {
        onlyStatus: root.args && root.args.status !== undefined ? root.args.status : "none"
    }
    readonly property real gutter: width < 600 ? 16 : 24

    Rectangle { anchors.fill: parent; color: AppColors.background }
    BookStatusSheet { id: statusSheet; objectName: "statusShelfStatusSheet"; controller: root.controller }

    Flickable {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 760)
        height: parent.height
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        Column {
            id: column
            x: root.gutter
            y: 16
            width: parent.width - 2 * root.gutter
            spacing: 16
            Text {
                textFormat: Text.PlainText
                text: root.controller.statusTitle
                font.family: AppTheme.serifFamily
                font.pointSize: 22
                color: AppColors.text
            }
            Row {
                spacing: 8
                Rectangle {
                    width: 16; height: 16; radius: 8
                    anchors.verticalCenter: parent.verticalCenter
                    color: root.controller.statusColour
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
            Flow {
                id: grid
                readonly property int columns: Math.max(2, Math.floor((column.width + 12) / (root.width < 600 ? 110 : 140)))
                readonly property real cellWidth: (column.width - (columns - 1) * 12) / columns
                width: column.width
                spacing: 12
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
    BooksSnackBar { controller: root.controller; anchors.bottomMargin: 16 }
}
