import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.Library

// The "/library-search" page: the search screen with its own controller over a frosted backdrop, fading in
// while it slides down from a little above its place. The page is see-through: the screen below stays drawn.
Item {
    id: page
    // The route's arguments (initialQuery); the host sets them right after loading the page.
    property var args
    property LibrarySearchController controller: null
    // The entrance, 0 to 1 on an ease-out cubic curve; with animations off it jumps to 1.
    property real progress: 0
    readonly property bool reducedMotion: UiSwitches.animationsDisabled

    function ensureController() {
        if (!controller)
            controller = LibrarySearchRoute.open(args ? args.initialQuery : undefined, page)
    }
    onArgsChanged: ensureController()
    Component.onCompleted: {
        Qt.callLater(ensureController)
        if (reducedMotion)
            progress = 1
        else
            enter.start()
    }

    NumberAnimation {
        id: enter
        target: page
        property: "progress"
        from: 0
        to: 1
        duration: LibrarySearchRoute.enterMs
        easing.type: Easing.OutCubic
    }

    // E-ink: a plain fill of the background; elsewhere a nearly opaque fill, so that the results stay
    // readable over the page below (no blur effect is available to the views).
    Rectangle {
        id: backdrop
        objectName: "librarySearchBackdrop"
        anchors.fill: parent
        color: AppColors.background
        opacity: AppColors.eink ? page.progress : 0.92 * page.progress
    }

    Loader {
        id: body
        width: parent.width
        height: parent.height
        y: page.reducedMotion ? 0 : -0.03 * page.height * (1 - page.progress)
        opacity: page.reducedMotion ? 1 : page.progress
        active: page.controller !== null
        sourceComponent: LibrarySearchScreen { controller: page.controller }
    }
}
