import QtQuick
import QtQuick.Controls
import Velmora.App

// One tab branch's own navigator, mirrored from its stack in the router.
StackView {
    id: nav
    // Sheets opened from this branch's pages count as open sheets for the shell.
    objectName: "branchNavigator"
    property int branch: 0
    // The room the shell's chrome takes at the bottom, handed to the pages.
    property real chromeInset: 0

    Component {
        id: pageComponent
        PageHost { chromeInset: nav.chromeInset }
    }

    function rebuild() {
        const entries = Router.entries(branch)
        const first = depth > 0 ? get(0) : null
        if (first && entries.length > 0 && first.entry && first.entry.pageKey === entries[0].pageKey) {
            pop(first, StackView.Immediate)
            for (let i = 1; i < entries.length; ++i)
                push(pageComponent, { entry: entries[i] }, StackView.Immediate)
            return
        }
        clear(StackView.Immediate)
        for (let i = 0; i < entries.length; ++i)
            push(pageComponent, { entry: entries[i] }, StackView.Immediate)
    }

    Component.onCompleted: rebuild()

    // A page still shrinking into its cover when the stack moves on leaves at once.
    function settleExits() {
        if (currentItem && currentItem.exiting)
            currentItem.finishExit()
    }

    Connections {
        target: Router
        function onPushed(stack, entry) {
            if (stack !== nav.branch)
                return
            nav.settleExits()
            if (entry.pageKind === "coverZoom" && entry.extra && entry.extra.coverZoomTag) {
                // It grows out of its cover itself, over the page below (an immediate push with the motion off).
                const item = nav.push(pageComponent, { entry: entry }, StackView.Immediate)
                item.zoomIn(nav.depth > 1 ? nav.get(nav.depth - 2) : null)
            } else {
                nav.push(pageComponent, { entry: entry })
            }
        }
        function onPopped(stack) {
            if (stack !== nav.branch)
                return
            nav.settleExits()
            if (nav.depth <= 1)
                return
            const top = nav.currentItem
            if (!top.zoomOut(() => { if (nav.currentItem === top) nav.pop(StackView.Immediate) }))
                nav.pop()
        }
        function onStackReset(stack) {
            if (stack === nav.branch) {
                nav.settleExits()
                nav.rebuild()
            }
        }
    }
}
