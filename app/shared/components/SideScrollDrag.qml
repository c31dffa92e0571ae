import QtQuick

// Put inside a sideways list (a row of pills or chips wider than its window): a drag by mouse or finger scrolls
// the list, and the drag stays the list's, so the swipes around it (home tabs, shelf categories) do not take it
// over nor does the pill it started on count a tap.
DragHandler {
    id: drag
    // The list this drag scrolls: the Flickable whose content holds the handler.
    readonly property Flickable list: {
        for (let p = drag.parent; p; p = p.parent) {
            if (p instanceof Flickable)
                return p
        }
        return null
    }
    property real startX: 0

    target: null
    yAxis.enabled: false
    enabled: list !== null && list.contentWidth + list.leftMargin + list.rightMargin > list.width
    // Takes the drag from the pill under the pointer and gives it to no other handler.
    grabPermissions: PointerHandler.CanTakeOverFromItems | PointerHandler.CanTakeOverFromHandlersOfDifferentType
    onActiveChanged: {
        if (active) {
            list.cancelFlick()
            startX = list.contentX
        }
    }
    onCentroidChanged: {
        if (!active)
            return
        const moved = centroid.scenePosition.x - centroid.scenePressPosition.x
        const first = list.originX - list.leftMargin
        const last = Math.max(first, list.originX + list.contentWidth + list.rightMargin - list.width)
        list.contentX = Math.max(first, Math.min(last, startX - moved))
    }
}
