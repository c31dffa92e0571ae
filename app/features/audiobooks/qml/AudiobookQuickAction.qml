import QtQuick
import Velmora.Theme
import Velmora.Components

// A quick action tile under the scrubber (speed, sleep timer): icon over label, tinted while active.
Item {
    id: root
    property string icon
    // The sleep timer's tile draws the stopwatch, outlined or filled with `active`, in place of `icon`.
    property bool timerIcon: false
    property string label
    property string spokenLabel
    property bool active: false
    property var colors
    signal tapped(Item tile)
    implicitHeight: 54
    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 2
        anchors.rightMargin: 2
        radius: 14
        color: root.active ? Qt.rgba(root.colors.accent.r, root.colors.accent.g, root.colors.accent.b, 0.14) : "transparent"
        Column {
            anchors.centerIn: parent
            spacing: 2
            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !root.timerIcon
                name: root.icon
                size: 21
                color: root.active ? root.colors.accent : root.colors.text
            }
            TimerIcon {
                objectName: "audiobookTimerIcon"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.timerIcon
                filled: root.active
                size: 21
                color: root.active ? root.colors.accent : root.colors.text
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, root.width - 12)
                text: root.label
                font: AppTheme.font(AppTheme.sansFamily, 12, root.active ? 600 : 500)
                color: root.active ? root.colors.accent : root.colors.textSecondary
                elide: Text.ElideRight
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 9
                maximumLineCount: 1
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped(root)
    }
    Accessible.role: Accessible.Button
    Accessible.name: root.spokenLabel
    Accessible.onPressAction: root.tapped(root)
}
