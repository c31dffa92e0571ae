import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components

// A labelled input with an underline: hairline normally, accent while focused, the error colour with the
// message under it while `error` is set.
Column {
    id: root
    property string label
    property alias text: input.text
    property alias placeholder: input.placeholderText
    // The hint's colour; a sheet may soften it further.
    property color placeholderColor: AppColors.textMuted
    property string icon
    property bool secret: false
    property string error: ""
    property alias input: input
    // A field checked as it is typed (an address, a typed confirmation): the icon, the cursor and the focused
    // underline take `confirmColor` once the text passes, and stay quiet (no accent) until then.
    property bool confirmation: false
    property bool confirmed: false
    property color confirmColor: "#C97B6B"
    readonly property color leadColor: confirmation ? (confirmed ? confirmColor : AppColors.textMuted)
                                                    : (input.activeFocus ? AppColors.accent : AppColors.textMuted)
    readonly property color focusColor: confirmation ? (confirmed ? confirmColor : AppColors.border) : AppColors.accent
    // The text cursor (and selection): the accent, or for a checked field the colour it turns once the text
    // passes. A field that names its own (the removal confirmation's danger colour) keeps it while typing.
    property color cursorColor: confirmation && confirmed ? confirmColor : AppColors.accent
    default property alias suffix: suffixHolder.data
    signal accepted()
    spacing: 4
    width: parent ? parent.width : 0

    Text {
        textFormat: Text.PlainText
        text: root.label.toUpperCase()
        font.family: AppTheme.monoFamily
        font.pixelSize: 10
        font.letterSpacing: AppTheme.tracking(1.2, text)
        color: AppColors.textMuted
    }
    Item {
        width: parent.width
        height: 44
        AppIcon { id: lead; anchors.verticalCenter: parent.verticalCenter; name: root.icon; size: 18; color: root.leadColor }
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
            placeholderTextColor: root.placeholderColor
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | (root.secret ? Qt.ImhSensitiveData : 0)
            Material.accent: root.cursorColor
            background: Item {}
            onAccepted: root.accepted()
        }
        Row { id: suffixHolder; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: root.error.length > 0 ? 1.5 : input.activeFocus ? (root.confirmation ? 1.2 : 1.5) : 0.8
            color: root.error.length > 0 ? "#C97B6B" : (input.activeFocus ? root.focusColor : AppColors.hairline)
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
