import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Wallet

// The underlined link under an ad that opens the ad-free sheet for the ad's placement.
Item {
    id: cta
    property string source: "inline_banner"
    property color textColor: AppColors.text
    implicitWidth: link.implicitWidth
    implicitHeight: 6 + 32
    AbstractButton {
        id: link
        y: 6
        height: 32
        implicitWidth: label.implicitWidth + 8
        onClicked: WalletPopups.showAdFreeSheet(cta, cta.source)
        contentItem: Text {
            textFormat: Text.PlainText
            id: label
            text: AppLocalizations.of.tr("adFreeInlineCta")
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            font.weight: Font.Medium
            font.underline: true
            color: Qt.rgba(cta.textColor.r, cta.textColor.g, cta.textColor.b, 0.55)
            verticalAlignment: Text.AlignVCenter
        }
        background: null
    }
}
