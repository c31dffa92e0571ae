import QtQuick
import QtQuick.Controls

// The sheets' slider: a 2-high track, accent for the active part and the thumb, the hairline colour for the
// rest, an accent halo while pressed.
Slider {
    id: slider
    property var c
    implicitHeight: 28
    background: Item {
        x: slider.leftPadding
        y: slider.topPadding + slider.availableHeight / 2 - 1
        width: slider.availableWidth
        height: 2
        Rectangle { anchors.fill: parent; radius: 1; color: slider.c.divider }
        Rectangle { width: slider.visualPosition * parent.width; height: 2; radius: 1; color: slider.c.accent }
    }
    handle: Item {
        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: 14
        height: 14
        Rectangle {
            anchors.centerIn: parent
            width: 30
            height: 30
            radius: 15
            visible: slider.pressed
            color: Qt.rgba(slider.c.accent.r, slider.c.accent.g, slider.c.accent.b, 0.12)
        }
        Rectangle { anchors.fill: parent; radius: 7; color: slider.c.accent }
    }
}
