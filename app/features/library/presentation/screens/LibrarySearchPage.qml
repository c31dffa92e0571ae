import QtQuick
import Velmora.Theme
import Velmora.Library

// The "/library-search" page: the search screen with its own controller over a frosted backdrop, fading in
// while it slides down from a little above its place.
Item {
    id: page
    // The route's arguments (initialQuery); the host sets them right after loading the page.
    property var args
    property LibrarySearchController controller: null

    function ensureController() {
        if (!controller)
            controller = LibrarySearchRoute.open(args ? args.initialQuery : undefined, page)
    }
    onArgsChanged: ensureController()
    Component.onCompleted: Qt.callLater(ensureController)

    Loader {
        id: body
        anchors.fill: parent
        active: page.controller !== null
        sourceComponent: LibrarySearchScreen { controller: page.controller }
    }
}
