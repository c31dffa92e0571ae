import QtQuick
import QtQuick.Shapes
import Velmora.Theme

// One round swatch of the accent picker. A preset swatch draws a 2-wide ring in its colour when selected; the
// custom swatch draws a rainbow rim around its disc. Announced as one selectable button with its label.
Item {
    id: root

    property real diameter: 40
    property color fill: "transparent"
    property bool hasFill: true
    property string label
    property bool selected: false
    property bool custom: false

    signal tapped()

    width: diameter
    height: diameter

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.focusable: true
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: root.tapped()
    // Reached by Tab and picked by Return or Space, like a tap.
    activeFocusOnTab: true
    Keys.onSpacePressed: root.tapped()
    Keys.onReturnPressed: root.tapped()
    Keys.onEnterPressed: root.tapped()

    // Where the keys are: a ring just outside the swatch.
    Rectangle {
        visible: root.activeFocus
        anchors.fill: parent
        anchors.margins: -3
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: AppColors.accentText
    }

    // The preset ring: padding 3, border 2, animated over 150 ms.
    Rectangle {
        visible: !root.custom
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: root.selected ? root.fill : "transparent"
        Behavior on border.color {
            enabled: !AppColors.eink
            ColorAnimation { duration: 150 }
        }
    }

    // The custom rim: a sweep gradient, then a ring of the page background.
    Shape {
        id: rainbow
        visible: root.custom
        anchors.fill: parent
        ShapePath {
            strokeWidth: 0
            strokeColor: "transparent"
            fillGradient: ConicalGradient {
                centerX: rainbow.width / 2
                centerY: rainbow.height / 2
                angle: 0
                GradientStop { position: 0 / 5; color: "#E57373" }
                GradientStop { position: 1 / 5; color: "#FFD54F" }
                GradientStop { position: 2 / 5; color: "#81C784" }
                GradientStop { position: 3 / 5; color: "#4FC3F7" }
                GradientStop { position: 4 / 5; color: "#9575CD" }
                GradientStop { position: 5 / 5; color: "#E57373" }
            }
            PathAngleArc {
                centerX: rainbow.width / 2
                centerY: rainbow.height / 2
                radiusX: rainbow.width / 2
                radiusY: rainbow.height / 2
                startAngle: 0
                sweepAngle: 360
            }
        }
    }
    Rectangle {
        id: backgroundRing
        visible: root.custom
        anchors.fill: parent
        anchors.margins: root.selected ? 2.5 : 2
        radius: width / 2
        color: AppColors.background
    }

    Rectangle {
        id: disc
        anchors.fill: parent
        anchors.margins: root.custom ? (root.selected ? 4.5 : 3.5) : 5
        radius: width / 2
        color: root.hasFill ? root.fill : AppColors.surfaceRaised

        readonly property real iconSize: root.diameter * 0.45
        readonly property string icon: root.selected ? "check" : (root.custom ? (root.hasFill ? "pipette" : "plus") : "")
        readonly property color iconColor: (!root.selected && root.custom && !root.hasFill) ? AppColors.textSecondary : "white"

        Shape {
            visible: disc.icon !== ""
            width: disc.iconSize
            height: disc.iconSize
            anchors.centerIn: parent
            ShapePath {
                strokeColor: disc.iconColor
                strokeWidth: Math.max(1.5, disc.iconSize * 0.12)
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg {
                    readonly property real s: disc.iconSize
                    path: disc.icon === "check"
                          ? `M ${0.15 * s} ${0.52 * s} L ${0.4 * s} ${0.76 * s} L ${0.86 * s} ${0.26 * s}`
                          : disc.icon === "plus"
                            ? `M ${0.5 * s} ${0.15 * s} L ${0.5 * s} ${0.85 * s} M ${0.15 * s} ${0.5 * s} L ${0.85 * s} ${0.5 * s}`
                            : `M ${0.18 * s} ${0.82 * s} L ${0.58 * s} ${0.42 * s} M ${0.5 * s} ${0.34 * s} L ${0.66 * s} ${0.5 * s} M ${0.62 * s} ${0.38 * s} L ${0.8 * s} ${0.2 * s}`
                }
            }
        }
    }

    TapHandler {
        onTapped: root.tapped()
    }
}
