import QtQuick
import Velmora.L10n
import Velmora.Theme

// Under a field that stores a secret, when no keyring answers: the secret is kept only until the program quits.
Row {
    id: root
    objectName: "secretsKeptLine"
    // The palette it draws with (a palette with AppColors' names).
    property var colors: AppColors
    spacing: 6
    AppIcon { name: "info"; size: 16; color: root.colors.textSecondary; anchors.verticalCenter: parent.verticalCenter }
    Text {
        width: root.width - 22
        anchors.verticalCenter: parent.verticalCenter
        text: AppLocalizations.of.tr("settingsSecretsKeptUntilQuit")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: AppTheme.font(AppTheme.sansFamily, 12)
        color: root.colors.textSecondary
    }
}
