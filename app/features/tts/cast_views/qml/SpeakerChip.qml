import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Cast

// Who is speaking the line being read; a quote's chip opens the who-said-this sheet.
Item {
    id: chip
    objectName: "speakerChip"
    property color accent: AppColors.accent
    property color textColor: AppColors.text
    readonly property alias model: speaker
    // The novel and chapter listened to, when the speech controller names none.
    property alias novelKey: speaker.novelKey
    property alias chapterIdx: speaker.chapterIdx
    implicitWidth: speaker.shown ? pill.width : 0
    implicitHeight: speaker.shown ? pill.height : 0
    visible: speaker.shown

    SpeakerChipModel {
        id: speaker
        onChoicesReady: CastSheets.whoSaidThis(chip, speaker)
        onNameWanted: nameDialog.open()
    }

    // The cast screen's name dialog, asked for "Someone new…" after the who-said-this sheet has closed.
    Dialog {
        id: nameDialog
        objectName: "castNameDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(380, (parent ? parent.width : 380) - 32)
        modal: true
        onOpened: { field.text = ""; field.forceActiveFocus() }
        contentItem: TextField {
            id: field
            objectName: "castNameField"
            background: FilledFieldBackground {}
            topPadding: 12
            bottomPadding: 12
            leftPadding: 12
            rightPadding: 12
            placeholderText: AppLocalizations.of.tr("characterNoteNameHint")
            onAccepted: nameDialog.accept()
        }
        footer: DialogButtonBox {
            Button { font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("commonCancel"); flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            AccentButton { font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("commonSave"); highlighted: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: {
            const name = field.text.trim()
            if (name !== "")
                speaker.chooseNew(name)
        }
    }

    Rectangle {
        id: pill
        height: 30
        width: content.implicitWidth + 24
        radius: 15
        color: "transparent"
        border.color: Qt.rgba(chip.accent.r, chip.accent.g, chip.accent.b, 0.5)
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 6
            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: speaker.isNarrator ? "menu_book" : "record_voice_over"; size: 16; color: chip.accent }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: speaker.label
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: chip.textColor
            }
            AppIcon { visible: speaker.isQuote; anchors.verticalCenter: parent.verticalCenter; name: "edit"; size: 13; color: chip.accent }
        }
        TapHandler {
            enabled: speaker.isQuote
            onTapped: speaker.loadChoices()
        }
        HoverHandler { enabled: speaker.isQuote; cursorShape: Qt.PointingHandCursor }
        Accessible.role: speaker.isQuote ? Accessible.Button : Accessible.StaticText
        Accessible.name: speaker.accessibleName
    }
}
