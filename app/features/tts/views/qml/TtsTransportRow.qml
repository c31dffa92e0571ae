import QtQuick
import Velmora.L10n
import Velmora.Components
import Velmora.Tts

// Previous chapter, previous paragraph, play or pause, next paragraph and next chapter, spread evenly.
Row {
    id: root
    property var colors
    readonly property real slot: width / 5
    height: 84
    TtsIconButton {
        objectName: "ttsPlayerPrevChapter"
        x: 0
        anchors.verticalCenter: parent.verticalCenter
        width: root.slot
        icon: "skip_previous"
        color: root.colors.text
        enabled: TtsPlayback.hasPrevChapter
        label: AppLocalizations.of.tr("shortcutPreviousChapter")
        onTapped: TtsPlayback.prevChapter()
    }
    TtsIconButton {
        objectName: "ttsPlayerPrevParagraph"
        anchors.verticalCenter: parent.verticalCenter
        width: root.slot
        icon: "fast_rewind"
        color: root.colors.text
        enabled: TtsPlayback.paragraphIdx >= 1 || TtsPlayback.chapterIdx > 0
        label: AppLocalizations.of.tr("ttsControlPreviousParagraph")
        onTapped: TtsPlayback.skipParagraphs(-1)
    }
    Item {
        width: root.slot
        height: parent.height
        Rectangle {
            id: playCircle
            objectName: "ttsPlayerPlay"
            anchors.centerIn: parent
            width: 76; height: 76; radius: 38
            color: root.colors.accent
            AppIcon {
                anchors.centerIn: parent
                name: TtsPlayback.playing ? "pause" : "play_arrow"
                size: 40
                color: TtsPlayback.playSymbolOnBackground(root.colors.accent, root.colors.bg, root.colors.text)
                       ? root.colors.bg : root.colors.text
            }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: TtsPlayback.togglePlay() }
            Accessible.role: Accessible.Button
            Accessible.name: AppLocalizations.of.tr(TtsPlayback.playing ? "ttsControlPause" : "ttsControlResume")
            Accessible.onPressAction: TtsPlayback.togglePlay()
        }
    }
    TtsIconButton {
        objectName: "ttsPlayerNextParagraph"
        anchors.verticalCenter: parent.verticalCenter
        width: root.slot
        icon: "fast_forward"
        color: root.colors.text
        enabled: TtsPlayback.paragraphIdx < TtsPlayback.paragraphCount - 1
        label: AppLocalizations.of.tr("ttsControlNextParagraph")
        onTapped: TtsPlayback.skipParagraphs(1)
    }
    TtsIconButton {
        objectName: "ttsPlayerNextChapter"
        anchors.verticalCenter: parent.verticalCenter
        width: root.slot
        icon: "skip_next"
        color: root.colors.text
        enabled: TtsPlayback.hasNextChapter
        label: AppLocalizations.of.tr("readerNextChapter")
        onTapped: TtsPlayback.nextChapter()
    }
}
