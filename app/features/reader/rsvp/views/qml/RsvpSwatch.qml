import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// One accent of the settings: a ring (bold when picked) around the accent on the reader's background, "A"
// for the theme's own.
Item {
    id: swatch
    property color swatchColor
    property color background
    property color ink
    property bool selected: false
    property bool isTheme: false
    property string name
    signal picked()
    width: 40
    height: 40
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: swatch.picked()
    Accessible.focusable: true
    // Reached by Tab like the rest of the sheet; the focused swatch names itself as on hover.
    activeFocusOnTab: true
    Keys.onSpacePressed: swatch.picked()
    Keys.onReturnPressed: swatch.picked()
    Keys.onEnterPressed: swatch.picked()
    ToolTip.visible: hover.hovered || activeFocus
    ToolTip.text: ComponentRules.plainForAutoText(name)
    ToolTip.delay: 500
    Rectangle {
        anchors.fill: parent
        radius: 20
        color: "transparent"
        border.width: swatch.selected ? 2 : 1
        border.color: swatch.selected || swatch.activeFocus ? swatch.ink : Qt.rgba(swatch.ink.r, swatch.ink.g, swatch.ink.b, 0.14)
        Behavior on border.width { NumberAnimation { duration: 160 } }
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: 3
        radius: width / 2
        color: swatch.background
        Text {
            textFormat: Text.PlainText
            visible: swatch.isTheme
            anchors.centerIn: parent
            text: "A"
            color: swatch.swatchColor
            font.family: AppTheme.serifFamily
            font.pixelSize: 20
            font.weight: Font.DemiBold
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.0)
        }
        Rectangle {
            visible: !swatch.isTheme
            anchors.centerIn: parent
            width: 22; height: 22; radius: 11
            color: swatch.swatchColor
        }
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: swatch.picked() }
}
