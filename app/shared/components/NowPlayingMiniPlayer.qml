import QtQuick
import VelmoraComponentsImpl

// The bar above the classic tab bar: the audiobook's bar while an audiobook is active and owns the media
// session (the audiobook area supplies `audiobookBar`), the speech bar otherwise. The shell places one in each
// of its layouts; a bar is built only while its place is shown, so the layouts not in use hold no bar (with
// its cover, glow and model) for as long as the window lives.
Item {
    id: root
    property Component audiobookBar: null
    NowPlayingModel { id: model }
    width: parent ? parent.width : implicitWidth
    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    Loader {
        id: loader
        width: root.width
        active: root.visible
        sourceComponent: model.bar === NowPlayingModel.TtsBar ? ttsBar
                         : model.bar === NowPlayingModel.AudiobookBar ? root.audiobookBar : null
    }
    Component {
        id: ttsBar
        TtsMiniPlayer {}
    }
}
