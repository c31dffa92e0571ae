pragma Singleton
import QtQuick

// The areas that the controls floating in a corner of the window (the soundscape's pill) keep clear of: a page's
// bottom-anchored actions (a save bar, a message bar, a selection bar, a detail page's read bar) while they show.
// An area claims itself through FloatingClearanceArea; a floating control reads `topWithin`, bound to `revision`.
QtObject {
    id: clearance
    property int revision: 0
    property var areas: []

    function claim(area) {
        if (areas.indexOf(area) < 0)
            areas.push(area)
        moved()
    }
    function release(area) {
        const at = areas.indexOf(area)
        if (at >= 0)
            areas.splice(at, 1)
        moved()
    }
    // Counted at once and again once a page's entry or a bar's slide has had time to settle, since positions in
    // the window are read, not watched.
    function moved() {
        revision += 1
        settle.restart()
    }
    // The top edge, in `item`'s coordinates, of the highest area shown in item's window whose width meets the
    // span [left, right] of item's coordinates; `fallback` when none does.
    function topWithin(item, left, right, fallback) {
        let top = fallback
        if (!item || !item.Window.window)
            return top
        for (const area of areas) {
            if (!area || !area.claiming || area.Window.window !== item.Window.window)
                continue
            const box = area.mapToItem(item, 0, 0, area.width, area.height)
            if (box.x >= right || box.x + box.width <= left)
                continue
            top = Math.min(top, box.y)
        }
        return top
    }

    property Timer settle: Timer {
        interval: 450
        onTriggered: clearance.revision += 1
    }
}
