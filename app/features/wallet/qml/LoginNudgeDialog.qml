import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Wallet

// Invites a guest holding many coins to sign in: a guest wallet lives only on this device.
Popup {
    id: dialog
    objectName: "loginNudgeDialog"
    property int balance: 0
    property bool chose: false
    signal finished(bool result)
    readonly property bool still: UiSwitches.animationsDisabled || AppColors.eink

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(320, (parent ? parent.width : 320) - 48)
    modal: true
    dim: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }
    enter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: dialog.still ? 0 : 280; easing.type: Easing.OutCubic }
            NumberAnimation { property: "scale"; from: 0.9; to: 1; duration: dialog.still ? 0 : 280; easing.type: Easing.OutCubic }
        }
    }
    onClosed: dialog.finished(dialog.chose)

    background: Rectangle { radius: 20; color: AppColors.surface; border.width: 0.6; border.color: AppColors.hairline }
    contentItem: Column {
        padding: 20
        spacing: 12
        readonly property real inner: dialog.width - 40
        Row {
            spacing: 10
            CoinIcon { size: 32; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("coinsGuestBalance", dialog.balance)
                font: AppTheme.font(AppTheme.sansFamily, 16, 700)
                color: AppColors.text
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.inner
            wrapMode: Text.WordWrap
            text: AppLocalizations.of.tr("coinsGuestWarning")
            font: AppTheme.font(AppTheme.sansFamily, 13, 400)
            color: AppColors.textSecondary
        }
        WalletButton {
            objectName: "nudgeSignIn"
            width: parent.inner
            text: AppLocalizations.of.tr("coinsGuestSignIn")
            onClicked: { dialog.chose = true; dialog.close() }
        }
        AbstractButton {
            objectName: "nudgeLater"
            width: parent.inner
            height: 40
            text: AppLocalizations.of.tr("coinsGuestMaybeLater")
            onClicked: dialog.close()
            Accessible.name: text
            contentItem: Text {
                textFormat: Text.PlainText
                text: parent.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font: AppTheme.font(AppTheme.sansFamily, 14, 500)
                color: AppColors.textSecondary
            }
            background: null
        }
    }
}
