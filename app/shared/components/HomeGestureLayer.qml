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
