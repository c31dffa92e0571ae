import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import VelmoraComponentsImpl
import Velmora.Theme

// A page over the whole window (below its caption strip), for work that wants the room a sheet does not give:
// it fades in while rising from 3 % of its height in 180 ms and leaves in 220 ms (at once without motion).
// Escape closes it. The content fills it; `Sheets.close(item, result)` closes it with a result.
Popup {
    id: popup
    property var colors: AppColors
    Material.theme: colors.dark ? Material.Dark : Material.Light
    Material.accent: colors.accent
    Material.primary: colors.accent
    Material.foreground: colors.text
    property Component sheetContent: null
    property color backgroundColor: colors.surface
    property var result: null
    signal finished(var result)
    readonly property bool still: UiSwitches.animationsDisabled || AppColors.eink
    // How far the page has risen: 0 at its place, 1 at 3 % of its height below it.
    property real rise: 0

    function done(value) {
        popup.result = value
        popup.close()
    }

    parent: Overlay.overlay
    modal: true
    dim: false
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    x: 0
    y: UiSwitches.windowTopInset + rise * 0.03 * height
    width: parent ? parent.width : 0
    height: parent ? Math.max(0, parent.height - UiSwitches.windowTopInset) : 0
    // A page pushed above it (Sheets.pushAbove): it closes without finishing, its content kept, and opens again as
    // it was once that page is closed.
    property bool steppedAside: false
    onClosed: if (!steppedAside) finished(result)

    enter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: popup.still ? 0 : 180; easing.type: Easing.OutCubic }
            NumberAnimation { property: "rise"; from: 1; to: 0; duration: popup.still ? 0 : 180; easing.type: Easing.OutCubic }
        }
    }
    exit: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: popup.still ? 0 : 220; easing.type: Easing.OutCubic }
            NumberAnimation { property: "rise"; from: 0; to: 1; duration: popup.still ? 0 : 220; easing.type: Easing.OutCubic }
        }
    }

    background: Rectangle { color: popup.backgroundColor }
    contentItem: Item {
        property var sheetPopup: popup
        Loader {
            anchors.fill: parent
            sourceComponent: popup.sheetContent
        }
    }
}
