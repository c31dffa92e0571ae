import QtQuick
import QtQuick.Controls

// The tooltip of a row of the collapsed sidebar: beside the row at its height, so that it never covers the page;
// a row level with the page's header (the search row) has it just under the header, clear of the page title.
// A press on the row puts it away until the pointer leaves the row and comes back.
ToolTip {
    id: tip
    // The pointer rests on the row (and the sidebar is collapsed).
    property bool shown: false
    // The row is pressed.
    property bool pressed: false
    property bool dismissed: false
    // The height of the page's header band, from the top of the sidebar.
    property real headerBand: 52
    objectName: "sidebarToolTip"
    x: parent ? parent.width + 6 : 0
    delay: 400
    visible: shown && !dismissed && text.length > 0
    onShownChanged: if (!shown) dismissed = false
    onPressedChanged: if (pressed) dismissed = true
    onAboutToShow: place()

    // The row's top within the sidebar (or the window, outside one).
    function rowTop() {
        let area = parent
        while (area && area.objectName !== "desktop-sidebar")
            area = area.parent
        return parent ? parent.mapToItem(area, 0, 0).y : 0
    }
    function place() {
        if (!parent)
            return
        const beside = Math.round((parent.height - implicitHeight) / 2)
        y = Math.max(beside, Math.ceil(headerBand - rowTop() + 4))
    }
}
