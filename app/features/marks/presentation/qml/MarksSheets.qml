pragma Singleton
import QtQuick
import Velmora.Components
import Velmora.Theme

// Where the marks' sheets open: the bookmark sheet (in the reader and outside it) and the chapter note editor.
QtObject {
    id: sheets
    // The arguments of the sheet being created; each sheet copies them once when it is made.
    property var pending: ({})

    // The sheets are made from their files on first use: naming their types here would make this singleton and
    // the sheets (which read `pending`) need each other before either could load.
    property Component bookmarkSheet: null
    property Component noteSheet: null
    property Component highlightDetail: null
    property Component highlightNote: null
    property Component colourSheet: null
    property Component deleteDialog: null
    property Component shareScreen: null
    property Component chapterPicker: null
    property Component filterColourSheet: null
    function sheetComponent(name) {
        const component = Qt.createComponent(Qt.resolvedUrl(name + ".qml"), Component.PreferSynchronous, sheets)
        if (component.status === Component.Error)
            console.warn(component.errorString())
        return component
    }

    function showBookmarkSheet(context, args) {
        pending = args
        if (!bookmarkSheet)
            bookmarkSheet = sheetComponent("BookmarkSheet")
        return Sheets.showAdaptiveSheet(context, bookmarkSheet, { isScrollControlled: true })
    }

    // From the reader's bookmark action: the open chapter and place; a chosen place moves the reader.
    function showReaderBookmarkSheet(host, c) {
        const controller = c.controller
        const popup = showBookmarkSheet(host, {
            novelKey: c.familyKey, chapterIdx: c.chapterIdx, scrollPercent: c.progress || 0,
            chapterTitle: c.chapterTitle || "", inReader: true,
            // Where the reader is when the bookmark is added (the place the bar shows then: speech or a chapter
            // scrolled into may have moved it since the sheet opened).
            place: controller ? function () {
                return { chapterIdx: controller.chapterIdx, chapterTitle: controller.chapterTitle,
                         scrollPercent: controller.chapterProgress }
            } : null,
            onJump: function (idx, pct, hl) { if (controller) controller.navigation.jumpToMark(idx, pct, hl) }
        })
        // Highlights recoloured, noted or deleted in the sheet are drawn as stored once it has closed.
        popup.finished.connect(() => { if (controller && controller.navigation) controller.navigation.refreshHighlights() })
        return popup
    }

    // From the shelf or the novel page: lists and opens; a chosen place opens the reader there.
    function openBookmarksOutsideReader(context, novelKey) {
        return showBookmarkSheet(context, {
            novelKey: novelKey, chapterIdx: -1, scrollPercent: 0, chapterTitle: "", inReader: false,
            onJump: function (idx, pct, hl) { MarksNav.openReader(novelKey, idx, pct, hl) }
        })
    }

    function showChapterNoteSheet(context, chapterIdx, chapterTitle, novelKey, onGoToChapter) {
        pending = { chapterIdx: chapterIdx, chapterTitle: chapterTitle || "", novelKey: novelKey,
                    onGoToChapter: onGoToChapter || null }
        if (!noteSheet)
            noteSheet = sheetComponent("ChapterNoteSheet")
        return Sheets.showAdaptiveSheet(context, noteSheet, { isScrollControlled: true, isDismissible: false })
    }

    function made(name, existing) {
        return existing ? existing : sheetComponent(name)
    }

    // A stored highlight's detail; `onOpen(chapterIdx, highlightOffset or null)` opens the reader there.
    function showHighlightDetail(context, item, onOpen) {
        pending = { item: item, onOpen: onOpen || null }
        highlightDetail = made("HighlightDetailSheet", highlightDetail)
        return Sheets.showAdaptiveSheet(context, highlightDetail, {
            isScrollControlled: true, dragSizes: { initial: 0.6, min: 0.3, max: 0.92 }
        })
    }

    // The note of one highlight alone.
    function showHighlightNoteSheet(context, item) {
        pending = { item: item }
        highlightNote = made("HighlightNoteSheet", highlightNote)
        return Sheets.showAdaptiveSheet(context, highlightNote, { isScrollControlled: true })
    }

    // The colour choice; `then(key)` with the chosen key, or null when dismissed.
    function pickHighlightColour(context, palette, current, then) {
        pending = { palette: palette, current: current }
        colourSheet = made("HighlightColourSheet", colourSheet)
        const popup = Sheets.showAdaptiveSheet(context, colourSheet, {})
        popup.finished.connect(result => then(result))
        return popup
    }

    // The chapter filter's choice among `chapters` (indexes, ascending), `current` checked (-1: all chapters);
    // `then(index)` with the chosen index, -1 for all chapters; nothing when the sheet is dismissed.
    function pickChapter(context, chapters, current, then) {
        pending = { chapters: chapters, current: current }
        chapterPicker = made("ChapterFilterPicker", chapterPicker)
        const popup = Sheets.showAdaptiveSheet(context, chapterPicker, { isScrollControlled: true })
        popup.finished.connect(result => { if (result !== null && result !== undefined) then(result) })
        return popup
    }

    // The colour filter's choice among `colours` ([{ key, color }]), `current` checked (empty: all colours);
    // `then(key)` with the chosen key, the empty text for all; nothing when the sheet is dismissed.
    function pickFilterColour(context, colours, current, then) {
        pending = { colours: colours, current: current }
        filterColourSheet = made("HighlightFilterColourSheet", filterColourSheet)
        const popup = Sheets.showAdaptiveSheet(context, filterColourSheet, {})
        popup.finished.connect(result => { if (result !== null && result !== undefined) then(result) })
        return popup
    }

    // "Delete highlight?": `then(true)` only when Delete was chosen.
    function confirmDeleteHighlight(context, then) {
        deleteDialog = made("DeleteHighlightDialog", deleteDialog)
        const dialog = deleteDialog.createObject(context)
        dialog.answered.connect(ok => { dialog.destroy(); then(ok) })
        dialog.open()
        return dialog
    }

    // The share page of a card's content (from the detail sheet or the reader).
    function showHighlightShare(context, data) {
        shareScreen = made("HighlightShareScreen", shareScreen)
        return Sheets.openPopup(shareScreen, context, { cardData: data })
    }
}
