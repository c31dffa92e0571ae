import QtQuick
import Velmora.Theme

// The full-width call to action of the onboarding screen: filled with the accent, or plain text.
Rectangle {
    id: root
    property string label
    property bool filled: true
    property bool enabled: true
    signal tapped()
    height: filled ? 52 : 40
    radius: 14
    color: filled ? (area.pressed ? Qt.darker(AppColors.accent, 1.08) : AppColors.accent) : "transparent"
    opacity: enabled ? 1 : 0.6
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        width: parent.width - 24
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: root.label
        color: root.filled ? AppColors.onAccent : AppColors.textMuted
        font.family: AppTheme.sansFamily
        font.pixelSize: root.filled ? 16 : 14
        font.weight: root.filled ? Font.DemiBold : Font.Normal
    }
    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (root.enabled) root.tapped()
    }
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (root.enabled) root.tapped()
}
