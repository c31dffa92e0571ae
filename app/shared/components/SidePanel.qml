import QtQuick
import VelmoraComponentsImpl
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme

// A full-height panel (below the window's caption strip) sliding in from the window's end edge (the reader's settings), at most 400 wide, over a
// light scrim; it slides in over 220 ms with ease-out-cubic and out the same way.
Popup {
    id: popup
    // The application's control theme, also where the popup is shown in a window without the root item.
    Material.theme: AppTheme.materialTheme
    Material.accent: AppColors.accent
    Material.primary: AppColors.accent
    Material.foreground: AppColors.text
    property Component sheetContent: null
    property var result: null
    signal finished(var result)
    readonly property bool rtl: parent ? parent.LayoutMirroring.enabled : false
    readonly property int duration: UiSwitches.animationsDisabled ? 0 : 220

    function done(value) {
        popup.result = value
        popup.close()
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: ComponentRules.sidePanelWidth(parent ? parent.width : 0)
    // Below the window's caption strip, whose buttons stay in view.
    height: parent ? parent.height - y : 0
    x: rtl ? 0 : (parent ? parent.width - width : 0)
    y: UiSwitches.windowTopInset
    onClosed: finished(result)

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.12) }
    background: Item {}

    enter: Transition {
        NumberAnimation {
            property: "x"
            from: popup.rtl ? -popup.width : popup.parent.width
            to: popup.rtl ? 0 : popup.parent.width - popup.width
            duration: popup.duration
            easing.type: Easing.OutCubic
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "x"
            to: popup.rtl ? -popup.width : popup.parent.width
            duration: popup.duration
            easing.type: Easing.InCubic
        }
    }

    contentItem: AdaptiveSheetScope {
        property var sheetPopup: popup
        Loader {
            anchors.fill: parent
            sourceComponent: popup.sheetContent
        }
    }
}
