import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// A settings row with a line of equal chips under its title: one chip per value, the one equal to `selected`
// highlighted (a value that is none of them highlights nothing). A tap reports the chip's value, also when it
// is already chosen.
Item {
    id: tile
    property string icon
    property string title
    property string subtitle
    property var values: []
    property int selected: 0
    signal chosen(int value)

    width: parent ? parent.width : 0
    implicitHeight: column.implicitHeight + 24

    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
    Column {
        id: column
        x: 20
        y: 12
        width: parent.width - 40
        spacing: 10
        Item {
            width: parent.width
            height: texts.implicitHeight
            AppIcon { id: glyph; y: 1; name: tile.icon; size: 18; color: AppColors.textSecondary }
            Column {
                id: texts
                anchors.left: glyph.right
                anchors.leftMargin: 16
                anchors.right: parent.right
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: tile.title
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 15
                    color: AppColors.text
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: tile.subtitle
                    wrapMode: Text.Wrap
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 12
                    color: AppColors.textSecondary
                }
            }
        }
        Row {
            id: chips
            width: parent.width
            spacing: 8
            Repeater {
                model: tile.values
                Rectangle {
                    id: chip
                    required property int modelData
                    readonly property bool isSelected: tile.selected === modelData
                    objectName: "chip_" + modelData
                    width: (chips.width - 8 * (tile.values.length - 1)) / tile.values.length
                    height: label.implicitHeight + 16
                    radius: 8
                    color: isSelected ? AppColors.accentDim : AppColors.surfaceRaised
                    border.width: isSelected ? 1 : 0.5
                    border.color: isSelected ? AppColors.accent : AppColors.hairline
                    Behavior on color { ColorAnimation { duration: 150 } }
                    Behavior on border.color { ColorAnimation { duration: 150 } }
                    Behavior on border.width { NumberAnimation { duration: 150 } }
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: label.text
                    Accessible.checked: isSelected
                    Accessible.onPressAction: tile.chosen(chip.modelData)
                    Text {
                        textFormat: Text.PlainText
                        id: label
                        anchors.centerIn: parent
                        width: parent.width - 8
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        text: chip.modelData === 0 ? AppLocalizations.of.tr("autoDownloadOff") : String(chip.modelData)
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 12
                        font.weight: chip.isSelected ? Font.DemiBold : Font.Normal
                        color: chip.isSelected ? AppColors.accentText : AppColors.textMuted
                        Behavior on color { ColorAnimation { duration: 150 } }
                    }
                    TapHandler { onTapped: tile.chosen(chip.modelData) }
                }
            }
        }
    }
}
