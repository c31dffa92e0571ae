import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// Offers to combine the account's devices, or to add one that appeared since the last confirmation; nothing
// while there is nothing to offer.
Rectangle {
    id: card
    objectName: "crossDeviceCard"
    property var devices
    signal review()
    readonly property var info: devices ? devices.card : ({})
    visible: (info.mode || "") !== ""
    height: visible ? column.implicitHeight + 32 : 0
    radius: 16
    color: AppColors.surface
    border.width: 1
    border.color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.35)

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 6
        RowLayout {
            spacing: 10
            Layout.fillWidth: true
            AppIcon { name: "devices"; size: 20; color: AppColors.accent }
            Text {
                textFormat: Text.PlainText
                objectName: "crossDeviceCardTitle"
                Layout.fillWidth: true
                text: card.info.title || ""
                wrapMode: Text.WordWrap
                font: AppTheme.font(AppTheme.sansFamily, 14, 600)
                color: AppColors.text
            }
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: AppLocalizations.of.tr("crossDeviceCardBody")
            wrapMode: Text.WordWrap
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.35)
            font: AppTheme.font(AppTheme.sansFamily, 13)
            color: AppColors.textSecondary
        }
        Button {
            objectName: "crossDeviceReview"
            Layout.alignment: Qt.AlignRight
            flat: true
            text: AppLocalizations.of.tr("crossDeviceCardAction")
            onClicked: card.review()
            contentItem: Text {
                textFormat: Text.PlainText
                text: parent.text
                font: AppTheme.font(AppTheme.sansFamily, 14, 600)
                color: AppColors.accentText
            }
        }
    }
}
