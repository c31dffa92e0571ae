import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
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
        // Without a status the invitation to set one; with a status its ribbon.
        AppIcon {
            objectName: "statusButtonSetIcon"
            visible: !root.hasStatus
            name: "bookmark_add"
            size: 16
            color: AppColors.textMuted
            anchors.verticalCenter: parent.verticalCenter
        }
        ReadingStatusRibbon {
            objectName: "statusButtonRibbon"
            visible: root.hasStatus
            status: root.status
            width: 10
            shadow: false
            anchors.verticalCenter: parent.verticalCenter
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
        AppIcon {
            name: "expand_more"
            size: 16
            color: AppColors.textMuted
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
