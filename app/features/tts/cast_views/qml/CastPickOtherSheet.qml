import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.Cast

// "Same person as…": the other characters; a tap answers that character's id.
Item {
    id: sheet
    objectName: "castPickOtherSheet"
    readonly property var rows: CastSheets.pending.model ? CastSheets.pending.model.mergeTargets(CastSheets.pending.characterId) : []
    width: parent ? parent.width : 420
    implicitHeight: Math.min(list.contentHeight + 24, (Window.height > 0 ? Window.height : 800) * 0.7)
    height: implicitHeight
    SheetHandleBox { id: handle; anchors.horizontalCenter: parent.horizontalCenter }
    ListView {
        id: list
        anchors.top: handle.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: sheet.rows
        delegate: ItemDelegate {
            required property var modelData
            objectName: "pickOther_" + modelData.characterId
            width: ListView.view.width
            height: 56
            onClicked: { const popup = Sheets.popupOf(sheet); if (popup) popup.done(modelData.characterId) }
            contentItem: Column {
                Text { text: modelData.name; textFormat: Text.PlainText; font.pixelSize: 15; color: AppColors.text }
                Text { visible: text !== ""; text: modelData.aliases; textFormat: Text.PlainText; elide: Text.ElideRight; width: parent.width; font.pixelSize: 13; color: AppColors.textSecondary }
            }
        }
    }
}
