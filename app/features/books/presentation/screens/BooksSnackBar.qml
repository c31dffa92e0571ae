import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Books

// The books screens' snack bar: the controller's message for four seconds, with its action (undo).
Rectangle {
    id: snack
    objectName: "booksSnack"
    required property BooksTabController controller
    property string message
    property string actionLabel
    visible: false
    z: 10
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    width: Math.min(parent.width - 32, 520)
    height: 48
    radius: 12
    color: AppColors.text
    Connections {
        target: snack.controller
        function onSnack(message, actionLabel) {
            snack.message = message
            snack.actionLabel = actionLabel
            snack.visible = true
            timer.restart()
        }
    }
    Timer {
        id: timer
        interval: 4000
        onTriggered: { snack.visible = false; snack.controller.dismissSnack() }
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: snack.message; elide: Text.ElideRight; color: AppColors.background; font.pixelSize: 14 }
        Button {
            objectName: "booksSnackAction"
            visible: snack.actionLabel !== ""
            flat: true
            contentItem: Text { textFormat: Text.PlainText; text: snack.actionLabel; color: AppColors.readableOn(AppColors.accent, snack.color); font.pixelSize: 14; font.weight: Font.Medium }
            onClicked: { snack.visible = false; timer.stop(); snack.controller.snackAction() }
        }
    }
}
