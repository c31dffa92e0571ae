import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// A floating snack bar at the bottom of the window, with an optional action (Undo); a new message replaces the
// one on show. It stands above a page's bottom action bar (the novel page's Download and Read) while one shows.
Popup {
    id: bar
    property string message
    property string actionText
    property var action: null
    objectName: "chapterSnackBar"
    parent: Overlay.overlay
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    x: parent ? Math.round((parent.width - width) / 2) : 0
    readonly property real clearTop: FloatingClearance.revision >= 0 && parent
                                     ? FloatingClearance.topWithin(parent, x, x + width, parent.height) : 0
    y: parent ? Math.min(parent.height - 24, clearTop - 12) - height : 0
    width: Math.min(520, (parent ? parent.width : 400) - 32)
    padding: 14
    background: Rectangle { id: snackPlate; radius: 10; color: AppColors.dark ? "#E8E2D6" : "#2B2722" }
    contentItem: Item {
        implicitHeight: Math.max(messageText.implicitHeight, actionLabel.visible ? actionLabel.implicitHeight : 0)
        Text {
            textFormat: Text.PlainText
            id: messageText
            anchors.left: parent.left
            anchors.right: actionLabel.visible ? actionLabel.left : parent.right
            anchors.rightMargin: actionLabel.visible ? 12 : 0
            anchors.verticalCenter: parent.verticalCenter
            text: bar.message
            color: AppColors.dark ? "#1C1A17" : "#F4EFE6"
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        Text {
            textFormat: Text.PlainText
            id: actionLabel
            objectName: "snackAction"
            visible: bar.actionText !== ""
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: bar.actionText
            color: AppColors.readableOn(AppColors.accent, snackPlate.color)
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            MouseArea {
                anchors.fill: parent
                anchors.margins: -8
                cursorShape: Qt.PointingHandCursor
                onClicked: bar.runAction()
            }
            Accessible.role: Accessible.Button
            Accessible.name: bar.actionText
        }
    }
    // `actionText` and `action` are optional: without them the bar only shows the message.
    function show(text, durationMs, actionText, action) {
        message = text
        bar.actionText = actionText || ""
        bar.action = action || null
        timer.interval = durationMs
        timer.restart()
        open()
    }
    function runAction() {
        const run = bar.action
        bar.action = null
        hide()
        if (run)
            run()
    }
    function hide() {
        timer.stop()
        close()
    }
    Timer { id: timer; onTriggered: bar.close() }
}
