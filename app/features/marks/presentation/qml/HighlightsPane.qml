import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Marks

// The bookmark sheet's highlights: filtered by chapter, colour and note and in reading order or newest first;
// a tap shows the highlight's detail, a swipe deletes it after asking.
ColumnLayout {
    id: pane
    property BookmarkSheetModel marks
    property string novelKey
    property var openMark: null
    // What the notebook opened from here does with a mark (null: it opens the reader itself).
    property var notebookOpenMark: null
    signal leaving()
    spacing: 0

    function tr(key, a, b) {
        return b !== undefined ? AppLocalizations.of.tr(key, a, b)
             : a !== undefined ? AppLocalizations.of.tr(key, a) : AppLocalizations.of.tr(key)
    }

    HighlightEdits { id: edits }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 8
        Layout.topMargin: 8
        visible: pane.marks.highlights.length > 0
        spacing: 4
        Flickable {
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            contentWidth: pills.implicitWidth
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            RowLayout {
                id: pills
                spacing: 8
                FilterPill {
                    objectName: "chapterPill"
                    icon: "menu_book"
                    selected: pane.marks.chapterFilter !== -1
                    label: selected ? pane.tr("readerFilterChapter", pane.marks.chapterFilter + 1) : pane.tr("readerFilterAllChapters")
                    onTapped: MarksSheets.pickChapter(pane, pane.marks.highlightChapters, pane.marks.chapterFilter,
                                                      chapterIdx => pane.marks.chapterFilter = chapterIdx)
                }
                FilterPill {
                    objectName: "colourPill"
                    icon: "palette"
                    selected: pane.marks.colorFilter !== ""
                    iconColor: selected ? MarksNav.highlightColor(pane.marks.colorFilter, "transparent") : "transparent"
                    label: pane.tr(selected ? "readerFilterColor" : "readerFilterAllColors")
                    onTapped: MarksSheets.pickFilterColour(pane, pane.marks.highlightColors, pane.marks.colorFilter,
                                                           key => pane.marks.colorFilter = key)
                }
                FilterPill {
                    objectName: "notePill"
                    icon: pane.marks.noteFilter ? "edit_note" : "notes"
                    selected: pane.marks.noteFilter
                    label: pane.tr(selected ? "readerFilterWithNote" : "readerFilterAnyNote")
                    onTapped: pane.marks.noteFilter = !pane.marks.noteFilter
                }
                FilterPill {
                    objectName: "sortPill"
                    icon: pane.marks.newestFirst ? "schedule" : "sort"
                    label: pane.tr(pane.marks.newestFirst ? "readerSortNewest" : "readerSortChapter")
                    onTapped: pane.marks.newestFirst = !pane.marks.newestFirst
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: pane.marks.filterActive
                      ? pane.tr("readerFilterCountOf", pane.marks.shownHighlights.length, pane.marks.highlights.length)
                      : pane.tr("readerHighlightCount", pane.marks.highlights.length)
                color: AppColors.textMuted
                font: AppTheme.font(AppTheme.monoFamily, 11)
            }
            ToolButton {
                objectName: "clearFilters"
                visible: pane.marks.filterActive
                contentItem: RowLayout {
                    spacing: 4
                    AppIcon { name: "close"; size: 14; color: MarksNav.accentInk(AppColors.accentText, AppColors.dark) }
                    Text { textFormat: Text.PlainText; text: pane.tr("libraryFilterClear"); color: MarksNav.accentInk(AppColors.accentText, AppColors.dark); font: AppTheme.font(AppTheme.sansFamily, 12) }
                }
                onClicked: pane.marks.clearFilters()
            }
            NotebookButton {
                novelKey: pane.novelKey
                chapterIdx: pane.marks.chapterFilter
                onOpenMark: pane.notebookOpenMark
                onOpening: pane.leaving()
            }
        }
    }
    Rectangle { Layout.fillWidth: true; height: 1; color: AppColors.hairline; visible: pane.marks.highlights.length > 0 }

    PaneState {
        Layout.fillWidth: true
        Layout.fillHeight: true
        loaded: pane.marks.loaded[1]
        error: pane.marks.errors[1]
        empty: pane.marks.highlights.length === 0
        icon: "format_paint"
        title: pane.tr("readerNoHighlightsYet")
        hint: pane.tr("readerHighlightsEmptyHint")
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            width: parent.width - 32
            visible: pane.marks.shownHighlights.length === 0
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: pane.tr("readerHighlightsNoFilterMatch")
            color: AppColors.textMuted
            font: AppTheme.font(AppTheme.sansFamily, 13)
        }
        // Each deletion hands over new highlights; the list keeps the reader's place, and starts at its top for
        // another filter or order.
        PlaceKeepingListView {
            id: highlightList
            objectName: "sheetHighlightList"
            Connections {
                target: pane.marks
                function onFilterChanged() { highlightList.startOver() }
            }
            anchors.fill: parent
            clip: true
            visible: pane.marks.shownHighlights.length > 0
            model: pane.marks.shownHighlights
            spacing: 1
            ScrollBar.vertical: ScrollBar {}
            delegate: SwipeDeleteRow {
                id: swipeRow
                required property var modelData
                objectName: "hl-" + modelData.id
                width: ListView.view.width
                confirm: function (done) { MarksSheets.confirmDeleteHighlight(pane, done) }
                onDeleteConfirmed: edits.remove(modelData.id)
                HighlightTile {
                    width: swipeRow.width
                    item: swipeRow.modelData
                    onTapped: pane.openDetail(item)
                    onMenuRequested: pane.openDetail(item)
                }
            }
        }
    }

    function openDetail(item) {
        MarksSheets.showHighlightDetail(pane, item, pane.openMark)
    }
}
