import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as Effects

// A demo cover on a scene: the bundled picture for its id, cut like a book (the spine side tighter, the
// fore-edge rounder).
Item {
    id: root
    property string coverId
    property real radius: 4
    Image {
        id: picture
        anchors.fill: parent
        source: "qrc:/assets/onboarding/covers/" + root.coverId + ".webp"
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: 256
        smooth: true
        mipmap: true
        visible: false
    }
    Effects.OpacityMask {
        anchors.fill: parent
        source: picture
        maskSource: Shape {
            width: root.width
            height: root.height
            layer.enabled: true
            layer.samples: 4
            readonly property real l: 0.6 * root.radius
            readonly property real r: 1.6 * root.radius
            ShapePath {
                strokeWidth: -1
                fillColor: "black"
                startX: parent.l; startY: 0
                PathLine { x: root.width - parent.r; y: 0 }
                PathArc { x: root.width; y: parent.r; radiusX: parent.r; radiusY: parent.r }
                PathLine { x: root.width; y: root.height - parent.r }
                PathArc { x: root.width - parent.r; y: root.height; radiusX: parent.r; radiusY: parent.r }
                PathLine { x: parent.l; y: root.height }
                PathArc { x: 0; y: root.height - parent.l; radiusX: parent.l; radiusY: parent.l }
                PathLine { x: 0; y: parent.l }
                PathArc { x: parent.l; y: 0; radiusX: parent.l; radiusY: parent.l }
            }
        }
    }
}
