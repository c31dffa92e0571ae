import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// A filled accent button (or outlined with `outlined`) for the admin pages; dimmed while disabled, with a
// spinner in place of its label while `busy`.
Rectangle {
    id: button
    property string text
    property bool outlined: false
    property bool busy: false
    signal clicked()
    implicitWidth: Math.max(88, label.implicitWidth + 32)
    implicitHeight: 40
    radius: 20
    opacity: enabled ? 1 : 0.5
    color: outlined ? "transparent" : AppColors.accent
    border.color: outlined ? AppColors.border : "transparent"
    border.width: outlined ? 1 : 0
    Accessible.role: Accessible.Button
    Accessible.name: text
    Text {
        textFormat: Text.PlainText
        id: label
        anchors.centerIn: parent
        visible: !button.busy
        text: button.text
        color: button.outlined ? AppColors.text : AppColors.onAccent
        font.family: AppTheme.sansFamily
        font.pixelSize: 14
        font.weight: Font.Medium
    }
    StyledBusyIndicator {
        anchors.centerIn: parent
        width: 20
        height: 20
        running: button.busy
        visible: button.busy
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
