import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Settings.Account

// The account removal sheet: what is lost, and a confirmation the user types (the account's e-mail, or for an
// account without one the word the sheet names). Closes with true to remove, false when cancelled. Pressing
// "Delete forever" reads "Deleting…" and closes the sheet at once; the removal then runs under the account
// screen's loading dialog alone (`confirmed`).
AdaptiveSheet {
    id: sheet
    objectName: "deleteAccountSheet"
    property string email: ""
    property AccountScreenModel account
    signal confirmed()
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
            property bool deleting: false
            readonly property string expected: sheet.account ? sheet.account.deleteExpected(sheet.email) : ""
            readonly property bool matches: sheet.account ? sheet.account.deleteMatches(confirmBox.text, sheet.email) : false
            padding: 24
            spacing: 12
            width: parent ? parent.width : 0

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                AppIcon { name: "warning_amber"; size: 14; color: "#C97B6B"; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("settingsAccountIrreversibleAction").toUpperCase()
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 10
                    font.letterSpacing: AppTheme.tracking(1.6, text)
                    color: "#C97B6B"
                }
            }
            Text {
                textFormat: Text.PlainText
                width: content.width - 48
                horizontalAlignment: Text.AlignHCenter
                text: AppLocalizations.of.tr("settingsAccountDeleteHeadline")
                font.family: AppTheme.serifFamily
                font.pixelSize: 30
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                width: content.width - 48
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("settingsAccountDeleteSheetBody",
                                             sheet.account ? sheet.account.deleteDisplayEmail(sheet.email) : sheet.email)
                font.family: AppTheme.serifFamily
                font.italic: true
                font.pixelSize: 14
                color: AppColors.textSecondary
            }
            Rectangle {
                width: content.width - 48
                // The last loss keeps 2 under it, inside the card's own 14.
                height: losses.implicitHeight + 28 + 2
                radius: 12
                color: AppColors.surface
                border.width: 0.6
                border.color: AppColors.hairline
                Column {
                    id: losses
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 10
                    Text {
                        textFormat: Text.PlainText
                        text: AppLocalizations.of.tr("settingsAccountYouWillLose").toUpperCase()
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 10
                        color: AppColors.textMuted
                    }
                    Repeater {
                        model: [["menu_book", "settingsAccountLossLibrary"], ["format_quote", "settingsAccountLossHighlights"],
                                ["toll", "settingsAccountLossCoins"], ["timer_off", "settingsAccountLossIrreversible"]]
                        Row {
                            required property var modelData
                            required property int index
                            width: losses.width
                            spacing: 10
                            AppIcon { id: lossIcon; name: modelData[0]; size: 15; color: "#C97B6B"; opacity: 0.85 }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "lossText" + index
                                width: parent.width - lossIcon.width - 10
                                wrapMode: Text.Wrap
                                text: AppLocalizations.of.tr(modelData[1])
                                font: AppTheme.font(AppTheme.sansFamily, 12.5)
                                lineHeightMode: Text.FixedHeight
                                lineHeight: AppTheme.lineStep(font, 1.4)
                                color: AppColors.text
                            }
                        }
                    }
                }
            }
            AccountUnderlineField {
                id: confirmBox
                objectName: "deleteConfirmField"
                width: content.width - 48
                label: sheet.email.trim().length > 0 ? AppLocalizations.of.tr("settingsAccountTypeEmailToConfirm")
                                                     : AppLocalizations.of.tr("settingsAccountTypeWordToConfirm", content.expected)
                placeholder: content.expected
                icon: "alternate_email"
                confirmation: true
                confirmed: content.matches
                // The cursor is the danger colour from the first keystroke, not only once the text matches.
                cursorColor: "#C97B6B"
                input.enabled: !content.deleting
                AppIcon { visible: content.matches; name: "check"; size: 16; color: "#C97B6B" }
            }
            Row {
                width: content.width - 48
                spacing: 10
                AccountOutlinedButton {
                    objectName: "deleteCancel"
                    width: (parent.width - 10) / 3
                    enabled: !content.deleting
                    text: AppLocalizations.of.tr("commonCancel")
                    onClicked: sheet.done(false)
                }
                AccountPrimaryButton {
                    objectName: "deleteForever"
                    width: (parent.width - 10) * 2 / 3
                    height: 44
                    fill: "#C97B6B"
                    textColor: "white"
                    label: content.deleting ? AppLocalizations.of.tr("settingsAccountDeleting")
                                            : AppLocalizations.of.tr("settingsAccountDeleteForever")
                    icon: "delete_outline"
                    working: content.deleting
                    disabledFillAlpha: 0.25
                    disabledTextAlpha: 0.5
                    enabled: content.matches && !content.deleting
                    onPressed: {
                        content.deleting = true
                        sheet.done(true)
                        sheet.confirmed()
                    }
                }
            }
        }
    }
}
