import QtQuick
import QtQuick.Controls
import Velmora.Components
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.ByoWeb

// Asks whether to sign in to wtr-lab before the sign-in page opens. Closing it any other way counts as no.
AppDialog {
    id: prompt
    property PromptAnswer answer
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 420)
    modal: true
    Material.theme: AppTheme.materialTheme
    Material.accent: AppColors.accent
    title: AppLocalizations.of.tr("wtrLabLoginRequiredTitle")

    contentItem: Text {
        textFormat: Text.PlainText
        objectName: "wtrLabPromptBody"
        text: AppLocalizations.of.tr("wtrLabLoginRequiredBody")
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: AppColors.textSecondary
    }

    footer: DialogButtonBox {
        Button {
            font.capitalization: Font.MixedCase
            objectName: "wtrLabPromptCancel"
            flat: true
            text: AppLocalizations.of.tr("commonCancel")
            onClicked: prompt.answer.give(false)
        }
        AccentButton {
            font.capitalization: Font.MixedCase
            objectName: "wtrLabPromptSignIn"
            highlighted: true
            text: AppLocalizations.of.tr("wtrLabLoginRequiredAction")
            onClicked: prompt.answer.give(true)
        }
    }

    onClosed: if (answer) answer.give(false)
}
