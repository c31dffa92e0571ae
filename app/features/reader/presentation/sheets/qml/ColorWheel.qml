import QtQuick

// A saturation and value area (300 × 210) over a hue slider, with a swatch of the colour; no alpha. `color` is
// shown; every change by the user is reported through `picked`.
Column {
    id: wheel
    property color color: "black"
    signal picked(color value)
    spacing: 10

    // Hue is kept while saturation or value reach 0, where the colour itself no longer carries it.
    property real hue: Math.max(0, color.hsvHue)
    property real sat: color.hsvSaturation
    property real val: color.hsvValue
    onColorChanged: {
        if (color.hsvSaturation > 0 && color.hsvValue > 0)
            hue = Math.max(0, color.hsvHue)
        sat = color.hsvSaturation
        val = color.hsvValue
    }
    function emitColour() { wheel.picked(Qt.hsva(wheel.hue, wheel.sat, wheel.val, 1)) }

    Rectangle {
        id: area
        width: 300
        height: 210
        radius: 8
        color: Qt.hsva(wheel.hue, 1, 1, 1)
        Rectangle {
            anchors.fill: parent
            radius: 8
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "white" }
                GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0) }
                GradientStop { position: 1; color: "black" }
            }
        }
        Rectangle {
            width: 16; height: 16; radius: 8
            x: wheel.sat * area.width - 8
            y: (1 - wheel.val) * area.height - 8
            color: "transparent"
            border.width: 2
            border.color: wheel.val > 0.5 ? "black" : "white"
        }
        MouseArea {
            anchors.fill: parent
            function pick(mouse) {
                wheel.sat = Math.max(0, Math.min(1, mouse.x / width))
                wheel.val = Math.max(0, Math.min(1, 1 - mouse.y / height))
                wheel.emitColour()
            }
            onPressed: (mouse) => pick(mouse)
            onPositionChanged: (mouse) => pick(mouse)
        }
    }
    Row {
        spacing: 12
        Rectangle {
            id: hueBar
            width: 300 - 12 - 28
            height: 14
            radius: 7
            anchors.verticalCenter: parent.verticalCenter
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0 / 6; color: "#FF0000" }
                GradientStop { position: 1 / 6; color: "#FFFF00" }
                GradientStop { position: 2 / 6; color: "#00FF00" }
                GradientStop { position: 3 / 6; color: "#00FFFF" }
                GradientStop { position: 4 / 6; color: "#0000FF" }
                GradientStop { position: 5 / 6; color: "#FF00FF" }
                GradientStop { position: 6 / 6; color: "#FF0000" }
            }
            Rectangle {
                width: 18; height: 18; radius: 9
                x: wheel.hue * hueBar.width - 9
                anchors.verticalCenter: parent.verticalCenter
                color: Qt.hsva(wheel.hue, 1, 1, 1)
                border.width: 2
                border.color: "white"
            }
            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                function pick(mouse) {
                    wheel.hue = Math.max(0, Math.min(0.9999, (mouse.x - 6) / hueBar.width))
                    wheel.emitColour()
                }
                onPressed: (mouse) => pick(mouse)
                onPositionChanged: (mouse) => pick(mouse)
            }
        }
        Rectangle {
            width: 28; height: 28; radius: 14
            color: wheel.color
            border.width: 0.5
            border.color: "#33000000"
        }
    }
}
