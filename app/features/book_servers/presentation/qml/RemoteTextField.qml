import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme

// One input of the add-server form: a label over a single-line field with rounded corners; "go" submits.
ColumnLayout {
    id: field
    property alias text: input.text
    property string label
    property bool mono: false
    property bool obscured: false
    property alias input: input
    signal submitted()
    spacing: 6
    Text {
        textFormat: Text.PlainText
        text: field.label
        font: AppTheme.font(AppTheme.sansFamily, 12.5)
        color: AppColors.textSecondary
    }
    TextField {
        id: input
        Layout.fillWidth: true
        Accessible.name: field.label
        font: AppTheme.font(field.mono ? AppTheme.monoFamily : AppTheme.sansFamily, field.mono ? 16 : 15)
        color: AppColors.text
        echoMode: field.obscured ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        inputMethodHints: Qt.ImhNoAutoUppercase | (field.mono || field.obscured ? Qt.ImhNoPredictiveText : Qt.ImhNone)
            | (field.mono ? Qt.ImhUrlCharactersOnly : Qt.ImhNone)
        leftPadding: 14
        rightPadding: 14
        topPadding: 12
        bottomPadding: 12
        background: Rectangle {
            radius: 14
            color: AppColors.surface
            border.width: 1
            border.color: input.activeFocus ? Qt.alpha(AppColors.accent, 0.6) : AppColors.border
        }
        onAccepted: field.submitted()
    }
}
