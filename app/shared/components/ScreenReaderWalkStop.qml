import QtQuick

// One entry of a walked list, in the entry's place: as wide as the list and as high as the entry while the entry
// shows (a hidden entry leaves a stop of no height, which a column passes over without spacing).
ScreenReaderAutoScroll {
    id: stop
    readonly property bool walkStop: true
    property Item entry
    property Item span
    width: span ? span.width : (entry ? entry.width : 0)
    height: entry && entry.visible ? entry.height : 0
    activeFocusOnTab: entry !== null && entry.visible
    // A hidden entry is no stop.
    Accessible.ignored: !(entry !== null && entry.visible)
}
