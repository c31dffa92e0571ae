import QtQuick
import QtQuick.Controls
import Velmora.Theme

// The account sheets' secondary button beside their filled one: the label in the text colour inside a thin
// frame in the border colour, faded while disabled.
AbstractButton {
    id: button
    implicitHeight: 44
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: text
    HoverHandler { cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
    contentItem: Text {
        textFormat: Text.PlainText
        text: button.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.family: AppTheme.sansFamily
        font.pixelSize: 14
        font.weight: Font.Medium
        color: AppColors.text
    }
    background: Rectangle {
        objectName: "outlinedButtonFrame"
        radius: 10
        color: button.hovered ? Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.05) : "transparent"
        border.width: 1
        border.color: AppColors.border
    }
}
