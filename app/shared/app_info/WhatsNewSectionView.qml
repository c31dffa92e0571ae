import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// One release-notes item: its icon and heading, then one dotted line per entry.
Column {
    id: section
    property string icon
    property string title
    property var bullets: []
    bottomPadding: 18
    spacing: 6

    function textAlpha(alpha) { return Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, alpha) }

    Row {
        spacing: 8
        AppIcon {
            name: section.icon
            size: 18
            color: AppColors.accent
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            textFormat: Text.PlainText
            text: section.title
            font.pixelSize: 14
            font.weight: Font.DemiBold
            font.letterSpacing: AppTheme.tracking(-0.1, text)
            color: AppColors.text
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Repeater {
        model: section.bullets
        Item {
            required property string modelData
            x: 26
            width: section.width - 26
            height: line.implicitHeight
            Rectangle {
                y: line.font.pixelSize * 1.45 / 2 - 2
                width: 4
                height: 4
                radius: 2
                color: section.textAlpha(0.38)
            }
            Label {
                textFormat: Text.PlainText
                id: line
                x: 12
                width: parent.width - 12
                text: parent.modelData
                wrapMode: Text.Wrap
                font.pixelSize: 13
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.45)
                color: section.textAlpha(0.62)
            }
        }
    }
}
