import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme

// The card's buttons: filled in the accent (primary) or outlined (secondary), as wide as the card.
Button {
    id: button
    property bool primary: true
    property color tint: AppColors.accent
    Layout.fillWidth: true
    implicitHeight: 44
    topInset: 0; bottomInset: 0 // the face fills the height given, not the style's 6-pixel insets
    hoverEnabled: true
    contentItem: Text {
        textFormat: Text.PlainText
        text: button.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: button.primary ? AppColors.onAccent : button.tint
        opacity: button.enabled ? 1 : 0.45
        font.family: AppTheme.sansFamily
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }
    background: Rectangle {
        radius: 10
        color: button.primary ? button.tint : "transparent"
        opacity: button.enabled ? (button.hovered ? 0.9 : 1) : 0.4
        border.width: button.primary ? 0 : 1
        border.color: button.tint
    }
}
