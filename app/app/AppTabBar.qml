import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.App

// The classic bottom tab bar: four equal cells on the background with a hairline above.
Rectangle {
    id: bar
    property var tabs: []
    property int activeSlot: -1
    color: AppColors.background
    implicitHeight: 56 + 8

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 0.5
        antialiasing: true
        color: AppColors.hairline
    }
    Row {
        anchors.fill: parent
        Repeater {
            model: bar.tabs
            TabCellAccess {
                id: cell
                required property var modelData
                required property int index
                selected: index === bar.activeSlot
                readonly property color tint: selected ? AppColors.accent : AppColors.textMuted
                width: bar.width / Math.max(1, bar.tabs.length)
                height: bar.height
                label: modelData.label
                offersSearch: !!modelData.discover
                offersChange: !!modelData.changeable
                onActivated: RootShell.tap(cell.index)
                onSearchRequested: RootShell.openSearch()
                onChangeRequested: RootShell.changeTab(cell.index)
                Column {
                    anchors.centerIn: parent
                    spacing: 3
                    AppIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: cell.selected ? cell.modelData.selectedIcon : cell.modelData.icon
                        size: 22
                        color: cell.tint
                    }
                    Label {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        horizontalAlignment: Text.AlignHCenter
                        text: cell.modelData.label
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 10
                        font.letterSpacing: AppTheme.tracking(0.1, text)
                        font.weight: cell.selected ? Font.DemiBold : Font.Normal
                        color: cell.tint
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: RootShell.tap(cell.index)
                    onPressAndHold: if (cell.modelData.changeable) RootShell.changeTab(cell.index)
                }
            }
        }
    }
}
