import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Tts

// "Download a premium voice?": one voice recommended for the interface language, or the voices page.
Column {
    id: prompt
    objectName: "firstUseVoicePrompt"
    width: parent ? parent.width : 420
    topPadding: 10
    bottomPadding: 20
    spacing: 12

    FirstUseVoicePromptModel { id: offer; objectName: "firstUseModel" }

    function close() {
        const popup = Sheets.popupOf(prompt)
        if (popup)
            popup.done(null)
    }

    SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter; handleWidth: 36 }
    Text {
        textFormat: Text.PlainText
        x: 24
        width: parent.width - 48
        text: AppLocalizations.of.tr("ttsFirstUseTitle")
        wrapMode: Text.WordWrap
        font.family: AppTheme.serifFamily
        font.pixelSize: 22
        color: AppColors.text
    }
    Text {
        textFormat: Text.PlainText
        objectName: "firstUseBody"
        x: 24
        width: parent.width - 48
        text: offer.body
        wrapMode: Text.WordWrap
        font.family: AppTheme.sansFamily
        font.pixelSize: 14
        lineHeightMode: Text.FixedHeight
        lineHeight: AppTheme.lineStep(font, 1.2)
        color: AppColors.textSecondary
    }
    AccentButton {
        objectName: "firstUseMain"
        x: 24
        width: parent.width - 48
        enabled: !offer.loading
        text: offer.mainLabel
        onClicked: {
            prompt.close()
            offer.openRecommended()
        }
    }
    Button {
        objectName: "firstUseChooseAnother"
        visible: offer.hasRecommendation
        x: 24
        width: parent.width - 48
        flat: true
        // As the catalogue writes it, not in the control style's capitals.
        font.capitalization: Font.MixedCase
        text: AppLocalizations.of.tr("ttsFirstUseChooseAnother")
        onClicked: {
            prompt.close()
            offer.openAll()
        }
    }
    Button {
        objectName: "firstUseNotNow"
        x: 24
        width: parent.width - 48
        flat: true
        Material.foreground: AppColors.textMuted
        font.capitalization: Font.MixedCase
        text: AppLocalizations.of.tr("ttsFirstUseNotNow")
        onClicked: prompt.close()
    }
}
