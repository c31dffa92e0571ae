import QtQuick
import Velmora.Components
import Velmora.Story.Codex

// The story sheet's People & places slot: made with paneArgs { familyKey, colors, accent, openName, jump,
// search, ask, digestsChanged } (the codex is built again when new digests are stored).
Item {
    id: pane
    property var paneArgs: null
    Loader {
        id: loader
        anchors.fill: parent
        active: pane.paneArgs !== null
        sourceComponent: PeoplePlacesView {
            familyKey: pane.paneArgs.familyKey
            colors: Sheets.colorsOf(pane.paneArgs.colors)
            accent: pane.paneArgs.accent
            openName: pane.paneArgs.openName || ""
            onJump: idx => pane.paneArgs.jump(idx)
            onSearch: text => pane.paneArgs.search(text)
            onAsk: text => pane.paneArgs.ask(text)
        }
        onLoaded: if (pane.paneArgs.digestsChanged)
            pane.paneArgs.digestsChanged.connect(() => { if (loader.item) loader.item.model.reload() })
    }
}
