import QtQuick
import Velmora.Theme
import Velmora.Catalogs

// One result: the small cover, the title (two lines at most) and author, which open the book's sheet, and the
// download control at the end.
Item {
    id: row
    property var book: ({})
    property bool inLibrary: false
    property real progress: -1
    signal openRequested()
    implicitHeight: Math.max(cover.height, texts.implicitHeight) + 20
    objectName: "catalogBookRow_" + (book ? book.id : "")

    Item {
        id: opener
        anchors.left: parent.left
        anchors.right: control.left
        anchors.rightMargin: 8
        height: parent.height
        CatalogCover {
            id: cover
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            book: row.book
        }
        Column {
            id: texts
            anchors.left: cover.right
            anchors.leftMargin: 18
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: row.book ? row.book.title : ""
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: AppTheme.font(AppTheme.sansFamily, 15, 600)
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                visible: text.length > 0
                text: row.book && row.book.author ? row.book.author : ""
                elide: Text.ElideRight
                maximumLineCount: 1
                font: AppTheme.font(AppTheme.sansFamily, 13)
                color: AppColors.textSecondary
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: row.openRequested()
        }
        Accessible.role: Accessible.Button
        Accessible.name: row.book ? row.book.title : ""
        Accessible.onPressAction: row.openRequested()
    }
    CatalogDownloadControl {
        id: control
        objectName: "catalogDownloadControl"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        title: row.book ? row.book.title : ""
        inLibrary: row.inLibrary
        progress: row.progress
        onAddRequested: GutenbergCatalogHub.add(row.book.id, row.book.title, row.book.author)
        onCancelRequested: GutenbergCatalogHub.cancel(row.book.id)
    }
}
