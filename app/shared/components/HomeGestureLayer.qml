import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// Swipes between the home tabs (a drag of 80 or a fling of 400 px/s) and pull-down to search. After a swipe
// that changed the tab, the new tab slides in 36 from the side the finger came from while fading in.
Item {
    id: root
    property bool swipeEnabled: true
    property bool animateSwitch: true
    property bool searchEnabled: false
    property bool searchAllowed: true
    property Flickable flickable: null
    // Answers whether the tab changed: function(direction) -> bool (+1 next, -1 previous).
    property var swipe: null
    property real topInset: 0
    default property alias content: pull.content
    signal search()

    readonly property bool rtl: LayoutMirroring.enabled
    property int lastDirection: 1
    property real entrance: 1

    // The page shown in the current tab. While no list is given, the home pull watches the page's main list (its
    // largest vertical one), unless a pull of the page's own watches that list: that pull handles it and borrows
    // this search. Looked for again as the page fills in.
    property Item page: null
    onPageChanged: { pickTries = 0; scrollWatched = null; pickTimer.restart() }
    property int pickTries: 0
    Timer {
        id: pickTimer
        interval: 500
        repeat: true
        onTriggered: {
            const main = root.largestListOf(root.page)
            if (!root.flickable)
                pull.flickable = root.leftToThisPull(main)
            if (main !== root.scrollWatched)
                root.scrollWatched = main
            if (++root.pickTries >= 4)
                stop()
        }
    }

    // The page's main list reports how it scrolls (the shell collapses its chrome by it), whether or not a pull
    // of the page's own watches it: each change of its offset with the step from the one before.
    signal scrolled(real delta, real offset)
    property Item scrollWatched: null
    property real lastScrollY: 0
    onScrollWatchedChanged: lastScrollY = scrollWatched ? scrollWatched.contentY : 0
    Connections {
        target: root.scrollWatched
        function onContentYChanged() {
            const list = root.scrollWatched
            const delta = list.contentY - root.lastScrollY
            root.lastScrollY = list.contentY
            root.scrolled(delta, list.contentY - (list.originY || 0))
        }
    }
    function isVerticalList(item) {
        return item.contentY !== undefined && item.flickableDirection !== undefined
               && item.flickableDirection !== Flickable.HorizontalFlick && item.orientation !== ListView.Horizontal
    }
    // The list the home pull watches: the largest, unless a pull of the page's own watches it.
    function mainListOf(page) {
        return leftToThisPull(largestListOf(page))
    }
    function leftToThisPull(list) {
        return list && !watchedByOwnPull(list) ? list : null
    }
    function largestListOf(page) {
        if (!page)
            return null
        let best = null
        let bestArea = 0
        const queue = [page]
        while (queue.length > 0) {
            const item = queue.shift()
            if (!item.visible || item.pullActionsController !== undefined)
                continue
            if (isVerticalList(item)) {
                if (item.width * item.height > bestArea) {
                    best = item
                    bestArea = item.width * item.height
                }
                continue
            }
            for (let i = 0; i < item.children.length; ++i)
                queue.push(item.children[i])
        }
        return best
    }
    // A page may lay its pull over its list as a sibling (the shelf does): any PullActions beside the list or
    // beside one of its containers that watches it.
    function watchedByOwnPull(list) {
        for (let a = list.parent; a && a !== pull; a = a.parent) {
            for (let i = 0; i < a.children.length; ++i) {
                const c = a.children[i]
                if (c.pullActionsController !== undefined && c.flickable === list)
                    return true
            }
        }
        return false
    }

    // The category strip reports a swipe past its first or last category.
    function overflow(direction) {
        if (swipeEnabled)
            switchTab(direction)
    }
    function switchTab(direction) {
        if (!swipe || !swipe(direction))
            return
        if (animateSwitch && !UiSwitches.animationsDisabled) {
            lastDirection = rtl ? -direction : direction
            entranceAnimation.restart()
        }
    }

    NumberAnimation {
        id: entranceAnimation
        target: root
        property: "entrance"
        from: 0
        to: 1
        duration: 220
    }

    PullActions {
        id: pull
        anchors.fill: parent
        flickable: root.flickable
        // (replaced by the list under the pointer while no list is given)
        searchEnabled: root.searchEnabled
        searchAllowed: root.searchAllowed
        indicatorTop: root.topInset + 8
        onSearch: root.search()
        opacity: 0.35 + 0.65 * ComponentRules.easeOutCubic(root.entrance)
        transform: Translate {
            x: root.lastDirection * 36 * (1 - ComponentRules.easeOutCubic(root.entrance))
        }
    }

    DragHandler {
        id: drag
        target: null
        enabled: root.swipeEnabled
        yAxis.enabled: false
        onActiveChanged: if (!active) {
            const direction = ComponentRules.tabSwipeDirection(translation.x, centroid.velocity.x, root.rtl)
            if (direction !== 0)
                root.switchTab(direction)
        }
    }
}
