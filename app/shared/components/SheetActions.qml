import QtQuick
import VelmoraComponentsImpl

// The row of buttons at the foot of sheet content. In a dialog: the other buttons then the primary one,
// wrapping, aligned to the end, 8 apart. Elsewhere: a full-width column, primary first, then the others each
// after a gap (10).
Item {
    id: root
    property Item primary
    property list<Item> others
    property real gap: 10
    readonly property bool inDialog: ComponentRules.isDialog(root)
    implicitHeight: inDialog ? flow.implicitHeight : column.implicitHeight
    width: parent ? parent.width : implicitWidth

    Flow {
        id: flow
        visible: root.inDialog
        width: parent.width
        spacing: 8
        layoutDirection: Qt.RightToLeft
        children: root.inDialog ? [root.primary].concat(Array.from(root.others).reverse()) : []
    }
    Column {
        id: column
        visible: !root.inDialog
        width: parent.width
        spacing: root.gap
        children: root.inDialog ? [] : [root.primary].concat(Array.from(root.others))
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i)
                children[i].width = Qt.binding(() => column.width)
        }
    }
}
