import QtQuick
import Velmora.Theme

// A small, widely spaced monospace label over a section of the wallet.
Text {
    topPadding: 6
    font: AppTheme.font(AppTheme.monoFamily, 11, 600)
    font.letterSpacing: 1.6
    color: AppColors.textMuted
}
