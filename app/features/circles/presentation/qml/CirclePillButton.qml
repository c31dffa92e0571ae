import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Lamps

// The circles' stadium-shaped button: filled in the accent colour with dark text, or outlined in the accent.
AbstractButton {
    id: button
    property bool outlined: false
    property real minHeight: 36
    property color accent: LampsNight.accent
    implicitHeight: Math.max(minHeight, label.implicitHeight + 12)
    implicitWidth: label.implicitWidth + 32
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: text
    focusPolicy: Qt.StrongFocus

    background: Rectangle {
        radius: height / 2
        color: button.outlined ? (button.hovered ? Qt.rgba(button.accent.r, button.accent.g, button.accent.b, 0.08) : "transparent")
                               : (LampsNight.eink ? LampsNight.text : button.accent)
        border.width: button.outlined || button.visualFocus ? 1 : 0
        border.color: button.visualFocus ? LampsNight.text : button.accent
    }
    contentItem: Text {
        id: label
        text: button.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font { family: AppTheme.sansFamily; pixelSize: 14; weight: Font.DemiBold }
        color: button.outlined ? button.accent : (LampsNight.eink ? LampsNight.background : "#1A1714")
    }
}
