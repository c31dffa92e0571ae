import QtQuick
import Velmora.Theme
import Velmora.Wallet

// The coin glyph: a gold disc with a serif "C" (black on white in e-ink).
Rectangle {
    property real size: 22
    width: size
    height: size
    radius: size / 2
    color: WalletInk.coin
    // Outlined in e-ink, where the disc is the page's white.
    border.width: WalletInk.eink ? Math.max(1, size / 16) : 0
    border.color: WalletInk.coinEdge
    Accessible.ignored: true
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: "C"
        color: WalletInk.coinEdge
        font.family: AppTheme.serifFamily
        font.weight: Font.Black
        font.pixelSize: Math.max(1, parent.size * 0.58)
        lineHeightMode: Text.FixedHeight
        lineHeight: AppTheme.lineStep(font, 1)
    }
}
