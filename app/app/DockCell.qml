import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.App

// One tab of the floating dock: the icon, and the label while selected and expanded.
TabCellAccess {
    id: cell
    property var tab: ({})
    property int position: 0
    property bool collapsed: false
    property real labelMaxWidth: 0
    property int motion: 320
    property var motionCurve: [0.34, 1.25, 0.64, 1.0, 1, 1]

    readonly property bool hiddenCell: collapsed && !selected
    readonly property bool showLabel: selected && !collapsed
    readonly property color tint: selected ? AppColors.accent : AppColors.textSecondary
    readonly property real fullWidth: showLabel ? 14 + 22 + 8 + Math.min(label.implicitWidth, labelMaxWidth) + 14
                                                : (collapsed ? 42 : 50)

    width: hiddenCell ? 0 : fullWidth
    opacity: hiddenCell ? 0 : 1
    clip: true
    Behavior on width {
        NumberAnimation { duration: cell.selected ? 260 : cell.motion; easing.type: Easing.BezierSpline; easing.bezierCurve: cell.selected ? [0.645, 0.045, 0.355, 1, 1, 1] : cell.motionCurve }
    }
    Behavior on opacity { NumberAnimation { duration: 140 } }

    // Screen readers meet the cell through TabCellAccess: its label, selected state, press and custom actions.
    label: tab.label || ""
    offersSearch: !!tab.discover
    offersChange: !!tab.changeable
    onActivated: cell.activate()
    onSearchRequested: RootShell.openSearch()
    onChangeRequested: RootShell.changeTab(cell.position)
    function activate() {
        if (cell.collapsed) {
            RootShell.setCollapsed(false)
            return
        }
        RootShell.setCollapsed(false)
        RootShell.tap(cell.position)
    }

    Rectangle {
        objectName: "dockCellBackground"
        anchors.fill: parent
        radius: height / 2
        color: cell.selected ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.16) : "transparent"
        Behavior on color { ColorAnimation { id: highlightFade; duration: 260; easing.type: Easing.InOutCubic } }
    }
    Row {
        x: cell.showLabel ? 14 : (cell.width - icon.width) / 2
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        AppIcon {
            id: icon
            name: cell.selected ? (cell.tab.selectedIcon || "") : (cell.tab.icon || "")
            size: 22
            color: cell.tint
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            textFormat: Text.PlainText
            id: label
            visible: cell.showLabel
            text: cell.tab.label || ""
            width: Math.min(implicitWidth, cell.labelMaxWidth)
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: cell.tint
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: !cell.hiddenCell
        cursorShape: Qt.PointingHandCursor
        onClicked: cell.activate()
        onPressAndHold: {
            if (!cell.collapsed && cell.tab.changeable)
                RootShell.changeTab(cell.position)
        }
    }
}
