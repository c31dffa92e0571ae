import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Settings.Account

// The sign-in e-mail sheet ("magic") and the forgotten-password sheet ("forgot"): the same e-mail field and
// shape check, different texts. Closes with the trimmed e-mail, or nothing when cancelled or dismissed.
AdaptiveSheet {
    id: sheet
    objectName: kind === "magic" ? "magicLinkSheet" : "forgotPasswordSheet"
    property string kind: "magic"
    property string initialEmail: ""
    property AccountScreenModel account
    signal submitted(string email)
    isScrollControlled: true
    barrierColor: Qt.rgba(0, 0, 0, 0.55)
    hasBackgroundColor: true
    backgroundColor: AppColors.background
    onFinished: (result) => { if (typeof result === "string" && result.length > 0) sheet.submitted(result) }

    function openWith(email) {
        initialEmail = email
        result = null
        open()
    }

    sheetContent: Component {
        Column {
            id: content
            readonly property bool magic: sheet.kind === "magic"
            readonly property bool valid: sheet.account ? sheet.account.emailShapeValid(field.text) : false
            function submit() { if (valid) sheet.done(field.text.trim()) }
            padding: 24
            spacing: 12
            width: parent ? parent.width : 0

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                AppIcon { name: content.magic ? "mail_outline" : "lock_reset"; size: 14; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr(content.magic ? "settingsAccountMagicLinkEyebrow" : "settingsAccountResetPasswordEyebrow").toUpperCase()
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 10
                    font.bold: true
                    font.letterSpacing: AppTheme.tracking(1.6, text)
                    color: AppColors.accentInk
                }
            }
            Text {
                textFormat: Text.PlainText
                width: content.width - 48
                horizontalAlignment: Text.AlignHCenter
                text: AppLocalizations.of.tr(content.magic ? "settingsAccountMagicLinkHeadline" : "settingsAccountForgotHeadline")
                font.family: AppTheme.serifFamily
                font.pixelSize: 30
                color: AppColors.text
                wrapMode: Text.Wrap
            }
            Text {
                textFormat: Text.PlainText
                width: content.width - 48
                horizontalAlignment: Text.AlignHCenter
                text: AppLocalizations.of.tr(content.magic ? "settingsAccountMagicLinkBody" : "settingsAccountForgotBody")
                font.family: AppTheme.serifFamily
                font.italic: true
                font.pixelSize: 14
                color: AppColors.textSecondary
                wrapMode: Text.Wrap
            }
            AccountUnderlineField {
                id: fieldBox
                objectName: "emailSheetField"
                width: content.width - 48
                label: AppLocalizations.of.tr("settingsAccountEmailLabel")
                placeholder: AppLocalizations.of.tr("settingsAccountEmailHint")
                placeholderColor: Qt.rgba(AppColors.textMuted.r, AppColors.textMuted.g, AppColors.textMuted.b,
                                          AppColors.textMuted.a * 0.6)
                icon: "alternate_email"
                confirmation: true
                confirmed: content.valid
                confirmColor: AppColors.accent
                text: sheet.initialEmail.trim()
                onAccepted: content.submit()
                AppIcon { visible: content.valid; name: "check"; size: 16; color: AppColors.accent }
                Component.onCompleted: if (sheet.initialEmail.length === 0) fieldBox.input.forceActiveFocus()
            }
            property alias field: fieldBox.input
            Row {
                width: content.width - 48
                spacing: 10
                AccountOutlinedButton {
                    objectName: "emailSheetCancel"
                    width: (parent.width - 10) / 3
                    text: AppLocalizations.of.tr("commonCancel")
                    onClicked: sheet.done(null)
                }
                AccountPrimaryButton {
                    objectName: "emailSheetSubmit"
                    width: (parent.width - 10) * 2 / 3
                    height: 44
                    label: AppLocalizations.of.tr(content.magic ? "settingsAccountSendMagicLink" : "settingsAccountSendResetLink")
                    icon: content.magic ? "send" : "mail_outline"
                    disabledFillAlpha: 0.25
                    disabledTextAlpha: 0.45
                    enabled: content.valid
                    onPressed: content.submit()
                }
            }
        }
    }
}
