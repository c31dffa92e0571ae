import QtQuick
import VelmoraComponentsImpl
import QtQuick.Controls
import QtQuick.Controls.Material
import Qt5Compat.GraphicalEffects
import Velmora.Theme

// A sheet presented as a centred rounded dialog over a dimmed window (this is how every sheet shows on the
// desktop). Width at most 560 (or the caller's finite maximum), never within 24 of the window's sides; height
// at most 60 % of the window (88 % when scroll-controlled). Content taller than that scrolls inside it.
// With `dragSizes` ({ initial, min, max }: shares of the window's height) the content is a sheet that would be
// dragged between those shares on a phone; here it is the same centred dialog, `initial` of the window high
// (never above the dialog's maximum), without a handle and with nothing to drag. Its content is given that
// height and scrolls on its own.
Popup {
    id: popup
    // The palette the sheet and its controls draw with: the application's, or one with the same colour names
    // (a screen that keeps its own look passes it, and the sheet's controls follow its light or dark).
    property var colors: AppColors
    // The application's control theme, also where the popup is shown in a window without the root item.
    Material.theme: colors.dark ? Material.Dark : Material.Light
    Material.accent: colors.accent
    Material.primary: colors.accent
    Material.foreground: colors.text
    property Component sheetContent: null
    property color backgroundColor: "transparent"
    property bool hasBackgroundColor: false
    property color barrierColor: Qt.rgba(0, 0, 0, 138 / 255)
    property bool isDismissible: true
    property bool isScrollControlled: false
    property real constraintMaxWidth: -1
    property var dragSizes: null
    property real cornerRadius: 16
    // Content sized as a share of the window (dragSizes given) fills a dialog of that height.
    readonly property bool sized: dragSizes !== null && dragSizes !== undefined
    property var result: null
    signal finished(var result)

    readonly property real maxWidth: ComponentRules.sheetDialogMaxWidth(parent ? parent.width : 0, constraintMaxWidth)
    // The window's height below its caption strip: the sheet never covers the caption buttons.
    readonly property real captionInset: UiSwitches.windowTopInset
    readonly property real roomHeight: parent ? Math.max(0, parent.height - captionInset) : 0
    readonly property real maxHeight: ComponentRules.sheetDialogMaxHeight(roomHeight, isScrollControlled)
    readonly property real sizedHeight: sized ? Math.min(maxHeight, Math.round(roomHeight * dragSizes.initial)) : 0
    // The most height the content has before the sheet scrolls it (Sheets.contentRoom).
    readonly property real contentRoom: sized ? sizedHeight : maxHeight
    readonly property color fillColor: hasBackgroundColor ? backgroundColor : colors.surface

    function done(value) {
        popup.result = value
        popup.close()
    }

    parent: Overlay.overlay
    // A page pushed above the sheet (Sheets.pushAbove): the sheet closes without finishing, its content kept,
    // and opens again as it was once the page is closed.
    property bool steppedAside: false
    // The content lives as long as one showing of the sheet: made as it opens, gone once it closed (a sheet that
    // only stepped aside keeps it). A sheet declared in a page and opened again starts from its content's first
    // state, as one made for each opening does.
    property bool contentLive: false
    onAboutToShow: contentLive = true
    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: isDismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose
    x: parent ? (parent.width - width) / 2 : 0
    y: captionInset + (roomHeight - height) / 2
    width: maxWidth
    height: sized ? sizedHeight : Math.min(maxHeight, scroller.contentHeight)
    onClosed: {
        if (steppedAside)
            return
        contentLive = false
        finished(result)
    }

    Overlay.modal: Rectangle { color: popup.barrierColor }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: UiSwitches.animationsDisabled || AppColors.eink ? 0 : 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: UiSwitches.animationsDisabled || AppColors.eink ? 0 : 120 } }

    background: Item {
        RectangularGlow {
            y: 16
            width: parent.width
            height: parent.height
            glowRadius: 20
            cornerRadius: popup.cornerRadius + glowRadius
            color: Qt.rgba(0, 0, 0, 115 / 255)
        }
        Rectangle {
            width: parent.width
            height: parent.height
            radius: popup.cornerRadius
            color: popup.fillColor
        }
    }

    contentItem: AdaptiveSheetScope {
        property var sheetPopup: popup
        // A sheet that may not be dismissed on its own still hears a press on the dimmed window around it:
        // content that asks before it goes (`outsidePressed()`) decides whether it closes.
        hearsPressesBeside: !popup.isDismissible && popup.opened
        onPressedBeside: {
            if (loader.item && typeof loader.item.outsidePressed === "function")
                loader.item.outsidePressed()
        }
        clip: true
        // Content that paints its own surface (the sheet opened with a transparent fill) is cut to the dialog's
        // round corners too: a plain clip is rectangular.
        Rectangle {
            id: roundCorners
            visible: false
            width: scroller.width
            height: scroller.height
            radius: popup.cornerRadius
        }
        Flickable {
            id: scroller
            anchors.fill: parent
            layer.enabled: popup.fillColor.a === 0
            layer.effect: OpacityMask { maskSource: roundCorners }
            contentWidth: width
            contentHeight: popup.sized ? height : (loader.item ? loader.item.implicitHeight : 0)
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            Loader {
                id: loader
                width: scroller.width
                height: popup.sized ? scroller.height : implicitHeight
                active: popup.contentLive
                sourceComponent: popup.sheetContent
            }
        }
    }
}
