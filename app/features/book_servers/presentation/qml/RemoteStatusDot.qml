import QtQuick
import Velmora.Theme

// A lit or faint dot with a short label.
Row {
    property string label
    property bool active: false
    spacing: 8
    Rectangle {
        width: 7
        height: 7
        radius: 3.5
        anchors.verticalCenter: parent.verticalCenter
        color: parent.active ? "#7FB77E" : Qt.alpha(AppColors.text, 0.38)
    }
    Text {
        textFormat: Text.PlainText
        text: parent.label
        elide: Text.ElideRight
        font: AppTheme.font(AppTheme.sansFamily, 12.5)
        color: AppColors.textSecondary
    }
}
