import QtQuick
import QtQuick.Window
import Velmora.Theme
import Velmora.Components
import Velmora.Catalogs

// A book's cover from the catalogue, 1.5 times as high as wide, cut to rounded corners; the title's first
// character stands in until the picture arrives (and for good when it cannot be loaded).
Item {
    id: cover
    property var book: ({})
    property bool large: false
    implicitWidth: large ? 96 : 48
    implicitHeight: implicitWidth * 1.5
    width: implicitWidth
    height: implicitHeight
    Accessible.ignored: true
    Rectangle {
        anchors.fill: parent
        radius: cover.large ? 10 : 6
        color: AppColors.surface
        visible: !image.ready
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            objectName: "catalogCoverInitial"
            text: GutenbergCatalogHub.coverInitial(cover.book && cover.book.title ? String(cover.book.title) : "")
            font: AppTheme.font(AppTheme.serifFamily, Math.max(1, cover.width * 0.45), 500)
            color: AppColors.textSecondary
        }
    }
    RoundedImage {
        id: image
        // Decoded at the size it is shown (the tile, in device pixels), not the picture's own.
        decodeSize: Qt.size(Math.max(1, Math.round(width * Screen.devicePixelRatio)),
                             Math.max(1, Math.round(height * Screen.devicePixelRatio)))
        anchors.fill: parent
        radius: cover.large ? 10 : 6
        source: cover.book ? (cover.large ? cover.book.coverUrl : cover.book.thumbnailUrl) || "" : ""
        visible: ready
    }
}
