import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.App

// The floating dock of narrow windows: the four bar tabs on a glass capsule; collapsed, only the current tab
// remains, as a disc that expands the dock when tapped.
Item {
    id: dock
    property var tabs: []
    property int activeSlot: -1
    property bool collapsed: false
    property real labelMaxWidth: 0
    // What the dock floats over (the branch content); its glass blurs it.
    property Item backdrop: null
    readonly property int motion: collapsed ? 240 : 320
    readonly property var motionCurve: collapsed ? [0.215, 0.61, 0.355, 1, 1, 1] : [0.34, 1.25, 0.64, 1.0, 1, 1]

    width: surface.width
    height: 60

    GlassSurface {
        backdrop: dock.backdrop
        id: surface
        radius: height / 2
        elevated: true
        fillOpacity: 0.62
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: row.width + 10
        height: dock.collapsed ? 52 : 60
        Behavior on height {
            NumberAnimation { duration: dock.motion; easing.type: Easing.BezierSpline; easing.bezierCurve: dock.motionCurve }
        }
        Row {
            id: row
            x: 5
            y: 5
            height: surface.height - 10
            Repeater {
                model: dock.tabs
                DockCell {
                    required property var modelData
                    required property int index
                    height: row.height
                    tab: modelData
                    position: index
                    selected: index === dock.activeSlot
                    collapsed: dock.collapsed
                    labelMaxWidth: dock.labelMaxWidth
                    motion: dock.motion
                    motionCurve: dock.motionCurve
                }
            }
        }
    }
}
