import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Library

// The shelf pick over the whole window, as a short show: a ring of the shelf's covers spins and slows down on the
// pick (a tap skips it), that cover swells, swings out of the ring to its hero place and lands with a burst of
// light and a glint, and its title, author, progress and the choices to read it or pick another arrive beat by
// beat. Leaving, the hero goes back onto its cover on the shelf (hidden while the show is up) or shrinks where that
// cover is not on screen. Still (animations off, a screen reader, e-ink) it shows the result at once.
// `controller` chooses the picks and fills the ring (pickRandom()); both shelves use this one view.
Popup {
    id: pick
    property var controller: null
    // Names the category the pick runs in, on the eyebrow; empty for the whole shelf.
    property string shelfName: ""
    property var item: ({})
    signal read(string key)
    signal opened2(string key)

    parent: Overlay.overlay
    // Below the window's caption strip, which stays above every page.
    x: 0; y: UiSwitches.windowTopInset
    width: parent ? parent.width : 0
    height: parent ? parent.height - y : 0
    // It fills the window: the views under it hold their motion.
    Motion.cover: true
    modal: true
    dim: false
    padding: 0
    // Back and Escape do not close it directly: it leaves its own way (close2).
    closePolicy: Popup.NoAutoClose
    focus: true
    background: null

    // The route's own animation (240 ms in, 320 ms out), eased out.
    property real route: 0
    readonly property real routeT: LibraryRules.cubic(0, 0, 0.58, 1, route)
    enter: Transition { NumberAnimation { target: pick; property: "route"; from: 0; to: 1; duration: UiSwitches.animationsDisabled ? 0 : 240 } }
    exit: Transition { NumberAnimation { target: pick; property: "route"; to: 0; duration: UiSwitches.animationsDisabled ? 0 : 320 } }
    // What the overlay lies over: the window's content beside the overlay layer.
    readonly property Item appRoot: {
        const layer = parent
        const content = layer ? layer.parent : null
        if (!content)
            return null
        for (let i = 0; i < content.children.length; ++i)
            if (content.children[i] !== layer && content.children[i].visible)
                return content.children[i]
        return null
    }

    readonly property bool lite: UiSwitches.liteTier
    // Read once per run.
    property bool still: false
    readonly property var stage: LibraryRules.pickStage(width, height, 0, 0)
    readonly property real s: stage.scale
    readonly property rect heroRect: Qt.rect(stage.x, stage.y, stage.width, stage.height)
    readonly property real ringCx: width / 2
    readonly property real ringCy: stage.y + stage.height / 2
    readonly property rect ringCardRect: Qt.rect(ringCx - stage.cardWidth / 2, ringCy - stage.cardHeight / 2,
                                                 stage.cardWidth, stage.cardHeight)

    // "spin", "fly", "result" or "leaving".
    property string phase: "spin"
    property int generation: 0
    property string held: ""
    property var leaveRect: null
    property bool popped: false
    property bool arrived: false
    // What a screen reader is told once a pick lands ("Picked: " and the title); empty while none has landed.
    property string announcement: ""

    // The five controllers, each from 0 to 1.
    property real spinV: 0
    property real ringInV: 0
    property real flyV: 0
    property real revealV: 0
    property real outV: 0
    readonly property real outT: LibraryRules.cubic(0.2, 0, 0, 1, outV)
    readonly property real ringInT: LibraryRules.cubic(0.2, 0, 0, 1, ringInV)
    // The fly: the card pops in place over its first 28 %, then swings (standard easing) and flies (overshooting).
    readonly property real popT: flyV < 0.28 ? flyV : 1
    readonly property real flyRuzT: flyV < 0.28 ? 0 : LibraryRules.cubic(0.2, 0, 0, 1, (flyV - 0.28) / 0.72)
    readonly property real flyT: flyV < 0.28 ? 0 : LibraryRules.cubic(0.34, 1.3, 0.64, 1, (flyV - 0.28) / 0.72)
    readonly property real ringAngle: phase === "spin" ? LibraryRules.ringAngleAt(spinV * 2940, item.endAngle || 0)
                                                       : (item.endAngle || 0)

    NumberAnimation { id: spinRun; target: pick; property: "spinV"; from: 0; to: 1; duration: 2940 }
    NumberAnimation { id: ringInRun; target: pick; property: "ringInV"; from: 0; to: 1; duration: 360 }
    NumberAnimation { id: flyRun; target: pick; property: "flyV"; from: 0; to: 1; duration: 900 }
    NumberAnimation { id: revealRun; target: pick; property: "revealV"; from: 0; to: 1; duration: 900 }
    NumberAnimation { id: outRun; target: pick; property: "outV"; from: 0; to: 1; duration: 420 }
    Connections {
        target: spinRun
        function onFinished() { pick.afterSpin(pick.generation) }
    }
    Connections {
        target: flyRun
        function onFinished() { pick.afterFly(pick.generation) }
    }
    Connections {
        target: outRun
        function onFinished() { pick.afterOut(pick.generation) }
    }
    // The reveal starts as the card is nearly in place.
    onFlyVChanged: if (phase === "fly" && !arrived && flyV >= 0.74) {
        arrived = true
        revealRun.restart()
    }

    function stopAll() {
        spinRun.stop(); ringInRun.stop(); flyRun.stop(); revealRun.stop(); outRun.stop()
    }
    // Hides the covers of `tag` on the shelf (none: shows them again).
    function hold(tag) {
        if (tag === held)
            return
        if (held !== "")
            CoverZoom.hold(held, false)
        held = tag
        if (held !== "")
            CoverZoom.hold(held, true)
    }

    // Opens with a first pick; with fewer than two items nothing opens.
    function start() {
        const next = controller ? controller.pickRandom(true) : ({})
        if (next.key === undefined)
            return
        item = next
        popped = false
        open()
        // Back and Escape come to the show, whichever view had the keyboard.
        contentItem.forceActiveFocus()
        run()
    }
    function run() {
        stopAll()
        generation += 1
        arrived = false
        flyV = 0; revealV = 0; outV = 0
        leaveRect = null
        announcement = ""
        still = UiSwitches.animationsDisabled || UiSwitches.screenReader || AppColors.eink
        if (still) {
            phase = "fly"
            spinV = 1; ringInV = 1; flyV = 1
            afterFly(generation)
            return
        }
        phase = "spin"
        spinV = 0; ringInV = 0
        ringInRun.restart()
        spinRun.restart()
    }
    function afterSpin(g) {
        if (g !== generation || phase !== "spin")
            return
        phase = "fly"
        flyRun.restart()
    }
    function afterFly(g) {
        if (g !== generation || phase !== "fly")
            return
        phase = "result"
        hold(item.zoomTag || "")
        if (still)
            revealV = 1
        announcement = AppLocalizations.of.tr("shelfPickAnnounce", item.title || "")
    }
    function afterOut(g) {
        if (g !== generation)
            return
        if (closingOut) {
            closingOut = false
            pop()
            return
        }
        // Another: a new pick, never the one just shown.
        hold("")
        const next = controller ? controller.pickRandom() : ({})
        if (next.key === undefined) {
            pop()
            return
        }
        item = next
        run()
    }
    property bool closingOut: false

    // A tap during the spin skips to the fly.
    function skip() {
        if (phase !== "spin")
            return false
        spinRun.stop()
        spinV = 1
        ringInRun.stop()
        ringInV = 1
        afterSpin(generation)
        return true
    }
    function close2() {
        if (popped)
            return
        if (phase !== "result" || still) {
            generation += 1
            stopAll()
            pop()
            return
        }
        phase = "leaving"
        const r = CoverZoom.rectOf(item.zoomTag || "", Qt.rect(0, 0, parent.width, parent.height))
        leaveRect = r.width > 0 ? Qt.rect(r.x - x, r.y - y, r.width, r.height) : null
        closingOut = true
        outRun.restart()
    }
    function another() {
        if (phase !== "result")
            return
        phase = "leaving"
        leaveRect = null
        closingOut = false
        outRun.restart()
    }
    function pop() {
        if (popped)
            return
        popped = true
        hold("")
        close()
    }
    // Read (`reading`) or open the pick: its page zooms out of the hero, which stays hidden on the shelf until
    // this overlay has gone.
    function act(reading) {
        if (phase !== "result" || popped)
            return
        const key = item.key
        CoverZoom.launch(item.zoomTag || "", Qt.rect(heroRect.x + x, heroRect.y + y, heroRect.width, heroRect.height), 8,
                         heroCoverLoader)
        popped = true
        close()
        if (reading)
            read(key)
        else
            opened2(key)
    }
    onClosed: {
        stopAll()
        generation += 1
        hold("")
    }

    // The pick's cover, and the ring's.
    Component {
        id: coverView
        NovelCoverImage {
            readonly property var d: parent && parent.coverData ? parent.coverData : ({})
            radius: parent && parent.coverRadius ? parent.coverRadius : 0
            coverUrl: d.coverUrl || ""
            cdnCoverUrl: d.cdnCoverUrl || ""
            localPath: d.coverPath || ""
            title: d.title || ""
            author: d.author || ""
            cacheWidth: 300
            iconSize: 28
            errorIconSize: 20
        }
    }

    contentItem: Item {
        focus: true
        Keys.onEscapePressed: pick.close2()
        // The window's content under the overlay, blurred under the veil: a still copy, taken again when a cover on
        // the shelf hides or shows, so the blur costs nothing while the show stands still.
        ShaderEffectSource {
            id: behind
            anchors.fill: parent
            visible: false
            live: false
            recursive: false
            sourceItem: veil.blurred && pick.visible ? pick.appRoot : null
            sourceRect: Qt.rect(0, pick.y, width, height)
        }
        Connections {
            target: CoverZoom
            enabled: behind.sourceItem !== null
            function onRevisionChanged() { behind.scheduleUpdate() }
        }
        FastBlur {
            objectName: "shelfPickBlur"
            anchors.fill: parent
            visible: veil.blurred && veil.v > 0.01 && behind.sourceItem !== null
            source: behind
            // This blur's radius spans two deviations: sigma 9 × v.
            radius: 18 * veil.v
            cached: pick.route >= 1 && !outRun.running
        }
        // The veil: a tap skips the spin, and later closes.
        Rectangle {
            id: veil
            objectName: "shelfPickVeil"
            anchors.fill: parent
            readonly property real v: pick.routeT * (pick.phase === "leaving" && pick.leaveRect ? 1 - pick.outT : 1)
            readonly property bool blurred: !pick.lite && !pick.still
            color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b,
                           v * (blurred ? 0.78 : 0.9))
            TapHandler { onTapped: if (!pick.skip()) pick.close2() }
        }

        // The ring: the front half of twelve cards in perspective, the nearest drawn last.
        Item {
            id: ring
            objectName: "shelfPickRing"
            anchors.fill: parent
            visible: pick.phase === "spin" || pick.phase === "fly"
            enabled: false
            readonly property real flyRuz: pick.phase === "fly" ? pick.flyRuzT : 0
            readonly property real cardW: pick.stage.cardWidth
            readonly property real cardH: pick.stage.cardHeight
            readonly property real depth: (cardW + 10) / (2 * Math.tan(Math.PI / 12))
            opacity: Math.max(0, Math.min(1, pick.routeT * pick.ringInT * (1 - flyRuz)))
            transform: [
                Scale {
                    origin.x: pick.ringCx; origin.y: pick.ringCy
                    xScale: 0.92 + 0.08 * pick.ringInT - 0.06 * ring.flyRuz
                    yScale: xScale
                },
                Translate { y: 24 * (1 - pick.ringInT) }
            ]
            Repeater {
                model: ring.visible ? (pick.item.ring || []) : []
                Item {
                    id: slot
                    required property var modelData
                    required property int index
                    readonly property real theta: (30 * index - pick.ringAngle) * Math.PI / 180
                    readonly property real c: Math.cos(theta)
                    readonly property real shade: 1 - (0.22 + 0.78 * Math.pow(Math.max(0, c), 1.6))
                    visible: c >= 0 && !(pick.phase === "fly" && pick.flyV > 0 && index === pick.item.targetSlot)
                    z: c
                    width: ring.cardW
                    height: ring.cardH
                    x: pick.ringCx + Math.sin(theta) * ring.cardW * 0.9 * ring.flyRuz - width / 2
                    y: pick.ringCy + 0.1 * ring.cardH * ring.flyRuz - height / 2
                    // Turned about the ring's axis `depth` behind the card, seen in perspective: a projective map
                    // of the card's plane (its points stay at depth 0, so nothing is clipped).
                    transform: Matrix4x4 {
                        matrix: {
                            const d = ring.depth, p = 0.242 / d, cs = slot.c, sn = Math.sin(slot.theta)
                            const cx = slot.width / 2, cy = slot.height / 2
                            const w0 = 1 + p * d * (1 - cs)
                            // T(c) · H · T(−c), H mapping (x, y) to (x cos θ − d sin θ, y) over 1 − p x sin θ + p d (1 − cos θ)
                            const a = cs, tx = -d * sn, g = -p * sn
                            return Qt.matrix4x4(a + cx * g, 0, 0, tx + cx * w0 - (a + cx * g) * cx,
                                                cy * g, 1, 0, cy * w0 - cy * g * cx - cy,
                                                0, 0, 1, 0,
                                                g, 0, 0, w0 - g * cx)
                        }
                    }
                    RectangularGlow {
                        anchors.fill: parent
                        anchors.topMargin: 10 + 8; anchors.bottomMargin: -10 + 8
                        anchors.leftMargin: 8; anchors.rightMargin: 8
                        glowRadius: 9
                        spread: 0
                        cornerRadius: 6 + glowRadius
                        color: "#88000000"
                    }
                    Item {
                        anchors.fill: parent
                        Loader {
                            anchors.fill: parent
                            readonly property var coverData: slot.modelData
                            readonly property real coverRadius: 6
                            sourceComponent: coverView
                        }
                        Rectangle {
                            anchors.fill: parent
                            visible: slot.shade > 0.01
                            radius: 6
                            color: Qt.rgba(0, 0, 0, slot.shade)
                        }
                    }
                }
            }
        }

        // The landing burst under the hero: a glow and sixteen sparks, the same in every frame of one pick.
        Canvas {
            id: burst
            objectName: "shelfPickBurst"
            readonly property bool shown: !pick.still
                                          && (pick.phase === "result" || pick.phase === "leaving"
                                              || (pick.phase === "fly" && pick.revealV > 0))
            readonly property real t: pick.revealV
            readonly property real fade: pick.phase === "leaving" ? 1 - pick.outT : 1
            readonly property bool sparks: !pick.lite
            readonly property color accent: AppColors.accent
            readonly property real k: pick.stage.width / 169
            // Room around the hero for the glow and the sparks' farthest reach.
            readonly property real reach: Math.max(0.9 * hero.height, 0.52 * hero.height + 70 * k) + 8
            visible: shown && fade > 0
            enabled: false
            x: hero.x + hero.width / 2 - reach
            y: hero.y + hero.height / 2 - reach
            width: 2 * reach
            height: 2 * reach
            renderStrategy: Canvas.Cooperative
            readonly property var inputs: [t, fade, sparks, accent, hero.width, hero.height]
            onInputsChanged: if (visible) requestPaint()
            onVisibleChanged: if (visible) requestPaint()
            function random(seed) {
                let a = seed >>> 0
                return function () {
                    a = (a + 0x6D2B79F5) >>> 0
                    let r = Math.imul(a ^ (a >>> 15), 1 | a)
                    r = (r + Math.imul(r ^ (r >>> 7), 61 | r)) ^ r
                    return ((r ^ (r >>> 14)) >>> 0) / 4294967296
                }
            }
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                if (fade <= 0)
                    return
                const cx = width / 2, cy = height / 2, rw = hero.width, rh = hero.height
                const a0 = t < 0.15 ? 0.5 * t / 0.15 : 0.16 + 0.34 * Math.pow(1 - (t - 0.15) / 0.85, 2)
                const R = (0.75 + 0.15 * Math.min(t / 0.3, 1)) * rh
                const glow = ctx.createRadialGradient(cx, cy, 0, cx, cy, R)
                glow.addColorStop(0, Qt.rgba(accent.r, accent.g, accent.b, a0 * fade))
                glow.addColorStop(1, Qt.rgba(accent.r, accent.g, accent.b, 0))
                ctx.fillStyle = glow
                ctx.beginPath()
                ctx.arc(cx, cy, R, 0, 2 * Math.PI)
                ctx.fill()
                const p = Math.max(0, Math.min(1, (t - 0.04) / 0.7))
                if (!sparks || p <= 0 || p >= 1)
                    return
                const next = random((pick.item.index || 0) * 7919 + 13)
                const e = LibraryRules.cubic(0.215, 0.61, 0.355, 1, p)
                const a = (1 - Math.pow(p, 1.6)) * fade
                for (let i = 0; i < 16; ++i) {
                    const u1 = next(), u2 = next(), u3 = next()
                    const phi = 2 * Math.PI * i / 16 + (u1 - 0.5) * 0.35
                    const dist = (22 + 42 * u2) * k * e
                    const px = cx + Math.cos(phi) * (0.52 * rw + dist)
                    const py = cy + Math.sin(phi) * (0.52 * rh + dist)
                    const rho = (1.4 + 1.8 * u3) * k * (1 - 0.4 * p)
                    const c = i % 2 === 1 ? Qt.rgba(1, 0xF0 / 255, 0xD7 / 255, 1) : accent
                    ctx.fillStyle = Qt.rgba(c.r, c.g, c.b, 0.18 * a)
                    ctx.beginPath()
                    ctx.arc(px, py, 2.6 * rho, 0, 2 * Math.PI)
                    ctx.fill()
                    ctx.fillStyle = Qt.rgba(c.r, c.g, c.b, a)
                    ctx.beginPath()
                    ctx.arc(px, py, rho, 0, 2 * Math.PI)
                    ctx.fill()
                }
            }
        }

        // The hero: out of the ring card to its place, then back onto the shelf or shrinking away.
        Item {
            id: hero
            objectName: "shelfPickHero"
            visible: pick.phase !== "spin" && opacity > 0
            readonly property real pop: Math.sin(Math.PI * pick.popT)
            readonly property real swing: pick.phase === "fly" ? Math.sin(Math.PI * pick.flyRuzT) : 0
            readonly property real glow: pick.phase === "fly" ? 0.6 * pop + 0.25 * swing : 0
            readonly property real grow: pick.phase === "fly" ? 1 + 0.08 * pop : 1
            readonly property rect box: {
                const h = pick.heroRect
                if (pick.phase === "fly") {
                    const f = pick.flyT, r = pick.ringCardRect
                    return Qt.rect(r.x + (h.x - r.x) * f, r.y + (h.y - r.y) * f,
                                   r.width + (h.width - r.width) * f, r.height + (h.height - r.height) * f)
                }
                if (pick.phase === "leaving") {
                    const o = pick.outT
                    if (pick.leaveRect) {
                        const l = pick.leaveRect
                        return Qt.rect(h.x + (l.x - h.x) * o, h.y + (l.y - h.y) * o,
                                       h.width + (l.width - h.width) * o, h.height + (l.height - h.height) * o)
                    }
                    const k = 1 - 0.08 * o
                    return Qt.rect(h.x + h.width * (1 - k) / 2, h.y + h.height * (1 - k) / 2, h.width * k, h.height * k)
                }
                return h
            }
            x: box.x; y: box.y; width: box.width; height: box.height
            opacity: {
                let o = pick.routeT
                if (pick.phase === "leaving" && !pick.leaveRect)
                    o *= 1 - pick.outT
                if (pick.still && pick.phase === "result" && pick.revealV <= 0)
                    o = 0
                return Math.max(0, Math.min(1, o))
            }
            readonly property real radius: pick.phase === "leaving" ? 8 - 2 * pick.outT : 8
            // Tilted back and turned a little as it swings, in perspective, about its centre.
            transform: Matrix4x4 {
                matrix: {
                    const al = -0.2 * hero.swing, be = -0.05 * hero.swing, sc = hero.grow, p = 0.0012
                    const ca = Math.cos(al), sa = Math.sin(al), cb = Math.cos(be), sb = Math.sin(be)
                    const m00 = sc * cb, m01 = -sc * sb, m10 = sc * sb * ca, m11 = sc * cb * ca
                    const g0 = p * sa * sc * sb, g1 = p * sa * sc * cb
                    const cx = hero.width / 2, cy = hero.height / 2
                    const w0 = 1 - g0 * cx - g1 * cy
                    return Qt.matrix4x4(m00 + cx * g0, m01 + cx * g1, 0, cx * w0 - m00 * cx - m01 * cy,
                                        m10 + cy * g0, m11 + cy * g1, 0, cy * w0 - m10 * cx - m11 * cy,
                                        0, 0, 1, 0,
                                        g0, g1, 0, w0)
                }
            }
            RectangularGlow {
                anchors.fill: parent
                anchors.topMargin: 18 + 10; anchors.bottomMargin: -18 + 10
                anchors.leftMargin: 10; anchors.rightMargin: 10
                glowRadius: 18
                cornerRadius: hero.radius + glowRadius
                color: "#99000000"
            }
            RectangularGlow {
                anchors.fill: parent
                anchors.margins: -1
                visible: hero.glow > 0.01
                glowRadius: 13
                cornerRadius: hero.radius + glowRadius
                color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, Math.min(1, hero.glow))
            }
            Item {
                anchors.fill: parent
                Loader {
                    id: heroCoverLoader
                    anchors.fill: parent
                    readonly property var coverData: pick.item
                    readonly property real coverRadius: hero.radius
                    sourceComponent: coverView
                }
                // A band of light crosses the cover once as it lands (the first 720 ms of the reveal), kept to
                // the cover's corners while it shows.
                Item {
                    anchors.fill: parent
                    layer.enabled: glint.visible
                    layer.effect: OpacityMask { maskSource: Rectangle { width: hero.width; height: hero.height; radius: hero.radius } }
                    LinearGradient {
                        id: glint
                        objectName: "shelfPickGlint"
                        anchors.fill: parent
                        readonly property real g: pick.revealV / 0.8
                        visible: burst.shown && pick.phase !== "leaving" && !pick.still && g > 0 && g < 1
                        readonly property real gx: LibraryRules.cubic(0.42, 0, 0.58, 1, g) * 2.8 - 1.4
                        start: Qt.point(width * (gx - 0.6 + 1) / 2, 0)
                        end: Qt.point(width * (gx + 0.6 + 1) / 2, height)
                        gradient: Gradient {
                            GradientStop { position: 0.3; color: "#00FFF0D7" }
                            GradientStop { position: 0.5; color: "#66FFF0D7" }
                            GradientStop { position: 0.7; color: "#00FFF0D7" }
                        }
                    }
                }
            }
            TapHandler { onTapped: pick.act(false) }
            Accessible.role: Accessible.Button
            Accessible.name: AppLocalizations.of.tr("shelfPickOpenSemantics", pick.item.title || "")
            Accessible.onPressAction: pick.act(false)
        }

        // The landed pick, told to screen readers as an alert.
        Item {
            objectName: "shelfPickAnnouncer"
            width: 1; height: 1
            Accessible.role: Accessible.AlertMessage
            Accessible.name: pick.announcement
            Accessible.ignored: pick.announcement === ""
        }
        // The result card: the close button and the lines, beat by beat.
        Item {
            id: result
            objectName: "shelfPickResult"
            anchors.fill: parent
            visible: (pick.phase === "result" || pick.phase === "leaving") && opacity > 0
            enabled: pick.phase === "result"
            opacity: Math.max(0, Math.min(1, pick.routeT * (1 - Math.max(0, Math.min(1, 2.4 * pick.outT)))))
            function beat(i) {
                if (pick.still)
                    return 1
                return LibraryRules.cubic(0.2, 0, 0, 1, Math.max(0, Math.min(1, (pick.revealV - (0.06 + 0.05 * i)) / 0.42)))
            }
            readonly property real s: pick.s

            AbstractButton {
                objectName: "shelfPickClose"
                readonly property real b: result.beat(0)
                x: parent.width - 12 * result.s - width
                y: 8 * result.s + 10 * result.s * (1 - b)
                opacity: b
                width: 36 * result.s; height: width
                onClicked: pick.close2()
                background: Rectangle { radius: width / 2; color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.08) }
                contentItem: Item { AppIcon { anchors.centerIn: parent; name: "close"; size: 18 * result.s; color: AppColors.textSecondary } }
                ToolTip.visible: hovered
                ToolTip.text: AppLocalizations.of.tr("commonClose")
                Accessible.name: AppLocalizations.of.tr("commonClose")
            }
            // The card's lengths grow with the stage, as its lines and pills do.
            Flickable {
                id: scroller
                x: 28 * result.s
                y: pick.heroRect.y + pick.heroRect.height + 20 * result.s
                width: parent.width - 56 * result.s
                height: parent.height - y
                contentWidth: width
                contentHeight: lines.height + 24 * result.s
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Column {
                    id: lines
                    width: Math.min(420 * result.s, scroller.width)
                    x: (scroller.width - width) / 2
                    Text {
                        id: eyebrow
                        objectName: "shelfPickEyebrow"
                        readonly property real b: result.beat(1)
                        width: parent.width
                        opacity: b
                        transform: Translate { y: 10 * result.s * (1 - eyebrow.b) }
                        horizontalAlignment: Text.AlignHCenter
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        readonly property string shelf: pick.item.shelfName || pick.shelfName
                        text: (shelf !== "" ? AppLocalizations.of.tr("shelfPickEyebrowFrom", shelf)
                                            : AppLocalizations.of.tr("shelfPickEyebrow")).toUpperCase()
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 10 * result.s
                        font.letterSpacing: AppTheme.tracking(1.6 * result.s, text)
                        color: AppColors.accentInk
                    }
                    Item { width: 1; height: 8 * result.s }
                    Text {
                        id: titleLine
                        objectName: "shelfPickTitleLine"
                        readonly property real b: result.beat(2)
                        width: parent.width
                        opacity: b
                        scale: 0.94 + 0.06 * b
                        transform: Translate { y: 10 * result.s * (1 - titleLine.b) }
                        horizontalAlignment: Text.AlignHCenter
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        lineHeightMode: Text.FixedHeight
                        lineHeight: AppTheme.lineStep(font, 1.12)
                        text: pick.item.title || ""
                        font.family: AppTheme.serifFamily
                        font.pixelSize: 26 * result.s
                        color: AppColors.text
                        TapHandler { onTapped: pick.act(false) }
                    }
                    Item { width: 1; height: 4 * result.s; visible: author.visible }
                    Text {
                        id: author
                        readonly property real b: result.beat(3)
                        visible: text !== ""
                        width: parent.width
                        opacity: b
                        transform: Translate { y: 10 * result.s * (1 - author.b) }
                        horizontalAlignment: Text.AlignHCenter
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        text: pick.item.author || ""
                        font.family: AppTheme.serifFamily
                        font.italic: true
                        font.pixelSize: 15 * result.s
                        color: AppColors.textSecondary
                    }
                    Item { width: 1; height: 10 * result.s; visible: synopsis.visible }
                    Text {
                        id: synopsis
                        readonly property real b: result.beat(4)
                        visible: text !== ""
                        width: parent.width
                        opacity: b
                        transform: Translate { y: 10 * result.s * (1 - synopsis.b) }
                        horizontalAlignment: Text.AlignHCenter
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        lineHeightMode: Text.FixedHeight
                        lineHeight: AppTheme.lineStep(font, 1.45)
                        text: pick.item.synopsis || ""
                        font.pixelSize: 13 * result.s
                        color: AppColors.textSecondary
                    }
                    Item { width: 1; height: 10 * result.s; visible: progressLine.visible }
                    Text {
                        id: progressLine
                        readonly property real b: result.beat(5)
                        visible: text !== ""
                        width: parent.width
                        opacity: b
                        transform: Translate { y: 10 * result.s * (1 - progressLine.b) }
                        horizontalAlignment: Text.AlignHCenter
                        textFormat: Text.PlainText
                        text: (pick.item.progressLine || "").toUpperCase()
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 10 * result.s
                        font.letterSpacing: AppTheme.tracking(1.2 * result.s, text)
                        color: AppColors.textMuted
                    }
                    Item { width: 1; height: 20 * result.s }
                    Item {
                        id: actions
                        readonly property real b: result.beat(6)
                        width: parent.width
                        height: 46 * result.s
                        opacity: b
                        transform: Translate { y: 10 * result.s * (1 - actions.b) }
                        ShelfPickPill {
                            objectName: "shelfPickRead"
                            width: parent.width - 8 * 1 - anotherPill.width
                            s: result.s
                            label: pick.item.actionLabel || ""
                            fill: AppColors.accent
                            ink: "#1A1714"
                            onClicked: pick.act(true)
                        }
                        ShelfPickPill {
                            id: anotherPill
                            objectName: "shelfPickAnother"
                            x: parent.width - width
                            width: implicitWidth
                            s: result.s
                            label: AppLocalizations.of.tr("shelfPickAnother")
                            dice: true
                            iconColor: AppColors.accent
                            fill: AppColors.surfaceRaised
                            ink: AppColors.text
                            onClicked: pick.another()
                        }
                    }
                }
            }
        }
    }
}
