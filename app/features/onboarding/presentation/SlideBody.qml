import QtQuick
import Velmora.Theme

// The secondary text under a slide's headline.
Text {
    textFormat: Text.PlainText
    color: AppColors.textSecondary
    font.family: AppTheme.sansFamily
    font.pixelSize: 14
    lineHeight: 1.5
    wrapMode: Text.WordWrap
}
