import QtQuick
import QtQuick.Shapes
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
        // Painted once; the emblem's loops leave it alone. Blurred 60 (dark) or 40 (light): a Gaussian of half that.
        SealShadow {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: AppColors.dark ? 28 : 18
            width: parent.width + 6 * sigma
            height: width
            diameter: parent.width
            sigma: AppColors.dark ? 30 : 20
            color: AppColors.dark ? "#B3000000" : "#47000000"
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
        SealShadow { // its glow: spread 2 around the dot, blurred 10
            objectName: "sealDotGlow"
            x: root.size / 2 - width / 2
            y: -width / 2
            width: diameter + 6 * sigma
            height: width
            diameter: 6 + 2 * 2
            sigma: 5
            color: "#8CD4A574"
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
    // The letter group: initial, glint and swash, dropping in and sharpening; it repaints only while the glint
    // crosses, the swash is drawn or the group drops in.
    SealMark {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: root.f.markY
        width: implicitWidth
        height: implicitHeight
        opacity: root.f.markOpacity
        emblemSize: root.size
        family: AppTheme.serifFamily
        letter: "V"
        glintShown: root.f.glintShown
        glintX: root.f.glintX
        swash: root.f.swash
        blur: root.f.blur
    }
}
