import QtQuick

// A small rounded panel around a row of content (the hint and the rate chips).
Rectangle {
    id: chip
    property var look: ({})
    default property alias content: row.data
    readonly property bool eink: look.eink === true
    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 16
    radius: 16
    color: eink ? look.bg : look.surface
    border.width: 1
    border.color: eink ? look.text : look.divider
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
    }
}
