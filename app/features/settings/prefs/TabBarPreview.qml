import QtQuick
import Velmora.Theme
import Velmora.Components

// The bar as it will look: a floating dock of four icons, or the classic full-width bar with labels. The two
// customisable tabs are drawn in the accent colour. One element for screen readers.
Item {
    id: preview
    property var tabs: []
    property string style: "floating"
    property string accessibleLabel
    width: parent ? parent.width : 0
    height: 64
    Accessible.role: Accessible.StaticText
    Accessible.name: accessibleLabel

    Rectangle {
        visible: preview.style === "floating"
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        width: dockRow.width + 16
        height: 52
        radius: 999
        color: AppColors.surface
        border.width: 0.5
        border.color: AppColors.hairline
        Row {
            id: dockRow
            anchors.centerIn: parent
            Repeater {
                model: preview.tabs
                Item {
                    required property var modelData
                    required property int index
                    width: 50
                    height: 40
                    AppIcon {
                        anchors.centerIn: parent
                        name: modelData.icon
                        size: 20
                        color: index === 1 || index === 2 ? AppColors.accent : AppColors.textMuted
                    }
                }
            }
        }
    }
    Rectangle {
        visible: preview.style === "classic"
        x: 20
        width: parent.width - 40
        anchors.verticalCenter: parent.verticalCenter
        height: 56
        radius: 12
        color: AppColors.surface
        border.width: 0.5
        border.color: AppColors.hairline
        Row {
            anchors.fill: parent
            Repeater {
                model: preview.tabs
                Column {
                    required property var modelData
                    required property int index
                    readonly property bool custom: index === 1 || index === 2
                    width: parent.width / 4
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    AppIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: modelData.icon
                        size: 20
                        color: custom ? AppColors.accent : AppColors.textMuted
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width - 8
                        anchors.horizontalCenter: parent.horizontalCenter
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        text: modelData.label
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 10
                        font.weight: custom ? Font.DemiBold : Font.Normal
                        color: custom ? AppColors.accentInk : AppColors.textMuted
                    }
                }
            }
        }
    }
}
