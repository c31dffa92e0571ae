pragma Singleton
import QtQuick

// Where a row dragged by its grip (ReorderHandle) lands.
QtObject {
    // The slot a row lands in when its grip is let go `offset` pixels from where it was, in a list view whose
    // rows may differ in height: before the row under the dragged row's centre, or after it past that row's
    // middle; 0 above the first row, the count below the last. A slot is a gap between the rows as they were.
    function landingSlot(view, row, offset) {
        const centre = row.y + row.height / 2 + offset
        const at = view.indexAt(row.x + 1, centre)
        if (at < 0)
            return centre < row.y ? 0 : view.count
        const target = view.itemAtIndex(at)
        return target && centre > target.y + target.height / 2 ? at + 1 : at
    }
}
