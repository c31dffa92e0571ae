pragma Singleton
import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// The entry points of sheets, side panels, dock panels and the image viewer. Each returns the popup; its
// `finished(result)` signal carries the value the content closed it with (null when dismissed).
QtObject {
    id: sheets

    readonly property Component adaptiveSheet: Component { AdaptiveSheet {} }
    readonly property Component sidePanel: Component { SidePanel {} }
    readonly property Component dockPanel: Component { DockPanel {} }
    readonly property Component imageViewer: Component { ImageViewer {} }
    readonly property Component fullPage: Component { FullPage {} }
    readonly property Component delay: Component { Timer { interval: 120 } }

    // Each open popup with the item it was opened from: a sheet opened over another sheet lives in that one, and a
    // page pushed above the top one has to put the whole pile aside (pushAbove).
    property var openers: []
    function openerOf(popup) {
        const entry = openers.find(o => o.popup === popup)
        return entry ? entry.context : null
    }

    function openPopup(type, context, properties) {
        const popup = type.createObject(context, properties)
        openers = openers.concat([{ popup: popup, context: context }])
        popup.finished.connect(() => {
            openers = openers.filter(o => o.popup !== popup)
            popup.destroy()
        })
        popup.open()
        return popup
    }

    // options: backgroundColor, barrierColor, colors (a palette with AppColors' names for the sheet and its
    // controls), constraints ({ maxWidth }), cornerRadius (16 unless given), isDismissible, isScrollControlled,
    // dragSizes ({ initial, min, max }: the shares of the window's height a phone's sheet is dragged between; the
    // dialog is `initial` of the window high, within its maximum, and its content fills it and scrolls on its
    // own; nothing is dragged); the sheet-only options (clipBehavior, elevation, enableDrag, shape,
    // showDragHandle, useSafeArea) are accepted and change nothing.
    function showAdaptiveSheet(context, content, options) {
        const o = options || {}
        const props = { sheetContent: content }
        if (o.backgroundColor !== undefined) {
            props.backgroundColor = o.backgroundColor
            props.hasBackgroundColor = true
        }
        if (o.barrierColor !== undefined)
            props.barrierColor = o.barrierColor
        if (o.colors !== undefined && o.colors !== null)
            props.colors = o.colors
        if (o.constraints && o.constraints.maxWidth !== undefined && isFinite(o.constraints.maxWidth))
            props.constraintMaxWidth = o.constraints.maxWidth
        if (o.cornerRadius !== undefined)
            props.cornerRadius = o.cornerRadius
        if (o.isDismissible !== undefined)
            props.isDismissible = o.isDismissible
        if (o.isScrollControlled !== undefined)
            props.isScrollControlled = o.isScrollControlled
        if (o.dragSizes)
            props.dragSizes = o.dragSizes
        return openPopup(adaptiveSheet, context, props)
    }

    // A page over the whole window. options: backgroundColor, colors (as the adaptive sheet's).
    function showFullPage(context, content, options) {
        const o = options || {}
        const props = { sheetContent: content }
        if (o.colors !== undefined && o.colors !== null)
            props.colors = o.colors
        if (o.backgroundColor !== undefined)
            props.backgroundColor = o.backgroundColor
        return openPopup(fullPage, context, props)
    }

    function showSidePanel(context, content) {
        return openPopup(sidePanel, context, { sheetContent: content })
    }

    // A dock panel beside the side strip when the call comes from a page in the strip with a freshly tapped
    // strip button; otherwise the adaptive sheet. options: backgroundColor, panelColor, fill,
    // isScrollControlled, backdrop (the item the scrim blurs), dragSizes (the adaptive sheet's only).
    function showStripAwareSheet(context, content, options) {
        const o = options || {}
        const strip = ComponentRules.sideStrip(context)
        const anchor = StripAnchor.takeRect()
        if (strip === null || anchor.width <= 0) {
            return showAdaptiveSheet(context, content, {
                backgroundColor: o.backgroundColor, isScrollControlled: o.isScrollControlled, isDismissible: true,
                dragSizes: o.dragSizes
            })
        }
        const colors = ComponentRules.dockPanelColor(o.panelColor, o.backgroundColor, AppColors.surface,
                                                     AppColors.surface)
        return openPopup(dockPanel, context, {
            sheetContent: content, anchorRect: anchor, stripWidth: strip.stripWidth,
            panelColor: colors.color, transparentContent: colors.transparent, fill: !!o.fill,
            backdrop: o.backdrop !== undefined ? o.backdrop : null
        })
    }

    // Keeps the fill of `popup` (a sheet's or a full page's, or a dock panel's colour) bound to `fill`, a function
    // giving the colour, so that a sheet over the reader takes a new reader theme while it is open as its
    // content does. Returns the popup.
    function followFill(popup, fill) {
        if (!popup)
            return popup
        if (popup.panelColor !== undefined)
            popup.panelColor = Qt.binding(fill)
        else {
            popup.backgroundColor = Qt.binding(fill)
            if (popup.hasBackgroundColor !== undefined)
                popup.hasBackgroundColor = true
        }
        return popup
    }

    // A colour map given as it is, or as a function giving it (a live source such as the reader's sheet colours):
    // read inside a binding, a function's colours are followed as they change.
    function colorsOf(colors) {
        return typeof colors === "function" ? colors() : colors
    }

    // The popup (sheet, side panel or dock panel) that shows `item`, or null.
    function popupOf(item) {
        for (let p = item; p; p = p.parent) {
            if (p.sheetPopup !== undefined)
                return p.sheetPopup
        }
        return null
    }

    // The most height content that scrolls on its own may take: `share` (90 % unless given) of `window`'s
    // height (800 without one), and never more than the sheet or dock panel showing `item` gives its content
    // before it scrolls the content itself. Taller, that container would scroll the rest, which the wheel (moving
    // the inner scroller) never reaches.
    function contentRoom(item, window, share) {
        const wanted = (window ? window.height : 800) * (share === undefined ? 0.9 : share)
        const p = popupOf(item)
        return p && p.contentRoom !== undefined ? Math.min(wanted, p.contentRoom) : wanted
    }

    // Pushes `location` on the root stack above the sheet that shows `item` (the AI settings asked for from a
    // story sheet, say). The sheet steps aside while the page is up and comes back with everything typed in it
    // once the page is closed and its opener shows again. Without a sheet, only the push.
    function pushAbove(item, location) {
        // The sheet that shows `item` and each sheet it was opened over, innermost first.
        const pile = []
        for (let p = popupOf(item); p !== null && p.steppedAside !== undefined && pile.indexOf(p) < 0;
             p = popupOf(openerOf(p)))
            pile.push(p)
        const below = Navigation.currentLocation
        // Aside before the push: the page the sheets came from may close what it shows as it is covered, and a
        // sheet closed for good would take the ones opened over it along.
        for (const p of pile) {
            p.steppedAside = true
            p.close()
        }
        Navigation.pushOnRoot(location)
        if (pile.length === 0)
            return
        // Outermost first, so the one the page was asked from is on top again.
        const comeBack = () => {
            for (let i = pile.length - 1; i >= 0; --i) {
                if (!pile[i])
                    continue
                pile[i].steppedAside = false
                pile[i].open()
            }
        }
        if (Navigation.currentLocation === below) {
            comeBack()
            return
        }
        const back = () => {
            if (Navigation.currentLocation !== below)
                return
            Navigation.currentLocationChanged.disconnect(back)
            comeBack()
        }
        Navigation.currentLocationChanged.connect(back)
    }

    // Closes the sheet that shows `item` with a result.
    function close(item, result) {
        const popup = popupOf(item)
        if (popup)
            popup.done(result === undefined ? null : result)
    }

    // Closes the panel (or dialog) that shows `item` and runs `action` 120 ms later, once it started closing.
    function closeDockPanelThen(item, action) {
        const timer = delay.createObject(sheets)
        timer.triggered.connect(() => { timer.destroy(); action() })
        close(item)
        timer.start()
    }

    function inStripPanel(item) {
        return ComponentRules.inStripPanel(item)
    }

    // The full-screen image viewer. `bytesSource`: a local file with the picture's bytes ("" when not at hand).
    function showImageViewer(context, source, fallback, bytesSource) {
        return openPopup(imageViewer, context, {
            source: source, fallback: fallback || "", bytesSource: bytesSource || ""
        })
    }
}
