import QtQuick
import Velmora.Theme

// A pill-shaped choice, filled with the accent while selected.
Rectangle {
    id: chip
    // The sheet's colours.
    property var c
    property string label
    property bool selected
    signal tapped()
    width: chipText.implicitWidth + 24
    height: 30
    radius: 15
    color: selected ? Qt.rgba(chip.c.accent.r, chip.c.accent.g, chip.c.accent.b, 0.14) : "transparent"
    border.color: selected ? chip.c.accent : chip.c.border
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.selected: selected
    Text {
        textFormat: Text.PlainText
        id: chipText
        anchors.centerIn: parent
        text: chip.label
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
        font.weight: chip.selected ? Font.DemiBold : Font.Medium
        color: chip.selected ? chip.c.accent : chip.c.textSecondary
    }
    MouseArea {
        anchors.fill: parent
        onClicked: chip.tapped()
    }
}
