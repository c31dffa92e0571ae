import QtQuick

// A list whose model is handed over anew on every change (values rebuilt whenever their table changes). A plain
// list takes each as a new model and goes back to its top; this one returns to where the reader was. A new view
// of the data (another kind, another search) calls startOver() and begins at the top.
ListView {
    id: view
    // The place before the latest model: noted after each move, so a reset's own move to the top is noted only
    // once the place has been read for the new model.
    property real keptY: 0
    property int generation: 0
    function noteY() { keptY = contentY - originY }
    function startOver() {
        generation += 1
        keptY = 0
        positionViewAtBeginning()
    }
    onContentYChanged: Qt.callLater(noteY)
    onModelChanged: {
        const y = keptY
        const asked = generation
        if (y <= 0)
            return
        Qt.callLater(() => {
            if (asked !== view.generation)
                return
            view.contentY = view.originY + Math.max(0, Math.min(y, view.contentHeight - view.height))
            view.keptY = y
        })
    }
}
