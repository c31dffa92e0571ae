import QtQuick
import Velmora.Theme

// The monospace upper line over a remote-library heading (callers pass upper-case texts).
Text {
    textFormat: Text.PlainText
    font: AppTheme.font(AppTheme.monoFamily, 11, 400, AppTheme.tracking(0.9, text))
    color: AppColors.textSecondary
    wrapMode: Text.WordWrap
}
