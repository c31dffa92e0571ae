import QtQuick

// A list whose header grows as its parts arrive (a service's answers, a late picture, a nameplate). A plain list
// keeps its offset when the header above its first row grows, so a page would show itself opened part-way into
// its header; until the user scrolls, this one goes back to its top instead.
ListView {
    id: view
    property bool userScrolled: false
    onMovementStarted: userScrolled = true
    Connections {
        target: view.headerItem
        function onHeightChanged() {
            if (!view.userScrolled)
                Qt.callLater(view.positionViewAtBeginning)
        }
    }
}
