import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// A short message at the bottom of the window, above everything else on it and above a page's bottom action
// bar (the novel page's Download and Read) while one shows.
Popup {
    id: bar
    objectName: "metaSnackBar"
    property string message
    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    readonly property real clearTop: FloatingClearance.revision >= 0 && parent
                                     ? FloatingClearance.topWithin(parent, x, x + width, parent.height) : 0
    y: parent ? Math.min(parent.height - 24, clearTop - 12) - height : 0
    width: parent ? Math.min(parent.width - 32, 480) : 320
    height: 48
    padding: 0
    closePolicy: Popup.NoAutoClose
    modal: false
    focus: false
    background: Rectangle { radius: 12; color: AppColors.text }
    contentItem: Text {
        textFormat: Text.PlainText
        leftPadding: 16; rightPadding: 16
        verticalAlignment: Text.AlignVCenter
        text: bar.message
        elide: Text.ElideRight
        color: AppColors.background
        font.pixelSize: 14
    }
    Timer { id: timer; onTriggered: bar.close() }
    function show(text, durationMs) {
        message = text
        timer.interval = durationMs || 2000
        open()
        timer.restart()
    }
}
