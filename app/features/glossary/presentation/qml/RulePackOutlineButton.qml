import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// The outlined button of the rule sheets, beside their filled one; `iconName` puts an icon before the label.
Button {
    id: outline
    property string iconName
    font.capitalization: Font.MixedCase
    contentItem: Item {
        implicitHeight: 24
        implicitWidth: row.implicitWidth
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            opacity: outline.enabled ? 1 : 0.5
            AppIcon {
                visible: outline.iconName.length > 0
                name: outline.iconName
                size: 18
                color: AppColors.text
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                textFormat: Text.PlainText
                text: outline.text
                font: outline.font
                color: AppColors.text
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    background: Rectangle {
        implicitHeight: 36
        implicitWidth: 96
        radius: 8
        color: "transparent"
        border.color: AppColors.border
        opacity: outline.enabled ? 1 : 0.5
    }
}
