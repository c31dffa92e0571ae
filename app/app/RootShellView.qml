import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import Velmora.App
import Velmora.Audiobooks
import Velmora.Library
import Velmora.Ambience

// The ten-branch tab shell: the desktop sidebar beside the content from 600 wide; below that the classic tab
// bar or the floating dock, by the navigation style. Every branch keeps its own navigator; a branch is built
// the first time it is shown.
Rectangle {
    id: shell
    // While the shell is the root navigator's page in front, the window is cleared with the same colour (Root.qml):
    // a fill of its own would be drawn over the whole window again at every frame, under the sidebar and the page
    // that cover it. Under a page (moving in, or a see-through one that draws a copy of the shell) it fills again.
    color: StackView.status === StackView.Active && Window.window
           && Qt.colorEqual(Window.window.color, AppColors.background) ? "transparent" : AppColors.background

    readonly property string layout: RootShell.layoutFor(width, RootShell.classic)
    // The pane key (F6 by default) moves the keyboard between the sidebar and the page.
    Keys.onPressed: (event) => {
        if (shell.layout === "desktop" && RootShell.switchPane(event.key, event.modifiers, sidebar, contentPane))
            event.accepted = true
    }
    readonly property bool sheetOpen: RootShell.sheetCount > 0
    readonly property bool selecting: RootShell.selectionActive
    readonly property bool immersive: RootShell.onImmersivePage
    readonly property var nowPlaying: pillModel.model
    // While an audiobook plays its bar takes the pill's place.
    readonly property bool audiobookActive: nowPlaying.audiobookActive
    readonly property int pillKind: audiobookActive ? NowPlayingModel.None : nowPlaying.kind
    // The docked mini player's height as it last reported it: the content keeps that much free below it.
    property real miniPlayerHeight: 0
    readonly property bool einkMode: AppColors.eink

    // Docked layout.
    // A shelf selection shows its own action bar at the bottom, where the dock would cover it.
    readonly property bool dockShown: !sheetOpen && !immersive && !selecting
    readonly property bool scrollCollapsing: dockShown && !einkMode && RootShell.activeSlot !== -1
    readonly property bool dockCollapsed: scrollCollapsing && RootShell.collapsed
    readonly property bool pillShown: !sheetOpen && (pillKind === NowPlayingModel.Listening
                                                    || (pillKind === NowPlayingModel.Reading && dockShown && RootShell.atTabRoot))
    readonly property bool pillBesideDock: pillShown && dockCollapsed && RootShell.atTabRoot
    readonly property var geometry: RootShell.dockGeometry(width, 0, dockShown, pillShown, sheetOpen, audiobookActive,
                                                             miniPlayerHeight)
    readonly property bool contentFills: RootShell.atTabRoot || RootShell.onChromePage || RootShell.onImmersivePage
                                         || RootShell.onFloatingPage

    // Desktop layout: the pill stands centred at the content pane's bottom. Over a tab root, a detail page or a
    // floating page the content runs under it and keeps the reserved height free; elsewhere it ends above it.
    readonly property bool desktopPillShown: !sheetOpen && (pillKind === NowPlayingModel.Listening
                                                           || (pillKind === NowPlayingModel.Reading && RootShell.atTabRoot
                                                               && !selecting))
    readonly property bool desktopPillOverlays: desktopPillShown && (RootShell.atTabRoot || RootShell.onChromePage
                                                                     || RootShell.onFloatingPage)
    // 56 high, 4 above the bottom margin of 12, and 12 free above it.
    readonly property real desktopReserved: desktopPillShown ? 56 + 12 + 4 + 12 : 0
    // The band that fades the content out rises this far above the room the chrome reserves.
    readonly property real fadeRise: 24
    // What a page that runs under the chrome keeps free at its bottom: the chrome and its fading band, so that a
    // bar or a list's end at rest stands clear of both (the band's faint top still tinted a bar's button).
    readonly property real pageInset: layout === "docked" && contentFills
                                      ? geometry.reservedInset + (dockShown && !einkMode ? fadeRise : 0)
                                    : layout === "desktop" && desktopPillOverlays ? desktopReserved + (einkMode ? 0 : fadeRise)
                                    : 0

    // A branch's navigator is made the first time the branch shows, the one in front when the shell is made
    // included: files opened with the program may have moved the router to the Books tab before it existed.
    property var visited: [true, false, false, false, false, false, false, false, false, false]
    function markVisited(branch) {
        if (shell.visited[branch])
            return
        const v = shell.visited.slice()
        v[branch] = true
        shell.visited = v
    }
    Component.onCompleted: markVisited(Router.currentBranch)
    Connections {
        target: Router
        function onCurrentBranchChanged() { shell.markVisited(Router.currentBranch) }
    }

    NowReadingPill {
        id: pillModel
        visible: false
    }

    // The audiobook area's bar for the now-playing slot.
    Component {
        id: audiobookBar
        AudiobookMiniPlayer {}
    }

    // The branch content with the home gestures.
    Component {
        id: branchContent
        HomeGestureLayer {
            swipeEnabled: RootShell.swipeTabs && RootShell.atTabRoot && RootShell.sheetCount === 0 && !shell.selecting
            animateSwitch: !AppColors.eink && !UiSwitches.liteTier
            swipe: direction => RootShell.swipe(direction)
            searchEnabled: RootShell.pullSearch
            searchAllowed: RootShell.atTabRoot && RootShell.sheetCount === 0 && !shell.selecting
            onSearch: LibrarySearchRoute.openLibrarySearch()
            // The dock collapses and expands as the page's main list scrolls, while scroll collapsing is on.
            onScrolled: (delta, offset) => {
                if (shell.layout === "docked" && shell.scrollCollapsing)
                    RootShell.scrolled(delta, offset)
            }
            page: {
                // Asked again once the branch's holder is made: the first tab's is made after this is first read.
                void branches.made
                const holder = branches.itemAt(Router.currentBranch)
                return holder && holder.item ? holder.item.currentItem : null
            }
            StackLayout {
                anchors.fill: parent
                currentIndex: Router.currentBranch
                Repeater {
                    id: branches
                    property int made: 0
                    model: 10
                    onItemAdded: made++
                    Loader {
                        required property int index
                        active: shell.visited[index]
                        sourceComponent: BranchNavigator {
                            branch: index
                            chromeInset: shell.pageInset
                        }
                    }
                }
            }
        }
    }

    // The branch content, made once and placed where the layout keeps it: a window resized across the layouts'
    // boundary keeps its pages, their places and the sheets opened from them. Below every layout's own chrome.
    Loader {
        id: contentPane
        objectName: "desktop-content"
        x: shell.layout === "desktop" ? sidebar.width : 0
        width: shell.width - x
        height: shell.layout === "desktop" ? shell.height - desktopNowPlaying.height
                                             - (shell.desktopPillOverlays ? 0 : shell.desktopReserved)
              : shell.layout === "classic" ? classicSlot.height
              : shell.contentFills ? shell.height : shell.height - shell.geometry.reservedInset
        sourceComponent: branchContent
    }

    // Desktop: the sidebar beside the content pane, the mini player under the pane.
    NowPlayingMiniPlayer {
        id: desktopNowPlaying
        visible: shell.layout === "desktop" && shell.pillKind === NowPlayingModel.None
        x: sidebar.width
        width: shell.width - x
        height: visible ? implicitHeight : 0
        y: shell.height - height
        audiobookBar: audiobookBar
    }
    Rectangle {
        // The band that fades the content out under the pill.
        objectName: "chromeFade"
        visible: shell.layout === "desktop" && !shell.einkMode
        opacity: shell.desktopPillOverlays ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 140 } }
        x: sidebar.width
        width: shell.width - x
        y: shell.height - height
        height: shell.desktopReserved + shell.fadeRise
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0) }
            GradientStop { position: 0.75; color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.9) }
            GradientStop { position: 1; color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.9) }
        }
    }
    NowReadingPill {
        objectName: "desktopPill"
        // The pill's glass frosts the content it floats over.
        backdrop: contentPane
        readonly property real paneWidth: shell.width - sidebar.width
        visible: shell.layout === "desktop" && shell.pillKind !== NowPlayingModel.None
        opacity: shell.desktopPillShown ? 1 : 0
        enabled: shell.desktopPillShown
        width: Math.min(paneWidth - 32, 480)
        height: 56
        x: sidebar.width + (paneWidth - width) / 2
        y: shell.height - 16 - height + (shell.desktopPillShown ? 0 : height * 0.4)
        Behavior on opacity { NumberAnimation { duration: 140 } }
        Behavior on y { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
    }
    Row {
        visible: shell.layout === "desktop"
        anchors.fill: parent
        DesktopSidebar {
            id: sidebar
            objectName: "desktop-sidebar"
            height: parent.height
            collapsed: RootShell.sidebarCollapsed(shell.width, RootShell.sidebarPreferenceCollapsed)
        }
    }

    // Classic: the content, the mini player and the tab bar (none on the in-app browser).
    ColumnLayout {
        visible: shell.layout === "classic"
        anchors.fill: parent
        spacing: 0
        Item {
            id: classicSlot
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        NowPlayingMiniPlayer {
            Layout.fillWidth: true
            audiobookBar: audiobookBar
        }
        AppTabBar {
            Layout.fillWidth: true
            visible: !shell.immersive
            tabs: RootShell.barTabs
            activeSlot: RootShell.activeSlot
        }
    }

    // Docked: the content under the floating dock, the pill and the mini player.
    Item {
        visible: shell.layout === "docked"
        anchors.fill: parent
        Rectangle {
            // The band that fades the content out under the dock.
            objectName: "chromeFade"
            visible: !shell.einkMode && shell.contentFills
            opacity: shell.dockShown ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 140 } }
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: shell.geometry.reservedInset + shell.fadeRise
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0) }
                GradientStop { position: 0.75; color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.9) }
                GradientStop { position: 1; color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.9) }
            }
        }
        ReportSize {
            objectName: "dockedMiniPlayer"
            visible: shell.pillKind === NowPlayingModel.None
            opacity: shell.sheetOpen ? 0 : 1
            enabled: !shell.sheetOpen
            x: 12
            width: parent.width - 24
            y: parent.height - shell.geometry.stackBase - height + (shell.sheetOpen ? height * 0.4 : 0)
            Behavior on opacity { NumberAnimation { duration: 140 } }
            Behavior on y { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
            onSize: value => {
                if (value.height !== shell.miniPlayerHeight)
                    shell.miniPlayerHeight = value.height
            }
            NowPlayingMiniPlayer {
                width: parent.width
                audiobookBar: audiobookBar
            }
        }
        NowReadingPill {
            objectName: "dockedPill"
            backdrop: contentPane
            visible: shell.pillKind !== NowPlayingModel.None
            opacity: shell.pillShown ? 1 : 0
            enabled: shell.pillShown
            collapsed: shell.pillBesideDock
            x: shell.pillBesideDock ? 76 : 12
            width: parent.width - 2 * x
            height: shell.pillBesideDock ? 52 : 56
            // Hidden, it also slides down by 40 % of its height, as the mini player does.
            y: parent.height - (shell.pillBesideDock ? shell.geometry.dockBottom + 4 : shell.geometry.stackBase) - height
               + (shell.pillShown ? 0 : height * 0.4)
            // Beside the collapsing dock it follows the dock's collapse; otherwise it overshoots a little as the
            // dock expands.
            Behavior on x {
                NumberAnimation {
                    duration: shell.dockCollapsed ? 240 : 320
                    easing.type: shell.dockCollapsed ? Easing.OutCubic : Easing.BezierSpline
                    easing.bezierCurve: [0.34, 1.25, 0.64, 1.0, 1, 1]
                }
            }
            Behavior on y { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
            Behavior on opacity { NumberAnimation { duration: 140 } }
        }
        FloatingDock {
            backdrop: contentPane
            x: 16
            y: parent.height - shell.geometry.dockBottom - 60 + (shell.dockShown ? 0 : 24)
            opacity: shell.dockShown ? 1 : 0
            enabled: shell.dockShown
            Behavior on opacity { NumberAnimation { duration: 140 } }
            Behavior on y { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
            tabs: RootShell.barTabs
            activeSlot: RootShell.activeSlot
            collapsed: shell.dockCollapsed
            labelMaxWidth: shell.geometry.labelWidth
        }
    }

    // Where the content ends above the layout's bottom chrome: the soundscape's pill (laid over the root navigator,
    // so that it floats over the pages above the shell as well) stands in the corner above it.
    readonly property real contentBottom: layout === "desktop" ? height - desktopNowPlaying.height - desktopReserved
                                        : layout === "classic" ? classicSlot.height
                                        : height - geometry.reservedInset
}
