import QtQuick
import Velmora.Desktop

// Minimise, maximise or restore, and close, as wide as the buttons.
Row {
    id: row
    property bool dark: false

    CaptionButton {
        dark: row.dark
        glyph: "minimize"
        height: row.height
        onClicked: DesktopWindow.minimize()
    }
    MaximizeButton {
        dark: row.dark
        height: row.height
    }
    CaptionButton {
        dark: row.dark
        glyph: "close"
        height: row.height
        onClicked: DesktopWindow.close()
    }
}
