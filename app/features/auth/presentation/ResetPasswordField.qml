import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// One password input of the reset screen: a lock before the text, the eye that shows or hides both fields after
// it, and the validation message under it.
Column {
    id: root
    property string label
    property string hint
    property bool obscured: true
    property bool busy: false
    property string error
    property alias text: input.text
    signal toggled()
    signal accepted()
    spacing: 6

    function focusField() { input.forceActiveFocus() }

    Text {
        textFormat: Text.PlainText
        text: root.label
        color: AppColors.textSecondary
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
    }
    Rectangle {
        width: root.width
        height: 50
        radius: 12
        color: AppColors.surface
        border.width: input.activeFocus ? 2 : 1
        border.color: root.error !== "" ? AppColors.error : input.activeFocus ? AppColors.accent : AppColors.border
        AppIcon {
            id: lock
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            name: "lock_outline"
            size: 20
            color: AppColors.textMuted
        }
        TextField {
            id: input
            objectName: root.objectName + "Input"
            anchors.left: lock.right
            anchors.leftMargin: 8
            anchors.right: eye.left
            anchors.verticalCenter: parent.verticalCenter
            enabled: !root.busy
            echoMode: root.obscured ? TextInput.Password : TextInput.Normal
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            placeholderText: root.hint
            placeholderTextColor: AppColors.textMuted
            color: AppColors.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 15
            background: null
            onAccepted: root.accepted()
        }
        HeaderIconButton {
            id: eye
            objectName: root.objectName + "Eye"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            icon: root.obscured ? "visibility" : "visibility_off"
            enabled: !root.busy
            onTapped: root.toggled()
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: root.objectName + "Error"
        visible: root.error !== ""
        text: root.error
        color: AppColors.error
        font.family: AppTheme.sansFamily
        font.pixelSize: 12
    }
}
