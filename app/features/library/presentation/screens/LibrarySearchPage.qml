import QtQuick
import Qt5Compat.GraphicalEffects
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

    // The page this one is drawn over (the host sets it): blurred under the results.
    property Item pageBelow: null
    // Frosted: the page below blurred (sigma 24 at the end of the entrance) under a half-opaque fill of the
    // background. E-ink: a plain fill of the background; the lite tier: a nearly opaque plain fill, without the
    // blur's cost. At rest the blur is a cached picture of a still copy, so nothing is redrawn for it.
    readonly property bool frosted: !AppColors.eink && !UiSwitches.liteTier && pageBelow !== null
    ShaderEffectSource {
        id: belowCopy
        anchors.fill: parent
        visible: false
        sourceItem: page.frosted ? page.pageBelow : null
        // Followed while the page comes in, then a still copy (the page below stays put while this one is up),
        // taken again when the window's size or the theme changes it.
        live: page.progress < 1
        recursive: false
        property bool retaking: false
        function retake() {
            if (!sourceItem || live)
                return
            retaking = true
            Qt.callLater(() => { if (belowCopy) belowCopy.scheduleUpdate() })
            retaken.restart()
        }
        // The blur's cache is made again from the new copy, a few frames after it was asked for.
        Timer {
            id: retaken
            interval: 100
            onTriggered: belowCopy.retaking = false
        }
        onWidthChanged: retake()
        onHeightChanged: retake()
        readonly property color themeBackground: AppColors.background
        onThemeBackgroundChanged: retake()
    }
    FastBlur {
        id: blur
        objectName: "librarySearchBlur"
        anchors.fill: parent
        visible: page.frosted
        source: belowCopy
        // About a sigma of 24 at the end of the entrance (this blur's radius spans two deviations).
        radius: 48 * page.progress
        // Cached once the entrance is over: at rest the blur is a still picture.
        cached: page.progress >= 1 && !belowCopy.retaking
    }
    Rectangle {
        id: backdrop
        objectName: "librarySearchBackdrop"
        anchors.fill: parent
        color: AppColors.background
        opacity: AppColors.eink ? page.progress : (page.frosted ? 0.5 : 0.92) * page.progress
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
