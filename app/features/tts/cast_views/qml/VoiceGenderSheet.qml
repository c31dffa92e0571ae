import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Cast

// Which system voices sound male or female; after a change the novel is recast from the next line.
Item {
    id: sheet
    objectName: "voiceGenderSheet"
    readonly property alias model: genders
    width: parent ? parent.width : 420
    implicitHeight: Math.min(column.implicitHeight + 16, (Window.height > 0 ? Window.height : 900) * 0.85)
    height: implicitHeight
    Material.accent: AppColors.accent

    VoiceGenderSheetModel { id: genders; novelKey: CastSheets.pending.novelKey || "" }
    // A sheet closed by the user is let go by its closed dialog, still inside it; one taken down with the view
    // that opened it has left its dialog by then, and nothing is recast.
    Component.onDestruction: {
        const popup = Sheets.popupOf(sheet)
        genders.finish(popup !== null && popup.contentLive === false)
    }

    Column {
        id: column
        width: parent.width
        // Shown as a dialog the sheet has no handle, and its title keeps this room above it.
        topPadding: handle.inDialog ? 16 : 0
        SheetHandleBox { id: handle; anchors.horizontalCenter: parent.horizontalCenter }
        Text { textFormat: Text.PlainText; x: 16; text: AppLocalizations.of.tr("ttsVoiceGendersTitle"); font.family: AppTheme.serifFamily; font.pixelSize: 20; color: AppColors.text }
        Text {
            textFormat: Text.PlainText
            x: 16; width: parent.width - 32; bottomPadding: 8
            text: AppLocalizations.of.tr("ttsVoiceGendersIntro"); wrapMode: Text.Wrap; font.pixelSize: 13; color: AppColors.textSecondary
        }
        VoiceFilterBar { visible: genders.showFilter; width: parent.width; owner: genders; onFilterEdited: list.startOver() }
        // The filter is offered only for a long list, so an empty list here is the filter's doing.
        VoiceFilterEmpty { visible: genders.showFilter && genders.voices.length === 0; width: parent.width }
        // Tagging a voice hands over new rows; the list keeps the reader's place, and starts at its top for
        // another filter.
        PlaceKeepingListView {
            id: list
            objectName: "genderRows"
            width: parent.width
            height: Math.min(contentHeight, Math.max(200, (Window.height > 0 ? Window.height : 900) * 0.85 - 200))
            clip: true
            interactive: contentHeight > height
            ScrollBar.vertical: ScrollBar {}
            model: genders.voices
            // Each row is a stop of its own for screen readers and Tab, and the list scrolls it into view.
            delegate: ScreenReaderAutoScroll {
                id: genderRow
                required property var modelData
                objectName: "genderRow_" + modelData.id
                width: list.width
                height: rowColumn.implicitHeight
                label: modelData.label
                Column {
                    id: rowColumn
                    width: parent.width
                    bottomPadding: 8
                    Item {
                        width: parent.width
                        height: 40
                        Text {
                            x: 16; anchors.verticalCenter: parent.verticalCenter; width: parent.width - 72
                            text: modelData.label; textFormat: Text.PlainText; elide: Text.ElideRight; font.pixelSize: 15; color: AppColors.text
                        }
                        HeaderIconButton {
                            anchors.right: parent.right; anchors.rightMargin: 8; anchors.verticalCenter: parent.verticalCenter
                            icon: modelData.previewing ? "stop" : "play_arrow"
                            tooltip: modelData.previewing ? AppLocalizations.of.tr("ttsCastStopPreview") : AppLocalizations.of.tr("readerActionListen")
                            onTapped: genders.preview(modelData.id)
                        }
                    }
                    GenderSegments {
                        x: 16
                        property string voiceId: genderRow.modelData.id
                        gender: genderRow.modelData.gender
                        onChosen: code => genders.tag(voiceId, code)
                    }
                }
            }
        }
    }
}
