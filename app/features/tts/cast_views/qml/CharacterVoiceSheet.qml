import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Cast

// A character's voice (or one voice for everyone): the voices with who else uses them, pitch and speed;
// every choice is saved and played at once.
Item {
    id: sheet
    objectName: "characterVoiceSheet"
    readonly property alias model: voice
    width: parent ? parent.width : 420
    implicitHeight: Math.min(column.implicitHeight + 16, (Window.height > 0 ? Window.height : 900) * 0.85)
    height: implicitHeight
    Material.accent: AppColors.accent

    // A button's label with its leading icon.
    component IconLabel: Row {
        property string glyph
        property string label
        property color ink
        spacing: 8
        AppIcon { anchors.verticalCenter: parent.verticalCenter; name: parent.glyph; size: 18; color: parent.ink }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: parent.label
            font.pixelSize: 14; font.weight: Font.Medium
            color: parent.ink
        }
    }

    CharacterVoiceSheetModel {
        id: voice
        novelKey: CastSheets.pending.novelKey || ""
        characterId: CastSheets.pending.characterId || ""
        onCloseRequested: { const popup = Sheets.popupOf(sheet); if (popup) popup.done(undefined) }
    }
    Component.onDestruction: voice.stopPreview()

    component Tuning: Row {
        id: tuning
        property string iconName
        property string label
        property real value
        property real from
        property real to
        property string valueText
        signal moved(real v)
        signal finished()
        x: 16
        width: parent.width - 32
        spacing: 8
        height: 40
        AppIcon { anchors.verticalCenter: parent.verticalCenter; name: tuning.iconName; size: 20; color: AppColors.textSecondary }
        Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; width: 56; text: tuning.label; font.pixelSize: 14; color: AppColors.text }
        Slider {
            id: slider
            objectName: "slider_" + tuning.label
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 56 - 20 - 64 - 24
            enabled: voice.selected !== ""
            from: tuning.from
            to: tuning.to
            stepSize: 0.01
            value: tuning.value
            onMoved: tuning.moved(value)
            onPressedChanged: if (!pressed) tuning.finished()
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: 56
            horizontalAlignment: Text.AlignRight
            text: tuning.valueText
            font.pixelSize: 14
            color: tuning.value !== 1.0 ? AppColors.accentInk : AppColors.textSecondary
        }
    }

    Column {
        id: column
        width: parent.width
        // Shown as a dialog the sheet has no handle, and its title keeps this room above it.
        topPadding: handle.inDialog ? 16 : 0
        SheetHandleBox { id: handle; anchors.horizontalCenter: parent.horizontalCenter }
        Text {
            x: 16
            width: parent.width - 32
            text: voice.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: AppTheme.serifFamily
            font.pixelSize: 20
            color: AppColors.text
        }
        Text {
            textFormat: Text.PlainText
            x: 16
            width: parent.width - 32
            bottomPadding: 8
            text: AppLocalizations.of.tr(voice.isEveryone ? "ttsCastEveryoneNote" : "ttsCastAppliesNext")
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: AppColors.textSecondary
        }
        VoiceFilterBar {
            objectName: "voiceFilterBar"
            visible: voice.showFilter
            width: parent.width
            owner: voice
            onFilterEdited: list.startOver()
        }
        // Picking or previewing a voice hands over new rows; the list keeps the reader's place, and starts at its
        // top for another filter.
        PlaceKeepingListView {
            id: list
            objectName: "voiceRows"
            width: parent.width
            height: Math.min(contentHeight, Math.max(160, (Window.height > 0 ? Window.height : 900) * 0.85 - 330))
            clip: true
            interactive: contentHeight > height
            ScrollBar.vertical: ScrollBar {}
            header: Column {
                width: list.width
                SingleVoiceNotice {
                    visible: voice.ready && voice.narratorOnly
                    compact: true
                    width: parent.width
                    onUsed: { const popup = Sheets.popupOf(sheet); if (popup) popup.done(undefined) }
                }
                VoiceFilterEmpty {
                    visible: voice.ready && voice.voices.length === 0
                    width: parent.width
                }
            }
            model: voice.voices
            delegate: ItemDelegate {
                required property var modelData
                objectName: "voiceRow_" + modelData.id
                width: ListView.view.width
                height: 56
                highlighted: modelData.selected
                onClicked: voice.pick(modelData.id)
                contentItem: Item {
                    AppIcon {
                        id: radio
                        x: 4
                        anchors.verticalCenter: parent.verticalCenter
                        name: modelData.selected ? "radio_button_checked" : "radio_button_unchecked"
                        size: 22
                        color: modelData.selected ? AppColors.accent : AppColors.textMuted
                    }
                    Column {
                        anchors.left: radio.right; anchors.leftMargin: 14
                        anchors.right: playRow.left; anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        Text { width: parent.width; text: modelData.label; textFormat: Text.PlainText; elide: Text.ElideRight; font.pixelSize: 15; color: AppColors.text }
                        Text {
                            width: parent.width; visible: text !== ""; text: modelData.subtitle; textFormat: Text.PlainText
                            elide: Text.ElideRight; font.pixelSize: 13; color: AppColors.textSecondary
                        }
                    }
                    HeaderIconButton {
                        id: playRow
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        icon: modelData.previewing ? "stop" : "play_arrow"
                        tooltip: modelData.previewing ? AppLocalizations.of.tr("ttsCastStopPreview") : AppLocalizations.of.tr("readerActionListen")
                        onTapped: voice.preview(modelData.id)
                    }
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: AppColors.hairline }
        Tuning {
            iconName: "graphic_eq"; label: AppLocalizations.of.tr("ttsCastPitch")
            value: voice.pitch; from: 0.75; to: 1.33; valueText: voice.pitchText
            onMoved: v => voice.dragPitch(v)
            onFinished: voice.tuned()
        }
        Tuning {
            iconName: "speed"; label: AppLocalizations.of.tr("ttsCastSpeed")
            value: voice.rate; from: 0.7; to: 1.4; valueText: voice.rateText
            onMoved: v => voice.dragRate(v)
            onFinished: voice.tuned()
        }
        Button {
            font.capitalization: Font.MixedCase
            objectName: "useForEveryone"
            visible: !voice.isEveryone && voice.selected !== ""
            x: 8
            flat: true
            text: AppLocalizations.of.tr("ttsCastEveryoneUse")
            contentItem: IconLabel { glyph: "groups"; label: parent.text; ink: parent.enabled ? AppColors.text : AppColors.textMuted }
            onClicked: confirm.active = true
        }
        Item {
            width: parent.width
            height: 52
            Button {
                font.capitalization: Font.MixedCase
                objectName: "resetTuning"
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                enabled: voice.canReset
                text: AppLocalizations.of.tr("ttsCastResetTuning")
                onClicked: voice.resetTuning()
            }
            Button {
                font.capitalization: Font.MixedCase
                objectName: "previewSelected"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                enabled: voice.selected !== ""
                Material.background: AppColors.accentDim
                Material.foreground: AppColors.text
                text: voice.previewingSelected ? AppLocalizations.of.tr("ttsCastStopPreview") : AppLocalizations.of.tr("readerActionListen")
                contentItem: IconLabel {
                    objectName: "previewSelectedLabel"
                    glyph: voice.previewingSelected ? "stop" : "play_arrow"
                    label: parent.text
                    ink: parent.enabled ? AppColors.text : AppColors.textMuted
                }
                onClicked: voice.preview(voice.selected)
            }
        }
    }

    // Made when asked for: the question waits on the overlay, not inside the sheet.
    Loader {
        id: confirm
        active: false
        sourceComponent: Dialog {
        objectName: "everyoneConfirm"
        Component.onCompleted: open()
        onClosed: confirm.active = false
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, (parent ? parent.width : 420) - 32)
        modal: true
        title: AppLocalizations.of.tr("ttsCastEveryoneConfirmTitle")
        contentItem: Label {
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("ttsCastEveryoneConfirmBody", voice.selectedLabel)
        }
        footer: DialogButtonBox {
            Button { font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("commonCancel"); flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            AccentButton { font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("ttsCastEveryoneConfirmAction"); highlighted: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: voice.useForEveryone()
    }
    }
}
