import QtQuick
import Velmora.Theme
import QtQuick.Window
import Velmora.Reader.Surfaces

// The sheet pager of the paginated reader: the title sheet, then one or two pages per sheet. Taps in the side
// zones, wheel turns and key commands turn sheets with the chosen style; in the curl style the turn is drawn by
// the page curl, with the following sheet revealed beneath through the lifted area.
Item {
    id: reader
    // The reader's sheet colours, for what the selection puts over the page (none: the page's own).
    property var sheetColors: null
    property alias model: pager.readerModel
    // From the model's reader settings unless the host sets them.
    property string turnStyle: pager.readerModel ? pager.readerModel.turnStyle : "curl"
    property bool eink: pager.readerModel ? pager.readerModel.eink : false
    property color paperColor: pager.readerModel ? pager.readerModel.paperColor : "#F4ECD8"
    property color textColor: pager.readerModel ? pager.readerModel.textColor : "#3B2F25"
    property color accentColor: pager.readerModel ? pager.readerModel.accentColor : "#9C6B3B"
    // Reduced motion (the host binds the interface switch): every turn fades.
    property bool reduceMotion: false
    readonly property string shownStyle: pager.readerModel ? pager.readerModel.effectiveStyle(turnStyle, eink, reduceMotion) : turnStyle
    readonly property PageCurl curl: curlObject
    // The reader screen's hand-off: a curl turn past a chapter edge leaves the captured sheet there, and the
    // first sheet of the arriving chapter is handed over once it is painted.
    property ChapterCurlHandoff handoff: null
    // A long press on a chapter image: the host opens the full-screen viewer.
    signal imageViewerRequested(url source)
    // A middle tap (as many as the settings ask for) that should show or hide the reader bars.
    signal toolbarToggleRequested()
    // A second finger came down within 200 ms of the first (with two-finger gestures on): the reader screen's
    // two-finger detector takes the gesture from here (x, y: the fingers' midpoint in this item). The pager stays
    // still until the last finger lifts (`twoFingerEnded`), then settles on the nearest sheet.
    signal twoFingerStarted(real x, real y)
    signal twoFingerEnded()
    readonly property bool pagerLocked: lock.locked
    property ReaderSelectionRegistry registry: ReaderSelectionRegistry {}
    // The shown book chapter's links (none for a web novel's chapter).
    property BookLinkScope linkScope: null
    readonly property ReaderSelectionScope selectionScope: selection

    PageCurl {
        id: curlObject
        onSettled: sheet => {
            // Past the last sheet: the leaf went over onto the next chapter's title sheet.
            if (sheet >= pager.count && pager.readerModel && pager.readerModel.laidOut) { reader.enterNextChapter(); return }
            const settledSheet = Math.min(sheet, pager.count - 1)
            pager.positionViewAtIndex(settledSheet, ListView.Beginning)
            pager.currentIndex = settledSheet
        }
    }

    function leaf() {
        const two = pager.readerModel.columns > 1
        return { w: two ? width / 2 : width, h: height, left: two ? width / 2 : 0 }
    }
    function leaveChapter(forward, grabY) {
        const m = pager.readerModel
        // Not while the pages are not in or another chapter move is under way; the turns after this one wait
        // for the chapter it moves to.
        if (!m.leavingChapter(forward))
            return
        const next = () => { if (forward) m.nextChapterRequested(); else m.previousChapterRequested() }
        if (!handoff || reader.shownStyle !== "curl") { next(); return }
        // The grab answers later: the leave is handed over when it does, then the chapter changes.
        const l = leaf()
        const origin = pager.mapToGlobal(0, 0)
        const chapter = m.chapterIdx
        // A grab that cannot start (no window yet) changes the chapter without the overlay.
        const started = pager.grabToImage(function(result) {
            // The grab itself goes over, and is freed there with its picture.
            handoff.leaveSheet(result, Qt.rect(origin.x, origin.y, pager.width, pager.height),
                               Screen.devicePixelRatio, chapter, forward, false, l.w, l.h, l.left,
                               grabY > 0 ? grabY : l.h * 0.85, reader.paperColor)
            next()
        }, Qt.size(pager.width * Screen.devicePixelRatio, pager.height * Screen.devicePixelRatio))
        if (!started) next()
    }
    // The curl went onto the next chapter's title sheet: that sheet stays in front (and goes to the hand-off as
    // a turn already played) until the next chapter's pages are in.
    function enterNextChapter() {
        const m = pager.readerModel
        if (!m.leavingChapter(true))
            return
        nextTitleHold.chapter = m.chapterIdx
        nextTitleHold.title = m.nextTitle
        nextTitleHold.restart()
        if (!handoff || !nextTitleSheet.item) { m.nextChapterRequested(); return }
        const l = leaf()
        const origin = nextTitleSheet.mapToGlobal(0, 0)
        const chapter = m.chapterIdx
        const started = nextTitleSheet.item.grabToImage(function(result) {
            if (!reader.handoff)
                result.destroy()
            else
                reader.handoff.leaveSheet(result, Qt.rect(origin.x, origin.y, nextTitleSheet.width, nextTitleSheet.height),
                                          Screen.devicePixelRatio, chapter, true, true, l.w, l.h, l.left, l.h * 0.85,
                                          reader.paperColor)
            m.nextChapterRequested()
        }, Qt.size(nextTitleSheet.width * Screen.devicePixelRatio, nextTitleSheet.height * Screen.devicePixelRatio))
        if (!started) m.nextChapterRequested()
    }
    // Holds the title sheet in front while the next chapter loads; at most 1600 ms when it never comes.
    Timer {
        id: nextTitleHold
        property int chapter: -1
        property string title
        interval: 1600
    }
    // Two frames after a new chapter's pages are in, its shown sheet goes to the hand-off.
    function arriveForChapterCurl() {
        if (!handoff || !handoff.hasLeave || handoff.hasArrival) return
        const chapter = pager.readerModel.chapterIdx
        if (chapter === handoff.leaveChapterIdx) return
        arrivalTimer.chapter = chapter
        arrivalTimer.restart()
    }
    Timer {
        id: arrivalTimer
        property int chapter: -1
        interval: 34
        onTriggered: {
            if (!reader.handoff || !reader.handoff.hasLeave || reader.handoff.hasArrival) return
            // A turn already played onto the title sheet needs no picture of the arrival: the held sheet goes
            // once the new chapter's sheet is painted beneath it. Grabbing the pager would render the whole
            // sheet (and any turn under way in it) once more into a sheet-sized picture for nothing.
            if (reader.shownStyle !== "curl" || reader.handoff.leaveAlreadyTurned) { reader.handoff.clear(); return }
            const origin = pager.mapToGlobal(0, 0)
            const chapter = arrivalTimer.chapter
            pager.grabToImage(function(result) {
                if (reader.handoff) reader.handoff.arrive(chapter, Qt.rect(origin.x, origin.y, pager.width, pager.height), result)
                else result.destroy()
            }, Qt.size(pager.width * Screen.devicePixelRatio, pager.height * Screen.devicePixelRatio))
        }
    }
    Connections {
        target: pager.readerModel
        function onPagesChanged() { if (pager.readerModel.laidOut) reader.arriveForChapterCurl() }
    }
    // A turn of the stream: made now, or held by the model until the chapter it lands in is laid out.
    function turnPage(forward, grabY) {
        // A curl still playing lands first (onto the next chapter's title sheet, it moves the chapter).
        curlObject.finishNow()
        if (pager.readerModel.holdTurn(forward))
            return
        stepPage(forward, grabY)
    }
    Connections {
        target: pager.readerModel
        function onHeldTurnReleased(forward) { reader.turnPage(forward, 0) }
        // The model's own moves (a layout's start place, a jump) show at once. The pager's index is set here,
        // not bound: a turn assigns it, which would end a binding.
        function onCurrentSheetChanged() {
            const sheet = pager.readerModel.currentSheet
            if (pager.currentIndex === sheet)
                return
            pager.positionViewAtIndex(sheet, ListView.Beginning)
            pager.currentIndex = sheet
        }
    }
    function stepPage(forward, grabY) {
        const cur = pager.currentIndex
        const target = forward ? cur + 1 : cur - 1
        if (target < 0 || target >= pager.count) {
            // Forward from the last sheet in the curl style: the leaf turns onto the next chapter's title sheet.
            if (forward && !eink && shownStyle === "curl" && pager.readerModel.canCurlOntoNextChapter()) {
                const l = leaf()
                curlObject.animate(true, cur, l.w, l.h, l.left, grabY > 0 ? grabY : l.h * 0.85)
                return
            }
            leaveChapter(forward, grabY)
            return
        }
        if (eink) { pager.positionViewAtIndex(target, ListView.Beginning); pager.currentIndex = target; return }
        if (shownStyle === "curl") {
            const l = leaf()
            curlObject.animate(forward, forward ? cur : cur - 1, l.w, l.h, l.left, grabY > 0 ? grabY : l.h * 0.85)
            if (!forward) {
                // The returning leaf is drawn over the sheet being left (beneath), never over bare paper.
                pager.positionViewAtIndex(target, ListView.Beginning)
                pager.currentIndex = target
            }
            return
        }
        pager.currentIndex = target
    }
    // The chords bound to turning a page; every other chord goes on to the reader screen.
    Keys.onPressed: event => {
        const command = pager.readerModel ? pager.readerModel.keyCommand(event.key, event.modifiers) : ""
        if (command === "forward" || command === "back") { turnPage(command === "forward", 0); event.accepted = true }
        else if (event.matches(StandardKey.Copy)) { event.accepted = true }
    }
    focus: true

    // The next chapter's title sheet, kept built beneath everything so it can be captured when a curl has turned
    // onto it, and brought to the front while the next chapter loads.
    Loader {
        id: nextTitleSheet
        active: pager.readerModel !== null
        width: reader.width; height: reader.height
        // In front from the settled turn until the next chapter's pages are in.
        readonly property bool inFront: nextTitleHold.running && pager.readerModel
                                        && (pager.readerModel.chapterIdx === nextTitleHold.chapter
                                            || !pager.readerModel.laidOut)
        z: inFront ? 5 : -1
        // Behind the sheets it is only there to be captured. Over a background picture the sheets are
        // see-through, and left showing it would print the next chapter's title across the page being read.
        // Its own picture and the curl's reveal are taken from the sheet itself, so they are unaffected.
        opacity: inFront ? 1 : 0
        sourceComponent: SheetView {
            width: reader.width; height: reader.height
            sheet: pager.count
            nextTitleText: nextTitleHold.running ? nextTitleHold.title : pager.readerModel.nextTitle
        }
    }
    Rectangle { anchors.fill: parent; color: reader.paperColor }

    // The sheet after the turning one, shown only where the leaf has lifted off: the sheet a forward curl turns
    // onto, or the one a backward curl is leaving, until the returning leaf covers it. In a spread its left page
    // is also the back of the leaf.
    // (Named apart from the sheets' own `beneath` flag, which would hide it inside the pager's delegates.)
    // That sheet is built already, as a rule: the pager keeps the shown sheet's neighbours, and the next chapter's
    // title sheet is kept for its capture. A copy of it, built and dropped at every turn, is made only where
    // neither holds it.
    readonly property Item builtBeneath: curlObject.active && pager.readerModel
                                         ? reader.builtSheet(curlObject.turnSheet + 1) : null
    function builtSheet(sheet) {
        if (sheet === pager.count) return nextTitleSheet.item
        return sheet >= 0 && sheet < pager.count ? pager.itemAtIndex(sheet) : null
    }
    Loader {
        id: beneathSheet
        anchors.fill: parent
        active: curlObject.active && curlObject.turnSheet + 1 <= pager.count && reader.builtBeneath === null
        readonly property Item sheet: reader.builtBeneath ? reader.builtBeneath : item
        readonly property var backSource: sheet && pager.readerModel && pager.readerModel.columns > 1 && beneathReveal.item
                                          ? beneathReveal.item.source : null
        sourceComponent: SheetView { width: reader.width; height: reader.height; sheet: curlObject.turnSheet + 1 }
    }
    // Its picture and the reveal exist only while a sheet lies beneath a turn.
    Loader {
        id: beneathReveal
        anchors.fill: parent
        active: beneathSheet.sheet !== null
        visible: active
        sourceComponent: Item {
            readonly property alias source: beneathSource
            ShaderEffectSource { id: beneathSource; anchors.fill: parent; sourceItem: beneathSheet.sheet; hideSource: true; visible: false }
            ShaderEffect {
                anchors.fill: parent
                property variant source: beneathSource
                property real sheetW: width
                property real sheetH: height
                property real leafLeft: curlObject.leafLeft
                property real foldX: curlObject.foldX
                property real foldY: curlObject.foldY
                property real normalX: curlObject.normalX
                property real normalY: curlObject.normalY
                property real hasFold: curlObject.hasFold ? 1 : 0
                fragmentShader: "qrc:/qt/qml/Velmora/Reader/Surfaces/shaders/curl_reveal.frag.qsb"
            }
        }
    }

    component SheetView: Item {
        id: sheetView
        property int sheet: 0
        readonly property bool nextTitlePage: sheet >= pager.count
        readonly property var pageIndexes: nextTitlePage ? [] : pager.readerModel.sheetPages(sheet)
        property string nextTitleText: pager.readerModel.nextTitle
        readonly property string titleText: nextTitlePage ? nextTitleText : pager.readerModel.chapterTitle
        Rectangle { anchors.fill: parent; color: reader.paperColor }
        // The title sheet (this chapter's, or the next one's past the last sheet).
        Column {
            visible: sheetView.sheet === 0 || sheetView.nextTitlePage
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 20
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: sheetView.titleText
                font.family: pager.readerModel.fontFamily; font.pixelSize: 26; font.italic: true; font.letterSpacing: AppTheme.tracking(-0.4, text)
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.35)
                color: reader.textColor
            }
            Rectangle {
                visible: sheetView.titleText.length > 0
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56; height: 0.5; antialiasing: true
                color: Qt.rgba(reader.textColor.r, reader.textColor.g, reader.textColor.b, 0.18)
            }
        }
        Row {
            visible: sheetView.sheet > 0 && !sheetView.nextTitlePage
            anchors.fill: parent
            Repeater {
                model: sheetView.sheet > 0 ? sheetView.pageIndexes : []
                delegate: ReaderPageColumn {
                    required property var modelData
                    required property int index
                    width: sheetView.width / pager.readerModel.columns
                    height: sheetView.height
                    model: pager.readerModel
                    mirrored: index > 0
                    slices: modelData >= 0 ? pager.readerModel.pages[modelData] : []
                    visible: modelData >= 0
                    pageIndex: modelData
                    pageCount: pager.readerModel.pages.length - 1
                    textColor: reader.textColor
                    accentColor: reader.accentColor
                    registry: reader.registry
                    linkScope: reader.linkScope
                    onImageViewerRequested: source => reader.imageViewerRequested(source)
                }
            }
        }
        // The fold between the two pages of a spread: a shadow darkest at the fold (black on a dark theme, the
        // text colour otherwise), or a one-pixel rule on e-ink.
        Row {
            id: fold
            readonly property string style: pager.readerModel ? pager.readerModel.gutterStyle : "shade"
            readonly property color tone: style === "dark" ? "black" : reader.textColor
            readonly property real strength: style === "dark" ? 0.35 : 0.07
            visible: style !== "eink" && sheetView.sheet > 0 && !sheetView.nextTitlePage && pager.readerModel.columns > 1
            x: parent.width / 2 - 22; height: parent.height
            Rectangle {
                width: 22; height: parent.height
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: Qt.rgba(fold.tone.r, fold.tone.g, fold.tone.b, 0) }
                    GradientStop { position: 0.65; color: Qt.rgba(fold.tone.r, fold.tone.g, fold.tone.b, fold.strength * 0.35) }
                    GradientStop { position: 1.0; color: Qt.rgba(fold.tone.r, fold.tone.g, fold.tone.b, fold.strength) }
                }
            }
            Rectangle {
                width: 22; height: parent.height
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: Qt.rgba(fold.tone.r, fold.tone.g, fold.tone.b, fold.strength) }
                    GradientStop { position: 0.35; color: Qt.rgba(fold.tone.r, fold.tone.g, fold.tone.b, fold.strength * 0.35) }
                    GradientStop { position: 1.0; color: Qt.rgba(fold.tone.r, fold.tone.g, fold.tone.b, 0) }
                }
            }
        }
        Rectangle {
            objectName: "einkFold"
            visible: fold.style === "eink" && sheetView.sheet > 0 && !sheetView.nextTitlePage && pager.readerModel.columns > 1
            x: parent.width / 2 - 0.5; width: 1; height: parent.height
            color: pager.readerModel ? pager.readerModel.dividerColor : "black"
        }
    }

    QtObject {
        id: lock
        property bool locked: false
        property bool reported: false
    }
    NumberAnimation { id: snap; target: pager; property: "contentX"; duration: 200; easing.type: Easing.OutCubic }

    ReaderInputArea {
        id: input
        anchors.fill: parent
        // The sheet shown when the finger went down (−1: none): a swipe crosses the chapter only from its first or
        // last sheet, not from the sheet before that which the same drag slid onto the last one.
        property int tapSheet: -1
        onPointerDown: {
            curlDrag.taken = false
            tapSheet = pager.count > 0 && pager.width > 0
                ? Math.max(0, Math.min(pager.count - 1, Math.round(pager.contentX / pager.width))) : -1
            if (pager.readerModel) pager.readerModel.clearPinchAnchor()
        }
        onTwoFingerStarted: (x, y) => {
            // Whatever one finger began (a curl drag, a turn in flight) gives way to the two-finger gesture.
            curlDrag.refused = true
            curlDrag.taken = true
            curlDrag.dir = 0
            input.tapSheet = -1
            curlObject.abort()
            const m = pager.readerModel
            if (!m || !m.twoFingerGestures) return
            m.setPinchAnchor(input.sliceStartAt(x, y))
            lock.locked = true
            lock.reported = true
            reader.twoFingerStarted(x, y)
        }
        onTwoFingerEnded: {
            curlDrag.refused = false
            if (lock.locked) {
                lock.locked = false
                // Settle on the nearest sheet.
                const nearest = Math.max(0, Math.min(pager.count - 1, Math.round(pager.contentX / Math.max(1, pager.width))))
                if (Math.abs(pager.contentX - nearest * pager.width) >= 0.001 * pager.width) {
                    snap.to = nearest * pager.width
                    snap.restart()
                }
                pager.currentIndex = nearest
            }
            if (lock.reported) {
                lock.reported = false
                reader.twoFingerEnded()
            }
        }
        onTurnRequested: (forward, grabY) => reader.turnPage(forward, grabY)
        onWheelTurned: forward => reader.turnPage(forward, 0)
        onToolbarToggleRequested: reader.toolbarToggleRequested()
        // With speech running and tap-to-jump on, a tap on another paragraph restarts speech there.
        onMiddleTapped: (x, y, doubleTap) => {
            if (doubleTap || !pager.readerModel) return
            const start = input.sliceStartAt(x, y)
            if (start >= 0 && pager.readerModel.tapToJump(start)) input.consumeTap()
        }
        onEdgeSwiped: (leftward, grabY) => {
            // A swipe only crosses chapters, and not when a curl drag or a second finger took the gesture.
            const from = input.tapSheet
            input.tapSheet = -1
            if (!pager.readerModel || !pager.readerModel.swipeChapterNav || curlDrag.taken || from < 0) return
            if (leftward && from >= pager.count - 1) reader.leaveChapter(true, grabY)
            else if (!leftward && from <= 0) reader.leaveChapter(false, grabY)
        }

        // Curl drags: the leaf follows the finger (direction decided by the first movement) and, on release,
        // turns over or falls back by the fling and how far it was lifted.
        DragHandler {
            id: curlDrag
            target: null
            enabled: reader.shownStyle === "curl"
            yAxis.enabled: false
            property real originX: 0
            property real originY: 0
            property int dir: 0
            property bool refused: false
            property bool taken: false // a curl drag or a second finger took this gesture: no edge swipe
            property real gain: 1
            onActiveChanged: {
                if (active) {
                    curlObject.finishNow()
                    originX = centroid.pressPosition.x
                    originY = centroid.pressPosition.y
                    dir = 0
                    refused = false
                    return
                }
                if (dir !== 0 && curlObject.active) {
                    const two = pager.readerModel.columns > 1
                    curlObject.release(pager.readerModel.curlCompletes(dir > 0, two, centroid.velocity.x, curlObject.progress))
                }
                dir = 0
                refused = false
            }
            onTranslationChanged: {
                if (!active || refused || !pager.readerModel) return
                const l = reader.leaf()
                const diff = translation.x
                if (dir === 0) {
                    if (diff === 0) return
                    const forward = diff < 0
                    const sheet = forward ? pager.currentIndex : pager.currentIndex - 1
                    const atLast = sheet + 1 === pager.count
                    if (sheet < 0 || sheet + 1 > pager.count
                        || (atLast && !(pager.readerModel.canCurlOntoNextChapter() && pager.readerModel.swipeChapterNav))) {
                        refused = true
                        return
                    }
                    dir = forward ? 1 : -1
                    taken = true
                    gain = pager.readerModel.curlGain(pager.readerModel.columns > 1, forward, l.w,
                                                      forward ? originX : reader.width - originX)
                    curlObject.begin(forward, sheet, l.w, l.h, l.left, originY)
                    if (!forward) {
                        // The leaf comes back over the sheet being left, which shows beneath it.
                        pager.positionViewAtIndex(sheet, ListView.Beginning)
                        pager.currentIndex = sheet
                    }
                }
                const cornerX = Math.max(-l.w, Math.min(l.w, (dir > 0 ? l.w : -l.w) + diff * gain))
                curlObject.dragTo(cornerX, centroid.position.y)
            }
        }

        ReaderSelectionScope {
            id: selection
            anchors.fill: parent
            registry: reader.registry
            highlightSource: pager.readerModel
            prefs: pager.readerModel ? pager.readerModel.prefs : ({})
        ListView {
            id: pager
            objectName: "pager"
            property PaginatedReaderModel readerModel
            anchors.fill: parent
            orientation: ListView.Horizontal
            snapMode: ListView.SnapOneItem
            highlightRangeMode: ListView.StrictlyEnforceRange
            // The curl draws its own turn: the pager then jumps, so a settled curl never slides the sheet again.
            highlightMoveDuration: reader.eink || reader.shownStyle === "curl" ? 0 : reader.slideMs
            interactive: reader.shownStyle !== "curl" && !lock.locked
            boundsBehavior: Flickable.StopAtBounds
            model: readerModel ? readerModel.sheetCount : 0
            currentIndex: readerModel ? readerModel.currentSheet : 0
            // The sheet whose selection the live registry holds.
            property int selectionSheet: 0
            onCurrentIndexChanged: {
                if (readerModel) readerModel.currentSheet = currentIndex
                // A turned sheet keeps its selection on its pages and shows it again when the reader comes back.
                if (readerModel) readerModel.keepSelection(selectionSheet, reader.registry)
                selection.clearSelection()
                selectionSheet = currentIndex
                if (readerModel) readerModel.restoreSelection(currentIndex, reader.registry)
            }
            cacheBuffer: width
            delegate: PageCurlSheet {
                required property int index
                width: pager.width
                height: pager.height
                curl: curlObject
                sheetIndex: index
                paperColor: reader.paperColor
                backSheet: turning ? beneathSheet.backSource : null
                // "fade" and "cover": the sheet holds its place while the pager moves, and fades or is covered.
                readonly property var st: reader.shownStyle === "fade" || reader.shownStyle === "cover"
                    ? pager.readerModel.sheetTransform(reader.shownStyle, pager.contentX / Math.max(1, pager.width) - index)
                    : ({ opacity: 1, translateX: 0, scale: 1, veil: 0 })
                opacity: st.opacity
                z: reader.shownStyle === "cover" ? index : 0
                transform: [
                    Scale { origin.x: width / 2; origin.y: height / 2; xScale: st.scale; yScale: st.scale },
                    Translate { x: st.translateX * pager.width }
                ]
                SheetView { anchors.fill: parent; sheet: index }
                Rectangle { anchors.fill: parent; color: "black"; opacity: st.veil; visible: st.veil > 0 }
            }
        }
        }
    }
    SelectionOverlay {
        anchors.fill: parent
        scope: selection
        sheetColors: reader.sheetColors
        paperColor: reader.sheetColors ? reader.sheetColors.bg : reader.paperColor.a > 0 ? reader.paperColor : (pager.readerModel ? pager.readerModel.paperColor : "#F4ECD8")
        textColor: reader.sheetColors ? reader.sheetColors.text : reader.textColor
        accentColor: reader.sheetColors ? reader.sheetColors.accent : reader.accentColor
    }
    // Speech follow: a neighbouring sheet is turned to (with the curl in the curl style), a farther one jumped to.
    Connections {
        target: pager.readerModel
        function onSpeechTurnRequested(sheet) {
            const cur = pager.currentIndex
            if (Math.abs(sheet - cur) === 1 && !reader.eink) {
                curlObject.finishNow()
                // Following speech, a sliding sheet takes a little longer than a turn by hand.
                if (reader.shownStyle !== "curl") {
                    reader.slideMs = 260
                    slideReset.restart()
                }
                reader.stepPage(sheet > cur, 0)
            } else {
                curlObject.finishNow()
                pager.positionViewAtIndex(sheet, ListView.Beginning)
                pager.currentIndex = sheet
            }
        }
    }
    // How long a sheet slides: 200 ms for a turn by hand, 260 ms while following speech.
    property int slideMs: 200
    Timer { id: slideReset; interval: 300; onTriggered: reader.slideMs = 200 }
    // The window's top inset (none in a plain window): the pill stands 62 below it.
    property real topInset: 0
    JumpToSpokenPill {
        objectName: "spokenPill"
        anchors.horizontalCenter: parent.horizontalCenter
        y: reader.topInset + 62
        horizontal: true
        direction: pager.readerModel ? pager.readerModel.spokenPillDirection : 0
        paperColor: reader.paperColor
        accentColor: reader.accentColor
        onTapped: pager.readerModel.jumpToSpoken()
    }
    Component.onCompleted: forceActiveFocus()
}
