import QtQuick
import Velmora.Theme

// A section heading of a settings page, in the caller's case; `upperCase` gives the hub's capitals.
Text {
    textFormat: Text.PlainText
    id: root
    property string label
    property bool upperCase: false
    width: parent ? parent.width : implicitWidth
    leftPadding: 20
    rightPadding: 20
    topPadding: 4
    bottomPadding: 0
    text: upperCase ? root.label.toUpperCase() : root.label
    elide: Text.ElideRight
    font: AppTheme.font(AppTheme.monoFamily, 11, 600, AppTheme.tracking(1.5, text))
    color: AppColors.textSecondary
    Accessible.role: Accessible.Heading
    Accessible.name: root.label
}
