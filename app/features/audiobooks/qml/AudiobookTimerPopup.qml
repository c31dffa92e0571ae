import QtQuick
import Velmora.L10n
import Velmora.Theme
import Velmora.Audiobooks

// The sleep timer: minutes on a slider (0 turns it off) and chips to stop after a number of chapters (a tap on
// the chosen one turns it off).
Column {
    id: root
    objectName: "audiobookTimerPopup"
    property AudiobookPlayerModel player
    readonly property var colors: player.colors
    width: 268
    spacing: 0
    AudiobookPopupSlider {
        width: root.width
        colors: root.colors
        title: AppLocalizations.of.tr("ttsSleepTimer")
        valueLabel: root.player.sleepValueLabel
        value: root.player.sleepMinutes
        from: 0
        to: 60
        divisions: 60
        onChanged: (v) => root.player.setSleepMinutes(Math.round(v))
    }
    Repeater {
        model: [[1, 2], [3, 5]]
        delegate: Row {
            id: chipRow
            required property var modelData
            width: root.width
            spacing: 6
            bottomPadding: 6
            Repeater {
                model: chipRow.modelData
                delegate: Rectangle {
                    id: chip
                    required property int modelData
                    readonly property bool selected: root.player.sleepChaptersLeft === modelData
                    width: (root.width - 6) / 2
                    height: 40
                    radius: 12
                    border.width: 1
                    border.color: selected ? root.colors.sheetAccent : root.colors.sheetDivider
                    color: selected ? Qt.rgba(root.colors.sheetAccent.r, root.colors.sheetAccent.g, root.colors.sheetAccent.b, 0.14)
                                    : root.colors.sheetBg
                    Text {
                        textFormat: Text.PlainText
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: root.player.sleepChipLabel(chip.modelData)
                        font: AppTheme.font(AppTheme.sansFamily, 14, chip.selected ? 600 : 500)
                        color: chip.selected ? root.colors.sheetAccent : root.colors.sheetText
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 9
                        maximumLineCount: 1
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.player.setSleepChapters(chip.modelData)
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: root.player.sleepChipLabel(chip.modelData)
                    Accessible.checked: chip.selected
                }
            }
        }
    }
}
