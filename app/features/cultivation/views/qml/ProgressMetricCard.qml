import QtQuick
import Velmora.Theme
import Velmora.Cultivation

// One of the progress page's two figures: a label, the value with an optional badge, and a caption, tinted
// with a rank's colours.
Rectangle {
    id: card
    property string label
    property string value
    property string caption
    property string badge
    property int rank: 1
    readonly property var pal: ProgressModel.palette(rank)
    readonly property color ink: AppColors.eink ? AppColors.text : (AppTheme.dark ? pal.light : pal.deep)
    implicitHeight: column.implicitHeight + 32
    radius: 16
    border.width: 1
    border.color: AppColors.eink ? AppColors.border : ProgressModel.alpha(pal.base, 0.3)
    gradient: Gradient {
        GradientStop { position: 0; color: AppColors.eink ? AppColors.background : ProgressModel.alpha(card.pal.base, 0.13) }
        GradientStop { position: 1; color: AppColors.eink ? AppColors.background : ProgressModel.alpha(card.pal.base, 0.02) }
    }
    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 8
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: card.label.toUpperCase()
            font.family: AppTheme.monoFamily
            font.pixelSize: 10
            font.letterSpacing: AppTheme.tracking(1.2, text)
            color: AppColors.textSecondary
            elide: Text.ElideRight
        }
        Row {
            width: parent.width
            spacing: 8
            Item {
                id: valueBox
                width: valueText.width
                height: valueText.height
                baselineOffset: valueText.baselineOffset
                // On a dark theme the figure glows in the rank's colour.
                TextGlow {
                    objectName: "metricValueGlow"
                    visible: AppTheme.dark && !AppColors.eink
                    source: valueText
                    blur: 18
                    color: ProgressModel.alpha(card.pal.base, 0.8)
                }
                Text {
                    id: valueText
                    textFormat: Text.PlainText
                    objectName: "metricValue"
                    width: Math.min(implicitWidth, card.width - 32 - (badgeText.visible ? badgeText.width + 8 : 0))
                    text: card.value
                    font: AppTheme.font(AppTheme.monoFamily, 22, 500)
                    color: card.ink
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            Text {
                textFormat: Text.PlainText
                id: badgeText
                objectName: "metricBadge"
                visible: card.badge !== ""
                anchors.baseline: valueBox.baseline
                text: card.badge
                font: AppTheme.font(AppTheme.monoFamily, 12, 500)
                color: card.ink
            }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: card.caption
            wrapMode: Text.WordWrap
            font: AppTheme.font(AppTheme.sansFamily, 12, 400)
            color: AppColors.textSecondary
        }
    }
}
