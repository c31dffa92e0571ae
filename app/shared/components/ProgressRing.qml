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
            radiusX: root.width / 2 - root.strokeWidth / 2
            radiusY: root.height / 2 - root.strokeWidth / 2
            startAngle: 0
            sweepAngle: 360
        }
    }
    ShapePath {
        fillColor: "transparent"
        strokeColor: root.value > 0 ? root.progressColor : "transparent"
        strokeWidth: root.strokeWidth
        PathAngleArc {
            centerX: root.width / 2
            centerY: root.height / 2
            radiusX: root.width / 2 - root.strokeWidth / 2
            radiusY: root.height / 2 - root.strokeWidth / 2
            startAngle: -90
            sweepAngle: 360 * Math.max(0, Math.min(1, root.value))
        }
    }
}
