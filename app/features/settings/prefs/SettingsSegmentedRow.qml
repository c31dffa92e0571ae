import QtQuick
import Velmora.Theme

// A card of equal segments, one per label; `selectedIndex` is highlighted (-1 highlights none). A tap reports
// the segment's index, also when it is already chosen.
Item {
    id: row
    property var labels: []
    property int selectedIndex: -1
    signal chosen(int index)
    width: parent ? parent.width : 0
    implicitHeight: 44 + 16

    Row {
        id: segments
        x: 20
        y: 8
        width: parent.width - 40
        height: 44
        spacing: 6
        Repeater {
            model: row.labels
            Rectangle {
                id: segment
                required property string modelData
                required property int index
                readonly property bool isSelected: row.selectedIndex === index
                objectName: "segment_" + index
                width: (segments.width - 6 * (row.labels.length - 1)) / row.labels.length
                height: segments.height
                radius: 10
                color: isSelected ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.14) : "transparent"
                border.width: isSelected ? 1 : 0.5
                border.color: isSelected ? AppColors.accent : AppColors.hairline
                Behavior on color { ColorAnimation { duration: 120 } }
                Behavior on border.color { ColorAnimation { duration: 120 } }
                Behavior on border.width { NumberAnimation { duration: 120 } }
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData
                Accessible.checked: isSelected
                Accessible.onPressAction: row.chosen(segment.index)
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: segment.modelData
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    font.weight: segment.isSelected ? Font.DemiBold : Font.Normal
                    color: segment.isSelected ? AppColors.accentInk : AppColors.textSecondary
                }
                TapHandler { onTapped: row.chosen(segment.index) }
            }
        }
    }
}
