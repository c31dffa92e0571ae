import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// Where the languages of on-device translation are managed: a note and OK; it lists and deletes nothing.
Item {
    id: root
    width: parent ? parent.width : 420
    implicitHeight: column.implicitHeight
    Column {
        id: column
        x: 24
        width: root.width - 48
        topPadding: 20
        bottomPadding: 20
        spacing: 14
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: AppLocalizations.of.tr("deviceLangTitle")
            wrapMode: Text.Wrap
            font.family: AppTheme.sansFamily
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: AppColors.text
        }
        Text {
            width: parent.width
            text: AppLocalizations.of.tr("deviceLangIosManaged")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
            color: AppColors.textSecondary
        }
        AccentButton {
            font.capitalization: Font.MixedCase
            anchors.right: parent.right
            highlighted: true
            text: AppLocalizations.of.tr("commonOk")
            onClicked: Sheets.close(root)
        }
    }
}
