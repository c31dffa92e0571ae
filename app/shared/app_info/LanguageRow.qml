import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// One row of the language sheet: a flag (or an icon), the name, the code in capitals, and a check mark on the
// selected row.
Item {
    id: row
    property string label
    property string flag
    property string iconName
    property string code
    property bool selected: false
    signal chosen()
    height: 52
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checked: selected

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        radius: 12
        color: row.selected ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12)
                            : hover.hovered ? AppColors.hairline : "transparent"
    }
    Rectangle {
        id: tile
        x: 20
        width: 32
        height: 32
        radius: 8
        anchors.verticalCenter: parent.verticalCenter
        color: AppColors.hairline
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: row.iconName.length === 0
            text: row.flag
            font.pixelSize: 18
        }
        AppIcon {
            anchors.centerIn: parent
            visible: row.iconName.length > 0
            name: row.iconName
            size: 18
            color: AppColors.textSecondary
        }
    }
    Label {
        textFormat: Text.PlainText
        x: tile.x + tile.width + 14
        width: row.width - x - 100
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        elide: Text.ElideRight
        maximumLineCount: 1
        font.family: AppTheme.sansFamily
        font.pixelSize: 15
        font.weight: row.selected ? Font.DemiBold : Font.Normal
        color: row.selected ? AppColors.accentInk : AppColors.text
    }
    Label {
        textFormat: Text.PlainText
        visible: row.code.length > 0
        anchors.right: check.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: row.code.toUpperCase()
        font.family: AppTheme.monoFamily
        font.pixelSize: 11
        color: AppColors.textMuted
    }
    AppIcon {
        id: check
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        name: "check"
        size: 20
        color: AppColors.accent
        opacity: row.selected ? 1 : 0
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: row.chosen() }
}
