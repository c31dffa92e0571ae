import QtQuick

// The grip a row is reordered by. A press on it and a drag carry the row; letting go reports how far it went,
// and the host moves the row in its model, which stores the order. The grip keeps the pointer from the press
// on: the list or page scrolling around the row never takes the drag over (that would scroll the list and
// leave the row where it was). The distance is measured in the window, so a row drawn where it is dragged
// does not move the ground under its own grip.
MouseArea {
    id: handle
    // How far the pointer has carried the row since the press, up negative; 0 at rest.
    readonly property real offset: state_.offset
    readonly property bool dragging: state_.dragging
    // Let go after a drag of `offset` pixels.
    signal dropped(real offset)
    // The drag ended without a drop (the pointer was taken by the system): the row goes back.
    signal canceled()

    preventStealing: true
    cursorShape: dragging ? Qt.ClosedHandCursor : Qt.OpenHandCursor

    QtObject {
        id: state_
        property real startY: 0
        property real offset: 0
        property bool dragging: false
        // Ended before its offset returns to 0, so a host following the offset never reads that as a move.
        function reset() {
            dragging = false
            offset = 0
        }
    }
    function sceneY(mouse) { return handle.mapToItem(null, mouse.x, mouse.y).y }

    onPressed: mouse => {
        state_.reset()
        state_.startY = sceneY(mouse)
    }
    onPositionChanged: mouse => {
        if (!pressed)
            return
        const dy = sceneY(mouse) - state_.startY
        // A small wobble of a press is not a drag yet; once it is, the row follows from where it was pressed.
        if (!state_.dragging && Math.abs(dy) >= Qt.styleHints.startDragDistance / 2)
            state_.dragging = true
        if (state_.dragging)
            state_.offset = dy
    }
    onReleased: mouse => {
        const was = state_.dragging
        const dy = sceneY(mouse) - state_.startY
        state_.reset()
        if (was)
            handle.dropped(dy)
    }
    onCanceled: {
        const was = state_.dragging
        state_.reset()
        if (was)
            handle.canceled()
    }
}
