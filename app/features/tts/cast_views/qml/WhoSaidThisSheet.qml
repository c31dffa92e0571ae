import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Cast

// Who said the quote being read: the narrator, a character, someone new, or the cast screen.
Item {
    id: sheet
    objectName: "whoSaidThisSheet"
    readonly property var chip: CastSheets.pending.chip
    width: parent ? parent.width : 420
    implicitHeight: column.implicitHeight + 16
    height: implicitHeight

    function close() {
        const popup = Sheets.popupOf(sheet)
        if (popup)
            popup.done(undefined)
    }

    Column {
        id: column
        width: parent.width
        // Shown as a dialog the sheet has no handle, and its title keeps this room above it.
        topPadding: handle.inDialog ? 16 : 0
        SheetHandleBox { id: handle; anchors.horizontalCenter: parent.horizontalCenter }
        Text { textFormat: Text.PlainText; x: 16; text: AppLocalizations.of.tr("ttsWhoSaidThis"); font.family: AppTheme.serifFamily; font.pixelSize: 20; color: AppColors.text }
        Text { textFormat: Text.PlainText; x: 16; bottomPadding: 8; text: AppLocalizations.of.tr("ttsWhoSaidApplies"); font.pixelSize: 13; color: AppColors.textSecondary }
        ListView {
            id: list
            width: parent.width
            height: Math.min(contentHeight, (Window.height > 0 ? Window.height : 900) * 0.7)
            clip: true
            interactive: contentHeight > height
            model: sheet.chip ? sheet.chip.choices() : []
            footer: Column {
                width: list.width
                component FooterRow: ItemDelegate {
                    id: footerRow
                    property string iconName
                    property string label
                    width: parent.width
                    height: 48
                    contentItem: Row {
                        spacing: 12
                        AppIcon { anchors.verticalCenter: parent.verticalCenter; name: footerRow.iconName; size: 20; color: AppColors.textSecondary }
                        Text { anchors.verticalCenter: parent.verticalCenter; text: footerRow.label; textFormat: Text.PlainText; font.pixelSize: 15; color: AppColors.text }
                    }
                }
                FooterRow {
                    objectName: "whoSaidNew"
                    iconName: "person_add"
                    label: AppLocalizations.of.tr("ttsWhoSaidNewCharacter")
                    // The sheet answers first; the name is asked over the player, and no name leaves nothing open.
                    onClicked: { const c = sheet.chip; sheet.close(); c.askName() }
                }
                FooterRow {
                    objectName: "whoSaidCast"
                    iconName: "groups"
                    label: AppLocalizations.of.tr("ttsCastOpen")
                    onClicked: { const c = sheet.chip; sheet.close(); c.openCast() }
                }
            }
            delegate: ItemDelegate {
                required property var modelData
                objectName: "whoSaid_" + modelData.id
                width: ListView.view.width
                height: 48
                onClicked: { sheet.chip.choose(modelData.id); sheet.close() }
                contentItem: Row {
                    spacing: 12
                    AppIcon { anchors.verticalCenter: parent.verticalCenter; name: modelData.icon; size: 20; color: AppColors.textSecondary }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: list.width - 100
                        text: modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 15
                        color: AppColors.text
                    }
                    AppIcon { visible: modelData.checked; anchors.verticalCenter: parent.verticalCenter; name: "check"; size: 20; color: AppColors.accent }
                }
            }
        }
    }
}
