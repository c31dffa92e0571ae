import QtQuick
import VelmoraComponentsImpl
import QtQuick.Controls
import QtQuick.Controls.Material
import Qt5Compat.GraphicalEffects
import Velmora.Theme

// A sheet presented as a centred rounded dialog over a dimmed window (this is how every sheet shows on the
// desktop). Width at most 560 (or the caller's finite maximum), never within 24 of the window's sides; height
// at most 60 % of the window (88 % when scroll-controlled). Content taller than that scrolls inside it.
// With `dragSizes` ({ initial, min, max }: shares of the window's height) it is a sheet standing on the bottom
// edge instead, as high as its share, with a handle that drags it between `min` and `max`; a drag well below
// `min` dismisses it (when dismissible). Its content is given the sheet's height and scrolls on its own.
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
    // The radius of the sheet's corners (only the top ones while it stands on the bottom edge).
    property real cornerRadius: 16
    // The drag handle's colour (a sheet drawn in colours of its own gives its own handle colour).
    property color handleColor: colors.border
    property real heightShare: dragSizes ? dragSizes.initial : 0
    readonly property bool draggable: dragSizes !== null && dragSizes !== undefined
    property var result: null
    signal finished(var result)

    readonly property real maxWidth: ComponentRules.sheetDialogMaxWidth(parent ? parent.width : 0, constraintMaxWidth)
    // The window's height below its caption strip: the sheet never covers the caption buttons.
    readonly property real captionInset: UiSwitches.windowTopInset
    readonly property real roomHeight: parent ? Math.max(0, parent.height - captionInset) : 0
    readonly property real maxHeight: ComponentRules.sheetDialogMaxHeight(roomHeight, isScrollControlled)
    // The most height the content has before the sheet scrolls it (Sheets.contentRoom).
    readonly property real contentRoom: draggable ? Math.max(0, roomHeight - sheetTop - 20) : maxHeight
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
    // A draggable sheet's popup spans the window's height and leaves the part above the sheet empty (the dimmed
    // window shows through): a drag that runs ahead of the growing sheet stays inside the popup.
    readonly property real sheetTop: draggable ? roomHeight * (1 - heightShare) : 0
    closePolicy: isDismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose
    x: parent ? (parent.width - width) / 2 : 0
    y: captionInset + (draggable ? 0 : (roomHeight - height) / 2)
    width: maxWidth
    height: draggable ? roomHeight : Math.min(maxHeight, scroller.contentHeight)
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
            visible: !popup.draggable
            y: 16
            width: parent.width
            height: parent.height
            glowRadius: 20
            cornerRadius: popup.cornerRadius + glowRadius
            color: Qt.rgba(0, 0, 0, 115 / 255)
        }
        Rectangle {
            // Standing on the bottom edge only the top corners are round.
            y: popup.sheetTop
            width: parent.width
            height: parent.height - y + (popup.draggable ? popup.cornerRadius : 0)
            radius: popup.cornerRadius
            color: popup.fillColor
        }
    }

    contentItem: AdaptiveSheetScope {
        property var sheetPopup: popup
        clip: !popup.draggable
        // A draggable sheet's presses outside its content: above the sheet a press beside it (dismissing it), on
        // the handle's band the start of a drag. The area stays still while the sheet changes height under the
        // pointer, so a drag that runs ahead of the sheet keeps its pointer.
        MouseArea {
            id: sheetDrag
            visible: popup.draggable
            width: parent.width
            height: popup.sheetTop + handleBox.height
            preventStealing: true
            cursorShape: containsMouse && mouseY >= popup.sheetTop ? Qt.SizeVerCursor : Qt.ArrowCursor
            hoverEnabled: popup.draggable
            property bool dragging: false
            property real pressY: 0
            property real startShare: 0
            property real wanted: 0
            onPressed: mouse => {
                dragging = false
                if (mouse.y < popup.sheetTop) {
                    if (popup.isDismissible)
                        popup.done(null)
                    return
                }
                dragging = true
                pressY = mouse.y
                startShare = popup.heightShare
                wanted = startShare
            }
            onPositionChanged: mouse => {
                if (!dragging)
                    return
                wanted = startShare - (mouse.y - pressY) / Math.max(1, popup.height)
                popup.heightShare = Math.max(popup.dragSizes.min, Math.min(popup.dragSizes.max, wanted))
            }
            onReleased: {
                if (dragging && popup.isDismissible && (wanted - popup.dragSizes.min) * popup.height < -64)
                    popup.done(null)
                dragging = false
            }
            onCanceled: dragging = false
        }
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
            anchors.topMargin: popup.sheetTop + handleBox.height
            layer.enabled: !popup.draggable && popup.fillColor.a === 0
            layer.effect: OpacityMask { maskSource: roundCorners }
            contentWidth: width
            contentHeight: popup.draggable ? height : (loader.item ? loader.item.implicitHeight : 0)
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            Loader {
                id: loader
                width: scroller.width
                height: popup.draggable ? scroller.height : implicitHeight
                active: popup.contentLive
                sourceComponent: popup.sheetContent
            }
        }
        // The handle of a draggable sheet (drawn here, dragged by the mouse area above).
        Item {
            id: handleBox
            objectName: "sheetDragHandle"
            visible: popup.draggable
            y: popup.sheetTop
            width: parent.width
            height: popup.draggable ? 20 : 0
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 8
                width: 36; height: 4; radius: 2
                color: popup.handleColor
            }
        }
    }
}
