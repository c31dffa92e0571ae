import QtQuick
import VelmoraComponentsImpl

// A row of dock panel content that rises 8 into place after the ones above it as the panel opens, and fades
// with the others as it closes. Outside a dock panel it shows its content unchanged.
Item {
    id: root
    property int index: 0
    default property alias content: holder.data
    readonly property StripPanelScope scope: ComponentRules.stripPanel(root)
    readonly property real v: scope ? ComponentRules.dockItemProgress(index, scope.animation, scope.closing) : 1
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    width: parent ? parent.width : implicitWidth
    Item {
        id: holder
        width: root.width
        height: root.height
        opacity: Math.max(0, Math.min(1, root.v))
        y: (1 - root.v) * 8
    }
}
