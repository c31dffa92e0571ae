import QtQuick
import QtQuick.Controls
import Velmora.Theme

// A filled accent button drawn here: the style's raised button draws its fill through shader effects, which
// some windows do not render, leaving its light text on nothing.
Button {
    id: button
    property color fill: AppColors.accent
    property color ink: AppColors.onAccent
    background: Rectangle {
        implicitHeight: 36
        implicitWidth: 96
        radius: 8
        color: button.enabled ? button.fill : AppColors.surfaceRaised
        opacity: button.down ? 0.85 : 1
    }
    contentItem: Text {
        textFormat: Text.PlainText
        text: button.text
        color: button.enabled ? button.ink : AppColors.textMuted
        font: AppTheme.font(AppTheme.sansFamily, 13, 600)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
