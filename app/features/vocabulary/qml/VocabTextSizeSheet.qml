import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Vocabulary

// The vocabulary's text size: a slider from 90 % to 160 % in steps of 10, taking effect and stored as it moves,
// with a preview in the saved-sentence style.
AdaptiveSheet {
    id: sheet
    hasBackgroundColor: true
    backgroundColor: AppColors.surface

    sheetContent: Component {
        Column {
            width: parent ? parent.width : 0
            padding: 20
            spacing: 14
            RowLayout {
                width: parent.width - 40
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: AppLocalizations.of.tr("settingsVocabTextSize")
                    font: AppTheme.font(AppTheme.serifFamily, 20, 500)
                    color: AppColors.text
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "textSizePercent"
                    text: VocabTextScale.percent + "%"
                    font: AppTheme.font(AppTheme.monoFamily, 14, 500)
                    color: AppColors.textSecondary
                }
            }
            RowLayout {
                width: parent.width - 40
                Text { textFormat: Text.PlainText; text: "A"; font: AppTheme.font(AppTheme.serifFamily, 13, 400); color: AppColors.textSecondary }
                AppSlider {
                    objectName: "textSizeSlider"
                    Layout.fillWidth: true
                    from: 0.9
                    to: 1.6
                    stepSize: 0.1
                    snapMode: Slider.SnapAlways
                    value: VocabTextScale.factor
                    onMoved: VocabTextScale.factor = Math.round(value * 10) / 10
                }
                Text { textFormat: Text.PlainText; text: "A"; font: AppTheme.font(AppTheme.serifFamily, 22, 400); color: AppColors.textSecondary }
            }
            Rectangle {
                width: parent.width - 40
                height: preview.implicitHeight + 24
                radius: 10
                color: AppColors.surfaceRaised
                Text {
                    textFormat: Text.PlainText
                    id: preview
                    x: 12; y: 12
                    width: parent.width - 24
                    wrapMode: Text.WordWrap
                    text: AppLocalizations.of.tr("settingsVocabTextSizePreview")
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.45)
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 15 * VocabTextScale.factor
                    font.italic: true
                    color: AppColors.textSecondary
                }
            }
        }
    }
}
