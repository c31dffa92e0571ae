import QtQuick
import Velmora.Theme
import Velmora.App

// One routed page: the screen its route names (a plain page naming the location until that screen's area
// registers it), centred at its maximum width when the route is framed.
Rectangle {
    id: host
    property var entry: ({})
    property real chromeInset: 0
    // A see-through page draws its own backdrop over the page below.
    readonly property bool seeThrough: entry.pageKind === "librarySearch"
    color: seeThrough ? "transparent" : AppColors.background

    readonly property url screenUrl: entry.screen ? ScreenRegistry.urlFor(entry.screen) : ""
    readonly property real maxWidth: entry.maxWidth || 0

    Loader {
        id: loader
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: host.maxWidth > 0 ? Math.min(host.width, host.maxWidth) : host.width
        source: host.screenUrl.toString().length > 0 ? host.screenUrl : ""
        sourceComponent: host.screenUrl.toString().length > 0 ? undefined : placeholder
        onLoaded: {
            if (item && item.hasOwnProperty("args"))
                item.args = host.entry.args
        }
    }

    Component {
        id: placeholder
        PlaceholderPage {
            entry: host.entry
            chromeInset: host.chromeInset
        }
    }
}
