import QtQuick
import Velmora.Theme
import Velmora.Components

// A preview tile (themes, the new-theme tile, backgrounds): content on the tile colour, an accent border when
// selected, an optional badge and caption. One button for screen readers.
Item {
    id: tile
    property var c
    property bool eink: false
    property string label
    property real aspectRatio: 1
    property bool showCaption: false
    property bool selected: false
    property color tileColor: c.surface
    property string badge
    property color badgeColor: "transparent"
    default property alias content: box.data
    signal tapped()
    signal longPressed()

    implicitHeight: width / aspectRatio + (showCaption ? 4 + 12 : 0)
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.selected: selected
    Accessible.focusable: true
    Accessible.onPressAction: tile.tapped()
    // Reached by Tab like the rest of the sheet: Space or Return picks, the menu key does what a long press does.
    activeFocusOnTab: true
    Keys.onSpacePressed: tile.tapped()
    Keys.onReturnPressed: tile.tapped()
    Keys.onEnterPressed: tile.tapped()
    Keys.onMenuPressed: tile.longPressed()

    Rectangle {
        id: box
        width: tile.width
        height: tile.width / tile.aspectRatio
        radius: 10
        clip: true
        color: tile.tileColor
    }
    Rectangle {
        anchors.fill: box
        radius: 10
        color: "transparent"
        border.width: tile.selected || tile.activeFocus ? 2 : 0.5
        border.color: tile.selected || tile.activeFocus ? tile.c.accent : tile.c.border
        Behavior on border.width { NumberAnimation { duration: tile.eink ? 0 : 150 } }
        Behavior on border.color { ColorAnimation { duration: tile.eink ? 0 : 150 } }
    }
    AppIcon {
        visible: tile.badge !== ""
        name: tile.badge
        size: 10
        color: tile.badgeColor
        x: box.width - width - 5
        y: 5
    }
    Text {
        textFormat: Text.PlainText
        visible: tile.showCaption
        // Allowed to run a little wider than the tile (into the gaps beside it) before it is cut.
        x: -6
        y: box.height + 4
        width: tile.width + 12
        height: 12
        horizontalAlignment: Text.AlignHCenter
        text: tile.label
        elide: Text.ElideRight
        font.family: AppTheme.sansFamily
        font.pointSize: 9.5 * 0.75 // 9.5 logical pixels
        lineHeightMode: Text.FixedHeight
        lineHeight: AppTheme.lineStep(font, 1.2)
        font.weight: tile.selected ? Font.DemiBold : Font.Normal
        color: tile.selected ? tile.c.text : tile.c.textTertiary
    }
    // A right click does what a long press does (the theme's menu, a photo's removal), as on every card.
    MouseArea {
        objectName: "swatchArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => mouse.button === Qt.RightButton ? tile.longPressed() : tile.tapped()
        onPressAndHold: (mouse) => { if (mouse.button === Qt.LeftButton) tile.longPressed() }
    }
}
