import QtQuick
import Velmora.Theme
import Velmora.Wallet
import Velmora.Components

// The streak's flame pill; nothing below one day. A new streak count makes it grow once.
Item {
    id: badge
    property int streak: 0
    property string text: ""
    implicitWidth: streak >= 1 ? pill.width * pill.scale : 0
    implicitHeight: streak >= 1 ? pill.height : 0
    visible: streak >= 1
    onStreakChanged: if (!UiSwitches.animationsDisabled) grow.restart()
    Rectangle {
        id: pill
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: content.implicitWidth + 18
        height: 24
        radius: 20
        color: WalletInk.dim
        border.width: 0.8
        border.color: WalletInk.line(0.35)
        transformOrigin: Item.Right
        NumberAnimation on scale { id: grow; objectName: "flameGrow"; running: false; from: 1; to: 1.18; duration: 400; easing.type: Easing.OutElastic; easing.amplitude: 1; easing.period: 0.4 }
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 4
            AppIcon { name: "local_fire_department"; size: 14; color: WalletInk.accent; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                objectName: "streakFlameText"
                text: badge.text
                font: AppTheme.font(AppTheme.sansFamily, 11, 600)
                color: WalletInk.accentText
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
