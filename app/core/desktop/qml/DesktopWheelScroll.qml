import QtQuick
import Velmora.Desktop

// Lets a horizontally scrolling strip follow an ordinary vertical mouse wheel: mostly vertical turns move the
// strip sideways (clamped to its extent); mostly horizontal ones are left to the strip.
WheelHandler {
    property Flickable flickable: parent
    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
    onWheel: (event) => {
        if (!flickable) { event.accepted = false; return }
        const maximum = Math.max(0, flickable.contentWidth - flickable.width)
        // A wheel turned towards the user reports a negative angle: it moves the strip on, towards its end.
        const target = DesktopMenuAnchors.wheelTarget(flickable.contentX, 0, maximum, -event.angleDelta.x / 8 * 5 / 3,
                                                      -event.angleDelta.y / 8 * 5 / 3)
        if (isNaN(target)) { event.accepted = false; return }
        flickable.contentX = target
        event.accepted = true
    }
}
