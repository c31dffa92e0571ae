import QtQuick
import Velmora.Theme

// A choice chip: filled with the accent colour when selected, else the surface with a hairline border.
Rectangle {
    id: chip
    property alias text: label.text
    property bool selected: false
    signal clicked()
    implicitWidth: label.implicitWidth + 28
    implicitHeight: 32
    width: implicitWidth
    height: implicitHeight
    radius: 16
    color: selected ? AppColors.accent : AppColors.surface
    border.width: selected ? 0 : 1
    border.color: AppColors.hairline
    Behavior on color { ColorAnimation { duration: 150 } }
    // The border goes with the fill, not at the first frame of it.
    Behavior on border.width { NumberAnimation { duration: 150 } }
    Accessible.role: Accessible.Button
    Accessible.name: label.text
    Accessible.checked: selected
    Text {
        textFormat: Text.PlainText
        id: label
        anchors.centerIn: parent
        font: AppTheme.font(AppTheme.sansFamily, 13, chip.selected ? 600 : 400)
        color: chip.selected ? AppColors.onAccent : AppColors.text
        Behavior on color { ColorAnimation { duration: 150 } }
    }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: chip.clicked() }
}
