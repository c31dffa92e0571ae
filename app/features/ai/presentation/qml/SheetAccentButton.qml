import QtQuick
import Velmora.Theme

// A filled button in the reader sheet's accent, its label in the colour that reads on it; muted while disabled.
Rectangle {
    id: button
    property var colors
    property string text
    property color ink: "white"
    signal clicked()
    implicitWidth: label.implicitWidth + 32
    implicitHeight: 42
    radius: 12
    color: enabled ? colors.accent : colors.surface
    border.color: enabled ? colors.accent : colors.border
    Accessible.role: Accessible.Button
    Accessible.name: text
    Text {
        textFormat: Text.PlainText
        id: label
        anchors.centerIn: parent
        text: button.text
        font.family: AppTheme.sansFamily
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: button.enabled ? button.ink : button.colors.textTertiary
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.enabled
        onClicked: button.clicked()
    }
}
