import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.L10n
import Velmora.Components

// This computer has no voice to speak with: an offer to download one of the offline voices.
Popup {
    id: prompt
    objectName: "ttsNoVoicePrompt"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(440, (parent ? parent.width : 480) - 48)
    modal: true
    padding: 24
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    property bool getVoice: false
    // The reader's sheet colours, or null for the application's.
    property var colors: null
    background: Rectangle {
        radius: 14
        color: prompt.colors ? prompt.colors.bg : prompt.Material.dialogColor
    }
    contentItem: Column {
        spacing: 16
        Label {
            textFormat: Text.PlainText
            color: prompt.colors ? prompt.colors.text : prompt.Material.foreground
            text: AppLocalizations.of.tr("ttsNoSystemVoiceTitle")
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        Label {
            textFormat: Text.PlainText
            width: parent.width
            color: prompt.colors ? prompt.colors.textSecondary : prompt.Material.secondaryTextColor
            text: AppLocalizations.of.tr("ttsNoSystemVoiceBody")
            wrapMode: Text.Wrap
            font.pixelSize: 14
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            Button {
                font.capitalization: Font.MixedCase
                objectName: "ttsNoVoiceCancel"
                flat: true
                Material.foreground: prompt.colors ? prompt.colors.accent : prompt.Material.foreground
                text: AppLocalizations.of.tr("commonCancel")
                onClicked: prompt.close()
            }
            AccentButton {
                font.capitalization: Font.MixedCase
                objectName: "ttsNoVoiceGet"
                highlighted: true
                Material.accent: prompt.colors ? prompt.colors.accent : prompt.Material.accent
                text: AppLocalizations.of.tr("ttsNoSystemVoiceAction")
                onClicked: {
                    prompt.getVoice = true
                    prompt.close()
                }
            }
        }
    }
    // The voices page opens once the prompt has gone.
    onClosed: {
        if (getVoice)
            Navigation.push("/tts-voices")
        prompt.destroy()
    }
}
