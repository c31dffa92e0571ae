import QtQuick
import VelmoraComponentsImpl

// A 3-high bar: `value` 0..1, or indeterminate (a sliding piece) when negative.
Item {
    id: bar
    property real value: -1
    property color track
    property color fill
    implicitHeight: 3
    clip: true
    Rectangle { anchors.fill: parent; radius: 2; color: bar.track }
    Rectangle {
        visible: bar.value >= 0
        width: parent.width * Math.max(0, Math.min(1, bar.value))
        height: parent.height
        radius: 2
        color: bar.fill
    }
    // Without motion an unknown progress is the whole bar, faint.
    Rectangle {
        visible: bar.value < 0 && UiSwitches.animationsDisabled
        anchors.fill: parent
        radius: 2
        color: bar.fill
        opacity: 0.35
    }
    Rectangle {
        id: slider
        visible: bar.value < 0 && !UiSwitches.animationsDisabled
        width: parent.width * 0.3
        height: parent.height
        radius: 2
        color: bar.fill
        NumberAnimation on x {
            running: slider.visible && !UiSwitches.animationsDisabled
            // The bar shows work going on: it outlasts the attention window, not a hidden window.
            Motion.answering: true
            Motion.governed: true
            loops: Animation.Infinite
            from: -bar.width * 0.3
            to: bar.width
            duration: 1200
        }
    }
}
