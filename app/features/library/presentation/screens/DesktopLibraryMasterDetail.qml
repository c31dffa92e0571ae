import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Library

// A page beside the library: from a window 1,280 px wide the shelf stands as a 300 px list to the left of the
// page (its novel marked), so the user moves from novel to novel without going back. The page goes into the
// default slot and fills it; narrower windows show the page alone.
Item {
    id: root
    objectName: "desktopLibraryMasterDetail"
    property string novelKey
    default property alias detail: detailSlot.data
    readonly property real windowWidth: Window.window ? Window.window.width : width
    readonly property bool paneShown: windowWidth >= 1280

    Loader {
        id: paneLoader
        active: root.paneShown
        width: active ? 300 : 0
        height: root.height
        sourceComponent: DesktopLibraryPane { novelKey: root.novelKey }
    }
    Item {
        id: detailSlot
        x: paneLoader.width
        width: root.width - x
        height: root.height
        clip: true
    }
}
