import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as Effects
import Velmora.Theme
import Velmora.Onboarding

// The welcome slide's emblem on a 250-unit square: a soft gold glow, two thin gold rings, a dark disc, the
// product's italic initial in a gold gradient with a drawn swash beneath, a dot circling the outer ring and a
// glint that crosses the letter now and then. It runs no animation of its own: the host passes the values of
// its animations (entrances 0..1, loops 0..1); the defaults are the finished, still emblem. Decorative: hidden
// from screen readers.
Item {
    id: root
    property real size: 230
    property real ring: 1
    property real disc: 1
    property real mark: 1
    property real swash: 1
    property real sweep: 0
    property real orbit: 0
    property real breathe: 1
    readonly property real b: size / 250
    readonly property var geometry: StageScenes.seal(size)
    readonly property var f: StageScenes.sealFrame(size, ring, disc, mark, swash, sweep, orbit, breathe)
    readonly property color gold: "#FFD4A574"
    width: size
    height: size
    Accessible.ignored: true

    Shape { // glow: gold at alpha 0x2E fading out at 0.65 of the radius
        anchors.centerIn: parent
        width: root.geometry.glow
        height: width
        opacity: root.f.glowOpacity
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: root.geometry.glow / 2; centerY: root.geometry.glow / 2
                focalX: centerX; focalY: centerY
                centerRadius: root.geometry.glow / 2
                GradientStop { position: 0.0; color: "#2ED4A574" }
                GradientStop { position: 0.65; color: "#00D4A574" }
            }
            PathAngleArc {
                centerX: root.geometry.glow / 2; centerY: root.geometry.glow / 2
                radiusX: root.geometry.glow / 2; radiusY: root.geometry.glow / 2
                startAngle: 0; sweepAngle: 360
            }
        }
    }
    Rectangle { // outer ring
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 0.5
        border.color: Qt.rgba(0.831, 0.647, 0.455, 0.34)
        opacity: root.f.outerOpacity
        scale: root.f.outerScale
    }
    Rectangle { // inner ring
        anchors.centerIn: parent
        width: root.geometry.innerRing
        height: width
        radius: width / 2
        color: "transparent"
        border.width: 0.5
        border.color: Qt.rgba(0.831, 0.647, 0.455, 0.16)
        opacity: root.f.discOpacity
        scale: root.f.discScale
    }
    Item { // disc with its drop shadow (deeper in the dark theme)
        anchors.centerIn: parent
        width: root.geometry.disc
        height: width
        opacity: root.f.discOpacity
        scale: root.f.discScale
        Effects.DropShadow {
            anchors.fill: discFace
            source: discFace
            color: AppColors.dark ? "#B3000000" : "#47000000"
            verticalOffset: AppColors.dark ? 28 : 18
            radius: AppColors.dark ? 30 : 20
            samples: 41
        }
        Rectangle {
            id: discFace
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: 0.5
            border.color: Qt.rgba(0.831, 0.647, 0.455, 0.25)
            Shape {
                anchors.fill: parent
                z: -1
                ShapePath {
                    strokeWidth: -1
                    fillGradient: RadialGradient {
                        centerX: root.geometry.disc * 0.4; centerY: root.geometry.disc * 0.35
                        focalX: centerX; focalY: centerY
                        centerRadius: root.geometry.disc * 0.5
                        GradientStop { position: 0.0; color: "#FF1E1A15" }
                        GradientStop { position: 1.0; color: "#FF0F0D0B" }
                    }
                    PathAngleArc {
                        centerX: root.geometry.disc / 2; centerY: root.geometry.disc / 2
                        radiusX: root.geometry.disc / 2; radiusY: root.geometry.disc / 2
                        startAngle: 0; sweepAngle: 360
                    }
                }
            }
        }
    }
    Item { // the orbit dot, turning about the centre
        anchors.fill: parent
        rotation: root.f.dotAngle
        opacity: root.f.dotOpacity
        Rectangle {
            x: root.size / 2 - 8
            y: -3 - 5
            width: 16
            height: 16
            radius: 8
            color: "#4DD4A574"
        }
        Rectangle {
            x: root.size / 2 - 3
            y: -3
            width: 6
            height: 6
            radius: 3
            color: root.gold
        }
    }
    Item { // the letter group: initial, glint and swash, dropping in and sharpening
        id: group
        anchors.centerIn: parent
        anchors.verticalCenterOffset: root.f.markY
        width: letter.width
        height: letter.height + swashBox.height - 20 * root.b
        opacity: root.f.markOpacity
        layer.enabled: root.f.blur > 0
        layer.effect: Effects.GaussianBlur {
            radius: Math.ceil(2 * root.f.blur)
            samples: 2 * Math.ceil(2 * root.f.blur) + 1
            deviation: root.f.blur
        }
        Text {
            textFormat: Text.PlainText
            id: letter
            text: "V"
            visible: false
            font.family: AppTheme.serifFamily
            font.italic: true
            font.weight: Font.Medium
            font.pixelSize: 108 * root.b
            lineHeight: 1
            leftPadding: 21.6 * root.b
            rightPadding: 21.6 * root.b
            color: "white"
        }
        Effects.LinearGradient { // the gold letter
            anchors.fill: letter
            source: letter
            start: Qt.point(0.2 * width, 0)
            end: Qt.point(0.8 * width, height)
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#FFF3D6AE" }
                GradientStop { position: 0.38; color: "#FFD4A574" }
                GradientStop { position: 0.62; color: "#FF9C7148" }
                GradientStop { position: 1.0; color: "#FFE8C394" }
            }
        }
        Effects.LinearGradient { // the glint crossing it
            visible: root.f.glintShown
            anchors.fill: letter
            source: letter
            readonly property real band: root.f.glintX
            start: Qt.point((band - 0.9 + 1) / 2 * width, 0.3 * height)
            end: Qt.point((band + 0.9 + 1) / 2 * width, 0.7 * height)
            gradient: Gradient {
                GradientStop { position: 0.3; color: "#00FFF1D9" }
                GradientStop { position: 0.5; color: "#E6FFF1D9" }
                GradientStop { position: 0.7; color: "#00FFF1D9" }
            }
        }
        Shape { // the swash, drawn up to its progress
            id: swashBox
            anchors.horizontalCenter: parent.horizontalCenter
            y: letter.height - 20 * root.b
            width: 64 * root.b
            height: 12 * root.b
            visible: root.f.swash > 0
            readonly property var piece: StageScenes.swashPiece(width, height, root.f.swash)
            ShapePath {
                strokeColor: "#FFB88A5C"
                strokeWidth: 1.2
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                startX: swashBox.piece[0]; startY: swashBox.piece[1]
                PathQuad {
                    controlX: swashBox.piece[2]; controlY: swashBox.piece[3]
                    x: swashBox.piece[4]; y: swashBox.piece[5]
                }
            }
        }
    }
}
