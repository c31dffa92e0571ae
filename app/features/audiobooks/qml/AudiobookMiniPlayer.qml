import QtQuick
import Qt5Compat.GraphicalEffects
import Velmora.L10n
import Velmora.Theme
import Velmora.Components
import Velmora.Audiobooks

// The loaded audiobook's bar in the now-playing slot: cover, title and chapter, play/pause and close (which
// saves and unloads the book). A tap elsewhere opens the player.
Item {
    id: root
    objectName: "audiobookMiniPlayer"
    AudiobookPlayerModel { id: player }
    readonly property bool shown: player.status === AudiobookPlayerModel.Active
    width: parent ? parent.width : implicitWidth
    implicitHeight: shown ? 56 : 0
    visible: shown

    RectangularGlow {
        visible: !AppColors.eink && GraphicsInfo.api !== GraphicsInfo.Software
        anchors.fill: bar
        glowRadius: 8
        color: Qt.rgba(0, 0, 0, 0.2)
    }
    Rectangle {
        id: bar
        anchors.fill: parent
        color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.97)
        Rectangle { width: parent.width; height: 0.5; color: AppColors.hairline }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; color: AppColors.hairline }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: player.openPlayer()
        }
        Row {
            x: 12
            width: parent.width - 24
            height: parent.height
            spacing: 12
            Rectangle {
                width: 40
                height: 40
                radius: 6
                anchors.verticalCenter: parent.verticalCenter
                color: AppColors.surface
                AppIcon {
                    anchors.centerIn: parent
                    visible: cover.status !== Image.Ready
                    name: "headphones"
                    size: 20
                    color: AppColors.textMuted
                }
                Image {
                    id: cover
                    anchors.fill: parent
                    source: player.coverUrl
                    sourceSize.width: 80
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    // The software renderer draws no mask: square corners there.
                    visible: cover.status === Image.Ready && GraphicsInfo.api === GraphicsInfo.Software
                }
                OpacityMask {
                    anchors.fill: parent
                    visible: cover.status === Image.Ready && GraphicsInfo.api !== GraphicsInfo.Software
                    source: cover
                    maskSource: Rectangle { width: 40; height: 40; radius: 6 }
                }
            }
            Column {
                width: parent.width - 40 - 12 - 12 - 80
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "audiobookMiniTitle"
                    width: parent.width
                    text: player.title
                    font: AppTheme.font(AppTheme.serifFamily, 14, 500)
                    color: AppColors.text
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    width: parent.width
                    text: player.heading
                    font: AppTheme.font(AppTheme.sansFamily, 11)
                    color: AppColors.textMuted
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            PillButton {
                objectName: "audiobookMiniPlay"
                anchors.verticalCenter: parent.verticalCenter
                icon: player.playing ? "pause" : "play_arrow"
                tooltip: AppLocalizations.of.tr(player.playing ? "ttsControlPause" : "ttsControlResume")
                onTapped: player.togglePlay()
            }
            PillButton {
                objectName: "audiobookMiniClose"
                anchors.verticalCenter: parent.verticalCenter
                icon: "close"
                iconSize: 18
                subdued: true
                tooltip: AppLocalizations.of.tr("commonClose")
                onTapped: player.closeBook()
            }
        }
    }
}
