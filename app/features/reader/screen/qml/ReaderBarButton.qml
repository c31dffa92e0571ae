import QtQuick
import QtQuick.Controls
import Velmora.Components
import Velmora.L10n
import Velmora.Reader.Screen

// One icon button of the reader's bars and strip: a press highlight, a tooltip with its label, and a disabled
// look (40 % of its colour) while it has nothing to do. An unavailable button still hovers, so its tooltip can
// say why it is off.
Item {
    id: button
    property string icon
    // False draws the icon's outlined face.
    property bool filled: true
    property string label
    property string hint
    property color color
    // False while the action cannot run; `reason` then says why (a catalogue key).
    property bool available: true
    property string reason
    readonly property bool usable: enabled && available
    property real iconSize: 20
    property real boxSize: 36
    property bool round: false
    // The radius of a round press highlight centred on the button, when it differs from half the button.
    property real pressRadius: -1
    // Pressed by a handler of the item around it (the action row's editor takes the presses itself).
    property bool pressedOutside: false
    // Input comes from the item around it.
    property bool passive: false
    signal tapped()
    signal secondaryTapped()
    // A finger or button went down on it (the strip records its anchor then).
    signal pressedDown()
    width: boxSize
    height: boxSize
    opacity: usable ? 1 : 0.4
    readonly property string reasonText: !available && reason.length > 0 ? AppLocalizations.of.tr(reason) : ""
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: reasonText.length > 0 ? reasonText : hint
    Accessible.onPressAction: if (usable) tapped()

    Rectangle {
        objectName: "barButtonHighlight"
        readonly property bool ringed: button.pressRadius >= 0
        anchors.centerIn: parent
        width: ringed ? 2 * button.pressRadius : parent.width
        height: ringed ? 2 * button.pressRadius : parent.height
        radius: ringed ? button.pressRadius : button.round ? width / 2 : 8
        color: Qt.rgba(button.color.r, button.color.g, button.color.b,
                       !button.usable ? 0 : tap.pressed || button.pressedOutside ? 0.14 : hover.hovered ? 0.07 : 0)
    }
    OutlinedGlyph {
        objectName: "barButtonGlyph"
        anchors.centerIn: parent
        name: button.icon
        filled: button.filled
        size: button.iconSize
        color: button.color
    }
    HoverHandler {
        id: hover
        cursorShape: button.usable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onHoveredChanged: if (!hovered) button.tipDismissed = false
    }
    TapHandler {
        id: tap
        enabled: !button.passive
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressedChanged: if (pressed) { button.tipDismissed = true; button.pressedDown() }
        onTapped: (point, pressed) => {
            if (pressed === Qt.RightButton)
                button.secondaryTapped()
            else if (button.usable)
                button.tapped()
        }
    }
    // The bar action this button stands for ("" for the others): its tooltip names the key that does the same.
    property string action
    readonly property string tooltipText: reasonText.length > 0 ? label + "\n" + reasonText
                                          : action.length > 0 ? ReaderBars.tooltipFor(label, action, ReaderBars.shortcutsRevision)
                                          : label
    // A press puts the tooltip away until the pointer leaves: the sheet or screen the button opens lies over
    // it, and the pointer resting there must not keep a tooltip floating above that.
    property bool tipDismissed: false
    onPressedOutsideChanged: if (pressedOutside) tipDismissed = true
    readonly property bool tipShown: hover.hovered && !tipDismissed && label.length > 0
    ToolTip.visible: tipShown
    // A tooltip that names a key waits half a second, as every such tooltip does.
    ToolTip.delay: action.length > 0 && ReaderBars.hasShortcut(action) ? 500 : 600
    ToolTip.text: ComponentRules.plainForAutoText(tooltipText)
}
