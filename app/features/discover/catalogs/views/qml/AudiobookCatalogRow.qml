import QtQuick
import Velmora.Theme
import Velmora.Catalogs

// One recording: cover, title and subtitle (author, running time), which open its sheet, and the download
// control; a book on the shelf whose parts still download shows their progress, and its ring stops them.
Item {
    id: row
    property var item: ({})
    objectName: "audiobookCatalogRow_" + (item ? item.identifier : "")
    readonly property bool inLibrary: {
        const library = AudiobookCatalogHub.library
        return item !== null && library[item.pageUrl] !== undefined
    }
    readonly property real progress: {
        const _ = AudiobookCatalogHub.progressRevision
        return item ? AudiobookCatalogHub.progressOf(item.identifier, item.pageUrl) : -1
    }
    signal openRequested()
    implicitHeight: Math.max(cover.height, texts.implicitHeight) + 20

    Item {
        anchors.left: parent.left
        anchors.right: control.left
        anchors.rightMargin: 8
        height: parent.height
        AudiobookCatalogCover {
            id: cover
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            item: row.item
            edge: 52
        }
        Column {
            id: texts
            anchors.left: cover.right
            anchors.leftMargin: 14
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: row.item ? row.item.title : ""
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
                text: row.item ? row.item.subtitle : ""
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
        Accessible.name: row.item ? row.item.title : ""
        Accessible.onPressAction: row.openRequested()
    }
    CatalogDownloadControl {
        id: control
        objectName: "catalogDownloadControl"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        title: row.item ? row.item.title : ""
        inLibrary: row.inLibrary && row.progress < 0
        progress: row.progress
        onAddRequested: AudiobookCatalogHub.add(row.item, false)
        onCancelRequested: AudiobookCatalogHub.cancel(row.item)
    }
}
