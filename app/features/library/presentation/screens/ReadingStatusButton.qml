import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.Library
import Velmora.L10n

// The pill that shows an item's reading status (or offers to set one); a tap asks for the status picker.
AbstractButton {
    id: root
    property string status: ""
    readonly property bool hasStatus: LibraryRules.hasStatus(status)
    readonly property color tint: LibraryRules.statusColour(status)

    Accessible.role: Accessible.Button
    Accessible.name: LibraryRules.statusButtonA11y(status)
    implicitHeight: 32
    // Padding, the icon or ribbon, two gaps and the chevron: everything of the pill but its label.
    readonly property real chrome: 24 + row.leftPadding + (hasStatus ? 10 : 16) + 2 * row.spacing + 16
    implicitWidth: chrome + label.implicitWidth
    // Never wider than the column it sits in: a long status label is cut with an ellipsis instead.
    width: parent && parent.width > 0 ? Math.min(implicitWidth, parent.width) : implicitWidth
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
            id: label
            objectName: "statusButtonLabel"
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, root.width - root.chrome))
            text: { AppLocalizations.of.localeName; return LibraryRules.statusButtonLabel(root.status) }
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
