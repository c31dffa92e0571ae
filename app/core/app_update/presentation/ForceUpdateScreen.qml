import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.AppUpdate

// The screen of "/force-update": this version is no longer supported. It follows the start-up decision (not
// the developer override), shows nothing unless that is a forced update, and cannot be left: the router keeps
// every other location away while the decision is forced.
Rectangle {
    id: screen
    objectName: "forceUpdateScreen"
    color: AppColors.background
    focus: true
    Keys.onBackPressed: (event) => { event.accepted = true }

    Item {
        anchors.fill: parent
        anchors.margins: 24
        visible: AppUpdate.forced

        Column {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -40
            width: Math.min(parent.width, 440)
            spacing: 14

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72
                height: 72
                radius: 20
                color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12)
                AppIcon { anchors.centerIn: parent; name: "system_update"; size: 34; color: AppColors.accent }
            }
            Item { width: 1; height: 6 }
            Label {
                textFormat: Text.PlainText
                objectName: "forceUpdateTitle"
                width: parent.width
                text: AppUpdate.forcedTitle
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.family: AppTheme.serifFamily
                font.pixelSize: 24
                font.weight: Font.DemiBold
                color: AppColors.text
            }
            Label {
                textFormat: Text.PlainText
                width: parent.width
                text: AppUpdate.forcedMessage
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.pixelSize: 15
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.3)
                color: AppColors.textSecondary
            }
            Label {
                textFormat: Text.PlainText
                objectName: "forceUpdateLatest"
                visible: AppUpdate.forcedLatestVersion.length > 0
                width: parent.width
                text: AppLocalizations.of.tr("appUpdateLatestVersion", AppUpdate.forcedLatestVersion)
                horizontalAlignment: Text.AlignHCenter
                font.family: AppTheme.monoFamily
                font.pixelSize: 12
                color: AppColors.textSecondary
            }
        }

        AbstractButton {
            id: updateButton
            objectName: "forceUpdateButton"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 52
            onClicked: AppUpdate.openForcedStore()
            contentItem: Label {
                textFormat: Text.PlainText
                text: AppUpdate.forcedCtaUpdate
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: AppColors.onAccent
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle { radius: 14; color: updateButton.down ? AppColors.accentDim : AppColors.accent }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }
}
