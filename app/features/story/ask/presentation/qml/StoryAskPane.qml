import QtQuick
import Velmora.Story.Ask

// The story sheet's Ask slot: made with paneArgs { familyKey, colors, accent, quote, jump }.
Item {
    id: pane
    property var paneArgs: null
    Loader {
        anchors.fill: parent
        active: pane.paneArgs !== null
        sourceComponent: AskOndrelView {
            familyKey: pane.paneArgs.familyKey
            colors: pane.paneArgs.colors
            accent: pane.paneArgs.accent
            quote: pane.paneArgs.quote || ""
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            onJump: idx => pane.paneArgs.jump(idx)
        }
    }
}
