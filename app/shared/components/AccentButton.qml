import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme

// A filled accent button drawn here: the style's raised button draws its fill through shader effects, which
// some windows do not render, leaving its light text on nothing. An optional leading icon; `busy` puts a small
// progress ring in its place while the press is being carried out.
Button {
    id: button
    property color fill: AppColors.accent
    property color ink: AppColors.onAccent
    property string iconName
    property int iconSize: 16
    property bool busy: false
    // The ring's side while busy.
    property int busySize: 16
    background: Rectangle {
        implicitHeight: 36
        implicitWidth: 96
        radius: 8
        color: button.enabled ? button.fill : AppColors.surfaceRaised
        opacity: button.down ? 0.85 : 1
    }
    contentItem: Item {
        readonly property bool leading: button.iconName !== "" || button.busy
        implicitWidth: label.implicitWidth + (leading ? lead.width + row.spacing : 0)
        implicitHeight: Math.max(label.implicitHeight, leading ? lead.height : 0)
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            Item {
                id: lead
                objectName: "accentButtonLead"
                visible: parent.parent.leading
                width: button.busy ? button.busySize : 16
                height: width
                anchors.verticalCenter: parent.verticalCenter
                AppIcon { anchors.centerIn: parent; visible: !button.busy; name: button.iconName; size: button.iconSize; color: label.color }
                StyledBusyIndicator {
                    objectName: "accentButtonBusy"
                    anchors.centerIn: parent
                    visible: button.busy
                    running: visible
                    width: lead.width
                    height: lead.height
                    padding: 0
                    Material.accent: label.color
                }
            }
            Text {
                id: label
                textFormat: Text.PlainText
                width: Math.min(implicitWidth, row.parent.width - (lead.visible ? lead.width + row.spacing : 0))
                text: button.text
                color: button.enabled ? button.ink : AppColors.textMuted
                font: AppTheme.font(AppTheme.sansFamily, 13, 600)
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }
    }
}
