import QtQuick
import Velmora.Desktop

// Minimise, maximise or restore, and close, as wide as the buttons.
Row {
    id: row
    property bool dark: false
    // The strip's pointer: which button is hovered or pressed.
    property CaptionStripInput input: null

    CaptionButton {
        objectName: "captionMinimize"
        dark: row.dark
        glyph: "minimize"
        height: row.height
        hovered: row.input !== null && row.input.hovered === "minimize"
        pressed: row.input !== null && row.input.pressed === "minimize" && row.input.hovered === "minimize"
    }
    // The row moves with the strip's width (the window's): the host's rectangle must follow.
    onXChanged: maximizeButton.scheduleReport()
    onYChanged: maximizeButton.scheduleReport()
    MaximizeButton {
        id: maximizeButton
        objectName: "captionMaximize"
        dark: row.dark
        height: row.height
        inputHover: row.input !== null && row.input.hovered === "maximize"
        inputPressed: row.input !== null && row.input.pressed === "maximize" && row.input.hovered === "maximize"
    }
    CaptionButton {
        objectName: "captionClose"
        dark: row.dark
        glyph: "close"
        height: row.height
        hovered: row.input !== null && row.input.hovered === "close"
        pressed: row.input !== null && row.input.pressed === "close" && row.input.hovered === "close"
    }
}
