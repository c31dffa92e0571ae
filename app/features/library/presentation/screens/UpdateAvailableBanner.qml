import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Library

// The optional-update invitation of the shelf: shows only while an update is offered as a banner and was not
// dismissed in this run; a hidden banner takes no space.
Item {
    id: banner
    objectName: "libraryUpdateBanner"
    readonly property bool shown: LibraryBanners.showUpdate
    visible: shown
    implicitHeight: shown ? card.height + 12 : 0

    Rectangle {
        id: card
        x: 20
        y: 12
        width: banner.width - 40
        height: 44
        radius: 10
        color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.08)
        border.width: 1
        border.color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.25)
        TapHandler { onTapped: LibraryBanners.openUpdate() }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        Row {
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            AppIcon { name: "system_update"; size: 16; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                width: card.width - 14 - 16 - 10 - actionText.implicitWidth - 10 - 36 - 8
                anchors.verticalCenter: parent.verticalCenter
                text: LibraryBanners.updateLabel
                font: AppTheme.font(AppTheme.sansFamily, 12.5, Font.Medium)
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                id: actionText
                anchors.verticalCenter: parent.verticalCenter
                text: LibraryBanners.updateButtonText
                font: AppTheme.font(AppTheme.sansFamily, 12.5, Font.DemiBold)
                color: AppColors.accentInk
            }
        }
        HeaderIconButton {
            objectName: "libraryUpdateBannerClose"
            anchors.right: parent.right; anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 36; height: 36
            icon: "close"
            iconSize: 16
            tooltip: AppLocalizations.of.tr("commonDismiss")
            onTapped: LibraryBanners.dismissUpdate()
        }
    }
}
