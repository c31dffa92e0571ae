import QtQuick
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Marks

// Picks a highlight colour from the palette; closes with the chosen key (nothing when dismissed).
Item {
    id: sheet
    objectName: "highlightColourSheet"
    property var palette: []
    property string current
    implicitHeight: column.implicitHeight + 40

    Component.onCompleted: {
        const a = MarksSheets.pending
        palette = a.palette || []
        current = a.current || ""
    }

    ColumnLayout {
        id: column
        x: 20; y: 20
        width: sheet.width - 40
        spacing: 14
        // Drawn only where the sheet can be dragged; in a dialog it takes no room (nor the column's spacing).
        SheetHandleBox { Layout.alignment: Qt.AlignHCenter; handleWidth: 36; bottomMargin: 0 }
        Text {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("readerChangeColourHeader")
            color: AppColors.textMuted
            font: AppTheme.font(AppTheme.monoFamily, 11, 600, AppTheme.tracking(0.8, text))
        }
        Flow {
            Layout.fillWidth: true
            spacing: 12
            Repeater {
                model: sheet.palette
                Rectangle {
                    id: swatch
                    required property var modelData
                    readonly property bool chosen: modelData.key === sheet.current
                    objectName: "swatch-" + modelData.key
                    width: 38; height: 38; radius: 19
                    color: Qt.rgba(modelData.color.r, modelData.color.g, modelData.color.b, 1)
                    border.color: chosen ? AppColors.accent : AppColors.hairline
                    border.width: chosen ? 2 : 0.8
                    AppIcon { anchors.centerIn: parent; visible: swatch.chosen; name: "check"; size: 18; color: "white" }
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.key
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: Sheets.close(sheet, swatch.modelData.key)
                    }
                }
            }
        }
    }
}
