import QtQuick
import QtQuick.Controls
import Velmora.App
import Velmora.Components
import Velmora.Theme

// The root navigator: the tab shell and the pages above it, mirrored from the router's root stack.
StackView {
    id: nav
    readonly property int stackIndex: -1
    property Item shell: null
    // The colour under what the navigator shows: the one its top page names (the comic reader's black), else the
    // theme's background. The window is cleared with it.
    readonly property color backdrop: currentItem && currentItem.pageBackdrop !== undefined ? currentItem.pageBackdrop
                                                                                             : AppColors.background

    Component {
        id: shellComponent
        RootShellView {}
    }
    // The pages are made here, not by the stack (a see-through page is pushed its own way), so they are this
    // navigator's children and go when the stack lets them go: left to the script engine they lived on, with
    // their screens, until a collection, or were deleted in the middle of the engine's own teardown at exit.
    Component {
        id: pageComponent
        PageHost {
            overShell: true
            rootShell: nav.shell
            // Hidden first: the stack hands a page it did not make back to its first parent, this navigator.
            StackView.onRemoved: {
                visible = false
                destroy()
            }
        }
    }
    // A see-through page leaves as it came, in reverse and faster: fading out while it rises a little. The page
    // below it is already drawn, so it does not move.
    Transition {
        id: seeThroughExit
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 200; easing.type: Easing.InCubic }
            NumberAnimation { property: "y"; from: 0; to: -0.03 * nav.height; duration: 200; easing.type: Easing.InCubic }
        }
    }
    Transition { id: stayInPlace }

    function itemFor(entry) {
        if (entry.kind === "shell") {
            if (!shell)
                shell = shellComponent.createObject(nav)
            return shell
        }
        return pageComponent.createObject(nav, { entry: entry })
    }

    function rebuild() {
        const entries = Router.entries(stackIndex)
        clear(StackView.Immediate)
        for (let i = 0; i < entries.length; ++i)
            push(itemFor(entries[i]), {}, StackView.Immediate)
        // A page the new stack shows on top takes the keyboard, as a pushed one does: the focus stayed with the
        // item the clear took away.
        if (currentItem && currentItem !== shell)
            currentItem.takeKeyboard()
    }

    Component.onCompleted: rebuild()

    // A page still shrinking into its cover when the stack moves on leaves at once.
    function settleExits() {
        if (currentItem && currentItem !== shell && currentItem.exiting)
            currentItem.finishExit()
    }

    Connections {
        target: Router
        function onPushed(stack, entry) {
            if (stack !== nav.stackIndex)
                return
            nav.settleExits()
            const item = nav.itemFor(entry)
            if (item !== nav.shell && item.zoomTag !== "") {
                // It grows out of its cover itself, over the page below (an immediate push with the motion off).
                nav.push(item, {}, StackView.Immediate)
                item.zoomIn(nav.depth > 1 ? nav.get(nav.depth - 2) : null)
            } else if (item.seeThrough) {
                // It animates itself in, and the page below stays drawn under it. An immediate push still ends
                // the page below at its exit transition's last frame (faded out and slid half a window to the
                // side): it is shown again in its place at full opacity, or it stays invisible (or shifted)
                // under the see-through page and after it leaves.
                nav.push(item, {}, StackView.Immediate)
                if (nav.depth > 1) {
                    const below = nav.get(nav.depth - 2)
                    below.visible = true
                    below.opacity = 1
                    below.x = 0
                    below.y = 0
                    below.scale = 1
                }
            } else {
                nav.push(item)
            }
        }
        function onPopped(stack) {
            if (stack !== nav.stackIndex)
                return
            nav.settleExits()
            if (nav.depth <= 1)
                return
            const top = nav.currentItem
            if (top && top !== nav.shell && top.zoomOut(() => { if (nav.currentItem === top) nav.pop(StackView.Immediate) })) {
                // It shrinks back into its cover first.
            } else if (!top || !top.seeThrough) {
                nav.pop()
            } else if (UiSwitches.animationsDisabled) {
                nav.pop(StackView.Immediate)
            } else {
                const exit = nav.popExit
                const enter = nav.popEnter
                nav.popExit = seeThroughExit
                nav.popEnter = stayInPlace
                nav.pop()
                nav.popExit = exit
                nav.popEnter = enter
            }
        }
        function onStackReset(stack) {
            if (stack === nav.stackIndex) {
                nav.settleExits()
                nav.rebuild()
            }
        }
    }
}
