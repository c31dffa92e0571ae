import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// Lifts a card by 1.2 % of its height while the mouse is over it (not with animations disabled); always shows
// the click cursor.
Item {
    id: root
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    Item {
        id: holder
        width: root.width
        height: root.height
        y: hover.hovered && !UiSwitches.animationsDisabled ? -0.012 * root.height : 0
        Behavior on y {
            NumberAnimation { duration: 160; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
}
