import QtQuick
import QtQuick.Controls
import Velmora.Theme

// A button styled as the theme's filled and outlined buttons, for the gallery's sheet content.
Button {
    id: control
    property bool filled: false
    implicitHeight: 36
    font: AppTheme.font(AppTheme.sansFamily, 13, 500, -0.1)
    contentItem: Text {
        text: control.text
        font.family: control.font.family
        font.pixelSize: 13
        font.weight: Font.Medium
        font.capitalization: Font.MixedCase
        color: control.filled ? AppColors.onAccent : AppColors.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitWidth: 88
        radius: 10
        color: control.filled ? AppColors.accent : "transparent"
        border.width: control.filled ? 0 : 0.5
        border.color: AppColors.border
    }
}
