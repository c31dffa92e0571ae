import QtQuick
import VelmoraComponentsImpl

// Hands its content to the side strip's dock action slot instead of drawing it in place; outside the strip it
// shows nothing. The strip publishes its slot through SideStripScope.
Item {
    id: root
    property real slotHeight: 44
    default property alias content: holder.data
    readonly property SideStripScope strip: ComponentRules.sideStrip(root)
    width: 0
    height: 0
    Item {
        id: holder
        parent: root.strip && root.strip.dockSlot ? root.strip.dockSlot : root
        visible: root.strip !== null && root.strip.dockSlot !== null
        width: childrenRect.width
        height: Math.max(root.slotHeight, childrenRect.height)
    }
}
