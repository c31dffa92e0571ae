import QtQuick
import Velmora.Reader.Sheets

// A titled row with a switch at its end; a tap anywhere on it toggles.
Item {
    id: line
    // The sheet's colours.
    property var c
    property string title
    property string subtitle
    property bool checked
    signal toggled(bool on)
    width: parent ? parent.width : 0
    implicitHeight: Math.max(48, lineText.implicitHeight + 18)
    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.checked: checked
    AiSheetRowText {
        id: lineText
        c: line.c
        anchors.left: parent.left
        anchors.right: toggle.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        title: line.title
        subtitle: line.subtitle
    }
    MouseArea {
        anchors.fill: parent
        onClicked: line.toggled(!line.checked)
    }
    SheetSwitch {
        id: toggle
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        c: line.c
        checked: line.checked
        Accessible.ignored: true
        onToggled: line.toggled(checked)
    }
}
