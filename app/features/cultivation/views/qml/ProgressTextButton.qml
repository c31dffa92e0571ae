import QtQuick
import QtQuick.Controls
import Velmora.Theme

// A flat text button drawn in the application's colours whatever the control style's palette is.
Button {
    id: button
    property color ink: AppColors.eink ? AppColors.text : AppColors.accentText
    flat: true
    contentItem: Text {
        textFormat: Text.PlainText
        text: button.text
        color: button.enabled ? button.ink : AppColors.textMuted
        font: AppTheme.font(AppTheme.sansFamily, 13, 600)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitHeight: 36
        radius: 8
        color: button.hovered ? AppColors.surfaceRaised : "transparent"
    }
}
