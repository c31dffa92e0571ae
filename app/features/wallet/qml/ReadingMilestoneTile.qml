import QtQuick
import Velmora.Theme
import Velmora.Wallet
import Velmora.Components

// Today's reading milestones: minutes read against the next tier, a progress bar and a chip per tier.
Rectangle {
    id: tile
    objectName: "readingMilestones"
    property var milestones: ({})
    implicitHeight: column.implicitHeight + 28
    radius: 12
    color: AppColors.surface
    border.width: 1
    border.color: AppColors.hairline

    Column {
        id: column
        x: 14
        y: 14
        width: tile.width - 28
        spacing: 12
        Row {
            width: parent.width
            spacing: 12
            Rectangle {
                width: 40
                height: 40
                radius: 10
                color: WalletInk.dim
                AppIcon { anchors.centerIn: parent; name: "menu_book"; size: 20; color: WalletInk.accent }
            }
            Column {
                width: parent.width - 52 - chip.width - 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    text: tile.milestones.title || ""
                    font: AppTheme.font(AppTheme.sansFamily, 14, 600)
                    color: AppColors.text
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "milestoneSubtitle"
                    width: parent.width
                    text: tile.milestones.subtitle || ""
                    font: AppTheme.font(AppTheme.sansFamily, 12, 400)
                    color: AppColors.textSecondary
                    wrapMode: Text.WordWrap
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
                    Text {
                        textFormat: Text.PlainText
                        text: tile.milestones.upTo || ""
                        font: AppTheme.font(AppTheme.sansFamily, 11, 600)
                        color: WalletInk.accentText
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 6
            radius: 4
            color: AppColors.hairline
            Rectangle {
                width: parent.width * (tile.milestones.progress || 0)
                height: parent.height
                radius: 4
                color: WalletInk.accent
            }
        }
        Row {
            width: parent.width
            Repeater {
                model: tile.milestones.chips || []
                delegate: Item {
                    required property var modelData
                    width: parent.width / Math.max(1, (tile.milestones.chips || []).length)
                    height: 18
                    Row {
                        anchors.centerIn: parent
                        spacing: 4
                        readonly property color tint: modelData.claimed ? WalletInk.gain : (modelData.reached ? WalletInk.accent : AppColors.textMuted)
                        AppIcon {
                            name: modelData.claimed ? "check_circle" : (modelData.reached ? "radio_button_checked" : "radio_button_unchecked")
                            size: 12
                            color: parent.tint
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: modelData.text
                            font: AppTheme.font(AppTheme.sansFamily, 11, 600)
                            color: parent.tint
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
        }
    }
}
