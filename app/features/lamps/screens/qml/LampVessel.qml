import QtQuick
import Velmora.Theme
import Velmora.Lamps

// The oil lamp of the lamps screen, 180 by 160: the flame grown to `flame` (0 none, 1 full) and swayed by
// `flicker` (negative: a steady flame), the ring of the hold's progress (`hold`, negative for none) and the
// burst of `bloom` after lighting. It sits in a layer of its own, so a flicker tick repaints only the lamp.
Item {
    id: vessel
    property real flame: 0
    property real flicker: -1
    property real hold: -1
    property real bloom: 0
    property bool eink: LampsNight.eink
    property bool lite: false
    width: 180
    height: 160

    LampVesselPainter {
        // The bloom reaches 114 from (90, 94): room for it on every side.
        overflow: 50
        x: -overflow
        y: -overflow
        width: parent.width + 2 * overflow
        height: parent.height + 2 * overflow
        flame: vessel.flame
        flicker: vessel.flicker
        hold: vessel.hold
        bloom: vessel.bloom
        eink: vessel.eink
        lite: vessel.lite
        backgroundColor: LampsNight.background
        surfaceColor: LampsNight.surface
        textColor: LampsNight.text
        accentColor: LampsNight.accent
    }
}
