import QtQuick
import QtQuick.Shapes

// A shield, filled (the icon font's "shield") or outlined. The icon font has only the filled face; the outline
// is the same shield drawn as a 2-unit rim on the font's 24-unit grid.
Item {
    id: root
    property bool filled: true
    property real size: 24
    property color color: "black"
    width: size
    height: size
    Accessible.ignored: true
    AppIcon {
        objectName: "shieldFilled"
        visible: root.filled
        name: "shield"
        size: root.size
        color: root.color
    }
    Shape {
        objectName: "shieldOutlined"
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
                path: "M12,2L4,5v6.09c0,5.05,3.41,9.76,8,10.91c4.59,-1.15,8,-5.86,8,-10.91V5L12,2z M12,4.14l6,2.25v4.7c0,4,-2.55,7.7,-6,8.83c-3.45,-1.13,-6,-4.82,-6,-8.83v-4.7L12,4.14z"
            }
        }
    }
}
