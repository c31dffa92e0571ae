import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// A pill at the end of the panel's field: filled (Go) or outlined (paste).
AbstractButton {
    id: pill
    property string iconName: ""
    property bool filled: false
    readonly property color ink: filled ? "#1A1714" : AppColors.accent
    implicitHeight: 34
    implicitWidth: pillRow.implicitWidth + 24
    Accessible.role: Accessible.Button
    Accessible.name: text
    background: Rectangle {
        radius: 17
        color: pill.filled ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, pill.enabled ? 1 : 0.5)
                           : Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.14)
        border.width: pill.filled ? 0 : 0.5
        border.color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.4)
    }
    contentItem: Item {
        implicitWidth: pillRow.implicitWidth
        implicitHeight: pillRow.implicitHeight
        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 6
            AppIcon {
                visible: pill.iconName.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: pill.iconName
                size: 15
                color: pill.ink
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: pill.text
                font: AppTheme.font(AppTheme.sansFamily, 13, 600)
                color: pill.ink
            }
        }
    }
}
