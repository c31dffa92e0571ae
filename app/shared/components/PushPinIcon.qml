import QtQuick
import QtQuick.Shapes

// A push pin, filled (the icon font's "push_pin") or outlined. The icon font has only the filled face; the
// outline is the same pin's outlined face from Google's Material icons (Apache 2.0), on its 24-unit grid.
Item {
    id: root
    property bool filled: true
    property real size: 24
    property color color: "black"
    width: size
    height: size
    Accessible.ignored: true
    AppIcon {
        objectName: "pinFilled"
        visible: root.filled
        name: "push_pin"
        size: root.size
        color: root.color
    }
    Shape {
        objectName: "pinOutlined"
        visible: !root.filled
        anchors.fill: parent
        antialiasing: true
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            scale: Qt.size(root.size / 24, root.size / 24)
            strokeWidth: -1
            fillColor: root.color
            fillRule: ShapePath.OddEvenFill
            PathSvg {
                path: "M14,4v5c0,1.12,0.37,2.16,1,3H9c0.65-0.86,1-1.9,1-3V4H14 M17,2H7C6.45,2,6,2.45,6,3c0,0.55,0.45,1,1,1l1,0v5c0,1.66-1.34,3-3,3v2h5.97v7l1,1l1-1v-7H19v-2c-1.66,0-3-1.34-3-3V4l1,0c0.55,0,1-0.45,1-1C18,2.45,17.55,2,17,2L17,2z"
            }
        }
    }
}
