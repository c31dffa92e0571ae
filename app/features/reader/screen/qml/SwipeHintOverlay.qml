import QtQuick

// Where a chapter swipe leads: an arrow at the edge the finger moves towards, filled once releasing would
// change the chapter.
Item {
    id: overlay
    property var hint: ({})
    property var colors
    readonly property bool active: hint && hint.direction !== undefined
    enabled: false
    Rectangle {
        visible: overlay.active
        width: 48; height: 48; radius: 24
        anchors.verticalCenter: parent.verticalCenter
        x: overlay.active && overlay.hint.direction > 0 ? 12 + 24 * Math.min(1, overlay.hint.progress) - 24
                                                        : overlay.width - 36 - 24 * Math.min(1, overlay.hint.progress)
        opacity: overlay.active ? (overlay.hint.canGo ? Math.min(1, overlay.hint.progress) : 0.35) : 0
        color: overlay.active && overlay.hint.armed ? overlay.colors.accent : overlay.colors.surface
        border.width: 1
        border.color: overlay.colors.divider
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: overlay.active && overlay.hint.direction > 0 ? "\u2039" : "\u203A"
            font.pixelSize: 26
            color: overlay.active && overlay.hint.armed ? overlay.colors.bg : overlay.colors.text
        }
    }
}
