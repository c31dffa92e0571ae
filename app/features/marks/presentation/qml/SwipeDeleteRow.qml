import QtQuick
import Velmora.Components
import Velmora.Theme

// A list row that is swiped from its end edge towards its start to delete it: the trash shows behind it, and
// past a third of the width the row asks `confirm(done)` (done(true) deletes); anything else springs back.
Item {
    id: row
    default property alias content: holder.data
    // function (done) — asks the user; calls done(true) to delete. Null: no swipe.
    property var confirm: null
    signal deleteConfirmed()
    readonly property bool swiping: drag.active || holder.x < 0
    implicitHeight: holder.childrenRect.height
    height: implicitHeight
    clip: true

    // Only the strip the row has uncovered: rows drawn in see-through colours would otherwise show it through.
    Rectangle {
        objectName: "swipeDeleteBackground"
        x: row.width + holder.x
        width: -holder.x
        height: parent.height
        clip: true
        visible: holder.x < 0
        color: Qt.rgba(0xC9 / 255, 0x7B / 255, 0x6B / 255, 0.85)
        AppIcon {
            name: "delete"; size: 22; color: "white"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Item {
        id: holder
        width: row.width
        height: row.height
        Behavior on x {
            enabled: !drag.active
            NumberAnimation { duration: UiSwitches.animationsDisabled ? 0 : 160; easing.type: Easing.OutCubic }
        }
    }
    DragHandler {
        id: drag
        enabled: row.confirm !== null
        target: holder
        yAxis.enabled: false
        xAxis.minimum: -row.width
        xAxis.maximum: 0
        onActiveChanged: {
            if (active)
                return
            if (holder.x > -row.width / 3) {
                holder.x = 0
                return
            }
            holder.x = -row.width
            row.confirm(function (ok) {
                if (ok)
                    row.deleteConfirmed()
                else
                    holder.x = 0
            })
        }
    }
}
