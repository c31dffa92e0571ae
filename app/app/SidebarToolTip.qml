import QtQuick
import QtQuick.Controls

// The tooltip of a row of the collapsed sidebar: beside the row at its height, so that it covers neither the
// page nor its title; a press on the row puts it away until the pointer leaves the row and comes back.
ToolTip {
    id: tip
    // The pointer rests on the row (and the sidebar is collapsed).
    property bool shown: false
    // The row is pressed.
    property bool pressed: false
    property bool dismissed: false
    objectName: "sidebarToolTip"
    x: parent ? parent.width + 6 : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    delay: 400
    visible: shown && !dismissed && text.length > 0
    onShownChanged: if (!shown) dismissed = false
    onPressedChanged: if (pressed) dismissed = true
}
