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
        // The standard ease-out curve (0, 0, 0.58, 1).
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: popup.player.reducedMotion ? 0 : 140
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
    }
    exit: Transition {}
    background: Rectangle {
        id: card
        radius: 16
        color: popup.colors.sheetSurface
        border.width: 1
        border.color: popup.player.reducedMotion ? popup.colors.sheetBorder : popup.colors.sheetDivider
        // Raised (elevation 10, none under reduced motion): a soft shadow of black falling a little below the
        // card and fading out over 10 px, drawn as overlapping rings so it needs no shader.
        Item {
            objectName: "audiobookPopupShadow"
            anchors.fill: parent
            z: -1
            visible: !popup.player.reducedMotion
            Repeater {
                model: 10
                Rectangle {
                    required property int index
                    x: -index
                    y: 5 - index
                    width: card.width + 2 * index
                    height: card.height + 2 * index
                    radius: card.radius + index
                    color: Qt.rgba(0, 0, 0, 0.03)
                }
            }
        }
    }
    contentItem: Column {
        id: column
        spacing: 0
    }
}
