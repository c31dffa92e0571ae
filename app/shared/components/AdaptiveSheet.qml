import QtQuick
import VelmoraComponentsImpl
import QtQuick.Controls
import QtQuick.Controls.Material
import Qt5Compat.GraphicalEffects
import Velmora.Theme

// A sheet presented as a centred rounded dialog over a dimmed window (this is how every sheet shows on the
// desktop). Width at most 560 (or the caller's finite maximum), never within 24 of the window's sides; height
// at most 60 % of the window (88 % when scroll-controlled). Content taller than that scrolls inside it.
Popup {
    id: popup
    // The application's control theme, also where the popup is shown in a window without the root item.
    Material.theme: AppTheme.materialTheme
    Material.accent: AppColors.accent
    Material.primary: AppColors.accent
    Material.foreground: AppColors.text
    property Component sheetContent: null
    property color backgroundColor: "transparent"
    property bool hasBackgroundColor: false
    property color barrierColor: Qt.rgba(0, 0, 0, 138 / 255)
    property bool isDismissible: true
    property bool isScrollControlled: false
    property real constraintMaxWidth: -1
    property var result: null
    signal finished(var result)

    readonly property real maxWidth: ComponentRules.sheetDialogMaxWidth(parent ? parent.width : 0, constraintMaxWidth)
    readonly property real maxHeight: ComponentRules.sheetDialogMaxHeight(parent ? parent.height : 0, isScrollControlled)
    readonly property color fillColor: hasBackgroundColor ? backgroundColor : AppColors.surface

    function done(value) {
        popup.result = value
        popup.close()
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: isDismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose
    anchors.centerIn: parent
    width: maxWidth
    height: Math.min(maxHeight, scroller.contentHeight)
    onClosed: finished(result)

    Overlay.modal: Rectangle { color: popup.barrierColor }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: UiSwitches.animationsDisabled || AppColors.eink ? 0 : 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: UiSwitches.animationsDisabled || AppColors.eink ? 0 : 120 } }

    background: Item {
        RectangularGlow {
            y: 16
            width: parent.width
            height: parent.height
            glowRadius: 20
            cornerRadius: 16 + glowRadius
            color: Qt.rgba(0, 0, 0, 115 / 255)
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: popup.fillColor
        }
    }

    contentItem: AdaptiveSheetScope {
        property var sheetPopup: popup
        clip: true
        Flickable {
            id: scroller
            anchors.fill: parent
            contentWidth: width
            contentHeight: loader.item ? loader.item.implicitHeight : 0
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            Loader {
                id: loader
                width: scroller.width
                sourceComponent: popup.sheetContent
            }
        }
    }
}
