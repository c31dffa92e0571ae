import QtQuick
import QtQuick.Shapes

// A message bubble's fill and outline: every corner rounded by 14 but the bottom one on the author's side, rounded
// by 4 (the user writes from the trailing edge, the team from the leading one).
Shape {
    id: shape
    property color fill
    property color stroke
    property bool trailing: true
    readonly property real r: 14
    readonly property real bottomLeft: trailing ? r : 4
    readonly property real bottomRight: trailing ? 4 : r
    anchors.fill: parent
    layer.enabled: true
    layer.samples: 4
    ShapePath {
        fillColor: shape.fill
        strokeColor: shape.stroke
        strokeWidth: 1
        startX: shape.r + 0.5
        startY: 0.5
        PathLine { x: shape.width - shape.r - 0.5; y: 0.5 }
        PathArc { x: shape.width - 0.5; y: shape.r + 0.5; radiusX: shape.r; radiusY: shape.r }
        PathLine { x: shape.width - 0.5; y: shape.height - shape.bottomRight - 0.5 }
        PathArc { x: shape.width - shape.bottomRight - 0.5; y: shape.height - 0.5; radiusX: shape.bottomRight; radiusY: shape.bottomRight }
        PathLine { x: shape.bottomLeft + 0.5; y: shape.height - 0.5 }
        PathArc { x: 0.5; y: shape.height - shape.bottomLeft - 0.5; radiusX: shape.bottomLeft; radiusY: shape.bottomLeft }
        PathLine { x: 0.5; y: shape.r + 0.5 }
        PathArc { x: shape.r + 0.5; y: 0.5; radiusX: shape.r; radiusY: shape.r }
    }
}
