import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.App

// The left navigation of wide windows: every tab, the current one highlighted; collapsed to icons.
Rectangle {
    id: sidebar
    property bool collapsed: false
    width: collapsed ? 72 : 232
    color: AppColors.background
    Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    Rectangle {
        anchors.right: parent.right
        width: 0.5
        height: parent.height
        color: AppColors.hairline
    }

    Column {
        anchors.fill: parent
        anchors.topMargin: 20
        spacing: 2
        Label {
            x: 20
            height: 44
            visible: !sidebar.collapsed
            text: "Velmora"
            font.family: AppTheme.serifFamily
            font.pixelSize: 22
            color: AppColors.text
            verticalAlignment: Text.AlignVCenter
        }
        Item {
            width: 1
            height: sidebar.collapsed ? 44 : 8
        }
        Repeater {
            model: RootShell.allTabs
            Item {
                id: entry
                required property var modelData
                readonly property bool current: modelData.branch === RootShell.currentBranch
                width: sidebar.width
                height: 44
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Rectangle {
                    x: 10
                    width: parent.width - 20
                    height: 40
                    anchors.verticalCenter: parent.verticalCenter
                    radius: 12
                    color: entry.current ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.14)
                                         : hover.hovered ? AppColors.hairline : "transparent"
                }
                Row {
                    x: sidebar.collapsed ? (sidebar.width - 22) / 2 : 24
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 14
                    AppIcon {
                        name: entry.current ? entry.modelData.selectedIcon : entry.modelData.icon
                        size: 22
                        color: entry.current ? AppColors.accent : AppColors.textSecondary
                    }
                    Label {
                        visible: !sidebar.collapsed
                        text: entry.modelData.label
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 14
                        font.weight: entry.current ? Font.DemiBold : Font.Normal
                        color: entry.current ? AppColors.text : AppColors.textSecondary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                HoverHandler { id: hover }
                TapHandler { onTapped: RootShell.selectFromSidebar(entry.modelData.branch) }
            }
        }
    }
}
