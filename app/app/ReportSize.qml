import QtQuick

// Wraps one child and tells the shell its size: after each layout that changed the size, once that layout is
// over, `size` is emitted with the new size (the first layout always reports). Equal sizes report
// nothing, so a frame without change costs nothing.
Item {
    id: probe
    signal size(size value)

    implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
    implicitHeight: children.length > 0 ? children[0].implicitHeight : 0

    property bool _reportedOnce: false
    property size _reported: Qt.size(0, 0)
    property bool _pending: false

    function _schedule() {
        if (!_reportedOnce || width !== _reported.width || height !== _reported.height)
            _pending = true
    }
    function _report() {
        _pending = false
        if (_reportedOnce && width === _reported.width && height === _reported.height)
            return
        _reportedOnce = true
        _reported = Qt.size(width, height)
        probe.size(_reported)
    }

    onWidthChanged: _schedule()
    onHeightChanged: _schedule()
    Component.onCompleted: _schedule()

    // In the next turn of the event loop, once the layout pass that changed the size is over (the window's
    // own frame signals come from the render thread, where no script may run).
    Timer {
        interval: 0
        running: probe._pending
        onTriggered: probe._report()
    }
}
