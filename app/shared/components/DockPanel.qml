import QtQuick
import VelmoraComponentsImpl
import QtQuick.Controls
import QtQuick.Controls.Material
import Qt5Compat.GraphicalEffects
import Velmora.Theme
import Velmora.L10n

// An action panel floating beside the side strip: it grows out of the tapped strip button (which becomes its
// close button), over a blurred scrim that closes it on a tap. Opens in 340 ms and closes in 200 ms (150 ms
// each with animations disabled, instant in e-ink mode).
Popup {
    id: popup
    // The application's control theme, also where the popup is shown in a window without the root item.
    Material.theme: AppTheme.materialTheme
    Material.accent: AppColors.accent
    Material.primary: AppColors.accent
    Material.foreground: AppColors.text
    property Component sheetContent: null
    property rect anchorRect: Qt.rect(0, 0, 0, 0)
    property real stripWidth: 0
    property color panelColor: AppColors.surface
    property bool transparentContent: false
    property bool fill: false
    property real keyboardInset: 0
    property string closeLabel: AppLocalizations.of.tr("commonClose")
    property Item backdrop: null
    property var result: null
    signal finished(var result)

    // Fixed when the panel opens.
    readonly property bool eink: AppColors.eink
    readonly property bool lite: UiSwitches.liteTier
    readonly property bool noMotion: UiSwitches.animationsDisabled
    readonly property int openMs: eink ? 0 : (noMotion ? 150 : 340)
    readonly property int closeMs: eink ? 0 : (noMotion ? 150 : 200)
    readonly property bool darkLook: ComponentRules.looksDark(AppColors.dark, AppColors.background)
    readonly property var geometry: ComponentRules.dockPanelLayout(width, height, 0, 0, keyboardInset, stripWidth,
                                                                    anchorRect, fill)
    // The most height the content has before the panel cuts it off (Sheets.contentRoom).
    readonly property real contentRoom: fill ? height - geometry.top - geometry.bottom : geometry.maxHeight
    property real t: 0
    property bool closing: false

    function done(value) {
        popup.result = value
        popup.close()
    }

    parent: Overlay.overlay
    x: 0
    // Below the window's caption strip, which stays above every page.
    y: UiSwitches.windowTopInset
    width: parent ? parent.width : 0
    height: parent ? parent.height - y : 0
    // A page pushed above the sheet (Sheets.pushAbove): the sheet closes without finishing, its content kept,
    // and opens again as it was once the page is closed.
    property bool steppedAside: false
    modal: true
    dim: false
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    background: Item {}
    onClosed: if (!steppedAside) finished(result)

    enter: Transition {
        ScriptAction { script: popup.closing = false }
        NumberAnimation { target: popup; property: "t"; from: 0; to: 1; duration: popup.openMs }
    }
    exit: Transition {
        ScriptAction { script: popup.closing = true }
        NumberAnimation { target: popup; property: "t"; from: 1; to: 0; duration: popup.closeMs }
    }

    contentItem: Item {
        // Scrim.
        Item {
            anchors.fill: parent
            opacity: popup.closing ? ComponentRules.easeInCubic(popup.t) : ComponentRules.easeOutCubic(popup.t)
            ShaderEffectSource {
                id: behind
                anchors.fill: parent
                visible: false
                sourceItem: !popup.eink && !popup.lite && popup.backdrop ? popup.backdrop : null
            }
            FastBlur {
                anchors.fill: parent
                visible: behind.sourceItem !== null
                source: behind
                radius: 6 * 2
            }
            Rectangle {
                anchors.fill: parent
                color: popup.eink ? Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.6)
                                  : Qt.rgba(0, 0, 0, ComponentRules.dockScrimAlpha(popup.darkLook, popup.lite))
            }
            MouseArea {
                anchors.fill: parent
                onClicked: popup.close()
            }
        }

        // The panel.
        Item {
            id: panel
            readonly property real panelTop: popup.geometry.top >= 0 ? popup.geometry.top
                                                                 : popup.height - popup.geometry.bottom - height
            x: popup.geometry.left
            width: popup.width - popup.geometry.right - popup.geometry.left
            height: popup.fill ? popup.height - popup.geometry.top - popup.geometry.bottom
                               : Math.min(popup.geometry.maxHeight, loader.item ? loader.item.implicitHeight : 0)
            y: panelTop
            opacity: popup.closing ? ComponentRules.dockPanelOpacity(popup.t, true)
                                   : ComponentRules.dockPanelOpacity(popup.t, false)
            transform: Scale {
                readonly property real s: popup.eink || popup.noMotion ? 1
                                          : ComponentRules.dockPanelScale(popup.t, popup.closing)
                origin.x: popup.anchorRect.x + popup.anchorRect.width / 2 - panel.x
                origin.y: popup.anchorRect.y + popup.anchorRect.height / 2 - panel.y
                xScale: s
                yScale: s
            }
            RectangularGlow {
                y: 12
                width: parent.width
                height: parent.height
                glowRadius: 14
                cornerRadius: 28 + glowRadius
                color: Qt.rgba(0, 0, 0, 0.35)
            }
            Rectangle {
                id: card
                anchors.fill: parent
                radius: 28
                color: popup.transparentContent ? "transparent" : popup.panelColor
            }
            StripPanelScope {
                anchors.fill: parent
                animation: popup.t
                closing: popup.closing
                property var sheetPopup: popup
                layer.enabled: true
                layer.effect: OpacityMask {
                    maskSource: Rectangle { width: panel.width; height: panel.height; radius: 28 }
                }
                Loader {
                    id: loader
                    width: parent.width
                    sourceComponent: popup.sheetContent
                }
            }
        }

        // The strip button turned close button.
        Item {
            x: popup.anchorRect.x
            y: popup.anchorRect.y
            width: popup.anchorRect.width
            height: popup.anchorRect.height
            readonly property color iconColor: ComponentRules.inkOnFill(popup.panelColor)
            opacity: popup.keyboardInset > 0 ? 0 : (popup.eink ? 1 : ComponentRules.easeOutCubic(popup.t))
            enabled: popup.keyboardInset <= 0
            Behavior on opacity { enabled: popup.keyboardInset > 0; NumberAnimation { duration: 140 } }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: popup.panelColor
                border.width: 1
                border.color: Qt.rgba(parent.iconColor.r, parent.iconColor.g, parent.iconColor.b, 0.12)
            }
            AppIcon {
                anchors.centerIn: parent
                name: "close"
                size: 22
                color: parent.iconColor
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: popup.close()
            }
            Accessible.role: Accessible.Button
            Accessible.name: popup.closeLabel
        }
    }
}
