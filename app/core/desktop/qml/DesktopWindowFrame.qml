import QtQuick
import QtQuick.Controls
import Velmora.Components
import Velmora.Desktop

// The outermost view of the window: the application below a 32 px title strip of its own (none in full
// screen), the strip's drag area and caption buttons, and resize grips along the borders, since a frameless
// window on this desktop has no border to grab.
Item {
    id: frame
    default property alias content: body.data
    property bool dark: false
    readonly property int stripHeight: DesktopWindow.titleStripHeight
    // Popups live in the window's overlay, above this frame: side panels and sheets keep below the strip.
    Binding { target: UiSwitches; property: "windowTopInset"; value: frame.stripHeight }

    Item {
        id: body
        anchors.fill: parent
        anchors.topMargin: frame.stripHeight
        // The strip has no fill of its own: a view scrolled past its top (a list does not clip) would draw under
        // the caption buttons.
        clip: true
    }

    // The strip lies on the window's overlay above every popup, so no sheet or full-window page covers the
    // caption buttons; its pointer is taken at the window (CaptionStripInput), before any popup can hold it.
    Item {
        id: strip
        objectName: "captionStrip"
        parent: frame.Overlay.overlay
        z: 1e6
        visible: frame.stripHeight > 0 && frame.visible
        width: parent ? parent.width : 0
        height: frame.stripHeight

        CaptionButtons {
            id: buttons
            objectName: "captionButtons"
            anchors.right: parent.right
            height: parent.height
            dark: frame.dark
            input: stripInput
        }
    }
    CaptionStripInput {
        id: stripInput
        strip: strip
    }

    // Ctrl+Q (the chord kept from the user's own bindings for quitting) closes the window the way the close
    // button does, wherever the focus is. Named here, not as the platform's quit key, which some platforms lack.
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: DesktopWindow.close()
    }

    ResizeGrips {
        anchors.fill: parent
        visible: !DesktopWindow.fullScreen && !DesktopWindow.maximized
    }
}
