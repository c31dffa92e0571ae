import QtQuick
import Velmora.Theme
import Velmora.Components

// One form of the ad-free sheet's status line: a small icon and the end the chosen pass gives, or why none.
Row {
    property string icon: "schedule"
    property string text: ""
    spacing: 6
    AppIcon { name: parent.icon; size: 15; color: AppColors.textSecondary; anchors.verticalCenter: parent.verticalCenter }
    Text {
        textFormat: Text.PlainText
        text: parent.text
        font: AppTheme.font(AppTheme.sansFamily, 12, 400)
        color: AppColors.textSecondary
        anchors.verticalCenter: parent.verticalCenter
    }
}
