import QtQuick
import Velmora.Theme
import Velmora.Wallet
import Velmora.Components

// A guest's invitation to the account's welcome coins.
AbstractButtonCard {
    id: tile
    objectName: "welcomeBonusTile"
    property var info: ({})
    implicitHeight: 68
    Accessible.name: (info.title || "") + ", " + (info.subtitle || "")
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: AppColors.surface
        border.width: 0.8
        border.color: WalletInk.line(0.35)
        opacity: tile.pressed ? 0.85 : 1
    }
    Row {
        x: 14
        width: tile.width - 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        Rectangle {
            width: 40
            height: 40
            radius: 10
            color: WalletInk.dim
            anchors.verticalCenter: parent.verticalCenter
            AppIcon { anchors.centerIn: parent; name: "card_giftcard"; size: 20; color: WalletInk.accent }
        }
        Column {
            width: parent.width - 52 - chip.width - 12 - 30
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text { textFormat: Text.PlainText; text: tile.info.title || ""; font: AppTheme.font(AppTheme.sansFamily, 14, 600); color: AppColors.text }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: tile.info.subtitle || ""
                wrapMode: Text.WordWrap
                font: AppTheme.font(AppTheme.sansFamily, 12, 400)
                color: AppColors.textSecondary
            }
        }
        Rectangle {
            id: chip
            anchors.verticalCenter: parent.verticalCenter
            width: chipRow.implicitWidth + 16
            height: 24
            radius: 20
            color: WalletInk.dim
            border.width: 1
            border.color: WalletInk.line(0.3)
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 4
                CoinIcon { size: 11; anchors.verticalCenter: parent.verticalCenter }
                Text { textFormat: Text.PlainText; objectName: "welcomeBonusUpTo"; text: tile.info.upTo || ""; font: AppTheme.font(AppTheme.sansFamily, 11, 600); color: WalletInk.accentText; anchors.verticalCenter: parent.verticalCenter }
            }
        }
        AppIcon { name: "chevron_right"; size: 18; color: AppColors.textMuted; anchors.verticalCenter: parent.verticalCenter }
    }
}
