import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Wallet
import Velmora.Components

// The wallet's full-width buttons: filled in the accent or outlined, with an optional leading glyph (an icon
// or the coin) and a small progress ring in place of the label while busy.
AbstractButton {
    id: button
    property bool filled: true
    property bool busy: false
    property string glyph: ""
    property bool coin: false
    property real coinSize: 16
    property string trailingText: ""
    property color ink: filled ? WalletInk.filledInk : WalletInk.ink
    property real radius: 12
    implicitHeight: 48
    implicitWidth: 200
    opacity: enabled ? 1 : 0.45
    Accessible.name: text
    background: Rectangle {
        radius: button.radius
        color: button.filled ? WalletInk.accent : "transparent"
        border.width: button.filled ? 0 : 1
        border.color: WalletInk.line(0.6)
        opacity: button.down ? 0.85 : 1
    }
    contentItem: Item {
        StyledBusyIndicator {
            anchors.centerIn: parent
            visible: button.busy
            running: visible
            width: 20
            height: 20
        }
        Row {
            anchors.centerIn: parent
            spacing: 8
            visible: !button.busy
            AppIcon {
                visible: button.glyph !== ""
                name: button.glyph
                size: 18
                color: button.ink
                anchors.verticalCenter: parent.verticalCenter
            }
            CoinIcon {
                visible: button.coin
                size: button.coinSize
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                text: button.text
                color: button.ink
                font: AppTheme.font(AppTheme.sansFamily, 15, 700)
                elide: Text.ElideRight
                width: Math.min(implicitWidth, button.width - 80)
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                visible: button.trailingText !== ""
                text: button.trailingText
                color: button.ink
                font: AppTheme.font(AppTheme.monoFamily, 15, 700)
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
