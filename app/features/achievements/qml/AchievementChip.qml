import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// One filter chip: a pill, filled with the text colour when selected, with an optional group dot.
Rectangle {
    id: chip
    property alias text: label.text
    property bool selected: false
    property color dot: "transparent"
    property bool hasDot: false
    signal clicked()
    implicitWidth: (hasDot ? 11 + 8 + 7 : 14) + label.implicitWidth + 14
    implicitHeight: 36
    radius: height / 2
    color: selected ? AppColors.text : AppColors.surface
    border.width: selected ? 0 : 0.5
    border.color: AppColors.border
    Behavior on color { enabled: !UiSwitches.animationsDisabled; ColorAnimation { duration: 200 } }
    Accessible.role: Accessible.Button
    Accessible.name: label.text
    Accessible.checkable: true
    Accessible.selected: selected
    Row {
        anchors.verticalCenter: parent.verticalCenter
        x: chip.hasDot ? 11 : 14
        spacing: 7
        Rectangle { visible: chip.hasDot; width: 8; height: 8; radius: 4; color: chip.dot; anchors.verticalCenter: parent.verticalCenter }
        Text {
            textFormat: Text.PlainText
            id: label
            font: AppTheme.font(AppTheme.sansFamily, 13, 500)
            color: chip.selected ? AppColors.background : AppColors.textSecondary
        }
    }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: chip.clicked() }
}
