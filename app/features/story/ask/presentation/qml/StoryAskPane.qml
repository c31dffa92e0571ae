import QtQuick
import Velmora.Components
import Velmora.Story.Ask

// The story sheet's Ask slot: made with paneArgs { familyKey, colors, accent, quote, jump }.
Item {
    id: pane
    property var paneArgs: null
    // The Loader sizes its item to itself, so the side insets are the Loader's: margins set on the view
    // would be ignored and its bubbles, chips and input bar would touch the sheet's edges.
    Loader {
        objectName: "storyAskSlot"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        active: pane.paneArgs !== null
        sourceComponent: AskOndrelView {
            familyKey: pane.paneArgs.familyKey
            colors: Sheets.colorsOf(pane.paneArgs.colors)
            accent: pane.paneArgs.accent
            quote: pane.paneArgs.quote || ""
            onJump: idx => pane.paneArgs.jump(idx)
        }
    }
}
