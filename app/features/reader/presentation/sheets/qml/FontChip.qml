import QtQuick
import Velmora.Theme
import Velmora.Components

// A font chip: its name drawn in its own face at 15, as wide as its content.
Rectangle {
    id: chip
    property var c
    property bool eink: false
    property string label
    property string family: AppTheme.sansFamily
    property int weight: Font.Normal
    property string icon
    property bool selected: false
    signal tapped()

    readonly property color fg: selected ? c.text : c.textTertiary
    implicitWidth: content.implicitWidth + 24
    implicitHeight: 34
    radius: 9
    color: selected ? Qt.rgba(c.accent.r, c.accent.g, c.accent.b, 0.12) : c.surface
    border.width: selected ? 1 : 0.5
    border.color: selected ? c.accent : c.divider
    Behavior on color { ColorAnimation { duration: chip.eink ? 0 : 150 } }
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checked: selected

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 5
        AppIcon {
            visible: chip.icon !== ""
            name: chip.icon
            size: 15
            color: chip.fg
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            textFormat: Text.PlainText
            text: chip.label
            font.family: chip.family
            font.weight: chip.weight
            font.pixelSize: 15
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.0)
            color: chip.fg
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: chip.tapped()
    }
}
