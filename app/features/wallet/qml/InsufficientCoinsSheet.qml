import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Wallet

// A purchase the balance cannot pay: how many coins are missing and the ways to get them. Rewarded ads are
// off in this build, so "Earn more coins" is the main button.
AdaptiveSheet {
    id: sheet
    objectName: "insufficientCoinsSheet"
    property int balance: 0
    property int price: 0
    property string message: ""
    readonly property int needed: price - balance
    isScrollControlled: true
    hasBackgroundColor: true
    backgroundColor: AppColors.background

    sheetContent: Component {
        Column {
            width: parent ? parent.width : 0
            leftPadding: 20
            rightPadding: 20
            topPadding: 12
            bottomPadding: 20
            spacing: 14
            readonly property real inner: width - 40
            SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56; height: 56; radius: 28
                color: WalletInk.eink ? "transparent" : Qt.rgba(0xC9 / 255, 0x7B / 255, 0x6B / 255, 0.12)
                border.width: WalletInk.eink ? 1 : 0
                border.color: AppColors.text
                AppIcon { anchors.centerIn: parent; name: "toll"; size: 28; color: WalletInk.loss }
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: AppLocalizations.of.tr("coinsInsufficientTitle")
                font: AppTheme.font(AppTheme.serifFamily, 22, 600)
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                objectName: "insufficientMessage"
                width: parent.inner
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: sheet.message !== "" ? sheet.message : WalletView.insufficientMessage(sheet.balance, sheet.price)
                font: AppTheme.font(AppTheme.sansFamily, 13, 400)
                color: AppColors.textSecondary
            }
            Rectangle {
                width: parent.inner
                height: 72
                radius: 12
                color: AppColors.surfaceRaised
                Row {
                    anchors.fill: parent
                    Repeater {
                        model: [
                            { key: "coinsStatsHave", value: sheet.balance, tint: AppColors.textSecondary },
                            { key: "coinsStatsRequired", value: sheet.price, tint: WalletInk.loss },
                            { key: "coinsStatsNeeded", value: sheet.needed, tint: WalletInk.accent }
                        ]
                        delegate: Item {
                            required property var modelData
                            required property int index
                            width: parent.width / 3
                            height: parent.height
                            Rectangle { visible: index > 0; width: 1; height: 32; color: AppColors.hairline; anchors.verticalCenter: parent.verticalCenter }
                            Column {
                                anchors.centerIn: parent
                                spacing: 4
                                Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: AppLocalizations.of.tr(modelData.key); font: AppTheme.font(AppTheme.sansFamily, 11, 400); color: AppColors.textMuted }
                                Row {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    spacing: 4
                                    CoinIcon { size: 14; anchors.verticalCenter: parent.verticalCenter }
                                    Text { textFormat: Text.PlainText; objectName: "stat_" + modelData.key; text: modelData.value; font: AppTheme.font(AppTheme.sansFamily, 15, 700); color: modelData.tint; anchors.verticalCenter: parent.verticalCenter }
                                }
                            }
                        }
                    }
                }
            }
            WalletButton {
                objectName: "earnMoreCoins"
                width: parent.inner
                text: AppLocalizations.of.tr("coinsEarnMoreCoins")
                coin: true
                onClicked: {
                    const host = sheet.parent
                    sheet.done(null)
                    WalletPopups.showEarnCoinsSheet(host)
                }
            }
            WalletButton {
                objectName: "viewWallet"
                width: parent.inner
                filled: false
                glyph: "account_balance_wallet"
                text: AppLocalizations.of.tr("coinsViewWallet")
                onClicked: {
                    sheet.done(null)
                    Navigation.push("/wallet")
                }
            }
        }
    }
}
