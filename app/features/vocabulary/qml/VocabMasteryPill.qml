import QtQuick
import Velmora.Theme
import Velmora.Vocabulary

// A word's mastery band: a dot and the label on the band's colour at 14 %.
Rectangle {
    id: pill
    property int band: 0
    property string label
    property color bandColor: AppColors.textMuted
    width: row.implicitWidth + 16
    height: 22
    radius: 20
    color: Qt.rgba(bandColor.r, bandColor.g, bandColor.b, 0.14)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Rectangle { width: 7; height: 7; radius: 3.5; anchors.verticalCenter: parent.verticalCenter; color: pill.bandColor }
        Text {
            textFormat: Text.PlainText
            text: pill.label
            font: AppTheme.font(AppTheme.sansFamily, 11.5 * VocabTextScale.factor, 600)
            color: pill.band === 0 ? AppColors.textSecondary : pill.bandColor
        }
    }
}
