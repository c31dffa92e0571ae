import QtQuick
import QtQuick.Controls
import Velmora.Theme
import VelmoraComponentsImpl

// The application's snack bar: shows what `AppNotices` is given, one notice at a time, at the bottom of the
// window above every page. A notice goes by itself after its time, also when it has an action.
Item {
    id: bar
    objectName: "appSnackBar"
    property int noticeId: 0
    property string message
    property string actionLabel
    property bool accent: false
    readonly property bool showing: noticeId !== 0
    height: showing ? box.height : 0

    Connections {
        target: AppNotices
        function onShown(id, message, actionLabel, durationMs) {
            bar.noticeId = id
            bar.message = message
            bar.actionLabel = actionLabel
            bar.accent = AppNotices.isAccent(id)
            timer.interval = durationMs > 0 ? durationMs : 4000
            timer.restart()
        }
        function onHidden() {
            timer.stop()
            bar.noticeId = 0
        }
    }
    Timer {
        id: timer
        onTriggered: {
            const id = bar.noticeId
            bar.noticeId = 0
            AppNotices.expired(id)
        }
    }

    Rectangle {
        id: box
        objectName: "appSnackBox"
        visible: bar.showing
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: Math.min(parent.width - 32, 520)
        height: Math.max(48, messageText.implicitHeight + 24)
        radius: 12
        color: bar.accent ? AppColors.accent : AppColors.text
        // The whole drawn notice holds the pointer: a press or hover beside the action never reaches the card or
        // row beneath (a shelf card's tap handler opened the novel), wherever the bar lies.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
        }
        Text {
            textFormat: Text.PlainText
            id: messageText
            objectName: "appSnackMessage"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 32 - (actionText.visible ? actionText.width + 16 : 0)
            text: bar.message
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            color: bar.accent ? AppColors.onAccent : AppColors.background
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
        }
        Text {
            textFormat: Text.PlainText
            id: actionText
            objectName: "appSnackAction"
            visible: bar.actionLabel !== ""
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: bar.actionLabel
            // The bar is drawn in the text colour, so the action reads against that, not against the page.
            color: AppColors.readableOn(AppColors.accent, box.color)
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Button
            Accessible.name: bar.actionLabel
            MouseArea {
                anchors.fill: parent
                anchors.margins: -10
                cursorShape: Qt.PointingHandCursor
                onClicked: AppNotices.runAction(bar.noticeId)
            }
        }
    }
}
