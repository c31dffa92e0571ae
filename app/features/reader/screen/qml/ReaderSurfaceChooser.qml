import QtQuick
import Velmora.Components
import Velmora.Reader.Surfaces
import Velmora.Reader.Screen
import Velmora.Reader.Sheets
import Velmora.Library
import Velmora.Theme

// Chooses the reading surface by the reader's scroll mode: the paginated reader for "paginated", the continuous
// reader otherwise. Both take the reader settings map, follow this novel's speech and report progress, chapter
// requests and bar toggles back to the controller; a long press on a picture opens the image viewer.
Item {
    id: chooser
    property ReaderScreenController controller
    // A text size shown live in place of the stored one while two fingers pinch (0: none).
    property real previewFontSize: 0
    readonly property bool continuous: controller ? controller.scrollMode !== "paginated" : false
    readonly property var prefs: controller ? controller.prefs : ({})
    readonly property bool ready: controller ? controller.status === "data" : false
    // A background (preset or picture) is drawn behind the surface: neither reader paints its own paper then.
    readonly property bool hasBackground: controller ? controller.surfaces.background.kind !== "none" : false
    // Room kept above the first chapter heading of the continuous reader (the top bar's height).
    property real topInset: 0
    property real topBand: 0
    // The surface item shown (a PaginatedReader or a ContinuousReader).
    readonly property Item surface: loader.item
    // Whether the surface in place lays opaque paper of its own over the whole reading area (the continuous reader
    // without a background): what lies under it is then hidden everywhere.
    readonly property bool paperCovers: surface !== null && surface.paperFill === true && surface.paperColor.a >= 1
                                        && surface.visible && surface.opacity >= 1
    signal loaded()
    // A panel the surface opened over the screen (the picture viewer), for the screen to close with the rest.
    signal panelOpened(var popup)

    function navCommand(command) {
        if (!loader.item)
            return
        if (chooser.continuous) {
            loader.item.column.navCommand(command)
            return
        }
        loader.item.turnPage(command === "forward" || command === "stepForward", 0)
    }

    // A chapter picture kept as a file hands the viewer its bytes too, so a long strip opens as tiles instead of
    // one image taller than the decoder allows; bundled pictures (qrc) never are strips.
    function openImage(source) {
        const onDisk = source.toString().startsWith("file:")
        chooser.panelOpened(Sheets.showImageViewer(chooser, source, "", onDisk ? source : ""))
    }

    // The continuous reader follows the reader state: a chapter it holds becomes active where it is, any other
    // opens afresh at its saved place. A translated chapter is shown by itself.
    // The next chapter the continuous reader takes is the one it opened on (its welcome-back card is decided then).
    property bool recapPending: false
    function syncContinuous() {
        if (!chooser.continuous || !loader.item || !chooser.ready || !controller.hasChapter)
            return
        // The welcome-back card belongs to the chapter the reader opened on, and only when that chapter resumes
        // a place saved a day or more ago (a first visit, a fresh import, is no return); not to later jumps.
        const firstChapter = chooser.recapPending
        if (firstChapter && loader.item.showRecap !== undefined)
            loader.item.showRecap = controller.showRecap
        chooser.recapPending = false
        loader.item.column.chapterStateChanged(controller.chapterIdx, controller.chapterTitle, controller.viewedContent,
                                               controller.chapterCount, controller.savedScrollPercent,
                                               controller.fromCache, controller.surfaces.highlights,
                                               controller.showingTranslation)
        if (loader.item.showRecap === true)
            loader.item.showRecap = false
    }
    // A place the reader state asks to show (an opened highlight, a contents entry, a link): the continuous
    // reader lands on it in the pass that lays the chapter out, the pages show the sheet holding it. Either
    // reports it shown, which clears it.
    function showPendingPlace() {
        if (!chooser.ready || !controller.hasChapter)
            return
        const offset = controller.surfaces.pendingHighlightOffset
        if (chooser.continuous) {
            if (loader.item)
                loader.item.column.showPendingHighlight(offset)
        } else if (offset >= 0) {
            pageModel.showOffset(controller.chapterIdx, offset)
        }
    }
    // Cleared after the surface's own pass, never from inside it.
    function placeShown() {
        if (chooser.controller)
            chooser.controller.surfaces.pendingHighlightShown()
    }
    Connections {
        target: chooser.controller
        function onChapterChanged() {
            // A chapter that failed to load takes the turns waiting for it along.
            if (chooser.controller.status === "error")
                pageModel.cancelChapterMove()
            chooser.syncContinuous()
            chooser.showPendingPlace()
        }
    }
    onReadyChanged: {
        syncContinuous()
        showPendingPlace()
    }

    PaginatedReaderModel {
        id: pageModel
        prefs: chooser.prefs
        content: chooser.controller && !chooser.continuous ? chooser.controller.content : ""
        chapterIdx: chooser.controller ? chooser.controller.chapterIdx : 0
        chapterTitle: chooser.controller ? chooser.controller.chapterTitle : ""
        chapterCount: chooser.controller ? chooser.controller.chapterCount : 0
        savedScrollPercent: chooser.controller ? chooser.controller.savedScrollPercent : 0
        speech: chooser.controller ? chooser.controller.listening.speechPosition : null
        highlights: chooser.controller ? chooser.controller.surfaces.highlights : []
        // Not shown in the column's mode: no size, so it lays nothing out and reports no place of its own.
        viewSize: chooser.continuous ? Qt.size(0, 0) : Qt.size(chooser.width, chooser.height)
        previewFontSize: chooser.previewFontSize
        // Room at the bottom of each page for the listening bar while speech is on.
        bottomInset: chooser.controller && chooser.controller.listening.speechActive ? 66 : 0
        onOffsetShown: Qt.callLater(chooser.placeShown)
        onProgressReported: fraction => chooser.controller.surfaces.setProgress(fraction)
        // A turn past the chapter's edge; refused, the turns waiting for that chapter go with it.
        onNextChapterRequested: if (!chooser.controller.navigation.turnOutOfChapter(pageModel.chapterIdx, true)) pageModel.cancelChapterMove()
        onPreviousChapterRequested: if (!chooser.controller.navigation.turnOutOfChapter(pageModel.chapterIdx, false)) pageModel.cancelChapterMove()
        onReadFromParagraph: (chapterIdx, paragraphIdx) => chooser.controller.listening.readFromSurfaceParagraph(chapterIdx, paragraphIdx)
    }
    // The next chapter's title for the title sheet past the last sheet comes from the screen's stored titles.
    onControllerChanged: if (controller) controller.surfaces.attachPaginatedModel(pageModel)
    Component.onCompleted: if (controller) controller.surfaces.attachPaginatedModel(pageModel)
    property int jumpSerial: controller ? controller.scrollJumpSerial : 0
    onJumpSerialChanged: {
        if (chooser.continuous) {
            if (loader.item && controller.hasChapter)
                loader.item.column.jumpWithinChapter(controller.chapterIdx, controller.savedScrollPercent)
        } else {
            pageModel.jumpToPercent(controller.savedScrollPercent)
        }
    }

    // Two-finger gestures the surface reports (both readers the same way): a two-finger touch cancels the
    // chapter swipe; tap, chapter swipe and pinch run the screen's actions.
    Connections {
        target: loader.item ? (chooser.continuous ? loader.item.column : loader.item) : null
        ignoreUnknownSignals: true
        function onTwoFingerStarted() { chooser.controller.gestures.twoFingerStarted() }
        function onTwoFingerEnded() { chooser.controller.gestures.twoFingerEnded() }
        function onTwoFingerTap() { chooser.controller.gestures.twoFingerTap() }
        function onTwoFingerSwipe(towardsNext) { chooser.controller.gestures.twoFingerSwipe(towardsNext) }
        function onPinchFontSize(size) { chooser.controller.gestures.pinchFontSize(size) }
    }

    // The selection menu's customise entry opens the toolbar editor's sheet.
    Connections {
        target: loader.item ? loader.item.selectionScope : null
        ignoreUnknownSignals: true
        function onCustomiseRequested() { SelectionToolbarSheets.show(chooser) }
    }

    // "Pronounce" on a selection: the speech filter rule editor on the rule that already has the selected words
    // as its pattern, else on a new rule for them; saving replaces that rule in place or puts the new one on
    // top, and a short notice says which. The rules' model is made for the one edit and goes with its sheet.
    signal shortNotice(string text)
    property string ruleEditorPattern
    property var ruleEditorInitial: ({})
    Component {
        id: speechRuleEditor
        TtsFilterRuleSheet {
            initial: chooser.ruleEditorInitial
            initialPattern: chooser.ruleEditorPattern
            speak: (text) => ReaderScreenHooks.runAction("selectionSpeak", { text: text })
        }
    }
    Component {
        id: speechRulesModel
        TtsFilterRulesModel {}
    }
    Connections {
        target: chooser.controller ? chooser.controller.listening : null
        function onSpeechRuleRequested(pattern) {
            const rules = speechRulesModel.createObject(chooser)
            const found = rules.indexOfPattern(pattern)
            chooser.ruleEditorPattern = pattern
            chooser.ruleEditorInitial = rules.ruleAt(found)
            const popup = Sheets.followFill(Sheets.showAdaptiveSheet(chooser, speechRuleEditor, {
                backgroundColor: SelectionToolbarSheets.palette.colors.bg, isScrollControlled: true
            }), () => SelectionToolbarSheets.palette.colors.bg)
            popup.finished.connect(rule => {
                const notice = rule ? rules.applyPhraseEditorResult(rule, found) : ""
                rules.destroy()
                if (notice.length > 0)
                    chooser.shortNotice(notice)
            })
        }
    }

    // A change of reading mode takes the old surface down first and builds the new one on the next turn of the
    // event loop: built in the same turn as the change, with the settings panel open and bound to the old surface,
    // the new surface's creation could crash inside Qt's QML engine.
    readonly property Component wantedSurface: chooser.continuous ? continuousReader : paginated
    // The place in the chapter the surface being left showed (a chapter offset, −1: its start), for the next
    // one to open on.
    property var keptPlace: null
    function takePlace() {
        const old = loader.item
        if (!old || !controller || !controller.hasChapter)
            return null
        const column = old.column !== undefined ? old.column : null
        if (column)
            return { chapter: column.activeChapterIdx, offset: column.topOffset() }
        return { chapter: pageModel.chapterIdx, offset: pageModel.placeOffset() }
    }
    function showKeptPlace() {
        const place = chooser.keptPlace
        chooser.keptPlace = null
        if (!place || !controller || place.chapter !== controller.chapterIdx)
            return
        if (chooser.continuous)
            loader.item.column.jumpWithinChapter(place.chapter, loader.item.column.percentAtOffset(place.chapter, place.offset))
        else
            pageModel.showOffset(place.chapter, place.offset)
    }
    onWantedSurfaceChanged: {
        if (loader.sourceComponent === wantedSurface)
            return
        chooser.keptPlace = chooser.takePlace()
        loader.sourceComponent = null
        // The chooser may have gone by then (its screen closed in the same turn).
        Qt.callLater(() => { if (chooser) loader.sourceComponent = chooser.wantedSurface })
    }
    Loader {
        id: loader
        anchors.fill: parent
        Component.onCompleted: sourceComponent = chooser.wantedSurface
        onLoaded: {
            if (chooser.continuous) {
                // The note card after each chapter, where the reader offers a slot for it (it shows the card only
                // with `showChapterEndNote` on and no screen reader).
                if (item.endNoteCard !== undefined) {
                    item.familyKey = Qt.binding(() => chooser.controller.familyKey)
                    item.accessibleNavigation = Qt.binding(() => chooser.controller.screenReader)
                    item.endNoteCard = endNote
                }
                // Above the chapter the reader opens on, while it is still at its start: the welcome-back card.
                if (item.lastTimeCard !== undefined && ReaderScreenHooks.lastTimeCard.toString() !== "") {
                    item.lastTimeCard = lastTimeCardSlot
                    chooser.recapPending = true
                }
                // After each chapter of a web novel: its comments, from the area that owns them.
                if (item.endCommentsCard !== undefined && ReaderScreenHooks.endCommentsCard.toString() !== ""
                        && !chooser.controller.familyKey.startsWith("book:"))
                    item.endCommentsCard = endCommentsSlot
                // After a web novel's last chapter: the prompt to mark it finished and rate it.
                if (item.finishedCard !== undefined && !chooser.controller.familyKey.startsWith("book:"))
                    item.finishedCard = finished

                chooser.controller.surfaces.attachContinuousColumn(item.column)
                chooser.controller.surfaces.attachSelectionScope(item.selectionScope, item.column)
                chooser.syncContinuous()
                chooser.showPendingPlace()
            } else if (chooser.controller) {
                chooser.controller.surfaces.attachSelectionScope(item.selectionScope, pageModel)
            }
            chooser.showKeptPlace()
            chooser.loaded()
        }
    }
    // The note card after each chapter. The reader creates it in its own context (familyKey, chapterIdx, title,
    // column) and sizes it, so it names nothing of this file.
    readonly property Component endNoteCard: endNote
    // The finished prompt after a completed novel's last chapter, made in the reader's card context.
    readonly property Component finishedCardSlot: finished
    Component {
        id: finished
        Item {
            readonly property string finishedKey: typeof familyKey === "string" ? familyKey : ""
            readonly property var finishedColumn: typeof column === "object" ? column : null
            implicitHeight: prompt.shown ? prompt.implicitHeight : 0
            FinishedPromptCard {
                id: prompt
                width: parent.width
                novelKey: parent.finishedKey
                textColor: parent.finishedColumn ? parent.finishedColumn.textColor : AppColors.text
                accentColor: parent.finishedColumn ? parent.finishedColumn.accentColor : AppColors.accent
                backgroundColor: parent.finishedColumn ? parent.finishedColumn.paperColor : AppColors.background
            }
        }
    }
    // The welcome-back card, from the area that owns it, given the column's card context.
    readonly property Component lastTimeCardSlot: lastTime
    // The card above the chapter, while it is made (it may show nothing).
    property Item lastTimeCardItem: null
    // Escape's first stop: hides the card when it shows; false when there is none.
    function dismissLastTimeCard() {
        const card = chooser.lastTimeCardItem
        return card !== null && card.dismissIfShown !== undefined && card.dismissIfShown()
    }
    Component {
        id: lastTime
        Item {
            id: lastTimeHolder
            readonly property var cardContext: ({
                familyKey: typeof familyKey === "string" ? familyKey : "",
                chapterIdx: typeof chapterIdx === "number" ? chapterIdx : 0,
                content: typeof content === "string" ? content : "",
                scrollShare: typeof scrollShare === "number" ? scrollShare : 0,
                column: typeof column === "object" ? column : null,
                // "Story so far ›" beside a recap: the reader's story sheet.
                openStory: () => {
                    const owner = lastTimeHolder.chooserOf()
                    if (owner && owner.controller)
                        owner.controller.actions.runReaderAction("story")
                }
            })
            // The card is made in the column's context: the chooser is found through the items it sits in.
            function chooserOf() {
                for (let p = lastTimeHolder.parent; p; p = p.parent)
                    if (p.recapPending !== undefined && p.dismissLastTimeCard !== undefined)
                        return p
                return null
            }
            function register() {
                const owner = chooserOf()
                if (owner && cardLoader.item)
                    owner.lastTimeCardItem = cardLoader.item
            }
            onParentChanged: register()
            implicitHeight: cardLoader.item ? cardLoader.item.implicitHeight : 0
            Loader {
                id: cardLoader
                width: parent.width
                source: ReaderScreenHooks.lastTimeCard
                onLoaded: {
                    item.cardContext = lastTimeHolder.cardContext
                    lastTimeHolder.register()
                }
            }
        }
    }
    // The comments card after a chapter, given the chapter and the reader's colours.
    readonly property Component endCommentsSlot: endComments
    Component {
        id: endComments
        Item {
            id: endCommentsHolder
            readonly property string cardKey: typeof familyKey === "string" ? familyKey : ""
            readonly property int cardChapter: typeof chapterIdx === "number" ? chapterIdx : 0
            readonly property var cardColors: typeof column === "object" && column
                                              ? ({ text: column.textColor, accent: column.accentColor }) : null
            implicitHeight: endCommentsLoader.item ? endCommentsLoader.item.implicitHeight : 0
            Loader {
                id: endCommentsLoader
                width: parent.width
                active: endCommentsHolder.cardKey !== ""
                source: ReaderScreenHooks.endCommentsCard
                onLoaded: {
                    // The chapter first: the card's list is made once the key is set.
                    item.chapterIndex = Qt.binding(() => endCommentsHolder.cardChapter)
                    item.novelKey = Qt.binding(() => endCommentsHolder.cardKey)
                    item.colors = Qt.binding(() => endCommentsHolder.cardColors)
                }
            }
        }
    }
    Component {
        id: endNote
        Item {
            readonly property string noteKey: typeof familyKey === "string" ? familyKey : ""
            readonly property int noteChapter: typeof chapterIdx === "number" ? chapterIdx : -1
            readonly property string noteTitle: typeof title === "string" ? title : ""
            readonly property var noteColors: typeof column === "object" && column
                                              ? ({ text: column.textColor, accent: column.accentColor }) : null
            implicitHeight: card.implicitHeight
            ChapterEndNote {
                id: card
                width: parent.width
                familyKey: parent.noteKey
                chapterIdx: parent.noteChapter
                chapterTitle: parent.noteTitle
                colors: parent.noteColors
            }
        }
    }

    Component {
        id: paginated
        PaginatedReader {
            sheetColors: chooser.controller ? chooser.controller.sheetColors : null
            id: pages
            model: pageModel
            // Over a background the sheets keep the paper's tint but let the background through.
            paperColor: chooser.hasBackground ? Qt.rgba(pageModel.paperColor.r, pageModel.paperColor.g,
                                                        pageModel.paperColor.b, 0) : pageModel.paperColor
            handoff: chooser.controller ? chooser.controller.surfaces.curlHandoff : null
            topInset: chooser.topInset
            // Less motion when the desktop asks for it or a screen reader walks the page.
            reduceMotion: UiSwitches.animationsDisabled || UiSwitches.screenReader
            onToolbarToggleRequested: chooser.controller.bars.toggle()
            onImageViewerRequested: source => chooser.openImage(source)
            linkScope: chooser.controller ? chooser.controller.surfaces.bookLinks : null
        }
    }
    Component {
        id: continuousReader
        ContinuousReader {
            sheetColors: chooser.controller ? chooser.controller.sheetColors : null
            id: reader
            prefs: chooser.prefs
            topPadding: Math.max(chooser.topInset, chooser.topBand)
            // A chapter brought up later starts below the pinned top bar too.
            screenReaderObstruction: chooser.topInset
            paperFill: !chooser.controller || chooser.controller.surfaces.background.kind === "none"
            speech: chooser.controller ? chooser.controller.listening.speechPosition : null
            Binding { target: reader.column; property: "autoScrolling"; value: chooser.controller.autoScroll.running && !chooser.controller.adShowing }
            Binding { target: reader.column; property: "previewFontSize"; value: chooser.previewFontSize }
            Binding { target: reader.column; property: "rightToLeft"; value: chooser.controller.textRightToLeft }
            Binding { target: reader.column; property: "scrollSpeed"; value: chooser.controller.autoScroll.speed }
            Binding { target: reader.column; property: "linkScope"; value: chooser.controller ? chooser.controller.surfaces.bookLinks : null }
            Connections {
                target: reader.column
                function onProgress(chapterIdx, percent) { chooser.controller.surfaces.continuousProgress(chapterIdx, percent) }
                function onActiveChapterChanged(chapterIdx, title, rawContent, fromCache) {
                    chooser.controller.surfaces.continuousActiveChapter(chapterIdx, title, rawContent, fromCache)
                }
                function onPrefetchFrom(chapterIdx) { chooser.controller.surfaces.continuousPrefetch(chapterIdx) }
                function onChapterBoundary(chapterIdx) { chooser.controller.surfaces.continuousBoundary(chapterIdx) }
                function onOpenChapterRequested(chapterIdx) { chooser.controller.surfaces.openChapterFromSurface(chapterIdx) }
                function onTopParagraphChanged(paragraphIdx) { chooser.controller.surfaces.setVisibleParagraph(paragraphIdx) }
                function onToolbarToggleRequested() { chooser.controller.bars.toggle() }
                function onReadFromParagraph(chapterIdx, paragraphIdx) {
                    chooser.controller.listening.readFromSurfaceParagraph(chapterIdx, paragraphIdx)
                }
                function onImageViewerRequested(source) { chooser.openImage(source) }
                function onHighlightShown() { Qt.callLater(chooser.placeShown) }
            }
        }
    }
}
