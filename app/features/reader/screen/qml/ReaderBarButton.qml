import QtQuick
import QtQuick.Controls
import Velmora.Components

// One icon button of the reader's bars and strip: a press highlight, a tooltip with its label, and a disabled
// look (40 % of its colour) while it has nothing to do.
Item {
    id: button
    property string icon
    property string label
    property string hint
    property color color
    property real iconSize: 20
    property real boxSize: 36
    property bool round: false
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
    opacity: enabled ? 1 : 0.4
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: hint
    Accessible.onPressAction: if (enabled) tapped()

    Rectangle {
        anchors.fill: parent
        radius: button.round ? width / 2 : 8
        color: Qt.rgba(button.color.r, button.color.g, button.color.b, tap.pressed || button.pressedOutside ? 0.14 : hover.hovered ? 0.07 : 0)
    }
    AppIcon {
        anchors.centerIn: parent
        name: button.icon
        size: button.iconSize
        color: button.color
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler {
        id: tap
        enabled: !button.passive
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressedChanged: if (pressed) button.pressedDown()
        onTapped: (point, pressed) => {
            if (pressed === Qt.RightButton)
                button.secondaryTapped()
            else
                button.tapped()
        }
    }
    ToolTip.visible: hover.hovered && label.length > 0
    ToolTip.delay: 600
    ToolTip.text: label
}
