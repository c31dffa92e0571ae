import QtQuick
import QtQuick.Controls
import Velmora.Theme

// The outlined button of the rule-pack sheets, beside their filled one.
Button {
    id: outline
    font.capitalization: Font.MixedCase
    background: Rectangle {
        implicitHeight: 36
        implicitWidth: 96
        radius: 8
        color: "transparent"
        border.color: AppColors.border
        opacity: outline.enabled ? 1 : 0.5
    }
}
