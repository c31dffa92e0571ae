import QtQuick
import Velmora.Theme

// The page's snack bar: one message at a time near the bottom edge, gone after its duration.
Rectangle {
    id: toast
    property string text
    function show(message, durationMs) {
        text = message
        hideTimer.interval = durationMs > 0 ? durationMs : 4000
        hideTimer.restart()
        visible = true
    }
    visible: false
    z: 10
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 24
    width: Math.min(label.implicitWidth + 32, parent.width - 32)
    height: label.implicitHeight + 20
    radius: 8
    color: AppColors.dark ? "#E6E1D6" : "#2B2A27"
    Text {
        textFormat: Text.PlainText
        id: label
        anchors.centerIn: parent
        width: parent.width - 32
        text: toast.text
        wrapMode: Text.Wrap
        color: AppColors.dark ? "#1B1A18" : "#F4F1EA"
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
    }
    Timer {
        id: hideTimer
        onTriggered: toast.visible = false
    }
}
