import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Cast

// Characters share the narrator's voice: why, and the way to voices with several speakers.
Column {
    id: notice
    property bool compact: false
    // A pack was put to use (the character voice sheet closes).
    signal used()
    spacing: 8
    bottomPadding: 8
    Row {
        x: 16
        width: parent.width - 32
        spacing: 12
        AppIcon { name: "record_voice_over"; size: 24; color: AppColors.accent }
        Column {
            width: parent.width - 36
            spacing: 4
            Text {
                objectName: "singleVoiceTitle"
                textFormat: Text.PlainText
                width: parent.width
                text: AppLocalizations.of.tr("ttsCastSingleVoiceTitle")
                wrapMode: Text.Wrap
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: AppLocalizations.of.tr("ttsCastSingleVoiceBody")
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: AppColors.textSecondary
            }
        }
    }
    VoicePacksModel {
        id: packs
        objectName: "voicePacks"
        compact: notice.compact
        active: notice.visible
        // The after-use action (closing the voice sheet) waits for the switch, then the confirmation shows on the
        // screen behind.
        onUsed: message => {
            notice.used()
            AppNotices.showText(message)
        }
    }
    Repeater {
        model: packs.packs
        delegate: Item {
            required property var modelData
            objectName: "pack_" + modelData.entryId
            width: notice.width
            height: 56
            AppIcon { x: 16; anchors.verticalCenter: parent.verticalCenter; name: "groups"; size: 22; color: AppColors.textSecondary }
            Column {
                anchors.left: parent.left; anchors.leftMargin: 52
                anchors.right: action.left; anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                Text { textFormat: Text.PlainText; width: parent.width; text: modelData.title; elide: Text.ElideRight; font.pixelSize: 15; color: AppColors.text }
                Text { textFormat: Text.PlainText; width: parent.width; text: modelData.subtitle; font.pixelSize: 13; color: AppColors.textSecondary }
            }
            Item {
                id: action
                anchors.right: parent.right; anchors.rightMargin: 16; anchors.verticalCenter: parent.verticalCenter
                width: modelData.onDisk ? useButton.implicitWidth : getButton.implicitWidth
                height: modelData.onDisk ? useButton.implicitHeight : getButton.implicitHeight
                // On disk: a soft accent fill; to download: an outline.
                Button {
                    id: useButton
                    objectName: "packUse"
                    visible: modelData.onDisk
                    font.capitalization: Font.MixedCase
                    flat: true
                    text: AppLocalizations.of.tr("ttsCastPackUse")
                    background: Rectangle {
                        implicitWidth: 64
                        implicitHeight: 36
                        radius: 18
                        color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, useButton.down ? 0.26 : 0.16)
                    }
                    onClicked: packs.use(modelData.entryId, modelData.title)
                }
                OutlinedButton {
                    id: getButton
                    objectName: "packGet"
                    visible: !modelData.onDisk
                    text: AppLocalizations.of.tr("ttsCastPackGet")
                    onClicked: packs.get(modelData.entryId)
                }
            }
        }
    }
    IconTextButton {
        objectName: "castBrowseVoices"
        visible: !notice.compact
        x: 8
        glyph: "library_music"
        glyphSize: 18
        text: AppLocalizations.of.tr("ttsCastBrowseVoices")
        onClicked: packs.browse()
    }
}
