import QtQuick
import Velmora.Theme
import Velmora.Wallet
import Velmora.Components

// One ledger entry: what it was, the novel it names, when, and the coins in green or red.
Item {
    id: tile
    property var entry: ({})
    implicitHeight: Math.max(56, texts.implicitHeight + 20)

    Row {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        spacing: 12
        Rectangle {
            width: 36
            height: 36
            radius: 10
            anchors.verticalCenter: parent.verticalCenter
            color: tile.entry.gain ? WalletInk.gainWash : AppColors.surfaceRaised
            AppIcon {
                anchors.centerIn: parent
                name: tile.entry.icon || "monetization_on"
                size: 17
                color: tile.entry.gain ? WalletInk.gain : AppColors.textSecondary
            }
        }
        Column {
            id: texts
            width: parent.width - 48 - amount.width - 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: tile.entry.label || ""
                font: AppTheme.font(AppTheme.sansFamily, 13, 500)
                color: AppColors.text
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                visible: (tile.entry.novelTitle || "") !== ""
                text: tile.entry.novelTitle || ""
                font: AppTheme.font(AppTheme.sansFamily, 11, 400)
                color: AppColors.textSecondary
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                text: tile.entry.date || ""
                font: AppTheme.font(AppTheme.sansFamily, 11, 400)
                color: AppColors.textMuted
            }
        }
        Row {
            id: amount
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                textFormat: Text.PlainText
                text: tile.entry.amount || ""
                font: AppTheme.font(AppTheme.sansFamily, 14, 600)
                color: tile.entry.gain ? WalletInk.gain : WalletInk.loss
                anchors.verticalCenter: parent.verticalCenter
            }
            CoinIcon { size: 14; anchors.verticalCenter: parent.verticalCenter }
        }
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppColors.hairline }
}
