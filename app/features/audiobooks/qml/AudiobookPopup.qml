import QtQuick
import QtQuick.Controls
import Velmora.Audiobooks

// A small card above the control that opened it (8 above, centred, kept 12 inside the window), closed by a tap
// outside; it fades in unless motion is reduced.
Popup {
    id: popup
    property AudiobookPlayerModel player
    property Item anchorItem
    default property alias content: column.data
    readonly property var colors: player.colors
    readonly property rect place: {
        const p = parent
        if (!anchorItem || !p)
            return Qt.rect(0, 0, 0, 0)
        const a = anchorItem.mapToItem(p, 0, 0)
        return player.popupRect(Qt.rect(a.x, a.y, anchorItem.width, anchorItem.height), 300,
                               column.implicitHeight + topPadding + bottomPadding, p.width, p.height)
    }
    x: place.x
    y: place.y
    width: place.width
    height: place.height
    modal: true
    dim: false
    focus: true
    padding: 16
    topPadding: 14
    bottomPadding: 10
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: popup.player.reducedMotion ? 0 : 140; easing.type: Easing.OutCubic }
    }
    exit: Transition {}
    background: Rectangle {
        radius: 16
        color: popup.colors.sheetSurface
        border.width: 1
        border.color: popup.player.reducedMotion ? popup.colors.sheetBorder : popup.colors.sheetDivider
    }
    contentItem: Column {
        id: column
        spacing: 0
    }
}
