import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Lamps
import Velmora.Components

// The circles' stadium-shaped button: filled in the accent colour with dark text, or outlined in the accent.
AbstractButton {
    id: button
    property bool outlined: false
    property real minHeight: 36
    // The palette it is drawn in: the night look unless its host shows the application's own.
    property var colors: LampsNight
    property color accent: colors.accent
    implicitHeight: Math.max(minHeight, contentItem.implicitHeight + 12)
    implicitWidth: contentItem.implicitWidth + 32
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: text
    focusPolicy: Qt.StrongFocus

    background: Rectangle {
        radius: height / 2
        color: button.outlined ? (button.hovered ? Qt.rgba(button.accent.r, button.accent.g, button.accent.b, 0.08) : "transparent")
                               : (button.colors.eink ? button.colors.text : button.accent)
        border.width: button.outlined || button.visualFocus ? 1 : 0
        border.color: button.visualFocus ? button.colors.text : button.accent
    }
    // An icon before the label (an AppIcon name), or none.
    property string glyph: ""
    readonly property color ink: button.outlined ? button.accent : (button.colors.eink ? button.colors.background : "#1A1714")
    contentItem: Item {
        implicitWidth: label.implicitWidth + (mark.visible ? mark.width + 8 : 0)
        implicitHeight: label.implicitHeight
        Row {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            spacing: 8
            AppIcon {
                id: mark
                visible: button.glyph !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: button.glyph
                size: 18
                color: button.ink
            }
            Text {
                id: label
                width: Math.min(implicitWidth, button.availableWidth - (mark.visible ? mark.width + 8 : 0))
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                font { family: AppTheme.sansFamily; pixelSize: 14; weight: Font.DemiBold }
                color: button.ink
            }
        }
    }
}
