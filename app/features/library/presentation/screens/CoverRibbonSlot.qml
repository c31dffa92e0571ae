import QtQuick
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Library

// The place of a status ribbon on a cover, pinned to its top edge at `inset` from the left (or right). A new
// status drops its ribbon in from above (420 ms, with a small overshoot) while the old one slides back up
// (200 ms); nothing moves with reduced motion or in e-ink mode. The clip starts exactly at the cover's top
// edge and leaves 8 px at the sides and below for the shadow.
Item {
    id: slot
    property string status
    // The shelf item the slot shows: a recycled card that changes item sets its ribbon without motion.
    property string itemKey
    property real ribbonWidth: 20
    property real inset: 8
    property bool rightSide: false
    readonly property bool still: AppColors.eink || UiSwitches.animationsDisabled || UiSwitches.liteTier
    readonly property real ribbonHeight: ribbonWidth * 1.6

    x: rightSide ? parent.width - inset - ribbonWidth : inset
    y: 0
    width: ribbonWidth
    height: ribbonHeight
    Accessible.ignored: !LibraryRules.hasStatus(status)

    Item {
        id: clipBox
        x: -8
        y: 0
        width: slot.width + 16
        height: slot.height + 8
        clip: true

        ReadingStatusRibbon {
            id: current
            objectName: "coverRibbon"
            x: 8
            width: slot.ribbonWidth
            height: slot.ribbonHeight
            shadow: true
            status: ""
            visible: status.length > 0
        }
        ReadingStatusRibbon {
            id: leaving
            x: 8
            width: slot.ribbonWidth
            height: slot.ribbonHeight
            shadow: true
            status: ""
            visible: status.length > 0
        }
    }

    NumberAnimation {
        id: dropIn
        target: current; property: "y"
        from: -1.1 * slot.ribbonHeight; to: 0
        duration: slot.still ? 0 : 420
        easing.type: Easing.OutBack
    }
    NumberAnimation {
        id: liftOut
        target: leaving; property: "y"
        from: 0; to: -1.1 * slot.ribbonHeight
        duration: slot.still ? 0 : 200
        easing.type: Easing.InCubic
        onFinished: leaving.status = ""
    }

    function shown(id) { return LibraryRules.hasStatus(id) ? id : "" }
    property bool started: false
    property string shownKey
    function place() {
        dropIn.stop()
        liftOut.stop()
        leaving.status = ""
        current.status = shown(status)
        current.y = 0
        shownKey = itemKey
    }
    // Settled after both bindings moved, so a change of item is never mistaken for a change of status.
    function settle() {
        const next = shown(status)
        if (itemKey !== shownKey) {
            place()
            return
        }
        if (next === current.status)
            return
        dropIn.stop()
        liftOut.stop()
        if (current.status.length > 0) {
            leaving.status = current.status
            leaving.y = current.y
            liftOut.from = current.y
            liftOut.start()
        }
        current.status = next
        if (next.length > 0) {
            current.y = -1.1 * slot.ribbonHeight
            dropIn.start()
        }
    }
    Component.onCompleted: {
        place()
        started = true
    }
    // Settled once both bindings have moved; a timer of the slot's own goes with it when a card is let go
    // meanwhile, where a queued call would land in a destroyed context.
    Timer { id: settleSoon; interval: 0; onTriggered: slot.settle() }
    onStatusChanged: if (started) settleSoon.restart()
    onItemKeyChanged: if (started) settleSoon.restart()
}
