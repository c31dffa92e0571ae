import QtQuick
import Qt5Compat.GraphicalEffects as Effects
import Velmora.Theme
import Velmora.Onboarding

// A book page on a scene: paper, tight corners on the spine side and round ones on the fore-edge, a soft
// shadow (#40000000, 8 down, blurred 18); padding 18 across and 14 down.
Item {
    id: root
    default property alias content: inner.data
    property real fixedHeight: -1
    height: fixedHeight >= 0 ? fixedHeight : inner.childrenRect.height + 28
    Effects.RectangularGlow { // shadow: the glow reaches as far as the blur, a Gaussian of half of it
        objectName: "stagePageShadow"
        y: 8
        width: root.width
        height: root.height
        glowRadius: 18
        spread: 0
        cornerRadius: 8 + glowRadius
        color: "#40000000"
    }
    Rectangle { // the paper: round on the right, nearly square on the left
        anchors.fill: parent
        radius: 12
        color: "#FFF1E8D4"
        Rectangle {
            width: 14
            height: parent.height
            radius: 4
            color: parent.color
        }
    }
    Item {
        id: inner
        x: 18
        y: 14
        width: root.width - 36
        height: root.height - 28
    }
}
