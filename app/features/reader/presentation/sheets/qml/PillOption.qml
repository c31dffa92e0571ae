import QtQuick
import Velmora.Theme
import Velmora.Components

// A choice pill: accent fill and outline when selected, raised fill and hairline otherwise.
Rectangle {
    id: pill
    property var c
    property bool eink: false
    property string label
    property string icon
    property bool iconOutlined: false
    property bool selected: false
    signal tapped()

    implicitHeight: 32
    radius: 8
    color: selected ? Qt.rgba(c.accent.r, c.accent.g, c.accent.b, 0.14) : c.surface
    border.width: selected || activeFocus ? 1 : 0.5
    border.color: selected || activeFocus ? c.accent : c.divider
    Behavior on color { ColorAnimation { duration: pill.eink ? 0 : 120 } }
    Behavior on border.color { ColorAnimation { duration: pill.eink ? 0 : 120 } }
    Behavior on border.width { NumberAnimation { duration: pill.eink ? 0 : 120 } }
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.selected: selected
    Accessible.focusable: true
    Accessible.onPressAction: pill.tapped()
    // Reached by Tab like the rest of the sheet; Space or Return picks.
    activeFocusOnTab: true
    Keys.onSpacePressed: pill.tapped()
    Keys.onReturnPressed: pill.tapped()
    Keys.onEnterPressed: pill.tapped()

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4
        scale: Math.min(1, (pill.width - 8) / Math.max(1, implicitWidth))
        OutlinedGlyph {
            visible: pill.icon !== ""
            name: pill.icon
            filled: !pill.iconOutlined
            size: 13
            color: pill.selected ? pill.c.accent : pill.c.textTertiary
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            textFormat: Text.PlainText
            text: pill.label
            font.family: AppTheme.sansFamily
            font.pixelSize: 11
            font.weight: pill.selected ? Font.DemiBold : Font.Normal
            // The selected label reads on the accent-tinted pill, also on the light palettes.
            color: pill.selected ? AppColors.readableOn(pill.c.accent, pill.color, pill.c.surface) : pill.c.textTertiary
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: pill.tapped()
    }
}
