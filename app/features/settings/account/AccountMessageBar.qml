import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// The account screen's message bar, one message at a time: a failure on the danger colour stays until its OK is
// pressed; a confirmation on the accent colour goes by itself after 8 seconds.
Rectangle {
    id: messageBar
    objectName: "errorBar"
    property string message
    property bool failure: true
    function showError(text) {
        message = text
        failure = true
        hideTimer.stop()
        visible = true
    }
    function showInfo(text) {
        message = text
        failure = false
        visible = true
        hideTimer.restart()
    }
    visible: false
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    // How much of the bottom the page keeps clear (the system inset).
    property real bottomInset: 0
    anchors.bottomMargin: 16 + bottomInset
    width: Math.min(parent.width - 32, 560)
    height: Math.max(48, errorText.implicitHeight + 24)
    radius: 10
    color: failure ? Qt.rgba(0xC9 / 255, 0x7B / 255, 0x6B / 255, 0.92)
                   : Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.92)
    // Over the page: a press on the bar stays with the bar.
    MouseArea { anchors.fill: parent; hoverEnabled: true }
    // The soundscape's pill stands above the bar while it shows, not over its OK.
    FloatingClearanceArea {}
    Timer {
        id: hideTimer
        objectName: "messageBarTimer"
        interval: 8000
        onTriggered: messageBar.visible = false
    }
    Text {
        textFormat: Text.PlainText
        id: errorText
        objectName: "errorBarText"
        x: 16
        width: parent.width - 32 - (okButton.visible ? okButton.width : 0)
        anchors.verticalCenter: parent.verticalCenter
        text: messageBar.message
        wrapMode: Text.Wrap
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
        color: messageBar.failure ? "white" : "black"
    }
    Text {
        textFormat: Text.PlainText
        id: okButton
        objectName: "errorBarOk"
        visible: messageBar.failure
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: AppLocalizations.of.tr("commonOk")
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: "white"
        MouseArea { anchors.fill: parent; anchors.margins: -8; cursorShape: Qt.PointingHandCursor; onClicked: messageBar.visible = false }
    }
}
