import QtQuick
import QtQuick.Window
import Velmora.Theme
import Velmora.Components

// An audiobook's square cover (the given address, else the item's picture), rounded; a headphones icon stands in
// until the picture arrives and when it cannot be loaded.
Item {
    id: cover
    property var item: ({})
    property real edge: 52
    property string coverUrl
    width: edge
    height: edge
    Accessible.ignored: true
    Rectangle {
        anchors.fill: parent
        radius: cover.edge > 80 ? 12 : 8
        color: AppColors.surface
        visible: !image.ready
        AppIcon { anchors.centerIn: parent; name: "headphones"; size: cover.edge * 0.4; color: AppColors.textMuted }
    }
    RoundedImage {
        id: image
        // Decoded at the size it is shown (the tile, in device pixels), not the picture's own.
        decodeSize: Qt.size(Math.max(1, Math.round(width * Screen.devicePixelRatio)),
                             Math.max(1, Math.round(height * Screen.devicePixelRatio)))
        anchors.fill: parent
        radius: cover.edge > 80 ? 12 : 8
        source: cover.coverUrl.length > 0 ? cover.coverUrl : (cover.item && cover.item.thumbnailUrl ? cover.item.thumbnailUrl : "")
        visible: ready
    }
}
