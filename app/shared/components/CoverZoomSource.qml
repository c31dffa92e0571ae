import QtQuick
import VelmoraComponentsImpl

// A cover that can be a zoom origin: registered under its tag while it exists, remembered as the touched cover
// of its tag on a press, and drawn invisible while a screen opened from it is in flight or open.
Item {
    id: root
    property string tag
    default property alias content: coverHolder.data
    // What the flying cover copies.
    readonly property Item coverItem: coverHolder

    opacity: CoverZoom.revision >= 0 && CoverZoom.isHidden(root) ? 0 : 1
    onTagChanged: CoverZoom.registerSource(root, tag)
    Component.onCompleted: CoverZoom.registerSource(root, tag)
    Component.onDestruction: CoverZoom.unregisterSource(root)

    Item {
        id: coverHolder
        anchors.fill: parent
    }
    PointHandler {
        onActiveChanged: if (active) CoverZoom.touch(root)
    }
}
