import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Settings.Account

// The e-mail code sheet: digits only (6 to 10), "Sign in", and a resend offered 60 s after each sending.
// Closes by itself once the account is signed in.
AdaptiveSheet {
    id: sheet
    objectName: "emailCodeSheet"
    property string email: ""
    isScrollControlled: true
    barrierColor: Qt.rgba(0, 0, 0, 0.55)
    hasBackgroundColor: true
    backgroundColor: AppColors.background

    function openFor(address) {
        email = address
        result = null
        open()
    }

    sheetContent: Component {
        Column {
            id: content
            padding: 24
            spacing: 12
            width: parent ? parent.width : 0
            EmailCodeSheetModel {
                id: code
                email: sheet.email
                onFinished: (signedIn) => sheet.done(signedIn)
                Component.onCompleted: start()
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                AppIcon { name: "mark_email_read"; size: 14; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("settingsAccountEmailCodeEyebrow").toUpperCase()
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
                text: AppLocalizations.of.tr("settingsAccountEmailCodeHeadline")
                font.family: AppTheme.serifFamily
                font.pixelSize: 30
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                width: content.width - 48
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("settingsAccountEmailCodeBody", sheet.email)
                font.family: AppTheme.serifFamily
                font.italic: true
                font.pixelSize: 14
                color: AppColors.textSecondary
            }
            Text {
                textFormat: Text.PlainText
                width: content.width - 48
                horizontalAlignment: Text.AlignHCenter
                text: AppLocalizations.of.tr("settingsAccountEmailCodeLabel").toUpperCase()
                font.family: AppTheme.monoFamily
                font.pixelSize: 10
                color: AppColors.textMuted
            }
            TextField {
                id: codeField
                objectName: "codeField"
                // The focused edge: the error colour under a failure, the accent once the code is whole, else the
                // border colour.
                background: FilledFieldBackground {
                    id: codeFieldFrame
                    objectName: "codeFieldFrame"
                    focusColor: code.error.length > 0 ? "#C97B6B" : (code.codeValid ? AppColors.accent : AppColors.border)
                }
                topPadding: 12
                bottomPadding: 12
                leftPadding: 12
                rightPadding: 12
                width: content.width - 48
                horizontalAlignment: Text.AlignHCenter
                font.family: AppTheme.monoFamily
                font.pixelSize: 26
                font.bold: true
                font.letterSpacing: AppTheme.tracking(8, text)
                color: AppColors.text
                // The style hides a centred field's own placeholder while the field has the focus, which this
                // one has from the start: the "000000" hint is drawn here instead, until a digit is typed.
                Text {
                    objectName: "codeHint"
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: codeField.topPadding
                    height: codeField.availableHeight
                    verticalAlignment: codeField.verticalAlignment
                    visible: codeField.length === 0
                    text: "000000"
                    font: codeField.font
                    color: Qt.rgba(AppColors.textMuted.r, AppColors.textMuted.g, AppColors.textMuted.b, 0.35)
                }
                inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                enabled: !code.verifying
                // The sheet's content is made inside the popup: plain `focus` never reaches the window's active
                // focus there, so the code could not be typed until the field was clicked.
                Component.onCompleted: forceActiveFocus()
                text: code.code
                onTextEdited: {
                    const kept = code.setCode(text)
                    if (kept !== text)
                        text = kept
                }
                onAccepted: code.verify()
                // No cursor over the "000000" hint: it shows once the field holds a digit.
                cursorDelegate: Rectangle {
                    id: caret
                    width: 2
                    color: codeField.Material.accent
                    visible: codeField.activeFocus && codeField.text.length > 0
                    // The caret blinks as the system's own text cursor does, only while the field has the keyboard
                    // and holds text: it is the answer to typing, so the motion clock does not hold it.
                    Timer {
                        running: caret.visible && Qt.styleHints.cursorFlashTime > 0
                        repeat: true
                        interval: Qt.styleHints.cursorFlashTime / 2
                        onRunningChanged: caret.opacity = 1
                        onTriggered: caret.opacity = caret.opacity > 0 ? 0 : 1
                    }
                    Connections {
                        target: codeField
                        function onCursorPositionChanged() { caret.opacity = 1 }
                    }
                }
                // The caret takes the colour of the focused edge.
                Material.accent: codeFieldFrame.focusColor
            }
            Text {
                textFormat: Text.PlainText
                objectName: "codeMessage"
                width: content.width - 48
                visible: code.error.length > 0 || code.info.length > 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: code.error.length > 0 ? code.error : code.info
                font: AppTheme.font(AppTheme.sansFamily, 12.5)
                color: code.error.length > 0 ? "#C97B6B" : AppColors.textSecondary
            }
            AccountPrimaryButton {
                objectName: "codeVerify"
                width: content.width - 48
                label: AppLocalizations.of.tr("settingsAccountSignIn")
                loading: code.verifying
                enabled: code.canVerify
                onPressed: code.verify()
            }
            Button {
                id: resend
                font.capitalization: Font.MixedCase
                objectName: "codeResend"
                anchors.horizontalCenter: parent.horizontalCenter
                flat: true
                enabled: code.canResend
                text: code.resendLabel
                onClicked: code.resend()
                // A text button in the accent, in the tertiary text colour while it waits.
                contentItem: Text {
                    objectName: "codeResendLabel"
                    textFormat: Text.PlainText
                    text: resend.text
                    font: resend.font
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: resend.enabled ? AppColors.accent : AppColors.textMuted
                }
            }
        }
    }
}
