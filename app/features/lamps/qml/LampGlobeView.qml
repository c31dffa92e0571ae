import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Lamps

// The reader globe as a square in its page: the mesh, the texts laid over it and the full-screen button. In full
// screen the same globe moves onto the window's overlay over a backdrop, with a close button; Esc, the close
// button or a closing pinch bring it back. Motion is reduced with the application's switches and in e-ink.
Item {
    id: root
    property alias globe: globe
    property alias counts: globe.counts
    property alias controller: globe.controller
    property alias home: globe.home
    property alias homeLit: globe.homeLit
    property alias ripple: globe.ripple
    property alias labels: globe.labels
    property alias lamps: globe.lamps
    property alias ignitions: globe.ignitions
    property alias night: globe.night
    property alias language: globe.language
    property alias interactive: globe.interactive
    property alias tappable: globe.tappable
    // Set by callers that must never move (the share card).
    property bool forceStill: false
    signal countryTapped(string code)

    implicitWidth: 360
    implicitHeight: width

    // While the globe fills the window, going back closes it and keeps the page.
    property string heldPath: ""
    function holdBack(full) {
        if (full && heldPath === "") {
            heldPath = Navigation.currentPath()
            Navigation.holdPage(heldPath, true)
        } else if (!full && heldPath !== "") {
            Navigation.holdPage(heldPath, false)
            heldPath = ""
        }
    }
    Connections {
        target: globe
        function onFullChanged() { root.holdBack(globe.full) }
    }
    Connections {
        target: Navigation
        function onLeaveRefused(path) { if (path === root.heldPath && globe.full) globe.closeFull() }
    }
    Component.onDestruction: holdBack(false)

    Rectangle {
        id: layer
        parent: globe.full ? Overlay.overlay : root
        anchors.fill: parent
        color: globe.full ? globe.backdrop : "transparent"
        z: globe.full ? 1000 : 0
        opacity: 1
        onParentChanged: if (globe.full) { backdropIn.restart(); globe.forceActiveFocus() }

        NumberAnimation on opacity {
            id: backdropIn
            running: false
            from: globe.still ? 1 : 0
            to: 1
            duration: globe.still ? 0 : 220
        }

        LampGlobe {
            id: globe
            anchors.centerIn: parent
            width: Math.min(parent.width, parent.height)
            height: width
            focus: full
            eink: LampsNight.eink
            lite: UiSwitches.liteTier
            still: root.forceStill || UiSwitches.animationsDisabled || LampsNight.eink
            foreground: LampsNight.text
            background: LampsNight.background
            accent: LampsNight.accent
            onCountryTapped: code => root.countryTapped(code)

            Repeater {
                model: globe.texts
                Text {
                    required property var modelData
                    x: modelData.x
                    y: modelData.y
                    text: modelData.text
                    textFormat: Text.PlainText
                    color: modelData.color
                    opacity: modelData.opacity
                    font.family: "Inter"
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
            }
        }

        HeaderIconButton {
            visible: globe.interactive
            anchors.top: parent.top
            anchors.right: parent.right
            // In full screen 8 below the window's caption strip, whose buttons lie above the overlay: level with
            // them it sat on the window's own close button.
            anchors.topMargin: globe.full ? UiSwitches.windowTopInset + 8 : 4
            anchors.rightMargin: globe.full ? 12 : 4
            icon: globe.full ? "close" : "open_in_full"
            iconSize: 18
            color: LampsNight.text
            tooltip: globe.full ? AppLocalizations.of.tr("commonClose") : AppLocalizations.of.tr("shortcutToggleFullScreen")
            Rectangle {
                z: -1
                anchors.fill: parent
                radius: width / 2
                color: Qt.rgba(globe.backdrop.r, globe.backdrop.g, globe.backdrop.b, 0.86)
                border.width: globe.full ? 1 : 0
                border.color: Qt.rgba(LampsNight.text.r, LampsNight.text.g, LampsNight.text.b, 0.16)
            }
            onTapped: globe.full ? globe.closeFull() : globe.openFullByClick()
        }
    }
}
