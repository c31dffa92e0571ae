import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material.impl
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl

// A pill-shaped button of the shelf pick's result, its lengths scaled by `s`.
AbstractButton {
    id: pill
    property real s: 1
    property string label
    // The dice before the label.
    property bool dice: false
    property color iconColor: ink
    property color fill
    property color ink
    height: 46 * s
    implicitWidth: 36 * s + (dice ? 16 + 7 * s : 0) + labelText.implicitWidth
    background: Rectangle { radius: 24 * pill.s; color: pill.fill }
    contentItem: Item {
        Row {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, pill.width - 36 * pill.s)
            spacing: 7 * pill.s
            ShelfPickDiceIcon {
                visible: pill.dice
                size: 16
                color: pill.iconColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: labelText
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, pill.width - 36 * pill.s - (pill.dice ? 16 + 7 * pill.s : 0))
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                text: pill.label
                font.pixelSize: 14 * pill.s
                font.weight: Font.DemiBold
                color: pill.ink
            }
        }
    }
    // The press ripple, inside the pill's rounded ends.
    Ripple {
        anchors.fill: parent
        clip: true
        clipRadius: 24 * pill.s
        anchor: pill
        pressed: pill.pressed
        active: pill.down
        color: Qt.rgba(pill.ink.r, pill.ink.g, pill.ink.b, 0.12)
    }
    Accessible.role: Accessible.Button
    Accessible.name: label
}
