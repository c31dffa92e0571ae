import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme

// A full-width row with a label and a switch at its end; one element for screen readers.
Rectangle {
    id: row
    property var c
    property string label
    property bool checked: false
    signal toggled(bool on)
    signal rowTapped()
    width: parent ? parent.width : 0
    implicitHeight: 40
    radius: 8
    color: "transparent"
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: checked
    // Pressed by a screen reader, the row turns its switch over, as a click on the switch does.
    Accessible.onPressAction: row.toggled(!row.checked)
    Accessible.onToggleAction: row.toggled(!row.checked)
    MouseArea {
        anchors.fill: parent
        onClicked: row.rowTapped()
    }
    Text {
        textFormat: Text.PlainText
        anchors.left: parent.left
        anchors.right: toggle.left
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        elide: Text.ElideRight
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
        font.weight: Font.Medium
        color: row.c.text
    }
    SheetSwitch {
        id: toggle
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        checked: row.checked
        c: row.c
        Accessible.ignored: true
        onToggled: row.toggled(checked)
    }
}
