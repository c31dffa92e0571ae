import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// A labelled input with an underline: hairline normally, accent while focused, the error colour with the
// message under it while `error` is set.
Column {
    id: root
    property string label
    property alias text: input.text
    property alias placeholder: input.placeholderText
    property string icon
    property bool secret: false
    property string error: ""
    property alias input: input
    default property alias suffix: suffixHolder.data
    signal accepted()
    spacing: 4
    width: parent ? parent.width : 0

    Text {
        textFormat: Text.PlainText
        text: root.label.toUpperCase()
        font.family: AppTheme.monoFamily
        font.pixelSize: 10
        font.letterSpacing: 1.2
        color: AppColors.textMuted
    }
    Item {
        width: parent.width
        height: 44
        AppIcon { id: lead; anchors.verticalCenter: parent.verticalCenter; name: root.icon; size: 18; color: input.activeFocus ? AppColors.accent : AppColors.textMuted }
        TextField {
            id: input
            anchors.left: lead.right
            anchors.leftMargin: 8
            anchors.right: suffixHolder.left
            anchors.verticalCenter: parent.verticalCenter
            echoMode: root.secret ? TextInput.Password : TextInput.Normal
            passwordCharacter: "•"
            font.family: AppTheme.sansFamily
            font.pixelSize: 15
            color: AppColors.text
            placeholderTextColor: AppColors.textMuted
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | (root.secret ? Qt.ImhSensitiveData : 0)
            background: Item {}
            onAccepted: root.accepted()
        }
        Row { id: suffixHolder; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: input.activeFocus || root.error.length > 0 ? 1.5 : 0.8
            color: root.error.length > 0 ? "#C97B6B" : (input.activeFocus ? AppColors.accent : AppColors.hairline)
        }
    }
    Text {
        textFormat: Text.PlainText
        visible: root.error.length > 0
        text: root.error
        font.family: AppTheme.sansFamily
        font.pixelSize: 11
        color: "#C97B6B"
    }
}
