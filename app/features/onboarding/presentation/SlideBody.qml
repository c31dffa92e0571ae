import QtQuick
import Velmora.Theme

// The secondary text under a slide's headline.
Text {
    // In logical pixels; a size between two (14.5) is kept.
    property real size: 14
    textFormat: Text.PlainText
    color: AppColors.textSecondary
    font: AppTheme.font(AppTheme.sansFamily, size)
    lineHeightMode: Text.FixedHeight
    lineHeight: AppTheme.lineStep(font, 1.5)
    wrapMode: Text.WordWrap
}
