import QtQuick
import VelmoraComponentsImpl
import QtQuick.Shapes
import Velmora.Theme

// A cover in a circle, with an optional progress ring (accent, from the top, clockwise) around it. The cover
// placed in it cuts itself to `coverRadius` (a mask layer is not drawn by the software scene graph).
Item {
    id: root
    property real size: 46
    property bool hasProgress: true
    property real progress: 0
    default property alias cover: coverHolder.data
    readonly property Item coverItem: coverHolder
    readonly property real coverRadius: coverHolder.side / 2

    width: size
    height: size

    property real shownProgress: Math.max(0, Math.min(1, progress))
    property bool firstValue: true
    Behavior on shownProgress {
        enabled: !root.firstValue && !UiSwitches.animationsDisabled
        NumberAnimation {
            duration: 450
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.2, 0.0, 0.0, 1.0, 1.0, 1.0]
        }
    }
    Component.onCompleted: firstValue = false

    Shape {
        anchors.fill: parent
        visible: root.hasProgress
        antialiasing: true
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            fillColor: "transparent"
            strokeColor: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.14)
            strokeWidth: 2
            PathAngleArc {
                centerX: root.size / 2
                centerY: root.size / 2
                radiusX: root.size / 2 - 1
                radiusY: root.size / 2 - 1
                startAngle: 0
                sweepAngle: 360
            }
        }
        ShapePath {
            fillColor: "transparent"
            strokeColor: root.shownProgress > 0 ? AppColors.accent : "transparent"
            strokeWidth: 2
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.size / 2
                centerY: root.size / 2
                radiusX: root.size / 2 - 1
                radiusY: root.size / 2 - 1
                startAngle: -90
                sweepAngle: 360 * root.shownProgress
            }
        }
    }
    Item {
        id: coverHolder
        readonly property real side: root.size - (root.hasProgress ? 8 : 6)
        width: side
        height: side
        anchors.centerIn: parent
    }
}
