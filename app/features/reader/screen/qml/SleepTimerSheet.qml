import QtQuick
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Screen

// "Stop auto-scroll after": off or 5 to 60 minutes; a choice starts the timer and closes the sheet.
Item {
    id: sheet
    property ReaderScreenController controller
    // The reader's sheet colours, as its other sheets have, not the page's own.
    readonly property var colors: controller ? controller.sheetColors : ({})
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 48

    Column {
        id: column
        x: 20; y: 24
        width: parent.width - 40
        spacing: 16
        Text {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("readerStopAutoScrollAfter")
            color: sheet.colors.text
            font.pixelSize: 16; font.weight: Font.DemiBold
        }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: sheet.controller.autoScroll.sleepTimerChoices()
                delegate: Rectangle {
                    id: chip
                    required property var modelData
                    readonly property bool selected: sheet.controller.autoScroll.sleepTimerMinutes === modelData.minutes
                    width: chipText.implicitWidth + 28
                    height: 36
                    radius: 18
                    color: selected ? Qt.rgba(sheet.colors.accent.r, sheet.colors.accent.g, sheet.colors.accent.b, 0.12) : "transparent"
                    border.width: selected ? 1 : 0.5
                    border.color: selected ? sheet.colors.accent : sheet.colors.divider
                    Behavior on color { enabled: sheet.controller.prefs.theme !== "eink"; ColorAnimation { duration: 120 } }
                    Text {
                        textFormat: Text.PlainText
                        id: chipText
                        anchors.centerIn: parent
                        text: chip.modelData.label
                        color: chip.selected ? sheet.colors.accent : sheet.colors.text
                        font.pixelSize: 13
                        font.weight: chip.selected ? Font.DemiBold : Font.Normal
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            sheet.controller.autoScroll.startSleepTimer(chip.modelData.minutes)
                            Sheets.close(sheet)
                        }
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                }
            }
        }
    }
}
