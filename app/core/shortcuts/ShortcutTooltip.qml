import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Shortcuts

// A tooltip for an action's control: the message, two spaces and the first chord bound to the action, after
// the pointer has rested 500 ms on the control. Not announced to accessibility (the control keeps its own).
ToolTip {
    id: tip
    property string message
    property string actionId
    delay: 500
    text: { Shortcuts.revision; return Shortcuts.tooltipText(message, actionId) }
    // The popup itself is no item; its text is what would be announced.
    contentItem: Text {
        textFormat: Text.PlainText
        text: tip.text
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.Material.foreground
        Accessible.ignored: true
    }
}
