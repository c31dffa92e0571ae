import QtQuick
import QtQuick.Shapes
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Ai

// While the chapter's translation is on its way and nothing of it shows yet, the page sinks into the paper (it
// fades and, in full motion, blurs and breathes), a paper-coloured clearing opens at 42 % of the height and an
// ink drop pulses there with two ripples (the hosted assistant's mascot instead of the drop), tips below. When
// the first text arrives the page rises back. Takes no input except the mascot; e-ink shows nothing.
Item {
    id: wait
    objectName: "aiInkWait"
    anchors.fill: parent
    // The chapter surface it dims, the reader's controller (familyKey, chapterIdx) and the reader's colours.
    property Item surface
    property QtObject controller
    property color paperColor: "#F4ECD8"
    property color inkColor: "#3B2F25"
    property color accentColor: "#9C6B3B"
    property string bodyFamily: AppTheme.serifFamily
    // "full", "still" or "off".
    property string mode: AppColors.eink ? "off" : (UiSwitches.animationsDisabled || UiSwitches.screenReader || UiSwitches.liteTier ? "still" : "full")

    AiWaitModel {
        id: model
        novelKey: wait.controller ? wait.controller.familyKey : ""
        chapterIdx: wait.controller && wait.controller.hasChapter ? wait.controller.chapterIdx : -1
    }
    readonly property bool waiting: model.waiting
    readonly property bool full: mode === "full"
    property real depth: 0 // a view made while waiting starts deep (below)
    property real loop: 0
    property bool clearing: false
    Component.onCompleted: { depth = waiting ? 1 : 0; if (waiting && full) loopAnim.start() }
    // At the quit this view's ids go before the reader's area does, whose size still changes while it goes:
    // the view stops following it, so no binding here runs without its items.
    Component.onDestruction: wait.anchors.fill = undefined

    NumberAnimation { id: depthAnim; target: wait; property: "depth"; onFinished: if (!wait.waiting) { loopAnim.stop(); wait.clearing = false } }
    // The ink answers a request going on, so it outlasts the attention window; hidden or covered, it holds.
    NumberAnimation { id: loopAnim; target: wait; property: "loop"; from: 0; to: 1; duration: 2400; loops: Animation.Infinite
                      Motion.answering: true; Motion.governed: true }
    onWaitingChanged: {
        depthAnim.stop()
        if (waiting) {
            clearing = false
            depthAnim.to = 1
            depthAnim.duration = 450 * (1 - depth)
            if (full)
                loopAnim.start()
        } else {
            clearing = true
            depthAnim.to = 0
            depthAnim.duration = 800 * depth
        }
        depthAnim.start()
    }
    onModeChanged: if (mode !== "full") loopAnim.stop()

    function easeOutCubic(x) { return 1 - Math.pow(1 - x, 3) }
    function easeOut(x) { return 1 - (1 - x) * (1 - x) }
    readonly property real t: mode === "off" ? 0 : easeOutCubic(Math.max(0, Math.min(1, depth)))
    // Light paper by the paper's relative luminance, as the reader's sheets judge it.
    readonly property bool light: model.lightPaper(paperColor)
    // The mascot on light paper takes the accent darkened by 45 % and at 45 %; on dark paper its own colour.
    readonly property color mascotColor: light ? Qt.rgba(accentColor.r * 0.55, accentColor.g * 0.55, accentColor.b * 0.55, 0.45)
                                               : "transparent"
    readonly property real breath: full ? 0.5 - 0.5 * Math.cos(2 * Math.PI * loop) : 0
    readonly property real pageOpacity: Math.max(0, Math.min(1, !full ? 1 - (light ? 0.7 : 0.5) * t
                                                               : clearing ? 1 - 0.75 * t
                                                               : 1 - (light ? 0.66 + 0.08 * breath : 0.45 + 0.12 * breath) * t))
    readonly property real blur: !full ? 0 : clearing ? 7 * t : (1.3 + 1.1 * breath) * t
    readonly property real ink: full && !clearing ? t : 0
    readonly property real shift: full && clearing ? 6 * t : 0
    readonly property real centreY: 0.42 * height
    visible: t > 0.001

    // The page itself, drawn here (blurred) instead of in place while the view shows. The software renderer runs
    // no shaders: there the page stays in place and a veil of paper dims it.
    readonly property bool canBlur: GraphicsInfo.api !== GraphicsInfo.Software
    ShaderEffectSource {
        id: page
        sourceItem: wait.visible && wait.canBlur ? wait.surface : null
        hideSource: wait.visible && wait.canBlur
        live: true
        visible: false
    }
    Rectangle {
        objectName: "inkVeil"
        visible: !wait.canBlur
        anchors.fill: parent
        color: wait.paperColor
        opacity: 1 - wait.pageOpacity
    }
    ShaderEffect {
        objectName: "inkPage"
        visible: wait.canBlur
        width: wait.width
        height: wait.height
        y: wait.shift
        opacity: wait.pageOpacity
        property variant source: page
        property real radius: wait.blur
        property size texel: Qt.size(1 / Math.max(1, width), 1 / Math.max(1, height))
        fragmentShader: "qrc:/qt/qml/Velmora/Ai/shaders/ink_blur.frag.qsb"
    }

    // The clearing: a soft ellipse of paper.
    Shape {
        id: clearingShape
        readonly property real strength: (wait.light ? 0.94 : 0.6) * wait.t
        readonly property real upper: Math.max(0, wait.centreY - 150)
        readonly property real lower: Math.min(wait.height, wait.centreY + 290)
        readonly property real ry: (lower - upper) / 2 + 30
        readonly property real rx: Math.min(0.55 * wait.width, 280)
        visible: strength > 0.01 && rx > 0 && ry > 0
        x: wait.width / 2 - rx
        y: (upper + lower) / 2 - ry
        width: 2 * rx
        height: 2 * ry
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: clearingShape.rx; centerY: clearingShape.ry; centerRadius: clearingShape.rx
                focalX: clearingShape.rx; focalY: clearingShape.ry
                GradientStop { position: 0; color: Qt.rgba(wait.paperColor.r, wait.paperColor.g, wait.paperColor.b, clearingShape.strength) }
                GradientStop { position: 0.5; color: Qt.rgba(wait.paperColor.r, wait.paperColor.g, wait.paperColor.b, clearingShape.strength) }
                GradientStop { position: 1; color: Qt.rgba(wait.paperColor.r, wait.paperColor.g, wait.paperColor.b, 0) }
            }
            PathAngleArc { centerX: clearingShape.rx; centerY: clearingShape.ry; radiusX: clearingShape.rx; radiusY: clearingShape.rx; startAngle: 0; sweepAngle: 360 }
        }
        transform: Scale { origin.x: clearingShape.rx; origin.y: clearingShape.ry; yScale: clearingShape.ry / Math.max(1, clearingShape.rx) }
    }

    // The ink drop and its two ripples.
    Item {
        id: drop
        visible: wait.ink > 0.01
        x: wait.width / 2
        y: wait.centreY
        readonly property bool showDrop: !(model.hosted && wait.mode !== "off")
        Repeater {
            model: [0, 0.5]
            Rectangle {
                required property real modelData
                readonly property real c: (wait.loop + modelData) % 1
                readonly property real r: 6 + 90 * wait.easeOut(c)
                x: -r; y: -r; width: 2 * r; height: 2 * r; radius: r
                color: "transparent"
                border.width: 1
                border.color: wait.accentColor
                opacity: (1 - c) * 0.6 * wait.ink
            }
        }
        readonly property real pulse: 0.85 + 0.3 * Math.sin(4 * Math.PI * wait.loop)
        // The glow: a disc of radius 9p softened as by a blur of sigma 8 (full inside r - sigma, gone at r + 2 sigma).
        Shape {
            id: glowDisc
            objectName: "inkGlow"
            visible: drop.showDrop
            readonly property real core: 9 * drop.pulse
            readonly property real r: core + 16
            x: -r; y: -r; width: 2 * r; height: 2 * r
            opacity: 0.45 * wait.ink
            ShapePath {
                strokeWidth: -1
                fillGradient: RadialGradient {
                    centerX: glowDisc.r; centerY: glowDisc.r; centerRadius: glowDisc.r
                    focalX: glowDisc.r; focalY: glowDisc.r
                    GradientStop { position: 0; color: wait.accentColor }
                    GradientStop { position: Math.max(0, glowDisc.core - 8) / glowDisc.r; color: wait.accentColor }
                    GradientStop { position: glowDisc.core / glowDisc.r; color: Qt.rgba(wait.accentColor.r, wait.accentColor.g, wait.accentColor.b, 0.5) }
                    GradientStop { position: 1; color: Qt.rgba(wait.accentColor.r, wait.accentColor.g, wait.accentColor.b, 0) }
                }
                PathAngleArc { centerX: glowDisc.r; centerY: glowDisc.r; radiusX: glowDisc.r; radiusY: glowDisc.r; startAngle: 0; sweepAngle: 360 }
            }
        }
        Rectangle {
            visible: drop.showDrop
            readonly property real r: 4 * drop.pulse
            x: -r; y: -r; width: 2 * r; height: 2 * r; radius: r
            color: wait.accentColor
            opacity: wait.ink
        }
    }

    // The hosted assistant waits in the clearing instead of the drop.
    Item {
        id: mascotBox
        objectName: "aiWaitMascotBox"
        visible: model.hosted && wait.mode !== "off" && wait.t > 0.001
        x: wait.width / 2 - 56
        y: wait.centreY - 98.56
        width: 112
        height: 112
        opacity: wait.t
        transform: Scale { origin.x: 56; origin.y: 112; xScale: 0.7 + 0.3 * wait.t; yScale: 0.7 + 0.3 * wait.t }
        property int step: 0
        property int reactions: 0
        property int reaction: -1
        readonly property bool active: wait.waiting && !wait.clearing
        readonly property var schedule: [[OndrelMascotItem.Thinking, 3600], [OndrelMascotItem.Reading, 6600],
                                         [OndrelMascotItem.Hello, 1800], [OndrelMascotItem.Reading, 4400],
                                         [OndrelMascotItem.Thinking, 2400]]
        readonly property var reactionMoods: [OndrelMascotItem.Love, OndrelMascotItem.Hello, OndrelMascotItem.Flustered,
                                              OndrelMascotItem.Done]
        onActiveChanged: { step = 0; reaction = -1; reactionTimer.stop() }
        Timer {
            running: mascotBox.visible && mascotBox.active && wait.full && Motion.running
            Motion.answering: true
            interval: mascotBox.schedule[mascotBox.step % 5][1]
            repeat: true
            onTriggered: mascotBox.step += 1
        }
        Timer { id: reactionTimer; interval: 1600; onTriggered: mascotBox.reaction = -1 }
        readonly property int mood: !mascotBox.active ? OndrelMascotItem.Done
                                    : mascotBox.reaction >= 0 ? mascotBox.reaction
                                    : !wait.full ? OndrelMascotItem.Thinking : mascotBox.schedule[mascotBox.step % 5][0]
        // A new mood cross-fades with the figure it replaces: the new one grows from 0.9 about its feet as it
        // fades in, the old one shrinks back as it fades out, 220 ms with an overshoot; in still mode at once.
        // The mood on show, set from `mood` by hand (a binding would already hold the new mood below).
        property int shownMood: OndrelMascotItem.Done
        Component.onCompleted: shownMood = mood
        onMoodChanged: {
            const before = shownMood
            shownMood = mood
            moodSwap.stop()
            if (!wait.full || before === mood) {
                oldFigure.opacity = 0
                figure.opacity = 1
                figureScale.xScale = figureScale.yScale = 1
                return
            }
            oldFigure.mood = before
            moodSwap.start()
        }
        OndrelMascot {
            id: oldFigure
            objectName: "aiWaitMascotOld"
            size: 112
            animate: wait.full
            glow: wait.mascotColor
            opacity: 0
            visible: opacity > 0
            transform: Scale { id: oldFigureScale; origin.x: 56; origin.y: 112 }
        }
        OndrelMascot {
            id: figure
            objectName: "aiWaitMascot"
            size: 112
            animate: wait.full
            mood: mascotBox.shownMood
            glow: wait.mascotColor
            transform: Scale { id: figureScale; origin.x: 56; origin.y: 112 }
        }
        ParallelAnimation {
            id: moodSwap
            // The outgoing figure runs the same curve backwards (an in-back from 1 down to 0.9).
            NumberAnimation { target: oldFigure; property: "opacity"; from: 1; to: 0; duration: 220; easing.type: Easing.InBack }
            NumberAnimation { targets: oldFigureScale; properties: "xScale,yScale"; from: 1; to: 0.9; duration: 220; easing.type: Easing.InBack }
            NumberAnimation { target: figure; property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutBack }
            NumberAnimation { targets: figureScale; properties: "xScale,yScale"; from: 0.9; to: 1; duration: 220; easing.type: Easing.OutBack }
        }
        TapHandler {
            enabled: mascotBox.active && wait.t >= 0.5
            onTapped: {
                mascotBox.reaction = mascotBox.reactionMoods[mascotBox.reactions % 4]
                mascotBox.reactions += 1
                reactionTimer.restart()
            }
        }
    }

    // One tip at a time, every 7 s; the rotation goes on across waits.
    Item {
        id: tips
        objectName: "aiWaitTips"
        readonly property bool shown: wait.waiting && wait.mode !== "off"
        x: 32
        y: wait.centreY + 120
        width: wait.width - 64
        height: Math.max(0, wait.height - y - 24)
        opacity: wait.clearing ? Math.pow(wait.t, 3) : wait.t
        property int index: 0
        property var list: []
        readonly property string tip: list.length > 0 ? list[index % list.length] : ""
        function start() {
            list = model.tips()
            index = model.startTips()
        }
        Component.onCompleted: if (shown) start()
        onShownChanged: if (shown) start()
        Timer {
            running: tips.shown && Motion.running
            Motion.answering: true
            interval: 7000
            repeat: true
            onTriggered: {
                tips.list = model.tips()
                tips.index += 1
                model.tipShown(tips.index)
            }
        }
        Column {
            id: tipColumn
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(340, tips.width)
            spacing: 6
            scale: Math.min(1, tips.height / Math.max(1, implicitHeight))
            transformOrigin: Item.Top
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: AppLocalizations.of.tr("aiWaitTipLabel").toUpperCase()
                font.family: AppTheme.sansFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: AppTheme.tracking(1.2, text)
                color: wait.accentColor
            }
            // A new tip cross-fades with the one before it: both stacked from the top, the new one rising from
            // 6 % of its height below as it fades in, the old one fading out, 600 ms; in still mode at once.
            Item {
                width: parent.width
                height: Math.max(tipText.implicitHeight, oldTip.opacity > 0 ? oldTip.implicitHeight : 0)
                Text {
                    id: oldTip
                    objectName: "aiWaitTipOldText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    opacity: 0
                    visible: opacity > 0
                    font: tipText.font
                    lineHeightMode: tipText.lineHeightMode
                    lineHeight: tipText.lineHeight
                    color: tipText.color
                }
                Text {
                    id: tipText
                    objectName: "aiWaitTipText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: tips.tip
                    font.family: wait.bodyFamily
                    font.pixelSize: 15
                    font.italic: !model.uprightTips
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.3)
                    color: wait.inkColor
                    transform: Translate { id: tipSlide }
                    property string before: ""
                    onTextChanged: {
                        const previous = tipText.before
                        const now = tipText.text
                        tipText.before = now
                        if (!wait.full || previous === "" || previous === now) {
                            swap.stop()
                            oldTip.opacity = 0
                            tipText.opacity = 1
                            tipSlide.y = 0
                            return
                        }
                        oldTip.text = previous
                        swap.restart()
                    }
                }
                ParallelAnimation {
                    id: swap
                    NumberAnimation { target: oldTip; property: "opacity"; from: 1; to: 0; duration: 600; easing.type: Easing.InCubic }
                    NumberAnimation { target: tipText; property: "opacity"; from: 0; to: 1; duration: 600; easing.type: Easing.OutCubic }
                    NumberAnimation { target: tipSlide; property: "y"; from: tipText.height * 0.06; to: 0; duration: 600; easing.type: Easing.OutCubic }
                }
            }
        }
        // A soft halo of paper keeps the tip legible over the dimmed page.
        Rectangle {
            z: -1
            anchors.centerIn: tipColumn
            width: tipColumn.width + 48
            height: tipColumn.height * tipColumn.scale + 28
            radius: height / 2
            color: Qt.rgba(wait.paperColor.r, wait.paperColor.g, wait.paperColor.b, 0.7)
        }
    }
}
