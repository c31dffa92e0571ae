import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Desktop
import VelmoraComponentsImpl
import Velmora.Downloads
import Velmora.Reader.Surfaces
import Velmora.Reader.Screen

// The reader route's page: the reading area (surface, skeleton or error view) under the chips, the bars, the
// clock band and the swipe hint; the chapter drawer, the go-to dialog and the settings sheet's slot. Every
// rule lives in the controller; this view binds to it and forwards input.
FocusScope {
    id: screen
    objectName: "readerScreen"
    // The route's arguments; the page host sets them right after loading the page.
    property var args
    property ReaderScreenController controller: ReaderScreenController {}
    readonly property var colors: controller.colors
    readonly property bool continuous: controller.scrollMode !== "paginated"
    // An opaque screen lies over the whole reader (speed reading's stage sets it while it is up): nothing of the
    // reader is drawn under it, though every layer keeps its state, and it shows again the moment this clears.
    property bool covered: false
    property string snackText: ""
    // The snack's one action (the reload offer, or the voices page of the language notice) and what it acts on.
    property string snackAction: ""
    property int snackChapter: -1
    // A plain message at the bottom for `ms` milliseconds.
    function showSnack(text, ms) {
        snackAction = ""
        snackLanguage = ""
        snackText = text
        snackTimer.interval = ms
        snackTimer.restart()
    }
    property string snackLanguage: ""
    // The heavy-voice banner's text ("" when hidden).
    property string bannerText: ""
    // Every panel, sheet, drawer and dialog this screen opened, in the order they were last opened.
    property var panels: []

    function trackPanel(popup) {
        if (!popup)
            return popup
        // A panel holds the focus while open; when it closes the reader takes the keys back.
        if (screen.panels.indexOf(popup) < 0 && popup.closed !== undefined)
            popup.closed.connect(() => Qt.callLater(() => { if (screen) screen.takeFocusBack() }))
        screen.panels = screen.panels.filter(p => p && p !== popup).concat([popup])
        return popup
    }
    function takeFocusBack() {
        if (screen.visible && !screen.hasOpenPanel())
            screen.forceActiveFocus()
    }
    function hasOpenPanel() {
        return screen.panels.some(p => p && p.visible)
    }
    // Who owns Escape: the open panel on top, which holds the focus and closes itself, and the screen's own key
    // handler closes it too when something else took the focus; with no panel open the screen hides its bars,
    // then leaves. Pages under the reader never hear it.
    function closeTopPanel() {
        for (let i = screen.panels.length - 1; i >= 0; --i) {
            const p = screen.panels[i]
            if (p && p.visible) {
                p.close()
                return true
            }
        }
        return false
    }
    // Leaving the reader, by whatever way, leaves none of its panels over the next page; a panel that stepped
    // aside for a page pushed above it (the AI settings) stays, and shows again when that page closes.
    function closeAllPanels() { closePanels(false) }
    function closePanels(keepSteppedAside) {
        for (let i = screen.panels.length - 1; i >= 0; --i) {
            const p = screen.panels[i]
            if (p && p.steppedAside === true && !keepSteppedAside) {
                p.steppedAside = false
                p.finished(null)
            } else if (p && p.visible)
                p.close()
        }
        screen.panels = screen.panels.filter(p => p && (p.visible || p.steppedAside === true))
    }
    onVisibleChanged: if (!visible) closePanels(true)

    onArgsChanged: {
        if (!args)
            return
        controller.args = args
        controller.start()
        controller.gestures.watchPointers(screen)
        controller.setAppState(appStateName(Qt.application.state))
    }
    Component.onDestruction: {
        closeAllPanels()
        if (Window.window)
            Window.window.title = "Velmora"
        controller.end()
    }

    function appStateName(state) {
        switch (state) {
        case Qt.ApplicationActive: return "resumed"
        case Qt.ApplicationHidden: return "hidden"
        case Qt.ApplicationSuspended: return "paused"
        default: return "inactive"
        }
    }
    Connections {
        target: Qt.application
        function onStateChanged() { screen.controller.setAppState(screen.appStateName(Qt.application.state)) }
    }
    Connections {
        target: screen.controller
        function onLeaveRequested() {
            screen.closeAllPanels()
            screen.controller.leave()
        }
        function onDownloadSheetRequested(count, title) {
            DownloadSheets.showDownloadSheet(screen, count, screen.controller.familyKey, title)
        }
        function onGoToChapterDialogRequested(current, count) { goToSlot.openAt(current, count) }
        function onNavCommand(command) { surface.navCommand(command) }
        function onSnackRequested(text) { screen.showSnack(text, 4000) }
        function onTimedSnackRequested(text, ms) { screen.showSnack(text, ms) }
        function onPreAdSheetRequested(offer) { screen.openPreAdSheet(offer) }
    }
    Connections {
        target: screen.controller.listening
        function onHeavyVoiceNoticeShown(text) { screen.bannerText = text }
        function onTapToJumpHintShown(text) { screen.showSnack(text, 5000) }
        function onLanguageNoticeShown(text, actionText, languageCode) {
            screen.snackChapter = -1
            screen.snackLanguage = languageCode
            screen.snackAction = actionText
            screen.snackText = text
            snackTimer.stop() // stays until dismissed
        }
    }
    Connections {
        target: screen.controller.sheets
        function onChaptersRequested() { drawerSlot.open() }
        function onDisplaySettingsRequested() { settingsSlot.open() }
        function onReloadOffered(chapterIdx, text, actionText) {
            screen.snackLanguage = ""
            screen.snackChapter = chapterIdx
            screen.snackAction = actionText
            screen.snackText = text
            snackTimer.interval = 8000
            snackTimer.restart()
        }
        function onBookLinkConfirmRequested(address, host) { linkConfirmSlot.ask(address, host) }
        function onFootnotePeekRequested(text, section, offset) { screen.openFootnote(text, section, offset) }
        function onLastTimeCardRequested(key) { screen.openLastTime(key) }
    }

    focus: true
    Keys.onPressed: event => {
        // Escape closes what is open over the reading first: a panel, then a text selection, then the
        // welcome-back card above the chapter; only then do the bars hide and then the reader close.
        if (event.key === Qt.Key_Escape && !event.isAutoRepeat
                && (screen.closeTopPanel() || controller.surfaces.clearSelection() || surface.dismissLastTimeCard())) {
            event.accepted = true
            return
        }
        event.accepted = controller.handleKey(event.key, event.modifiers, event.isAutoRepeat, false)
    }

    // Under paper the surface lays over the whole screen it is left out: every frame would draw it again, unseen.
    Rectangle {
        objectName: "readerScreenFill"
        anchors.fill: parent
        color: screen.colors.bg
        opacity: screen.covered ? 0 : 1
        visible: !surface.paperCovers
    }
    ReaderBackgroundLayer {
        anchors.fill: parent
        opacity: screen.covered ? 0 : 1
        background: screen.controller.surfaces.background
        pageColor: screen.colors.bg
    }

    // Two fingers over the reading area: a tap, a pinch of the text size, a swipe of brightness or chapter.
    // It watches the window's touches from beneath the area and takes a pair of fingers once they pair.
    ReaderTwoFingerGestures {
        id: fingers
        anchors.fill: parent
        readonly property var settings: screen.controller.gestures.twoFingerSettings
        pinchEnabled: settings.pinch === true
        swipeAction: settings.swipeAction || "off"
        tapEnabled: (settings.tapAction || "off") !== "off"
                    && (settings.tapAction !== "rsvp" || (screen.controller.actions.readerActionStates.rsvp || {}).enabled === true)
        fontSize: settings.fontSize || 18
        eink: screen.controller.prefs.theme === "eink"
        onPairStarted: screen.controller.gestures.twoFingerStarted()
        onPairEnded: screen.controller.gestures.twoFingerEnded()
        onTapped: screen.controller.gestures.twoFingerTap()
        onFontSizeCommitted: size => screen.controller.gestures.pinchFontSize(size)
        onChapterRequested: next => screen.controller.gestures.twoFingerSwipe(next)
    }

    // The reading area.
    Item {
        id: area
        anchors.fill: parent
        opacity: screen.covered ? 0 : 1

        // A page curl that crosses a chapter change is carried over the load by the stage.
        ChapterCurlStage {
            anchors.fill: parent
            handoff: screen.controller.surfaces.curlHandoff
            chapterIdx: screen.controller.hasChapter ? screen.controller.chapterIdx : -1
            loading: screen.controller.status === "loading"

            ReaderSurfaceChooser {
                id: surface
                objectName: "surfaceChooser"
                // Only bars pinned for a screen reader keep every chapter's start below them.
                topInset: screen.controller.bars.pinned ? topBar.height : 0
                // The band the top bar covers when shown: the reading's first line starts below it, so that
                // showing the bars at the top of a chapter hides none of it.
                topBand: topBar.height
                anchors.fill: parent
                visible: screen.controller.status === "data"
                controller: screen.controller
                // A surface rebuilt by a change made in an open panel leaves the focus with the panel.
                onLoaded: Qt.callLater(() => { if (screen && !screen.hasOpenPanel()) screen.forceActiveFocus() })
                onPanelOpened: popup => screen.trackPanel(popup)
                // A floating notice of two seconds (the pronunciation rule's "added" or "updated").
                onShortNotice: text => screen.showSnack(text, 2000)
                previewFontSize: fingers.previewSize
            }
            // Made off the critical path: a stored chapter usually arrives before the skeleton is done, and then
            // it is never shown.
            Loader {
                anchors.fill: parent
                asynchronous: true
                active: screen.controller.status === "loading"
                sourceComponent: ChapterSkeleton { controller: screen.controller }
            }
            Loader {
                anchors.fill: parent
                active: screen.controller.status === "error"
                sourceComponent: ChapterErrorView { controller: screen.controller }
            }
        }
        // The translation area's waiting view over the chapter surface, when it is installed.
        Component.onCompleted: ReaderScreenHooks.runAction("translationWait",
                                                           { area: area, surface: surface, screen: screen, controller: screen.controller })

        // Chapter swipes over the continuous reader (the paginated reader turns chapters by its own swipes). A
        // finger's: a mouse dragged across the text selects it.
        DragHandler {
            enabled: screen.continuous && (screen.controller.prefs.swipeChapterNav === true)
            acceptedDevices: PointerDevice.TouchScreen
            target: null
            xAxis.enabled: true
            yAxis.enabled: false
            property point last
            onActiveChanged: {
                if (active) {
                    last = centroid.position
                    screen.controller.gestures.dragStart(centroid.pressPosition.x, area.width)
                } else {
                    screen.controller.gestures.dragEnd(centroid.velocity.x)
                }
            }
            onCentroidChanged: {
                if (!active)
                    return
                screen.controller.gestures.dragUpdate(centroid.position.x - last.x, centroid.position.y - last.y)
                last = centroid.position
            }
            onCanceled: screen.controller.gestures.dragCancel()
        }
        HoverHandler {
            id: hover
            onPointChanged: screen.controller.bars.onHover(point.position.y, area.height, point.position.x)
        }
        WheelHandler {
            onWheel: screen.controller.pointerActivity()
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        }
        PointHandler {
            onActiveChanged: if (active) screen.controller.pointerActivity()
        }
    }

    ReaderTwoFingerHud {
        anchors.fill: area
        gestures: fingers
        colors: screen.controller.sheetColors
        eink: fingers.eink
    }

    // The swipe hint and the chips exist while they have something to show.
    Loader {
        anchors.fill: parent
        opacity: screen.covered ? 0 : 1
        active: screen.continuous && screen.controller.gestures.swipeHint.direction !== undefined
        sourceComponent: SwipeHintOverlay {
            hint: screen.controller.gestures.swipeHint
            colors: screen.colors
        }
    }

    Loader {
        id: chipsSlot
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        opacity: screen.covered ? 0 : 1
        active: screen.controller.places.remoteChipText.length > 0 || screen.controller.places.returnChipText.length > 0
        // The chips and the hit bar are one column, the chips first: at the bottom the chips stand above the hit
        // bar, at the top the hit bar follows them.
        readonly property real columnHeight: item !== null ? item.columnHeight : 0
        sourceComponent: ReaderChips {
            controller: screen.controller
            bottomLimit: (screen.controller.bars.shown ? bottomBar.height : 0)
                         + (hitBarSlot.shown ? hitBarSlot.item.height + 10 : 0)
            atTop: screen.chipsAtTop
            topLimit: screen.chipsTopLimit
        }
    }

    // The width both bars centre their content in: the text column, or the whole width when narrow or spread.
    readonly property real barContentWidth: ReaderBars.contentWidth(
        controller.prefs.margin || "normal",
        !continuous && ComponentRules.readerSpreadColumns(width, height, controller.prefs.spreadMode || "auto") > 1,
        width)

    // A search match low on a paginated page would hide behind the hit bar and the chips: they go to the top.
    readonly property real chipsTopLimit: (screen.controller.bars.shown ? Math.max(0, topBar.y + topBar.height) : 0) + 8
    readonly property bool chipsAtTop: screen.controller.navigation.searchMatchRect.height > 0
        && screen.controller.navigation.chipsAtTop(hitBarSlot.shown, !screen.continuous, screen.height,
                                                   screen.controller.bars.shown ? bottomBar.height : 0)
    // The in-book search's hit bar, when the search is installed; it shows itself while it has a hit.
    Loader {
        id: hitBarSlot
        objectName: "searchHitBarSlot"
        opacity: screen.covered ? 0 : 1
        active: ReaderScreenHooks.searchHitBar.toString().length > 0
        source: ReaderScreenHooks.searchHitBar
        // It gives way to the speech bar while this novel is read aloud, and comes back when speech stops.
        visible: !screen.controller.listening.speechPosition.active
        readonly property bool shown: visible && item !== null && item.visible && item.height > 0
        width: Math.min(480, screen.width - 32)
        x: (screen.width - width) / 2
        y: screen.chipsAtTop ? screen.chipsTopLimit + (chipsSlot.columnHeight > 0 ? chipsSlot.columnHeight + 10 : 0)
                             : screen.height - height - 16 - (screen.controller.bars.shown ? bottomBar.height : 0)
        Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
        onLoaded: item.controller = screen.controller
    }

    // The bars stay put while the pointer rests on any of them.
    readonly property bool pointerOverBars: topBarHover.hovered || bottomBarHover.hovered
                                            || (speechBarSlot.item !== null && speechBarHover.hovered)
    onPointerOverBarsChanged: controller.bars.setPointerOver(pointerOverBars)

    ReaderTopBar {
        id: topBar
        width: parent.width
        opacity: screen.covered ? 0 : 1
        readonly property real placeY: screen.controller.bars.topBarY
        y: placeY
        Behavior on y { enabled: !screen.settlingBars; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
        controller: screen.controller
        contentWidth: screen.barContentWidth
        HoverHandler { id: topBarHover }
    }

    // Below the top bar: the page shows a translation. With the bars hidden it stays only while the
    // translation is still arriving, else it slides up out of the way.
    TranslationChip {
        id: translationChip
        readonly property var chipInputs: screen.controller.translationChip
        visible: chipInputs.label !== undefined
        opacity: screen.covered ? 0 : 1
        inputs: chipInputs
        colors: screen.colors
        x: (screen.width - width) / 2
        readonly property real placeY: screen.controller.bars.shown || chipInputs.arriving === true ? 58 : -60
        y: placeY
        Behavior on y { enabled: !screen.settlingBars; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
        onTapped: screen.controller.viewOriginal()
    }

    ReaderBottomBar {
        id: bottomBar
        width: parent.width
        opacity: screen.covered ? 0 : 1
        readonly property real placeY: screen.height - height - screen.controller.bars.bottomBarY
        y: placeY
        Behavior on y { enabled: !screen.settlingBars; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
        controller: screen.controller
        contentWidth: screen.barContentWidth
        visible: screen.controller.hasChapter
        onAutoScrollSpeedRequested: screen.openAutoScrollSpeed()
        onSleepTimerRequested: screen.openSleepTimer()
        onSpeedReadSettingsRequested: screen.controller.actions.runAction("rsvpSettings")
        onEditAllRequested: whenClosed => screen.openReaderActionsSheet(whenClosed)
        HoverHandler { id: bottomBarHover; enabled: bottomBar.visible }
    }

    // The speech control bar over the bottom bar's layer: above the bar while the bars show, at the very bottom
    // otherwise.
    Loader {
        id: speechBarSlot
        objectName: "speechBarSlot"
        opacity: screen.covered ? 0 : 1
        active: ReaderScreenHooks.speechBar.toString().length > 0 && screen.controller.hasChapter
        source: ReaderScreenHooks.speechBar
        width: screen.width
        // Only the bars coming and going move it; it appears in its place, not sliding up under the pointer.
        property real above: screen.controller.bars.shown ? bottomBar.height : 0
        Behavior on above { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
        y: screen.height - height - above
        onLoaded: {
            item.controller = screen.controller
            item.maxContentWidth = Qt.binding(() => screen.barContentWidth)
        }
        HoverHandler { id: speechBarHover }
    }
    // A press that comes while the bars slide in finds them in their place: the slide is cut short before the
    // press is delivered. Else a click on a control that has just come up (the pointer entered an edge zone, a
    // tap on the text showed them) lands where the bar has not yet arrived, on the page beneath: it does not
    // reach the control, and turns the page or scrolls (at a chapter's end, into the next chapter) instead.
    // Bars sliding away are left to go.
    property bool settlingBars: false
    function settleBars() {
        if (!controller.bars.shown)
            return
        settlingBars = true
        for (const layer of [topBar, bottomBar, translationChip])
            if (layer.y !== layer.placeY)
                layer.y = Qt.binding(() => layer.placeY)
        settlingBars = false
    }
    ReaderPressWatch { onPressed: screen.settleBars() }

    // Inside the side strip (at the window's right edge) the reader's buttons stand in a column across the
    // strip's width, over a fade that lets the page run out under them. Both come and go with the bars; hidden,
    // the buttons take no input and leave the accessibility tree.
    readonly property SideStripScope sideStrip: ComponentRules.sideStrip(screen)
    readonly property real stripShown: screen.covered || !screen.controller.bars.shown ? 0 : 1
    Rectangle {
        id: stripFade
        objectName: "readerStripFade"
        visible: screen.sideStrip !== null && opacity > 0
        opacity: screen.stripShown
        Behavior on opacity { NumberAnimation { duration: 200 } }
        width: screen.sideStrip ? screen.sideStrip.stripWidth + 24 : 0
        height: screen.height
        x: screen.width - width
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(screen.colors.bg.r, screen.colors.bg.g, screen.colors.bg.b, 0) }
            GradientStop {
                position: stripFade.width > 0 ? Math.min(1, 18 / stripFade.width) : 0
                color: Qt.rgba(screen.colors.bg.r, screen.colors.bg.g, screen.colors.bg.b, 0.93)
            }
            GradientStop { position: 1; color: screen.colors.bg }
        }
    }
    Loader {
        id: stripControlsSlot
        objectName: "readerStripControlsSlot"
        active: screen.sideStrip !== null
        opacity: screen.stripShown
        Behavior on opacity { NumberAnimation { duration: 200 } }
        enabled: screen.stripShown > 0
        Accessible.ignored: !enabled
        width: screen.sideStrip ? screen.sideStrip.stripWidth : 0
        x: screen.width - width
        y: screen.sideStrip ? screen.sideStrip.stripTop : 0
        height: Math.max(0, screen.height - y - 12)
        sourceComponent: ReaderStripControls { controller: screen.controller }
    }

    // The toolbar-buttons sheet, from the bar's menu and from the reader settings ("readerActions").
    Component {
        id: actionsSheet
        ReaderActionsSheet { available: screen.controller.actions.availableReaderActions }
    }
    function openReaderActionsSheet(whenClosed) {
        const popup = trackPanel(Sheets.showAdaptiveSheet(screen, actionsSheet, {
            backgroundColor: "transparent", isScrollControlled: true
        }))
        if (whenClosed) {
            if (popup && popup.closed !== undefined)
                popup.closed.connect(whenClosed)
            else
                whenClosed()
        }
        return popup
    }

    // The auto-scroll sheets; a speed picked in the first is stored when it closes.
    Component {
        id: speedSheet
        AutoScrollSpeedSheet { controller: screen.controller }
    }
    Component {
        id: sleepSheet
        SleepTimerSheet { controller: screen.controller }
    }
    // A sheet of the reader's own, filled with the sheet colours of the reader theme and following a new one while
    // it is open, as its content does.
    function inSheetColours(popup) {
        return Sheets.followFill(popup, () => screen.controller.sheetColors.bg)
    }
    function openAutoScrollSpeed() {
        const popup = trackPanel(screen.inSheetColours(Sheets.showAdaptiveSheet(screen, speedSheet, {
            backgroundColor: screen.controller.sheetColors.bg
        })))
        popup.finished.connect(() => screen.controller.autoScroll.commitSpeed())
        return popup
    }
    Component {
        id: footnoteSheet
        FootnotePeekSheet {
            controller: screen.controller
            // The note of the link tapped, taken once when the sheet is made.
            Component.onCompleted: {
                note = screen.pendingFootnote.text
                section = screen.pendingFootnote.section
                offset = screen.pendingFootnote.offset
            }
        }
    }
    // The peek sheet of a footnote link.
    property var pendingFootnote: ({ text: "", section: 0, offset: 0 })
    function openFootnote(text, section, offset) {
        screen.pendingFootnote = { text: text, section: section, offset: offset }
        const popup = trackPanel(screen.inSheetColours(Sheets.showAdaptiveSheet(screen, footnoteSheet, {
            backgroundColor: screen.controller.sheetColors.bg
        })))
        return popup
    }
    // The welcome-back card of a resumed chapter, in a sheet on the reader's own background: "Not now" closes
    // it, "Story so far ›" closes it and opens the story sheet; Escape closes it and leaves the reader open.
    property var pendingLastTime: ({})
    property var lastTimePopup: null
    function openLastTime(key) {
        if (ReaderScreenHooks.lastTimeSheetCard.toString() === "")
            return null
        screen.pendingLastTime = key
        screen.lastTimePopup = trackPanel(Sheets.followFill(Sheets.showStripAwareSheet(screen, lastTimeSheet, {
            backgroundColor: screen.colors.bg, panelColor: screen.colors.bg, isScrollControlled: true
        }), () => screen.colors.bg))
        return screen.lastTimePopup
    }
    Component {
        id: lastTimeSheet
        Loader {
            id: lastTimeLoader
            objectName: "lastTimeSheet"
            width: parent ? parent.width : implicitWidth
            // The card reads its key as it is made.
            Component.onCompleted: setSource(ReaderScreenHooks.lastTimeSheetCard, {
                colors: screen.colors,
                key: screen.pendingLastTime,
                dismiss: () => Sheets.close(lastTimeLoader),
                openStory: () => {
                    Sheets.close(lastTimeLoader)
                    screen.controller.actions.runReaderAction("story")
                }
            })
            onLoaded: {
                item.width = Qt.binding(() => lastTimeLoader.width)
                // The card takes a new reader theme while it is open, as its sheet does.
                item.colors = Qt.binding(() => screen.colors)
            }
        }
    }
    // The heads-up before a full-screen ad: only its buttons or its countdown end it, each answering the flow once.
    Component {
        id: preAdSheet
        PreAdSheet {
            colors: screen.colors
            // The offer of this showing, taken once when the sheet is made.
            Component.onCompleted: offer = screen.pendingPreAdOffer
            onChosen: choice => {
                screen.preAdAnswered = true
                Sheets.close(this)
                screen.controller.answerPreAdSheet(choice)
            }
        }
    }
    property var pendingPreAdOffer: ({})
    property bool preAdAnswered: false
    function openPreAdSheet(offer) {
        screen.pendingPreAdOffer = offer
        screen.preAdAnswered = false
        const c = screen.colors
        const blend = Qt.tint(c.bg, Qt.rgba(c.surface.r, c.surface.g, c.surface.b, c.surface.a))
        const popup = Sheets.showAdaptiveSheet(screen, preAdSheet, {
            backgroundColor: blend,
            isDismissible: false,
            isScrollControlled: true,
            cornerRadius: 20
        })
        // Closed by other means (the reader closing its panels): the flow hears that no choice was made.
        if (popup && popup.closed !== undefined)
            popup.closed.connect(() => { if (!screen.preAdAnswered) { screen.preAdAnswered = true; screen.controller.answerPreAdSheet("") } })
        return trackPanel(popup)
    }
    function openSleepTimer() {
        return trackPanel(screen.inSheetColours(Sheets.showAdaptiveSheet(screen, sleepSheet, {
            backgroundColor: screen.controller.sheetColors.bg
        })))
    }

    // Full screen as the desktop window says: without a window manager it fills the screen itself and the
    // window's own state stays normal.
    readonly property bool fullScreen: DesktopWindow.fullScreen
                                       || (Window.window !== null && Window.window.visibility === Window.FullScreen)
    // The clock band exists only in full screen (the only place it shows).
    Loader {
        opacity: screen.covered ? 0 : 1
        active: screen.controller.prefs.statusOverlay !== "off" && screen.fullScreen
        sourceComponent: ReaderStatusOverlay {
            width: screen.width
            y: atTop ? 0 : screen.height - height
            position: screen.controller.prefs.statusOverlay || "top"
            colors: screen.colors
            showBatteryPercent: screen.controller.prefs.showBatteryPercent === true
            shown: !screen.controller.bars.shown
        }
    }

    // The heavy-voice banner: under the top bar while it shows, until dismissed.
    Loader {
        opacity: screen.covered ? 0 : 1
        active: screen.bannerText.length > 0
        anchors.left: parent.left
        anchors.right: parent.right
        y: Math.max(0, topBar.y + topBar.height)
        sourceComponent: HeavyVoiceBanner {
            colors: screen.colors
            text: screen.bannerText
            onDismissed: {
                screen.bannerText = ""
                screen.controller.listening.dismissHeavyVoiceNotice()
            }
        }
    }
    // The chapter drawer and the dialogs are made the first time they are asked for, not with the page.
    Loader {
        id: drawerSlot
        active: false
        function open() {
            active = true
            item.open()
            screen.trackPanel(item)
        }
        sourceComponent: Drawer {
            id: drawer
            objectName: "chapterDrawer"
            parent: screen
            // On the side of the bar where the chapters button sits (mirrored right to left).
            edge: ReaderBars.chapterPanelFromLeft(screen.controller.actions.visibleReaderActions,
                                                  Qt.application.layoutDirection === Qt.RightToLeft)
                  ? Qt.LeftEdge : Qt.RightEdge
            focus: true
            width: Math.min(360, screen.width * 0.86)
            height: screen.height
            interactive: opened
            background: Rectangle { color: screen.colors.bg }
            ChapterListDrawer {
                id: drawerList
                anchors.fill: parent
                controller: screen.controller
                opened: drawer.opened
                onChosen: drawer.close()
            }
        }
    }

    Loader {
        id: goToSlot
        active: false
        function openAt(current, count) {
            active = true
            item.openAt(current, count)
            screen.trackPanel(item)
        }
        sourceComponent: GoToChapterDialog {
            parent: screen
            colors: screen.colors
            onAccepted: text => screen.controller.navigation.goToChapterNumber(text)
        }
    }

    // Before an outside link whose text hides where it leads, or a link of the application's own scheme.
    Loader {
        id: linkConfirmSlot
        active: false
        function ask(a, h) {
            active = true
            item.ask(a, h)
            screen.trackPanel(item)
        }
        sourceComponent: Dialog {
            id: linkConfirm
            objectName: "linkConfirm"
            parent: screen
            property string address
            property string host
            function ask(a, h) { address = a; host = h; open() }
            modal: true
            focus: true
            anchors.centerIn: Overlay.overlay
            width: Math.min(screen.width - 48, 420)
            title: AppLocalizations.of.tr("readerLinkExternalTitle")
            // Drawn like the footnote peek beside it and the reader's other sheets: in the sheet colours of the
            // reading theme, whatever the application's own theme.
            readonly property var c: screen.controller.sheetColors
            Material.background: c.bg
            Material.foreground: c.text
            Material.accent: c.accent
            background: Rectangle { objectName: "linkConfirmBackground"; radius: 16; color: linkConfirm.c.bg }
            header: Label {
                text: linkConfirm.title
                textFormat: Text.PlainText
                elide: Label.ElideRight
                padding: 24
                bottomPadding: 0
                font.bold: true
                font.pixelSize: 16
                color: linkConfirm.c.text
            }
            contentItem: Label {
                objectName: "linkConfirmBody"
                textFormat: Text.PlainText
                text: linkConfirm.host.length > 0 ? AppLocalizations.of.tr("readerLinkExternalBody", linkConfirm.host) : linkConfirm.address
                wrapMode: Text.Wrap
                color: linkConfirm.c.text
            }
            footer: DialogButtonBox {
                background: null
                Button {
                    objectName: "linkConfirmCancel"
                    font.capitalization: Font.MixedCase
                    flat: true
                    Material.foreground: linkConfirm.c.textTertiary
                    text: AppLocalizations.of.tr("commonCancel")
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                }
                Button { font.capitalization: Font.MixedCase; objectName: "linkConfirmOpen"; flat: true; Material.foreground: linkConfirm.c.accent; text: AppLocalizations.of.tr("readerOpen"); DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
            }
            onAccepted: screen.controller.sheets.confirmBookLink(address)
        }
    }

    // The settings sheet's slot: the view installed in the hooks, else the reader settings side panel.
    Loader {
        id: settingsSlot
        objectName: "settingsSlot"
        anchors.fill: parent
        z: 10
        active: false
        source: ReaderScreenHooks.settingsSheet.toString().length > 0 ? ReaderScreenHooks.settingsSheet
                                                                        : Qt.resolvedUrl("ReaderSettingsPanel.qml")
        function open() {
            if (active && item && item.open) {
                item.open()
                track()
                return
            }
            active = true
        }
        // The settings view's popup (a view without one is a panel of its own).
        function track() {
            if (!item)
                return
            screen.trackPanel(item.popup !== undefined ? item.popup : (item.close !== undefined ? item : null))
        }
        onLoaded: {
            if (item.controller !== undefined)
                item.controller = screen.controller
            if (item.open)
                item.open()
            track()
        }
        Connections {
            target: settingsSlot.item
            ignoreUnknownSignals: true
            function onClosed() { settingsSlot.active = false }
        }
    }

    Rectangle {
        id: snack
        visible: screen.snackText.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 96
        width: Math.min(screen.width - 32, snackRow.implicitWidth + 32)
        height: snackRow.implicitHeight + 24
        radius: 8
        color: screen.colors.text
        // A click on the snack stays with it: the page beneath would show or hide the bars, turn or scroll.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
        }
        Row {
            id: snackRow
            anchors.centerIn: parent
            spacing: 16
            Text {
                textFormat: Text.PlainText
                id: snackLabel
                objectName: "readerSnackText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, screen.width - 64 - (snackButton.visible ? snackButton.width + 16 : 0)
                                               - (screen.snackLanguage.length > 0 ? 34 : 0))
                wrapMode: Text.Wrap
                text: screen.snackText
                color: screen.colors.bg
                font.pixelSize: 13
            }
            Text {
                textFormat: Text.PlainText
                id: snackButton
                anchors.verticalCenter: parent.verticalCenter
                visible: screen.snackAction.length > 0
                text: screen.snackAction
                color: screen.colors.accent
                font.pixelSize: 13
                font.weight: Font.DemiBold
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -8
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        if (screen.snackLanguage.length > 0)
                            screen.controller.listening.openVoiceDownloads(screen.snackLanguage)
                        else
                            screen.controller.sheets.reloadChapterAt(screen.snackChapter)
                        screen.snackText = ""
                    }
                }
            }
            // A snack that stays (the language notice) closes by hand.
            AppIcon {
                objectName: "snackClose"
                anchors.verticalCenter: parent.verticalCenter
                visible: screen.snackLanguage.length > 0
                name: "close"
                size: 18
                color: screen.colors.bg
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -8
                    cursorShape: Qt.PointingHandCursor
                    onClicked: screen.snackText = ""
                }
            }
        }
        Timer { id: snackTimer; interval: 4000; onTriggered: screen.snackText = "" }
    }
}
