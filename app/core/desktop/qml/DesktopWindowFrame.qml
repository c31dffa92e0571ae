import QtQuick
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

    Item {
        id: strip
        visible: frame.stripHeight > 0
        width: parent.width
        height: frame.stripHeight

        Item {
            id: dragArea
            anchors.left: parent.left
            anchors.right: buttons.left
            height: parent.height
            // Present only once the window controller is ready; before that the strip does nothing.
            MouseArea {
                anchors.fill: parent
                enabled: DesktopWindow.initialized
                acceptedButtons: Qt.LeftButton
                onPressed: DesktopWindow.startMove()
                onDoubleClicked: DesktopWindow.toggleMaximized()
            }
        }
        CaptionButtons {
            id: buttons
            objectName: "captionButtons"
            anchors.right: parent.right
            height: parent.height
            dark: frame.dark
        }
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
