import QtQuick
import Velmora.Theme
import Velmora.Components

// The round check mark of a selected cover (both shelves): ticked, an accent disc with a dark check; not
// ticked, a dark translucent disc in a light ring.
Rectangle {
    id: tick
    property bool selected: false
    property real diameter: 22
    width: diameter; height: diameter; radius: diameter / 2
    color: selected ? AppColors.accent : "#99000000"
    border.width: 1.5
    border.color: selected ? AppColors.accent : "#CCFFFFFF"
    AppIcon { anchors.centerIn: parent; name: "check"; size: tick.diameter * 0.64; color: "#1A1714"; visible: tick.selected }
    Accessible.ignored: true
}
