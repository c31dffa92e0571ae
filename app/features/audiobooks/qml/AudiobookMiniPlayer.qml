import QtQuick
import Qt5Compat.GraphicalEffects
import Velmora.L10n
import Velmora.Theme
import Velmora.Components
import Velmora.Audiobooks

// The loaded audiobook's bar in the now-playing slot: cover, title and chapter, play/pause and close (which
// saves and unloads the book). A tap elsewhere opens the player.
MiniPlayerBar {
    id: root
    objectName: "audiobookMiniPlayer"
    AudiobookPlayerModel { id: player }
    readonly property bool shown: player.status === AudiobookPlayerModel.Active
    implicitHeight: shown ? 56 : 0
    visible: shown
    title: player.title
    subtitle: player.heading
    playing: player.playing
    playTooltip: AppLocalizations.of.tr(player.playing ? "ttsControlPause" : "ttsControlResume")
    closeTooltip: AppLocalizations.of.tr("commonClose")
    onOpened: player.openPlayer()
    onToggled: player.togglePlay()
    onClosed: player.closeBook()

    // The cover, or a headphones box when there is none or it cannot be loaded; square corners where the
    // software renderer draws no mask.
    Rectangle {
        anchors.fill: parent
        radius: 6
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
            visible: status === Image.Ready && GraphicsInfo.api === GraphicsInfo.Software
        }
        OpacityMask {
            anchors.fill: parent
            visible: cover.status === Image.Ready && GraphicsInfo.api !== GraphicsInfo.Software
            source: cover
            maskSource: Rectangle { width: 40; height: 40; radius: 6 }
        }
    }
}
