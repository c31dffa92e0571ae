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
                textFormat: Text.PlainText
                width: parent.width
                text: AppLocalizations.of.tr("ttsCastSingleVoiceTitle")
                wrapMode: Text.Wrap
                font.pixelSize: 15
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
        compact: notice.compact
        active: notice.visible
        onUsed: message => AppNotices.showText(message)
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
            Button {
                font.capitalization: Font.MixedCase
                id: action
                anchors.right: parent.right; anchors.rightMargin: 16; anchors.verticalCenter: parent.verticalCenter
                highlighted: modelData.onDisk
                flat: !modelData.onDisk
                text: AppLocalizations.of.tr(modelData.onDisk ? "ttsCastPackUse" : "ttsCastPackGet")
                onClicked: {
                    if (modelData.onDisk) {
                        notice.used()
                        packs.use(modelData.entryId, modelData.title)
                    } else {
                        packs.get(modelData.entryId)
                    }
                }
            }
        }
    }
    Button {
        font.capitalization: Font.MixedCase
        objectName: "castBrowseVoices"
        visible: !notice.compact
        x: 8
        flat: true
        text: AppLocalizations.of.tr("ttsCastBrowseVoices")
        onClicked: packs.browse()
    }
}
