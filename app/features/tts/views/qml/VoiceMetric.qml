import QtQuick
import Velmora.Theme

// One figure of the voices page's header: the value, then its label and an optional second figure.
Column {
    id: metric
    property string value
    property string label
    property bool highlighted: false
    property string secondary
    spacing: 2
    Text {
        textFormat: Text.PlainText
        text: metric.value
        font.family: AppTheme.monoFamily
        font.pixelSize: 20
        font.weight: Font.DemiBold
        color: metric.highlighted ? AppColors.accentText : AppColors.text
    }
    Text {
        textFormat: Text.PlainText
        width: metric.width
        text: metric.label + (metric.secondary !== "" ? " · " + metric.secondary : "")
        elide: Text.ElideRight
        font.family: AppTheme.sansFamily
        font.pixelSize: 12
        color: AppColors.textMuted
    }
}
