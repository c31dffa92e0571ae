import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// Characters share the narrator's voice: why, and the way to voices with several speakers.
Column {
    id: notice
    property bool compact: false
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
                width: parent.width
                text: AppLocalizations.of.tr("ttsCastSingleVoiceTitle")
                wrapMode: Text.Wrap
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: AppColors.text
            }
            Text {
                width: parent.width
                text: AppLocalizations.of.tr("ttsCastSingleVoiceBody")
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: AppColors.textSecondary
            }
        }
    }
    Button {
        objectName: "castBrowseVoices"
        visible: !notice.compact
        x: 8
        flat: true
        text: AppLocalizations.of.tr("ttsCastBrowseVoices")
        onClicked: Navigation.push("/tts-voices")
    }
}
