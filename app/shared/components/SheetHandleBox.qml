import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// The grab handle at the top of sheet content; nothing when the content is shown as a dialog or side panel.
Item {
    id: root
    property real handleWidth: 40
    property real topMargin: 0
    property real bottomMargin: 16
    property color color: AppColors.border
    property real radius: 2
    readonly property bool inDialog: ComponentRules.isDialog(root)
    // Whether its sheet wants it at all (a sheet shown in a side strip has none); a dialog never has one.
    property bool shown: true
    // Hidden, not just empty: a layout still gives a zero-sized item its spacing.
    visible: shown && !inDialog
    implicitWidth: inDialog ? 0 : handleWidth
    implicitHeight: inDialog ? 0 : topMargin + 4 + bottomMargin
    width: implicitWidth
    height: implicitHeight
    Rectangle {
        y: root.topMargin
        width: root.handleWidth
        height: 4
        radius: root.radius
        color: root.color
    }
}
