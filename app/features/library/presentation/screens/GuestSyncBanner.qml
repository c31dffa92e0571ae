import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Library

// The invitation to sign in so that the library syncs: shows while the account is a guest (or not known
// yet), some novel on the shelf is not a local one (`relevant`) and it was not dismissed in this run.
Item {
    id: banner
    objectName: "libraryGuestSyncBanner"
    property bool relevant: false
    signal opened()
    readonly property bool shown: relevant && LibraryBanners.showGuestSync
    visible: shown
    implicitHeight: shown ? card.height + 12 : 0

    Rectangle {
        id: card
        x: 20
        y: 12
        width: banner.width - 40
        height: Math.max(60, texts.implicitHeight + 24)
        radius: 12
        color: AppColors.surface
        border.width: 1
        border.color: AppColors.hairline
        TapHandler { onTapped: banner.opened() }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        Rectangle {
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: 32; height: 32; radius: 16
            color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12)
            AppIcon { anchors.centerIn: parent; name: "sync"; size: 18; color: AppColors.accent }
        }
        Column {
            id: texts
            x: 14 + 32 + 12
            width: card.width - x - 44
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: AppLocalizations.of.tr("librarySyncTitle")
                font.pixelSize: 13; font.weight: Font.DemiBold
                elide: Text.ElideRight
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: AppLocalizations.of.tr("librarySyncSubtitle")
                font.pixelSize: 12
                wrapMode: Text.Wrap
                color: AppColors.textMuted
            }
        }
        HeaderIconButton {
            objectName: "libraryGuestSyncClose"
            anchors.right: parent.right; anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 36; height: 36
            icon: "close"
            iconSize: 18
            tooltip: AppLocalizations.of.tr("commonDismiss")
            onTapped: LibraryBanners.dismissGuestSync()
        }
    }
}
