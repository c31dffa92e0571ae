import QtQuick
import QtQuick.Controls
import Velmora.Theme

// The full-width accent button of the remote-library screens; busy shows a spinner and takes no press.
AbstractButton {
    id: button
    property string label
    property bool busy: false
    property bool actionable: true
    enabled: actionable && !busy
    implicitHeight: 50
    Accessible.name: label
    background: Rectangle {
        radius: 14
        color: button.enabled ? AppColors.accent : Qt.alpha(AppColors.accent, 0.4)
    }
    contentItem: Item {
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: !button.busy
            width: Math.min(implicitWidth, parent.width - 24)
            elide: Text.ElideRight
            text: button.label
            font: AppTheme.font(AppTheme.sansFamily, 15, 600)
            color: "#141413"
        }
        BusyIndicator {
            objectName: "primarySpinner"
            anchors.centerIn: parent
            visible: button.busy
            running: visible
            width: 26
            height: 26
            palette.dark: "#141413"
        }
    }
}
