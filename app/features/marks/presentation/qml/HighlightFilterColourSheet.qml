import QtQuick
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Marks

// The colour filter's choice, shown in the shared sheet (MarksSheets.pickFilterColour): "All", then every colour
// key the highlights use, each filled with its colour as stored. A choice closes the sheet with its key (the
// empty text for all); closing it otherwise changes nothing.
Item {
    id: sheet
    objectName: "filterColourSheet"
    // [{ key, color }]: the keys in the order the highlights first use them.
    property var colours: []
    property string current
    implicitHeight: column.implicitHeight + 40

    Component.onCompleted: {
        const a = MarksSheets.pending
        colours = a.colours || []
        current = a.current || ""
    }

    ColumnLayout {
        id: column
        x: 20; y: 20
        width: sheet.width - 40
        spacing: 12
        Text {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("readerFilterByColor")
            color: AppColors.textMuted
            font: AppTheme.font(AppTheme.monoFamily, 11, 600, AppTheme.tracking(0.8, text))
        }
        Flow {
            Layout.fillWidth: true
            spacing: 12
            Repeater {
                model: [{ key: "", color: "transparent" }].concat(sheet.colours)
                Rectangle {
                    id: choice
                    required property var modelData
                    readonly property bool chosen: modelData.key === sheet.current
                    readonly property bool neutral: modelData.key === "" || !modelData.color || modelData.color.a === 0
                    objectName: "filterColour-" + modelData.key
                    width: 44; height: 44; radius: 22
                    color: neutral ? AppColors.surfaceRaised : modelData.color
                    border.color: chosen ? AppColors.accent : AppColors.border
                    border.width: chosen ? 2 : 0.8
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        visible: choice.modelData.key === ""
                        text: AppLocalizations.of.tr("readerFilterColorAll")
                        color: AppColors.text
                        font: AppTheme.font(AppTheme.sansFamily, 11)
                    }
                    AppIcon {
                        anchors.centerIn: parent
                        visible: choice.chosen && choice.modelData.key !== ""
                        name: "check"; size: 18; color: "white"
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.key === "" ? AppLocalizations.of.tr("readerFilterColorAll") : modelData.key
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: Sheets.close(sheet, choice.modelData.key)
                    }
                }
            }
        }
    }
}
