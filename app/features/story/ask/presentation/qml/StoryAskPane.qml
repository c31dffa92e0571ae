import QtQuick
import Velmora.Story.Ask

// The story sheet's Ask slot: made with paneArgs { familyKey, colors, accent, quote, jump }.
Item {
    id: pane
    property var paneArgs: null
    // The question bubbles, the suggestion chips and the input keep 16 from the sheet's sides.
    Loader {
        objectName: "storyAskSlot"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        active: pane.paneArgs !== null
        sourceComponent: AskOndrelView {
            familyKey: pane.paneArgs.familyKey
            colors: pane.paneArgs.colors
            accent: pane.paneArgs.accent
            quote: pane.paneArgs.quote || ""
            onJump: idx => pane.paneArgs.jump(idx)
        }
    }
}
