import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.Wallet

// The wallet's way to ad-free time: the price it starts at, or the time still running, and a pill to buy or
// extend. The whole card is one tap target.
AbstractButtonCard {
    id: banner
    property var info: ({})
    readonly property bool active: info.active === true
    objectName: "adFreeBanner"
    implicitHeight: 76
    Accessible.name: (info.title || "") + ", " + (info.subtitle || "")

    Rectangle {
        anchors.fill: parent
        radius: 16
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: WalletInk.wash(banner.active ? 0.26 : 0.20) }
            GradientStop { position: 1; color: WalletInk.wash(0.05) }
        }
        border.width: banner.active ? 1.2 : 0.8
        border.color: WalletInk.line(banner.active ? 0.7 : 0.45)
        opacity: banner.pressed ? 0.85 : 1
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        x: 14
        width: banner.width - 28
        spacing: 12
        Rectangle {
            visible: banner.width >= 300
            width: 40
            height: 40
            radius: 20
            anchors.verticalCenter: parent.verticalCenter
            color: WalletInk.wash(0.18)
            AppIcon { anchors.centerIn: parent; name: banner.active ? "hourglass_top" : "visibility_off"; size: 21; color: WalletInk.accent }
        }
        Column {
            width: parent.width - pill.width - 10 - (banner.width >= 300 ? 52 : 0)
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: banner.info.title || ""
                font: AppTheme.font(AppTheme.serifFamily, 19, 500)
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 12
                color: AppColors.text
            }
            Row {
                width: parent.width
                spacing: 4
                CoinIcon { visible: !banner.active; size: 12; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    objectName: "adFreeBannerSubtitle"
                    width: parent.width - (banner.active ? 0 : 16)
                    text: banner.info.subtitle || ""
                    font: AppTheme.font(AppTheme.sansFamily, 12.5, banner.active ? 600 : 400)
                    color: banner.active ? WalletInk.ink : AppColors.textSecondary
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }
        Rectangle {
            id: pill
            anchors.verticalCenter: parent.verticalCenter
            width: pillText.implicitWidth + 24
            height: 32
            radius: 22
            color: banner.active ? "transparent" : WalletInk.accent
            border.width: banner.active ? 1 : 0
            border.color: WalletInk.line(0.7)
            Text {
                textFormat: Text.PlainText
                id: pillText
                objectName: "adFreeBannerPill"
                anchors.centerIn: parent
                text: banner.info.pill || ""
                font: AppTheme.font(AppTheme.sansFamily, 13, 700)
                color: banner.active ? WalletInk.ink : WalletInk.adFreeInk
            }
        }
    }
    // Keeps the time left current; held while the banner is out of sight, it catches up as soon as it shows again.
    Timer {
        objectName: "adFreeBannerClock"
        interval: 30000
        repeat: true
        triggeredOnStart: true
        running: banner.active && Motion.running
        Motion.answering: true
        onTriggered: WalletView.adFreeTick()
    }
}
