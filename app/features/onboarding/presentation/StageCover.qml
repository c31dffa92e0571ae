import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as Effects

// A demo cover on a scene: the bundled picture for its id, cut like a book (the spine side tighter, the
// fore-edge rounder). Where the renderer runs no shaders the picture is shown uncut.
Item {
    id: root
    property string coverId
    property real radius: 4
    readonly property bool masked: root.GraphicsInfo.api !== GraphicsInfo.Software
    Image {
        id: picture
        anchors.fill: parent
        source: "qrc:/assets/onboarding/covers/" + root.coverId + ".webp"
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: 256
        smooth: true
        mipmap: true
        visible: !root.masked
    }
    Shape {
        visible: false
        id: bookShape
        width: root.width
        height: root.height
        layer.enabled: true
        layer.samples: 4
        readonly property real l: 0.6 * root.radius
        readonly property real r: 1.6 * root.radius
        ShapePath {
            strokeWidth: -1
            fillColor: "black"
            startX: bookShape.l; startY: 0
            PathLine { x: root.width - bookShape.r; y: 0 }
            PathArc { x: root.width; y: bookShape.r; radiusX: bookShape.r; radiusY: bookShape.r }
            PathLine { x: root.width; y: root.height - bookShape.r }
            PathArc { x: root.width - bookShape.r; y: root.height; radiusX: bookShape.r; radiusY: bookShape.r }
            PathLine { x: bookShape.l; y: root.height }
            PathArc { x: 0; y: root.height - bookShape.l; radiusX: bookShape.l; radiusY: bookShape.l }
            PathLine { x: 0; y: bookShape.l }
            PathArc { x: bookShape.l; y: 0; radiusX: bookShape.l; radiusY: bookShape.l }
        }
    }
    Effects.OpacityMask {
        visible: root.masked
        anchors.fill: parent
        source: picture
        maskSource: bookShape
    }
}
