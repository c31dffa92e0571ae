import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Auth

// "/auth/reset-password": after a password-reset link, the user chooses a new password and is signed in with it.
Rectangle {
    id: page
    property var args
    objectName: "resetPasswordScreen"
    color: AppColors.background

    ResetPasswordModel {
        id: model
        onSucceeded: (message) => {
            failureBar.visible = false
            AppNotices.showAccentText(message, 6000)
        }
        onFailed: (message) => {
            AppNotices.hideCurrent()
            failureBar.text = message
            failureBar.visible = true
        }
    }

    function submit() {
        page.forceActiveFocus()
        failureBar.visible = false
        model.submit(newField.text, confirmField.text)
    }

    Item {
        id: header
        width: parent.width
        height: 56
        HeaderIconButton {
            objectName: "resetClose"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            icon: "close"
            enabled: !model.busy
            opacity: enabled ? 1 : 0.4
            onTapped: model.close()
        }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: AppLocalizations.of.tr("authSetNewPasswordTitle")
            color: AppColors.text
            font.family: AppTheme.serifFamily
            font.pixelSize: 19
        }
    }

    Flickable {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: form.height + 48
        clip: true
        interactive: contentHeight > height

        Column {
            id: form
            width: Math.min(parent.width - 48, 440)
            x: (parent.width - width) / 2
            y: 24
            spacing: 16

            Rectangle {
                width: 72
                height: 72
                radius: 36
                anchors.horizontalCenter: parent.horizontalCenter
                color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.14)
                AppIcon {
                    anchors.centerIn: parent
                    name: "lock_reset"
                    size: 34
                    color: AppColors.accent
                }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("authChooseNewPasswordHeadline")
                color: AppColors.text
                font.family: AppTheme.serifFamily
                font.pixelSize: 24
            }
            Text {
                objectName: "resetSubtitle"
                textFormat: Text.PlainText
                // Wrapped into lines of like length, so a short last word never stands alone under the rest.
                width: ComponentRules.balancedTextWidth(text, font, parent.width)
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("authChooseNewPasswordSubtitle")
                color: AppColors.textSecondary
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                font.italic: true
            }
            Item { width: 1; height: 4 }
            ResetPasswordField {
                id: newField
                objectName: "newPasswordField"
                width: parent.width
                label: AppLocalizations.of.tr("authNewPasswordLabel")
                hint: AppLocalizations.of.tr("settingsAccountPasswordHintRegister")
                obscured: model.obscured
                busy: model.busy
                error: model.newPasswordError
                onToggled: model.toggleObscured()
                onAccepted: confirmField.focusField()
            }
            ResetPasswordField {
                id: confirmField
                objectName: "confirmPasswordField"
                width: parent.width
                label: AppLocalizations.of.tr("authConfirmPasswordLabel")
                hint: AppLocalizations.of.tr("authConfirmPasswordHint")
                obscured: model.obscured
                busy: model.busy
                error: model.confirmError
                onToggled: model.toggleObscured()
                onAccepted: page.submit()
            }
            Rectangle {
                id: submitButton
                objectName: "resetSubmit"
                width: parent.width
                height: 50
                radius: 14
                color: AppColors.accent
                opacity: model.busy ? 0.7 : 1
                Accessible.role: Accessible.Button
                Accessible.name: AppLocalizations.of.tr("authUpdatePassword")
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    visible: !model.busy
                    text: AppLocalizations.of.tr("authUpdatePassword")
                    color: AppColors.onAccent
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                StyledBusyIndicator {
                    objectName: "resetSpinner"
                    // On the accent-coloured button the spinner takes the button's text colour.
                    Material.accent: AppColors.onAccent
                    anchors.centerIn: parent
                    width: 26
                    height: 26
                    visible: model.busy
                    running: visible
                }
                TapHandler {
                    enabled: !model.busy
                    onTapped: page.submit()
                }
            }
        }
    }

    // A failure stays until the user closes it; the typed passwords stay for another try.
    Rectangle {
        id: failureBar
        objectName: "resetFailure"
        property alias text: failureText.text
        visible: false
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: Math.max(52, failureText.implicitHeight + 24)
        radius: 10
        color: AppColors.error
        Text {
            textFormat: Text.PlainText
            id: failureText
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: okButton.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.Wrap
            color: "white"
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
        }
        Text {
            textFormat: Text.PlainText
            id: okButton
            objectName: "resetFailureOk"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: AppLocalizations.of.tr("commonOk")
            color: "white"
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            TapHandler { onTapped: failureBar.visible = false }
        }
    }
}
