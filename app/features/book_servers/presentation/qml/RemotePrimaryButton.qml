import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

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
        // An 18 px ring of stroke 2 in the label's ink, turning.
        ProgressRing {
            objectName: "primarySpinner"
            anchors.centerIn: parent
            visible: button.busy
            width: 18
            height: 18
            value: 0.25
            strokeWidth: 2
            trackColor: "transparent"
            progressColor: "#141413"
            RotationAnimation on rotation {
                running: button.busy
                Motion.answering: true
                Motion.governed: true
                loops: Animation.Infinite
                from: 0
                to: 360
                duration: 1000
            }
        }
    }
}
