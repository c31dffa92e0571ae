import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// A small text button of the comment threads: an optional icon and a semi-bold label, in the accent colour
// when `accent` is set. `spoken` replaces the label for screen readers.
AbstractButton {
    id: action
    property string label
    property string spoken: ""
    property string iconName: ""
    property bool accent: false
    property color tint: accent ? AppColors.accentText : AppColors.textSecondary
    padding: 4
    Accessible.name: spoken !== "" ? spoken : label
    contentItem: Row {
        spacing: 4
        AppIcon { visible: action.iconName !== ""; name: action.iconName; size: 14; color: action.tint; anchors.verticalCenter: parent.verticalCenter }
        Text {
            textFormat: Text.PlainText
            text: action.label
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: action.tint
        }
    }
    background: Rectangle { radius: 6; color: action.hovered ? AppColors.hairline : "transparent" }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
