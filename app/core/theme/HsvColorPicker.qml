import QtQuick

// A saturation-and-value area above a hue slider, no opacity control. `color` is the picked colour; `picked`
// reports every change the user makes. setColor() moves the picker without reporting.
Item {
    id: root

    property real hue: 0
    property real saturation: 1
    property real value: 1
    readonly property color color: Qt.hsva(hue, saturation, value, 1)
    property real areaRadius: 10

    signal picked(color color)

    function setColor(c) {
        hue = c.hsvHue < 0 ? 0 : c.hsvHue
        saturation = c.hsvSaturation
        value = c.hsvValue
    }

    function clamp01(x) {
        return Math.max(0, Math.min(1, x))
    }

    implicitWidth: 300
    implicitHeight: area.height + 16 + hueTrack.height

    Item {
        id: area
        width: root.width
        height: root.width * 0.7

        Rectangle {
            anchors.fill: parent
            radius: root.areaRadius
            color: Qt.hsva(root.hue, 1, 1, 1)
        }
        Rectangle {
            anchors.fill: parent
            radius: root.areaRadius
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#FFFFFFFF" }
                GradientStop { position: 1; color: "#00FFFFFF" }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: root.areaRadius
            gradient: Gradient {
                GradientStop { position: 0; color: "#00000000" }
                GradientStop { position: 1; color: "#FF000000" }
            }
        }
        Rectangle {
            width: 20
            height: 20
            radius: 10
            x: root.saturation * area.width - width / 2
            y: (1 - root.value) * area.height - height / 2
            color: root.color
            border.color: "white"
            border.width: 2
        }
        MouseArea {
            anchors.fill: parent
            preventStealing: true
            function pick(mouse) {
                root.saturation = root.clamp01(mouse.x / width)
                root.value = 1 - root.clamp01(mouse.y / height)
                root.picked(root.color)
            }
            onPressed: mouse => pick(mouse)
            onPositionChanged: mouse => pick(mouse)
        }
    }

    Rectangle {
        id: hueTrack
        anchors.top: area.bottom
        anchors.topMargin: 16
        width: root.width
        height: 14
        radius: 7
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
            width: 20
            height: 20
            radius: 10
            anchors.verticalCenter: parent.verticalCenter
            x: root.hue * hueTrack.width - width / 2
            color: root.color
            border.color: "white"
            border.width: 2
        }
        MouseArea {
            anchors.fill: parent
            anchors.margins: -6
            preventStealing: true
            function pick(mouse) {
                root.hue = root.clamp01((mouse.x - 6) / hueTrack.width)
                root.picked(root.color)
            }
            onPressed: mouse => pick(mouse)
            onPositionChanged: mouse => pick(mouse)
        }
    }
}
