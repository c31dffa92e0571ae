import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Library

// The pill that shows an item's reading status (or offers to set one); a tap asks for the status picker.
AbstractButton {
    id: root
    property string status: ""
    readonly property bool hasStatus: LibraryRules.hasStatus(status)
    readonly property color tint: LibraryRules.statusColour(status)

    Accessible.role: Accessible.Button
    Accessible.name: LibraryRules.statusButtonA11y(status)
    implicitHeight: 32
    implicitWidth: row.implicitWidth + 24
    background: Rectangle {
        radius: height / 2
        color: root.hasStatus ? Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.14) : "transparent"
        border.width: 1
        border.color: root.hasStatus ? Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.5) : AppColors.border
        Behavior on color { ColorAnimation { duration: 200 } }
    }
    contentItem: Row {
        id: row
        spacing: 6
        leftPadding: 12
        Rectangle {
            // The status ribbon's place: a small bookmark-coloured mark.
            visible: root.hasStatus
            width: 10; height: 16
            anchors.verticalCenter: parent.verticalCenter
            color: root.tint
            Accessible.ignored: true
        }
        Label {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: LibraryRules.statusButtonLabel(root.status)
            color: root.hasStatus ? AppColors.text : AppColors.textMuted
            font.weight: Font.Medium
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.ignored: true
        }
        Label {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: "▾"
            color: AppColors.textMuted
            Accessible.ignored: true
        }
    }
}
