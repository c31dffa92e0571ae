import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.AppInfo

// The app language sheet: follow the system, or one of the twelve languages. A choice applies at once and
// closes the sheet; the interface switches language behind it.
Rectangle {
    id: sheet
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 12
    // The sheet is opened with a transparent background; the content carries the surface.
    color: AppColors.surface

    Column {
        id: column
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
            width: parent.width
            height: 0.5
            color: AppColors.hairline
        }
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

    function choose(code) {
        AppLanguage.choose(code)
        Sheets.close(sheet, null)
    }
}
