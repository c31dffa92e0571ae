import QtQuick
import VelmoraComponentsImpl

// The bar above the classic tab bar: the audiobook's bar while an audiobook is active and owns the media
// session (the audiobook area supplies `audiobookBar`), the speech bar otherwise.
Item {
    id: root
    property Component audiobookBar: null
    NowPlayingModel { id: model }
    width: parent ? parent.width : implicitWidth
    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    Loader {
        id: loader
        width: root.width
        sourceComponent: model.bar === NowPlayingModel.TtsBar ? ttsBar
                         : model.bar === NowPlayingModel.AudiobookBar ? root.audiobookBar : null
    }
    Component {
        id: ttsBar
        TtsMiniPlayer {}
    }
}
