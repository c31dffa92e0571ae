import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Velmora.Theme
import Velmora.Components
import Velmora.AppInfo

// The app language sheet: follow the system, or one of the twelve languages. A choice applies at once and
// closes the sheet; the interface switches language behind it.
Rectangle {
    id: sheet
    width: parent ? parent.width : 400
    // At most 80 % of the window's height: the header and its divider stay put, the list scrolls below them.
    readonly property real maxHeight: (Window.height > 0 ? Window.height : 800) * 0.8
    implicitHeight: Math.min(header.implicitHeight + list.contentHeight + 12, maxHeight)
    // The sheet is opened with a transparent background; the content carries the surface.
    color: AppColors.surface

    Column {
        id: header
        width: sheet.width
        topPadding: 12

        SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }
        Row {
            x: 20
            height: 52
            spacing: 10
            AppIcon {
                name: "translate"
                size: 20
                color: AppColors.accent
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                textFormat: Text.PlainText
                objectName: "languageSheetTitle"
                text: AppLanguage.title
                font.family: AppTheme.serifFamily
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: AppColors.text
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Rectangle {
            objectName: "languageSheetDivider"
            width: parent.width
            height: 0.5
            antialiasing: true
            color: AppColors.hairline
        }
    }

    Flickable {
        id: list
        objectName: "languageSheetList"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        width: sheet.width
        clip: true
        contentWidth: width
        contentHeight: rows.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        Column {
            id: rows
            width: list.width
            Item { width: 1; height: 6 }
            LanguageRow {
                objectName: "languageRow-system"
                width: sheet.width
                label: AppLanguage.systemLabel
                iconName: "public"
                selected: AppLanguage.systemSelected
                onChosen: sheet.choose("")
            }
            Repeater {
                model: AppLanguage.rows
                LanguageRow {
                    required property var modelData
                    objectName: "languageRow-" + modelData.code
                    width: sheet.width
                    label: modelData.name
                    flag: modelData.flag
                    code: modelData.code
                    selected: modelData.selected
                    onChosen: sheet.choose(modelData.code)
                }
            }
        }
    }

    function choose(code) {
        AppLanguage.choose(code)
        Sheets.close(sheet, null)
    }
}
