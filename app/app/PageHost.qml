import QtQuick
import Velmora.Theme
import QtQuick.Controls
import Velmora.App

// One routed page: the screen its route names (a plain page naming the location until that screen's area
// registers it). A framed page pushed over the shell keeps the desktop sidebar at its left on a window at least
// 600 wide (collapsed below 960), with the page at the top centre of the rest at its maximum width; narrower,
// or with no shell below, it is shown alone at full width.
// The window is cleared with the backdrop of the root navigator's top page, so the host fills its box only while
// its page moves in or out over another, or when a page in a branch names a backdrop of its own: a full-window
// fill under every page cost every frame its pixels once more.
Item {
    id: host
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
                                               || (inBranch && pageBackdrop !== undefined))

    Rectangle {
        anchors.fill: parent
        color: host.color
        visible: host.paintsBackdrop
    }

    readonly property url screenUrl: entry.screen ? ScreenRegistry.urlFor(entry.screen) : ""
    readonly property bool framedOverShell: overShell && entry.framed === true && rootShell !== null
                                            && rootShell.StackView.index >= 0 && width >= 600
    readonly property real maxWidth: (inBranch || framedOverShell) ? (entry.maxWidth || 0) : 0

    Loader {
        id: frameSidebar
        objectName: "pageFrameSidebar"
        active: host.framedOverShell
        height: parent.height
        width: item ? item.width : 0
        sourceComponent: DesktopSidebar {
            height: frameSidebar.height
            collapsed: RootShell.sidebarCollapsed(host.width)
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
