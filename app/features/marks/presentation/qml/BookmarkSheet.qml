import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Marks

// Everything kept in one novel or book: bookmarks, highlights and chapter notes. In the reader it also adds a
// bookmark here and writes this chapter's note; a chosen place closes the sheet and goes to the opener.
Item {
    id: sheet
    objectName: "bookmarkSheet"
    property string novelKey
    property int chapterIdx: -1
    property real scrollPercent: 0
    property string chapterTitle
    property bool inReader: false
    property var onJump: null
    // The reader's place as it is now ({chapterIdx, chapterTitle, scrollPercent}), when the opener gives it.
    property var place: null
    implicitHeight: Math.max(360, (sheet.Window.height || 800) * 0.6)

    function tr(key, a, b) {
        return b !== undefined ? AppLocalizations.of.tr(key, a, b)
             : a !== undefined ? AppLocalizations.of.tr(key, a) : AppLocalizations.of.tr(key)
    }
    function jump(idx, pct, hl) {
        const go = onJump
        Sheets.close(sheet)
        if (go) go(idx, pct === undefined ? null : pct, hl === undefined ? null : hl)
    }
    // The notebook's way back into an open reader. The sheet has closed (and gone) by the time the notebook
    // calls it, so it holds the reader's own jump, not this sheet.
    property var openMark: null

    Component.onCompleted: {
        const a = MarksSheets.pending
        chapterIdx = a.chapterIdx
        scrollPercent = a.scrollPercent || 0
        chapterTitle = a.chapterTitle || ""
        inReader = !!a.inReader
        onJump = a.onJump || null
        const go = onJump
        openMark = inReader && go ? function (idx, hl) { go(idx, null, hl === undefined ? null : hl) } : null
        place = a.place || null
        novelKey = a.novelKey
    }

    BookmarkSheetModel {
        id: marks
        novelKey: sheet.novelKey
        onBookmarkAdded: AppNotices.showText(sheet.tr("readerBookmarkAdded"), 2000)
    }

    RenameBookmarkDialog {
        id: renameDialog
        property var item: null
        onSubmitted: name => { if (name !== item.label) marks.renameBookmark(item.id, name) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        // The drag handle; none while the sheet is shown as a dialog.
        SheetHandleBox {
            objectName: "bookmarkSheetHandle"
            Layout.alignment: Qt.AlignHCenter
            handleWidth: 36
            topMargin: 8
            bottomMargin: 4
        }
        TabBar {
            id: tabs
            objectName: "bookmarkSheetTabs"
            Layout.fillWidth: true
            background: null
            Repeater {
                model: [["readerBookmarksTab", "bookmark_border"], ["readerHighlightsTab", "format_paint"],
                        ["readerNotesTab", "sticky_note_2"]]
                TabButton {
                    required property var modelData
                    required property int index
                    height: 48
                    contentItem: RowLayout {
                        spacing: 6
                        Item { Layout.fillWidth: true }
                        AppIcon {
                            name: modelData[1]; size: 18
                            color: tabs.currentIndex === index ? MarksNav.accentInk(AppColors.accentText, AppColors.dark) : AppColors.textMuted
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: sheet.tr(modelData[0])
                            color: tabs.currentIndex === index ? MarksNav.accentInk(AppColors.accentText, AppColors.dark) : AppColors.textMuted
                            font: AppTheme.font(AppTheme.sansFamily, 14, 600)
                        }
                        Item { Layout.fillWidth: true }
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: AppColors.hairline }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            // Bookmarks
            ColumnLayout {
                spacing: 0
                RowLayout {
                    id: bookmarkHeader
                    objectName: "bookmarkPaneHeader"
                    Layout.fillWidth: true
                    Layout.margins: 8
                    visible: sheet.inReader || marks.transferSources.length > 0
                    HeaderButton {
                        objectName: "bookmarkTransferButton"
                        visible: marks.transferSources.length > 0
                        Layout.maximumWidth: implicitWidth
                        Layout.fillWidth: true
                        glyph: "move_down"
                        tonal: false
                        text: sheet.tr("bookmarkTransferEntry")
                        onClicked: marks.openTransfer()
                    }
                    Item { Layout.fillWidth: true }
                    HeaderButton {
                        objectName: "addBookmarkHere"
                        visible: sheet.inReader
                        glyph: "bookmark_add"
                        text: sheet.tr("readerBookmarkAddHere")
                        onClicked: {
                            const here = sheet.place ? sheet.place() : { chapterIdx: sheet.chapterIdx,
                                chapterTitle: sheet.chapterTitle, scrollPercent: sheet.scrollPercent }
                            marks.addBookmark(here.chapterIdx, here.chapterTitle, here.scrollPercent)
                        }
                    }
                }
                Rectangle {
                    objectName: "bookmarkHeaderDivider"
                    Layout.fillWidth: true
                    height: 1
                    color: AppColors.hairline
                    visible: bookmarkHeader.visible
                }
                PaneState {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    loaded: marks.loaded[0]
                    error: marks.errors[0]
                    empty: marks.bookmarks.length === 0
                    icon: "bookmark_border"
                    title: sheet.tr("readerNoBookmarksYet")
                    // A deletion hands over new rows; the list keeps the reader's place across it.
                    PlaceKeepingListView {
                        objectName: "bookmarkList"
                        anchors.fill: parent
                        clip: true
                        model: marks.bookmarks
                        delegate: BookmarkTile {
                            required property var modelData
                            item: modelData
                            onClicked: sheet.jump(modelData.chapterIdx, modelData.scrollPercent, null)
                            onRenameRequested: {
                                renameDialog.item = modelData
                                renameDialog.initialText = modelData.label !== "" ? modelData.label : sheet.tr("readerActionBookmark")
                                renameDialog.open()
                            }
                            onDeleteRequested: marks.deleteBookmark(modelData.id)
                        }
                    }
                }
            }

            // Highlights
            HighlightsPane {
                marks: marks
                novelKey: sheet.novelKey
                openMark: function (idx, hl) { sheet.jump(idx, null, hl === undefined ? null : hl) }
                notebookOpenMark: sheet.openMark
                onLeaving: Sheets.close(sheet)
            }

            // Chapter notes
            ColumnLayout {
                spacing: 0
                RowLayout {
                    id: noteHeader
                    objectName: "notePaneHeader"
                    Layout.fillWidth: true
                    Layout.margins: 8
                    visible: marks.notes.length > 0 || sheet.inReader
                    NotebookButton {
                        visible: marks.notes.length > 0
                        novelKey: sheet.novelKey
                        onOpenMark: sheet.openMark
                        onOpening: Sheets.close(sheet)
                    }
                    Item { Layout.fillWidth: true }
                    HeaderButton {
                        objectName: "chapterNoteButton"
                        visible: sheet.inReader
                        readonly property bool hasNote: marks.notes.length >= 0 && marks.hasNoteFor(sheet.chapterIdx)
                        glyph: hasNote ? "edit_note" : "note_add"
                        text: sheet.tr(hasNote ? "readerChapterNoteEdit" : "readerChapterNoteAdd")
                        onClicked: MarksSheets.showChapterNoteSheet(sheet, sheet.chapterIdx, sheet.chapterTitle, sheet.novelKey, null)
                    }
                }
                Rectangle {
                    objectName: "noteHeaderDivider"
                    Layout.fillWidth: true
                    height: 1
                    color: AppColors.hairline
                    visible: noteHeader.visible
                }
                PaneState {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    loaded: marks.loaded[2]
                    error: marks.errors[2]
                    empty: marks.notes.length === 0
                    icon: "sticky_note_2"
                    title: sheet.tr("readerNoChapterNotesYet")
                    hint: sheet.tr("readerChapterNotesEmptyHint")
                    PlaceKeepingListView {
                        objectName: "chapterNoteList"
                        anchors.fill: parent
                        clip: true
                        model: marks.notes
                        // The notes stand one under the other, a hairline between each and the next.
                        delegate: Column {
                            id: noteRow
                            required property var modelData
                            required property int index
                            width: ListView.view ? ListView.view.width : 0
                            Rectangle {
                                objectName: "chapterNoteDivider" + noteRow.index
                                width: parent.width
                                height: 1
                                color: AppColors.hairline
                                visible: noteRow.index > 0
                            }
                            ChapterNoteTile {
                                readonly property var modelData: noteRow.modelData
                                readonly property var goTo: modelData.chapterIdx === sheet.chapterIdx ? null
                                                            : function () { sheet.jump(noteRow.modelData.chapterIdx, null, null) }
                                width: parent.width
                                item: modelData
                                canGoToChapter: goTo !== null
                                onOpenRequested: MarksSheets.showChapterNoteSheet(sheet, modelData.chapterIdx,
                                                     modelData.chapterTitle, sheet.novelKey, goTo)
                                onGoToChapterRequested: goTo()
                                onDeleteRequested: marks.deleteNote(modelData.chapterIdx)
                            }
                        }
                    }
                }
            }
        }
    }

    // The panes' header buttons: an icon and the catalogue's words (not the style's capitals), tonal (a soft accent
    // fill) or plain text.
    component HeaderButton: AbstractButton {
        id: hb
        property string glyph
        property bool tonal: true
        padding: 8
        leftPadding: 12
        rightPadding: 14
        implicitHeight: 36
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        Accessible.name: text
        background: Rectangle {
            radius: 8
            color: hb.tonal ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, hb.down ? 0.26 : 0.16)
                            : (hb.down ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.10) : "transparent")
        }
        contentItem: RowLayout {
            spacing: 6
            AppIcon { name: hb.glyph; size: 18; color: AppColors.accentText }
            Text {
                objectName: "label"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                text: hb.text
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppColors.accentText
                font: AppTheme.font(AppTheme.sansFamily, 13, 600)
            }
        }
    }
}
