import QtQuick
import Velmora.Theme

// A sheet's full-width pill button: filled with the text colour (disabled without an action), or outlined when
// secondary.
Rectangle {
    id: button
    property string label
    property bool secondary: false
    property bool actionable: true
    signal pressed()
    readonly property bool disabledLook: !secondary && !actionable
    implicitHeight: 46
    radius: height / 2
    color: secondary ? "transparent" : disabledLook ? AppColors.surfaceRaised : AppColors.text
    border.width: secondary ? 1 : 0
    border.color: AppColors.border
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: button.label
        font: AppTheme.font(AppTheme.sansFamily, 14, 600)
        color: button.secondary ? AppColors.text
             : button.disabledLook ? Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.38)
                                   : AppColors.background
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.actionable
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: button.pressed()
    }
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (button.actionable) button.pressed()
}
