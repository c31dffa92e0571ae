import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// The catalogues' search field: filled, borderless, a search icon before the text, a clear button while it holds
// anything. Submitting hands over the text as typed (the owner trims it); typing alone searches nothing.
TextField {
    id: field
    property string hint
    property string clearTooltip
    signal submitted(string text)
    signal cleared()
    implicitHeight: 46
    placeholderText: hint
    placeholderTextColor: AppColors.textMuted
    color: AppColors.text
    font.family: AppTheme.sansFamily
    font.pixelSize: 15
    leftPadding: 42
    rightPadding: text.length > 0 ? 44 : 14
    inputMethodHints: Qt.ImhNoPredictiveText
    background: Rectangle { radius: 10; color: AppColors.surfaceRaised }
    onAccepted: field.submitted(field.text)
    AppIcon {
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "search"
        size: 20
        color: AppColors.textSecondary
    }
    ToolButton {
        objectName: "catalogSearchClear"
        visible: field.text.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 2
        anchors.verticalCenter: parent.verticalCenter
        contentItem: AppIcon { name: "close"; size: 18; color: AppColors.textSecondary }
        ToolTip.visible: hovered
        ToolTip.text: ComponentRules.plainForAutoText(field.clearTooltip)
        onClicked: field.cleared()
    }
}
