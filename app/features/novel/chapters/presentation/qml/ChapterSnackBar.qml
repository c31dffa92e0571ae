import QtQuick
import QtQuick.Controls
import Velmora.Theme

// A floating snack bar at the bottom of the window; a new message replaces the one on show.
Popup {
    id: bar
    property string message
    objectName: "chapterSnackBar"
    parent: Overlay.overlay
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height - 24 : 0
    width: Math.min(520, (parent ? parent.width : 400) - 32)
    padding: 14
    background: Rectangle { radius: 10; color: AppColors.dark ? "#E8E2D6" : "#2B2722" }
    contentItem: Text {
        text: bar.message
        color: AppColors.dark ? "#1C1A17" : "#F4EFE6"
        font.family: AppTheme.sansFamily
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }
    function show(text, durationMs) {
        message = text
        timer.interval = durationMs
        timer.restart()
        open()
    }
    function hide() {
        timer.stop()
        close()
    }
    Timer { id: timer; onTriggered: bar.close() }
}
