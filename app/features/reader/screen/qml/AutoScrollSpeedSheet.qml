import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Screen

// The auto-scroll speed: a slider from 10 to 300 px/s in steps of 5 and four presets. A pick applies at once;
// the screen stores it when the sheet closes.
Item {
    id: sheet
    property ReaderScreenController controller
    // Measured once, when the sheet opens.
    property real wordsPerPixel: -1
    // The reader's sheet colours, as its other sheets have, not the page's own.
    readonly property var colors: controller ? controller.sheetColors : ({})
    readonly property real speed: controller ? controller.autoScroll.speed : 30
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 48
    // The screen's width once the sheet is placed; the chapter is measured at the first one known.
    readonly property real screenWidth: Window.window ? Window.window.width : 0
    property bool measured: false
    function measure() {
        if (measured || screenWidth <= 0 || !controller)
            return
        measured = true
        wordsPerPixel = controller.autoScroll.measureWordsPerPixel(screenWidth)
    }
    onScreenWidthChanged: measure()
    Component.onCompleted: measure()

    Column {
        id: column
        x: 20; y: 24
        width: parent.width - 40
        spacing: 16
        Item {
            width: parent.width
            height: title.implicitHeight
            Text {
                textFormat: Text.PlainText
                id: title
                text: AppLocalizations.of.tr("readerAutoScrollSpeed")
                color: sheet.colors.text
                font.pixelSize: 16; font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                objectName: "speedLabel"
                anchors.right: parent.right
                text: sheet.controller.autoScroll.speedLabel(sheet.speed, sheet.wordsPerPixel)
                color: sheet.colors.textSecondary
                font.pixelSize: 13
            }
        }
        AppSlider {
            colors: sheet.colors
            objectName: "speedSlider"
            width: parent.width
            from: 10; to: 300; stepSize: 5
            snapMode: Slider.SnapAlways
            value: sheet.controller.autoScroll.sliderValue(sheet.speed)
            onMoved: sheet.controller.autoScroll.pickSpeed(value)
        }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: sheet.controller.autoScroll.presets()
                delegate: ChoiceChip {
                    required property var modelData
                    label: modelData.label + "  " + Math.round(modelData.speed)
                    selected: sheet.speed === modelData.speed
                    onTapped: sheet.controller.autoScroll.pickSpeed(modelData.speed)
                }
            }
        }
    }

    component ChoiceChip: Rectangle {
        id: chip
        property string label
        property bool selected: false
        signal tapped()
        readonly property bool eink: sheet.controller.prefs.theme === "eink"
        width: chipText.implicitWidth + 28
        height: 36
        radius: 18
        color: selected ? Qt.rgba(sheet.colors.accent.r, sheet.colors.accent.g, sheet.colors.accent.b, 0.12) : "transparent"
        border.width: selected ? 1 : 0.5
        border.color: selected ? sheet.colors.accent : sheet.colors.divider
        Behavior on color { enabled: !chip.eink; ColorAnimation { duration: 120 } }
        Text {
            textFormat: Text.PlainText
            id: chipText
            anchors.centerIn: parent
            text: chip.label
            color: chip.selected ? sheet.colors.accent : sheet.colors.text
            font.pixelSize: 13
            font.weight: chip.selected ? Font.DemiBold : Font.Normal
        }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: chip.tapped() }
        Accessible.role: Accessible.Button
        Accessible.name: label
    }
}
