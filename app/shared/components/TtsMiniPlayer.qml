import QtQuick
import VelmoraComponentsImpl

// The speech bar above the classic tab bar: cover, title, chapter line, play/pause and stop. Hidden while idle,
// without a novel, and while the reader is the current route (it has its own controls).
MiniPlayerBar {
    id: root
    // While it shows, the spoken novel's library row is followed (its cover and title reach the media controls).
    NowPlayingModel { id: model; followSpokenNovel: model.miniPlayerVisible }
    visible: model.miniPlayerVisible
    implicitHeight: visible ? 56 : 0
    title: model.listeningTitle.length > 0 ? model.listeningTitle : "Reading"
    subtitle: model.listeningLine
    playing: model.speechPlaying
    playTooltip: model.speechPlaying ? "Pause" : "Resume"
    closeTooltip: "Stop TTS"
    onOpened: model.openSpokenChapter()
    onToggled: model.speechPlaying ? model.pause() : model.resume()
    onClosed: model.stop()
    SpeechCover {
        width: 40
        height: 40
        radius: 6
        coverUrl: model.speechCoverUrl
        iconSize: 18
    }
}
