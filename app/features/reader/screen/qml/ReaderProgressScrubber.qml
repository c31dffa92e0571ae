import QtQuick
import Velmora.L10n
import Velmora.Reader.Screen

// The thin slider of the position inside the chapter. A tap seeks; a drag shows the percentage above the knob
// and seeks on release; the scrubbing report brackets drags only.
Item {
    id: scrubber
    objectName: "readerProgressScrubber"
    property real value: 0
    property color fillColor
    property color trackColor
    property color bubbleTextColor
    property ReaderScreenController controller
    property var dragValue: undefined
    readonly property bool dragging: dragValue !== undefined
    readonly property real shown: dragging ? dragValue : Math.max(0, Math.min(1, value))
    // The range a screen reader reads the value against (the value interface takes these names).
    readonly property real minimumValue: 0
    readonly property real maximumValue: 1
    signal seek(real fraction)
    signal scrubbing(bool dragging)
    height: 16

    function shareAt(x) { return controller.bars.shareAt(x, width) }
    function commit(f) {
        const was = dragging
        dragValue = undefined
        if (was)
            scrubbing(false)
        seek(f)
    }
    Component.onDestruction: if (dragging) scrubbing(false)

    Rectangle { x: 0; y: parent.height / 2 - 0.75; width: parent.width; height: 1.5; radius: 0.75; color: scrubber.trackColor }
    Rectangle {
        visible: width > 0
        x: 0; y: parent.height / 2 - 0.75
        width: parent.width * scrubber.shown; height: 1.5; radius: 0.75
        color: scrubber.fillColor
    }
    Rectangle {
        readonly property real r: scrubber.dragging ? 7 : 4.5
        width: 2 * r; height: 2 * r; radius: r
        x: Math.max(0, Math.min(scrubber.width, scrubber.width * scrubber.shown)) - r
        y: scrubber.height / 2 - r
        color: scrubber.fillColor
    }
    Rectangle {
        visible: scrubber.dragging
        width: 44; height: 22; radius: 10
        x: scrubber.width * (scrubber.dragging ? scrubber.dragValue : 0) - 22
        y: scrubber.height - 18 - height
        color: scrubber.fillColor
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: AppLocalizations.of.tr("readerPercent", scrubber.controller.bars.wholePercent(scrubber.dragging ? scrubber.dragValue : 0))
            font.family: "JetBrains Mono"; font.pixelSize: 10; font.weight: Font.DemiBold
            color: scrubber.bubbleTextColor
        }
    }

    // The whole area takes the pointer, its empty parts included.
    MouseArea {
        anchors.fill: parent
        anchors.topMargin: -12
        anchors.bottomMargin: -12
        property real pressX: 0
        property bool moved: false
        preventStealing: true
        onPressed: mouse => { pressX = mouse.x; moved = false }
        onPositionChanged: mouse => {
            if (!moved && Math.abs(mouse.x - pressX) < 4)
                return
            if (!moved) {
                moved = true
                scrubber.dragValue = scrubber.shareAt(pressX)
                scrubber.scrubbing(true)
            }
            scrubber.dragValue = scrubber.shareAt(mouse.x)
        }
        onReleased: mouse => scrubber.commit(moved ? scrubber.dragValue : scrubber.shareAt(mouse.x))
        onCanceled: {
            if (scrubber.dragging) {
                scrubber.dragValue = undefined
                scrubber.scrubbing(false)
            }
        }
    }

    // One slider stop: the place it reads is the chapter's, never the one a drag is showing.
    Accessible.role: Accessible.Slider
    Accessible.name: AppLocalizations.of.tr("readerProgressScrubberLabel")
    Accessible.description: controller ? AppLocalizations.of.tr("readerPercent", controller.bars.wholePercent(Math.max(0, Math.min(1, value)))) : ""
    Accessible.onIncreaseAction: if (value < 1) seek(Math.min(1, Math.max(0, value) + 0.1))
    Accessible.onDecreaseAction: if (value > 0) seek(Math.max(0, Math.min(1, value) - 0.1))
}
