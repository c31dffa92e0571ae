import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components
import Velmora.L10n

// Asks for the password of a password-protected comic. `answered` gives the text exactly as typed (blanks kept),
// or nothing when the user cancels or closes the dialog; Unlock stays off while the field is empty.
Dialog {
    id: dialog
    objectName: "comicPasswordDialog"
    property string name
    property bool wrongPassword: false
    property bool obscured: true
    property bool settled: false
    signal answered(var password)

    function ask(title, wrong) {
        name = title
        wrongPassword = wrong
        obscured = true
        field.text = ""
        settled = false
        open()
    }
    function unlock() {
        if (field.text.length === 0 || settled)
            return
        settled = true
        answered(field.text)
        close()
    }

    modal: true
    width: Math.min(420, parent ? parent.width - 32 : 420)
    title: AppLocalizations.of.tr("booksComicPasswordTitle")
    standardButtons: Dialog.NoButton
    onOpened: field.forceActiveFocus()
    // In the app's own colours, whatever the window's style theme, and without the style's elevation effect
    // (which the software renderer does not draw, leaving the body see-through).
    Material.theme: AppTheme.materialTheme
    Material.accent: AppColors.accent
    background: Rectangle {
        color: AppColors.surfaceRaised
        radius: 16
        border.width: 1
        border.color: AppColors.border
    }
    header: Label {
        textFormat: Text.PlainText
        objectName: "comicPasswordTitle"
        text: dialog.title
        leftPadding: 24
        rightPadding: 24
        topPadding: 22
        elide: Label.ElideRight
        color: AppColors.text
        font.family: AppTheme.sansFamily
        font.pixelSize: 18
        font.weight: Font.DemiBold
    }

    contentItem: Column {
        spacing: 12
        Text {
            textFormat: Text.PlainText
            width: dialog.availableWidth
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr("booksComicPasswordBody", dialog.name)
            color: AppColors.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 15
        }
        Column {
            width: dialog.availableWidth
            spacing: 4
            Item {
                width: parent.width
                height: field.implicitHeight
                TextField {
                    id: field
                    objectName: "comicPasswordField"
                    background: FilledFieldBackground {}
                    topPadding: 12
                    bottomPadding: 12
                    leftPadding: 12
                    rightPadding: 12
                    anchors.left: parent.left
                    anchors.right: eye.left
                    echoMode: dialog.obscured ? TextInput.Password : TextInput.Normal
                    passwordCharacter: "•"
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    placeholderText: AppLocalizations.of.tr("settingsAccountPasswordLabel")
                    placeholderTextColor: AppColors.textMuted
                    color: AppColors.text
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 15
                    onAccepted: dialog.unlock()
                }
                HeaderIconButton {
                    id: eye
                    objectName: "comicPasswordEye"
                    anchors.right: parent.right
                    anchors.verticalCenter: field.verticalCenter
                    icon: dialog.obscured ? "visibility" : "visibility_off"
                    onTapped: dialog.obscured = !dialog.obscured
                    tooltip: dialog.obscured ? AppLocalizations.of.tr("booksComicPasswordShow")
                                             : AppLocalizations.of.tr("booksComicPasswordHide")
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "comicPasswordWrong"
                visible: dialog.wrongPassword
                text: AppLocalizations.of.tr("booksComicPasswordWrongHint")
                color: AppColors.error
                font.family: AppTheme.sansFamily
                font.pixelSize: 12
            }
        }
    }
    footer: DialogButtonBox {
        background: Item {}
        // Both read as the catalogue writes them, not in the control style's capitals.
        Button {
            objectName: "comicPasswordCancel"
            flat: true
            font.capitalization: Font.MixedCase
            text: AppLocalizations.of.tr("commonCancel")
            onClicked: dialog.close()
        }
        Button {
            objectName: "comicPasswordUnlock"
            font.capitalization: Font.MixedCase
            text: AppLocalizations.of.tr("booksComicPasswordUnlock")
            enabled: field.text.length > 0
            onClicked: dialog.unlock()
        }
    }
    onClosed: { if (!settled) { settled = true; answered(null) } }
}
