import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects
import Velmora.Theme
import Velmora.Components

// The animated brand screen (1050 ms): a warm vignette opens, the icon tile rises into the centre, the mark
// draws itself inside it, the wordmark and the tagline rise at the bottom. Fixed colours, whatever the theme.
// Reports completion once; with animations disabled it shows the final picture and reports at once.
Rectangle {
    id: screen
    signal completed()
    property bool reported: false
    property real progress: 0

    readonly property color ink: "#0E0E10"
    readonly property color warm: "#26221C"
    readonly property color accent: "#D4A574"
    readonly property color light: "#EDEAE3"

    function interval(a, b) { return Math.max(0, Math.min(1, (progress - a) / (b - a))) }
    function outCubic(t) { return 1 - Math.pow(1 - t, 3) }
    function outExpo(t) { return t >= 1 ? 1 : 1 - Math.pow(2, -10 * t) }
    readonly property real vignette: outExpo(interval(0, 0.57))
    readonly property real tile: outCubic(interval(0.114, 0.61))
    readonly property real glyph: outCubic(interval(0.21, 0.686))
    readonly property real curve: outCubic(interval(0.4, 0.838))
    readonly property real wordmark: outCubic(interval(0.533, 0.876))
    readonly property real tagline: outCubic(interval(0.666, 1.0))

    function notifyComplete() {
        if (reported)
            return
        reported = true
        completed()
    }

    color: ink

    NumberAnimation {
        id: run
        target: screen
        property: "progress"
        from: 0
        to: 1
        duration: 1050
        onFinished: screen.notifyComplete()
    }
    // The run starts once the screen's first frame is drawn: a slow first frame (the software rasteriser, the
    // window being set up) would otherwise swallow the start of the animation. The second frame's tick on the
    // interface thread comes after the first frame (the swap itself may be signalled on the render thread).
    property bool started: false
    property int framesBegun: 0
    function begin() {
        if (started)
            return
        started = true
        if (UiSwitches.animationsDisabled) {
            progress = 1
            notifyComplete()
        } else {
            run.start()
        }
    }
    Connections {
        target: screen.Window.window
        enabled: !screen.started
        function onAfterAnimating() {
            screen.framesBegun += 1
            if (screen.framesBegun >= 2)
                screen.begin()
            else
                screen.Window.window.update()
        }
    }

    RadialGradient {
        anchors.fill: parent
        verticalOffset: -0.16 * height / 2
        horizontalRadius: (0.45 + 0.15 * screen.vignette) * Math.min(width, height) * 2
        verticalRadius: horizontalRadius
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.tint(screen.ink, Qt.rgba(screen.warm.r, screen.warm.g, screen.warm.b, screen.vignette)) }
            GradientStop { position: 0.5; color: screen.ink }
        }
    }

    Item {
        id: tileBox
        width: 128
        height: 128
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 10 * (1 - screen.tile)
        opacity: screen.tile
        scale: 0.92 + 0.08 * screen.tile

        RectangularGlow {
            anchors.fill: face
            anchors.topMargin: 30
            anchors.bottomMargin: -30
            glowRadius: 30
            cornerRadius: 28 + glowRadius
            color: "#80000000"
        }
        Rectangle {
            id: face
            anchors.fill: parent
            radius: 28
            color: screen.ink
            border.width: 0.5
            border.color: Qt.rgba(screen.accent.r, screen.accent.g, screen.accent.b, 0.18)
            // A plain clip cuts a square: the gradient below would fill the tile's corners. The mask keeps the
            // face and what it holds inside the rounded shape.
            layer.enabled: true
            layer.smooth: true
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: face.width
                    height: face.height
                    radius: face.radius
                }
            }
            RadialGradient {
                anchors.fill: parent
                anchors.margins: 1
                verticalOffset: -0.2 * height / 2
                // The gradient's stop 0.5 lies at half the radius: twice 0.6 of the side puts the face colour
                // 0.6 of the tile's side away from the centre.
                horizontalRadius: 2 * 0.6 * width
                verticalRadius: horizontalRadius
                gradient: Gradient {
                    GradientStop { position: 0; color: screen.warm }
                    GradientStop { position: 0.5; color: screen.ink }
                }
            }
        }
        // The mark, drawn in a 180-unit square.
        Item {
            anchors.fill: parent
            scale: width / 180
            transformOrigin: Item.TopLeft
            width: 180
            height: 180
            Text {
                textFormat: Text.PlainText
                visible: screen.glyph > 0.001
                text: "O"
                objectName: "launchMarkLetter"
                // The brand letter has its own face, bundled with the interface fonts; not the serif family.
                font.family: "Playfair Display"
                font.italic: true
                font.weight: Font.DemiBold
                font.pixelSize: 160
                color: screen.accent
                opacity: screen.glyph
                width: 180
                horizontalAlignment: Text.AlignHCenter
                // Baseline at 138 units, sunk by the remaining drop.
                y: 138 + 6 * (1 - screen.glyph) - baselineOffset
            }
            Shape {
                visible: screen.curve > 0.001
                anchors.fill: parent
                ShapePath {
                    id: arc
                    strokeColor: Qt.rgba(screen.accent.r, screen.accent.g, screen.accent.b, 0.55)
                    strokeWidth: 1.2
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    // The first part of the quadratic curve, up to the curve's progress.
                    readonly property real t: screen.curve
                    startX: 48
                    startY: 148
                    PathQuad {
                        objectName: "launchCurveSegment"
                        // de Casteljau split of (48,148) (90,160) (132,148) at t.
                        controlX: 48 + (90 - 48) * arc.t
                        controlY: 148 + (160 - 148) * arc.t
                        x: (1 - arc.t) * (1 - arc.t) * 48 + 2 * (1 - arc.t) * arc.t * 90 + arc.t * arc.t * 132
                        y: (1 - arc.t) * (1 - arc.t) * 148 + 2 * (1 - arc.t) * arc.t * 160 + arc.t * arc.t * 148
                    }
                }
            }
        }
    }

    Column {
        width: parent.width
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48
        spacing: 14
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            opacity: screen.wordmark
            transform: Translate { y: 14 * (1 - screen.wordmark) }
            Text {
                textFormat: Text.PlainText
                text: "Vel"
                font.family: AppTheme.serifFamily
                font.pixelSize: 22
                font.weight: Font.Medium
                font.letterSpacing: AppTheme.tracking(-0.3, text)
                color: screen.light
            }
            Text {
                textFormat: Text.PlainText
                text: "mora"
                font.family: AppTheme.serifFamily
                font.pixelSize: 22
                font.weight: Font.Medium
                font.italic: true
                font.letterSpacing: AppTheme.tracking(-0.3, text)
                color: screen.accent
            }
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            opacity: screen.tagline
            transform: Translate { y: 10 * (1 - screen.tagline) }
            text: "A BETTER PLACE TO READ"
            font.family: AppTheme.monoFamily
            font.pixelSize: 9
            font.letterSpacing: AppTheme.tracking(3, text)
            color: Qt.rgba(screen.light.r, screen.light.g, screen.light.b, 0.32)
        }
    }
}
