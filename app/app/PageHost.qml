import QtQuick
import Velmora.Theme
import QtQuick.Controls
import Velmora.App
import Velmora.Components
import VelmoraComponentsImpl

// One routed page: the screen its route names (a plain page naming the location until that screen's area
// registers it). A framed page pushed over the shell keeps the desktop sidebar at its left on a window at least
// 600 wide (collapsed below 960), with the page at the top centre of the rest at its maximum width; narrower,
// or with no shell below, it is shown alone at full width.
// The window is cleared with the backdrop of the root navigator's top page, so the host fills its box only while
// its page moves in or out over another, or when a page in a branch names a backdrop of its own: a full-window
// fill under every page cost every frame its pixels once more.
Item {
    id: host
    // Marks a routed page: the sheets and dialogs made in it close once it is no longer shown.
    objectName: "routedPage"
    property var entry: ({})
    property real chromeInset: 0
    // The shell view below, for pages of the root stack; null inside a branch.
    property Item rootShell: null
    readonly property bool inBranch: !overShell
    // Set for pages of the root stack, whether or not a shell is below them.
    property bool overShell: false
    // A see-through page draws its own backdrop over the page below.
    readonly property bool seeThrough: entry.pageKind === "librarySearch"
    // A page may name the colour painted under it (`pageBackdrop`) instead of painting a full fill of its own
    // over the theme's.
    readonly property var pageBackdrop: loader.item ? loader.item.pageBackdrop : undefined
    readonly property color color: seeThrough ? "transparent" : pageBackdrop !== undefined ? pageBackdrop : AppColors.background
    readonly property bool paintsBackdrop: !seeThrough
                                           && (StackView.status !== StackView.Active
                                               || (inBranch && pageBackdrop !== undefined)
                                               || (zoom.item !== null && !zoom.item.completed))

    // A page opened from a cover (its push names the cover's tag) grows out of that cover and shrinks back into
    // it; decided once, when the page is made, so a later change of the motion switches never tears it down.
    readonly property string zoomTag: entry.pageKind === "coverZoom" && entry.extra && entry.extra.coverZoomTag
                                      ? entry.extra.coverZoomTag : ""
    property bool zoomed: false
    // With the motion off it still comes in through the zoom's page, which then only fades it in, in place.
    Component.onCompleted: zoomed = zoomTag !== ""
    // The page below, drawn while this one is in flight over it.
    property Item below: null
    // Runs once this page has shrunk back into its cover: the navigator removes it then.
    property var afterExit: null
    readonly property bool exiting: afterExit !== null

    // Starts the flight over `below`; false when this page is not a zoomed one (the navigator pushes it as usual).
    function zoomIn(pageBelow) {
        if (!zoom.item)
            return false
        below = pageBelow
        if (below) {
            // The immediate push left the page below at its exit transition's last frame (slid aside, faded):
            // it stays in place and whole, where the cover the page grows out of is.
            below.visible = true
            below.opacity = 1
            below.x = 0
            below.y = 0
            below.scale = 1
        }
        const view = StackView.view
        if (view)
            zoom.item.area = view.mapToItem(null, 0, 0, view.width, view.height)
        const launch = CoverZoom.takeLaunch(zoomTag)
        const extra = entry.extra || {}
        if (launch.rect !== undefined) {
            zoom.item.launchRect = launch.rect
            zoom.item.launchRadius = launch.radius
            zoom.item.launchCover = launch.cover
        } else if (extra.launchRect !== undefined && extra.launchRect.width > 0) {
            zoom.item.launchRect = extra.launchRect
            zoom.item.launchRadius = extra.launchRadius !== undefined ? extra.launchRadius : 6
        }
        zoom.item.enter()
        return true
    }
    // Shrinks back into the cover, then runs `done`; false when there is no flight to run.
    function zoomOut(done) {
        if (!zoom.item)
            return false
        if (below)
            below.visible = true
        afterExit = done
        zoom.item.exit()
        return true
    }
    // A page that is still shrinking when the stack moves on leaves at once.
    function finishExit() {
        if (!afterExit)
            return
        const done = afterExit
        afterExit = null
        done()
    }

    Loader {
        id: zoom
        anchors.fill: parent
        active: host.zoomed
        sourceComponent: CoverZoomPage {
            tag: host.zoomTag
            onCompletedChanged: {
                // Opaque once it has arrived: the page below need not be drawn any more.
                if (completed && !dragging && host.below && host.StackView.status === StackView.Active)
                    host.below.visible = false
            }
            // While it is swiped the page shrinks over the one below, which is drawn again; settled back, it
            // stands alone once more (a swipe that dismisses it has already left the arrived state).
            onDraggingChanged: {
                if (!host.below || host.StackView.status !== StackView.Active)
                    return
                if (dragging)
                    host.below.visible = true
                else if (completed)
                    host.below.visible = false
            }
            onExited: host.finishExit()
            onDismissRequested: {
                Router.pop()
                // Still the page shown: the pop was refused (a job on it must not be left).
                if (host.afterExit === null)
                    popRefused()
            }
        }
        onLoaded: body.parent = item.pageItem
    }

    readonly property url screenUrl: entry.screen ? ScreenRegistry.urlFor(entry.screen) : ""
    readonly property bool framedOverShell: overShell && entry.framed === true && rootShell !== null
                                            && rootShell.StackView.index >= 0 && width >= 600
    readonly property real maxWidth: (inBranch || framedOverShell) ? (entry.maxWidth || 0) : 0

    Item {
        id: body
        anchors.fill: parent
        Rectangle {
            anchors.fill: parent
            color: host.color
            visible: host.paintsBackdrop
        }

        Loader {
            id: frameSidebar
            objectName: "pageFrameSidebar"
            active: host.framedOverShell
            height: parent.height
            width: item ? item.width : 0
            sourceComponent: DesktopSidebar {
                height: frameSidebar.height
                collapsed: RootShell.sidebarCollapsed(host.width, RootShell.sidebarPreferenceCollapsed)
                leavePagesFirst: true
            }
        }

        Item {
            id: contentArea
            anchors.left: frameSidebar.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom

            Loader {
                id: loader
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                // A page that does not lay its own content out around the chrome ends above it: nothing of it,
                // no bar and no last row, lies under the dock, the pill or their fading band.
                anchors.bottomMargin: item && !item.hasOwnProperty("chromeInset") ? host.chromeInset : 0
                anchors.horizontalCenter: parent.horizontalCenter
                width: host.maxWidth > 0 ? Math.min(contentArea.width, host.maxWidth) : contentArea.width
                source: host.screenUrl.toString().length > 0 ? host.screenUrl : ""
                sourceComponent: host.screenUrl.toString().length > 0 ? undefined : placeholder
                onLoaded: {
                    if (item && item.hasOwnProperty("args"))
                        item.args = host.entry.args
                    // A page drawn under the floating dock learns how much of it the dock covers.
                    if (item && item.hasOwnProperty("chromeInset"))
                        item.chromeInset = Qt.binding(() => host.chromeInset)
                    // The navigator stacks this host, not the page inside it: the page asks the host whether it can
                    // go back.
                    // A see-through page may draw the page below it (a blur of it) under its own content.
                    if (item && item.hasOwnProperty("pageBelow"))
                        item.pageBelow = Qt.binding(() => host.StackView.view !== null && host.StackView.index > 0
                                                    ? host.StackView.view.get(host.StackView.index - 1, StackView.DontLoad)
                                                    : null)
                    if (item && item.hasOwnProperty("canGoBack"))
                        item.canGoBack = Qt.binding(() => host.StackView.view !== null && host.StackView.index > 0)
                    if (host.StackView.status === StackView.Active)
                        host.takeKeyboard()
                }
            }
        }
    }

    // A page pushed over the shell takes the keyboard once it is the page shown, so its own keys answer at once
    // (Escape leaves the audiobook player): the focus stayed on the page below, or nowhere after a hand-over.
    // A field the page focused itself while it was made (a search, an address to type) keeps the keyboard.
    function takeKeyboard() {
        if (!overShell || !loader.item)
            return
        for (let f = loader.item.Window.activeFocusItem; f; f = f.parent) {
            if (f === loader.item)
                return
        }
        loader.item.forceActiveFocus()
    }
    StackView.onActivated: takeKeyboard()

    Component {
        id: placeholder
        PlaceholderPage {
            entry: host.entry
            chromeInset: host.chromeInset
            canGoBack: host.StackView.view !== null && host.StackView.index > 0
        }
    }
}
