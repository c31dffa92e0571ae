import QtQuick
import Velmora.Theme
import Velmora.Wallet
import Velmora.Components
import Velmora.L10n

// Seven days of the streak's week: a track with the completed part in the accent, a stop per day with its
// reward, today's stop ringed, day seven a gift.
Item {
    id: row
    property var stops: []
    property real lineSlots: 0
    readonly property real slot: width / 7
    implicitHeight: 52

    Rectangle {
        x: row.slot / 2
        y: 14
        width: row.slot * 6
        height: 2
        color: AppColors.hairline
    }
    Rectangle {
        x: row.slot / 2
        y: 14
        height: 2
        width: row.slot * row.lineSlots
        color: WalletInk.line(0.7)
        Behavior on width { NumberAnimation { duration: UiSwitches.animationsDisabled ? 0 : 450; easing.type: Easing.OutCubic } }
    }
    // By count, so a stop outlives a change of the week and animates it: the stops list is made anew each time.
    Repeater {
        model: row.stops.length
        delegate: Item {
            required property int index
            readonly property var modelData: row.stops[index] || ({})
            objectName: "streakStop_" + modelData.day
            x: index * row.slot
            width: row.slot
            height: row.height
            Accessible.role: Accessible.StaticText
            Accessible.name: modelData.label
            Accessible.description: modelData.done ? AppLocalizations.of.tr("coinsRewardClaimed") : ""
            Accessible.selected: modelData.isToday
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 30
                height: 30
                radius: 15
                color: modelData.done ? WalletInk.accent : AppColors.surface
                border.width: modelData.current ? 1.5 : 1
                border.color: modelData.done || modelData.current ? WalletInk.accent : AppColors.hairline
                // The ring changes with the fill.
                Behavior on color { ColorAnimation { duration: UiSwitches.animationsDisabled ? 0 : 250 } }
                Behavior on border.color { ColorAnimation { duration: UiSwitches.animationsDisabled ? 0 : 250 } }
                Behavior on border.width { NumberAnimation { duration: UiSwitches.animationsDisabled ? 0 : 250 } }
                AppIcon {
                    anchors.centerIn: parent
                    visible: modelData.done || modelData.day === 7
                    name: modelData.done ? "check" : "redeem"
                    size: modelData.done ? 16 : 15
                    color: modelData.done ? WalletInk.filledInk : (modelData.current ? WalletInk.accent : AppColors.textMuted)
                }
                CoinIcon {
                    anchors.centerIn: parent
                    visible: modelData.current && modelData.day !== 7
                    size: 14
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "streakReward"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 34
                text: "+" + modelData.coins
                font.family: AppTheme.sansFamily
                font.pixelSize: 11
                font.weight: modelData.isToday ? Font.Bold : Font.Medium
                color: modelData.done || modelData.isToday ? WalletInk.accentText : AppColors.textMuted
            }
        }
    }
}
