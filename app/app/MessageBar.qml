import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// A floating message at the bottom of the window with an optional action; it goes by itself after its time.
Item {
    id: bar
    height: visibleMessage ? box.height : 0
    property bool visibleMessage: false
    property string text
    property string action
    property bool isError: false
    property var actionCallback: null

    function show(message, actionText, durationMs, error, callback) {
        text = message
        action = actionText
        isError = error
        actionCallback = callback
        visibleMessage = true
        hideTimer.interval = durationMs
        hideTimer.restart()
    }

    Timer {
        id: hideTimer
        onTriggered: bar.visibleMessage = false
    }

    Rectangle {
        id: box
        visible: bar.visibleMessage
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: Math.min(parent.width - 32, 560)
        height: row.implicitHeight + 24
        radius: 12
        color: bar.isError ? Qt.rgba(0.86, 0.2, 0.2, 0.95)
                           : Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.95)
        // A press or hover anywhere on the message is its own, never the page's beneath.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
        }
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            width: parent.width - 32
            spacing: 12
            AppIcon {
                name: bar.isError ? "error_outline" : "auto_awesome"
                size: 18
                color: bar.isError ? "white" : "black"
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                textFormat: Text.PlainText
                width: parent.width - 30 - (actionButton.visible ? actionButton.width + 12 : 0)
                text: bar.text
                wrapMode: Text.Wrap
                color: bar.isError ? "white" : "black"
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                anchors.verticalCenter: parent.verticalCenter
            }
            Button {
                id: actionButton
                font.capitalization: Font.MixedCase
                visible: bar.action.length > 0
                text: bar.action
                flat: true
                anchors.verticalCenter: parent.verticalCenter
                onClicked: {
                    bar.visibleMessage = false
                    if (bar.actionCallback)
                        bar.actionCallback()
                }
            }
        }
    }
}
