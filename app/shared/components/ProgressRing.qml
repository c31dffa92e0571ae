import QtQuick
import VelmoraComponentsImpl
import QtQuick.Shapes
import Velmora.Theme

// A small determinate progress circle: a hairline track and the progress in the muted text colour.
Shape {
    id: root
    property real value: 0
    property real strokeWidth: 2
    property color trackColor: AppColors.hairline
    property color progressColor: AppColors.textMuted
    // How far the stroke's middle line sits inside the item; by default the stroke touches the edge.
    property real inset: strokeWidth / 2
    property int capStyle: ShapePath.SquareCap
    antialiasing: true
    layer.enabled: true
    layer.samples: 4
    ShapePath {
        fillColor: "transparent"
        strokeColor: root.trackColor
        strokeWidth: root.strokeWidth
        PathAngleArc {
            centerX: root.width / 2
            centerY: root.height / 2
            radiusX: root.width / 2 - root.inset
            radiusY: root.height / 2 - root.inset
            startAngle: 0
            sweepAngle: 360
        }
    }
    ShapePath {
        fillColor: "transparent"
        strokeColor: root.value > 0 ? root.progressColor : "transparent"
        strokeWidth: root.strokeWidth
        capStyle: root.capStyle
        PathAngleArc {
            centerX: root.width / 2
            centerY: root.height / 2
            radiusX: root.width / 2 - root.inset
            radiusY: root.height / 2 - root.inset
            startAngle: -90
            sweepAngle: 360 * Math.max(0, Math.min(1, root.value))
        }
    }
}
