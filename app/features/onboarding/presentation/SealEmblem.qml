import QtQuick
import QtQuick.Shapes
import Velmora.Theme

// The welcome slide's emblem on a 250-unit square: a soft gold glow, two thin gold rings, a dark disc and the
// product's italic initial. Decorative: hidden from screen readers.
Item {
    id: root
    property real size: 230
    readonly property real b: size / 250
    readonly property color gold: "#FFD4A574"
    width: size
    height: size
    Accessible.ignored: true

    Shape { // glow: gold fading out at 0.65 of the radius
        anchors.centerIn: parent
        width: root.size * 1.32
        height: width
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: root.size * 0.66; centerY: root.size * 0.66
                focalX: centerX; focalY: centerY
                centerRadius: root.size * 0.66
                GradientStop { position: 0.0; color: Qt.rgba(0.83, 0.65, 0.45, 0.18) }
                GradientStop { position: 0.65; color: Qt.rgba(0.83, 0.65, 0.45, 0.0) }
            }
            PathAngleArc {
                centerX: root.size * 0.66; centerY: root.size * 0.66
                radiusX: root.size * 0.66; radiusY: root.size * 0.66
                startAngle: 0; sweepAngle: 360
            }
        }
    }
    Rectangle { // outer ring
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 0.5
        border.color: Qt.rgba(0.83, 0.65, 0.45, 0.34)
    }
    Rectangle { // inner ring
        anchors.centerIn: parent
        width: root.size * 0.872
        height: width
        radius: width / 2
        color: "transparent"
        border.width: 0.5
        border.color: Qt.rgba(0.83, 0.65, 0.45, 0.16)
    }
    Rectangle { // disc
        anchors.centerIn: parent
        width: root.size * 0.536
        height: width
        radius: width / 2
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#FF1E1A15" }
            GradientStop { position: 1.0; color: "#FF0F0D0B" }
        }
        border.width: 0.5
        border.color: Qt.rgba(0.83, 0.65, 0.45, 0.25)
    }
    Text { // the initial
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 4 * root.b
        text: "V"
        color: root.gold
        font.family: AppTheme.serifFamily
        font.italic: true
        font.weight: Font.Medium
        font.pixelSize: 108 * root.b
    }
    Rectangle { // the orbit dot on the top of the outer ring
        x: root.size / 2 - 3
        y: -3
        width: 6
        height: 6
        radius: 3
        color: root.gold
    }
}
