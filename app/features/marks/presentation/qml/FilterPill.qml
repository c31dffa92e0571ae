import QtQuick
import QtQuick.Layouts
import Velmora.Components
import Velmora.Theme
import Velmora.Marks

// A rounded chip of the highlights pane's filter row: an icon and a label, filled when selected.
Rectangle {
    id: pill
    property string icon
    property string label
    property bool selected: false
    property color iconColor: "transparent"
    signal tapped()
    implicitWidth: row.implicitWidth + 20
    implicitHeight: 30
    radius: 15
    color: selected ? AppColors.accentDim : AppColors.surfaceRaised
    border.width: activeFocus ? 2 : 0.5
    border.color: activeFocus ? AppColors.accent
                  : selected ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.4) : AppColors.border
    // The whole look (fill, border, icon and words) changes over 200 ms.
    Behavior on color { ColorAnimation { duration: UiSwitches.animationsDisabled ? 0 : 200 } }
    Behavior on border.color { ColorAnimation { duration: UiSwitches.animationsDisabled ? 0 : 200 } }
    // Reached by Tab and picked by Space or Enter, like a pointer's tap.
    activeFocusOnTab: true
    Keys.onSpacePressed: pill.tapped()
    Keys.onReturnPressed: pill.tapped()
    Keys.onEnterPressed: pill.tapped()
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.selected: selected
    Accessible.onPressAction: pill.tapped()
    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 6
        AppIcon {
            name: pill.icon; size: 14
            color: pill.iconColor.a > 0 ? pill.iconColor : (pill.selected ? MarksNav.accentInk(AppColors.accentText, AppColors.dark) : AppColors.textSecondary)
            Behavior on color { ColorAnimation { duration: UiSwitches.animationsDisabled ? 0 : 200 } }
        }
        Text {
            objectName: "pillLabel"
            textFormat: Text.PlainText
            text: pill.label
            color: pill.selected ? MarksNav.accentInk(AppColors.accentText, AppColors.dark) : AppColors.text
            Behavior on color { ColorAnimation { duration: UiSwitches.animationsDisabled ? 0 : 200 } }
            font: AppTheme.font(AppTheme.sansFamily, 11, pill.selected ? 600 : 400)
        }
    }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: pill.tapped() }
}
