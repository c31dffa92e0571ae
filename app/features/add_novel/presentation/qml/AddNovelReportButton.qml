import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// A report or retry entry: an icon and its label, outlined or on a tonal fill, drawn here so that the label
// keeps the theme's colours in the dark palette.
Button {
    id: report
    property bool tonal: false
    property string iconName: "outlined_flag"
    property int iconSize: 16
    background: Rectangle {
        implicitHeight: 40
        radius: 8
        color: report.tonal ? AppColors.surfaceRaised : "transparent"
        border.width: report.tonal ? 0 : 1
        border.color: AppColors.border
        opacity: report.down ? 0.8 : 1
    }
    contentItem: Item {
        implicitWidth: reportRow.implicitWidth
        implicitHeight: reportRow.implicitHeight
        Row {
            id: reportRow
            anchors.centerIn: parent
            spacing: 6
            AppIcon { anchors.verticalCenter: parent.verticalCenter; visible: report.iconName !== ""; name: report.iconName; size: report.iconSize; color: AppColors.text }
            Label { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: report.text; color: AppColors.text }
        }
    }
}
