import QtQuick
import Velmora.Theme

// A small, widely spaced monospace label over a section of the wallet.
Text {
    textFormat: Text.PlainText
    topPadding: 6
    font.family: AppTheme.monoFamily
    font.pixelSize: 11
    font.weight: Font.DemiBold
    font.letterSpacing: AppTheme.tracking(1.6, text)
    color: AppColors.textMuted
}
