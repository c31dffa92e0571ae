import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// The bell that opens the notification centre, with the unread count. `glass`: a glass icon button with a
// count badge (tooltip and label `tooltip`); otherwise a 36 x 36 raised box with a badge over its corner.
Item {
    id: root
    property bool glass: false
    property string tooltip: "Notifications"
    property Item backdrop: null
    readonly property int count: UnreadNotifications.count
    implicitWidth: glass ? 44 : 36
    implicitHeight: glass ? 44 : 36

    function open() { Navigation.push("/notifications") }

    Component {
        id: badge
        CountBadge { count: root.count }
    }
    GlassIconButton {
        visible: root.glass
        anchors.fill: parent
        icon: "notifications_none"
        tooltip: root.tooltip
        backdrop: root.backdrop
        badge: root.count >= 1 ? badge : null
        onTapped: root.open()
    }
    Rectangle {
        visible: !root.glass
        anchors.fill: parent
        radius: 10
        color: AppColors.surfaceRaised
        border.width: 0.5
        border.color: AppColors.hairline
        AppIcon { anchors.centerIn: parent; name: "notifications_none"; size: 18; color: AppColors.textSecondary }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.open()
        }
        CountBadge {
            visible: root.count > 0
            count: root.count
            x: parent.width - width + 2
            y: -2
        }
        Accessible.role: Accessible.Button
        Accessible.name: root.tooltip
    }
}
