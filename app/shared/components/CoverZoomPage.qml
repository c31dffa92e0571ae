import QtQuick
import VelmoraComponentsImpl
import Qt5Compat.GraphicalEffects
import Velmora.Theme

// The page of a screen opened from a cover: it grows out of the cover (hidden meanwhile), shrinks back into it
// when it closes, and can be swiped away from its leading edge. The router creates it around the screen,
// calls enter() after pushing and exit() before removing it; `dismissRequested` asks the router to pop.
Item {
    id: root
    property string tag
    // A launch from a place that is not a registered source (scene rectangle, corner radius, what to draw).
    property rect launchRect: Qt.rect(0, 0, 0, 0)
    property real launchRadius: 6
    property Item launchCover: null
    property real leftInset: 0
    // The area covers are looked up in (the navigator's scene rectangle); the whole window by default.
    property rect area: Qt.rect(0, 0, Window.width, Window.height)
    default property alias content: page.data
    // The full-size box the screen lives in (a host may move its content in after creation).
    readonly property Item pageItem: page

    readonly property bool quick: UiSwitches.liteTier
    readonly property bool animationsDisabled: UiSwitches.animationsDisabled
    readonly property bool zooms: !quick && !animationsDisabled
    property real value: 0
    property bool closing: false
    property bool completed: false
    property bool arrived: false
    property bool held: false
    property bool dragging: false
    property real dragX: 0
    property real dragY: 0
    property rect dismissRect: Qt.rect(0, 0, 0, 0)

    signal dismissRequested()
    signal exited()

    // The standard easing, flipped while closing.
    readonly property real curved: CoverZoom.standardCurve(value, closing)

    readonly property Item sourceItem: {
        CoverZoom.revision
        if (!zooms || dragging || (completed && !hasDismissRect))
            return null
        if (!arrived && launchRect.width > 0)
            return null
        return CoverZoom.visibleSource(tag, area)
    }
    readonly property bool hasDismissRect: dismissRect.width > 0
    readonly property rect sourceRect: {
        if (!zooms)
            return Qt.rect(0, 0, 0, 0)
        if (!arrived && launchRect.width > 0)
            return Qt.rect(launchRect.x - area.x, launchRect.y - area.y, launchRect.width, launchRect.height)
        if (sourceItem) {
            const r = CoverZoom.rectOf(tag, area)
            return Qt.rect(r.x - area.x, r.y - area.y, r.width, r.height)
        }
        return Qt.rect(0, 0, 0, 0)
    }
    readonly property var frame: CoverZoom.frame({
        width: width, height: height, value: value, curved: curved,
        animationsDisabled: animationsDisabled, quick: quick, completed: completed,
        dragging: dragging, dragX: dragX, dragY: dragY, dismissRect: dismissRect,
        source: sourceRect, launchRadius: arrived ? 6 : launchRadius
    })

    function enter() {
        closing = false
        if (zooms && !held) {
            CoverZoom.hold(tag, true)
            held = true
        }
        run.from = value
        run.to = 1
        run.duration = quick ? 200 : 440
        run.restart()
    }
    function exit() {
        closing = true
        completed = false
        run.from = value
        run.to = 0
        run.duration = quick ? 160 : 380
        run.restart()
    }
    function release() {
        if (held) {
            CoverZoom.hold(tag, false)
            held = false
        }
    }
    Component.onDestruction: release()

    NumberAnimation {
        id: run
        target: root
        property: "value"
        onFinished: {
            if (root.value >= 1) {
                root.completed = true
                root.arrived = true
            } else {
                root.release()
                root.exited()
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        enabled: false
        color: Qt.rgba(0, 0, 0, root.frame.scrimAlpha)
    }
    Item {
        id: clipBox
        x: root.frame.x
        y: root.frame.y
        width: root.frame.width
        height: root.frame.height
        opacity: root.frame.pageOpacity
        clip: root.frame.radius <= 0
        layer.enabled: root.frame.radius > 0
        layer.effect: OpacityMask {
            maskSource: Rectangle { width: clipBox.width; height: clipBox.height; radius: root.frame.radius }
        }
        Item {
            id: page
            width: root.width
            height: root.height
            x: (clipBox.width - width) / 2
            transform: Scale {
                origin.x: root.width / 2
                origin.y: 0
                xScale: root.frame.pageScale
                yScale: root.frame.pageScale
            }
        }
    }
    ShaderEffectSource {
        x: root.frame.x
        y: root.frame.y
        width: root.frame.width
        height: root.frame.height
        visible: root.frame.coverOpacity > 0 && (root.sourceItem !== null || root.launchCover !== null)
        opacity: root.frame.coverOpacity
        sourceItem: visible ? (root.sourceItem ? root.sourceItem.coverItem : root.launchCover) : null
        enabled: false
    }

    NumberAnimation {
        id: settle
        target: root
        property: "settleT"
        from: 0
        to: 1
        duration: 300
        easing.type: Easing.OutCubic
        onFinished: {
            root.dragging = false
            root.value = 1
        }
    }
    property point settleFrom: Qt.point(0, 0)
    property real settleT: 0
    onSettleTChanged: if (settle.running) {
        dragX = settleFrom.x * (1 - settleT)
        dragY = settleFrom.y * (1 - settleT)
    }

    Item {
        id: edge
        width: 20 + root.leftInset
        height: parent.height
        DragHandler {
            id: swipe
            target: null
            xAxis.enabled: true
            yAxis.enabled: true
            enabled: root.completed && !root.animationsDisabled && !settle.running
            onActiveChanged: {
                if (active) {
                    root.dragging = true
                    root.dragX = 0
                    root.dragY = 0
                    root.value = 0.9999 // keeps the screen below painted while the user swipes
                } else if (root.dragging) {
                    if (CoverZoom.swipeDismisses(root.dragX, root.width, centroid.velocity.x)) {
                        const r = root.frame
                        root.dismissRect = Qt.rect(r.x, r.y, r.width, r.height)
                        // Leaves the arrived state before the swipe ends, so the page below stays drawn.
                        root.completed = false
                        root.dragging = false
                        root.dismissRequested()
                    } else {
                        root.settleFrom = Qt.point(root.dragX, root.dragY)
                        settle.restart()
                    }
                }
            }
            onTranslationChanged: if (active) {
                root.dragX = Math.max(0, Math.min(root.width, translation.x))
                root.dragY = translation.y
            }
        }
    }

    // A refused pop after a swipe: return to full size.
    function popRefused() {
        dismissRect = Qt.rect(0, 0, 0, 0)
        completed = true
        settleFrom = Qt.point(dragX, dragY)
        dragging = true
        settle.restart()
    }
}
