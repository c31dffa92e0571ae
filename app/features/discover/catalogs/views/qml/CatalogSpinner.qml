import QtQuick
import Velmora.Theme
import Velmora.Components

// The small ring shown while a page of results loads: a thin accent arc turning, 28 clear above and below.
// Drawn here rather than by the control style, whose busy indicator pads itself smaller and strokes thicker.
Item {
    implicitWidth: 22
    implicitHeight: 22 + 56
    ProgressRing {
        objectName: "catalogSpinnerRing"
        anchors.centerIn: parent
        width: 22
        height: 22
        value: 0.25
        strokeWidth: 1.5
        trackColor: "transparent"
        progressColor: AppColors.accent
        RotationAnimation on rotation {
            Motion.answering: true
            Motion.governed: true
            loops: Animation.Infinite
            from: 0
            to: 360
            duration: 1000
        }
    }
}
