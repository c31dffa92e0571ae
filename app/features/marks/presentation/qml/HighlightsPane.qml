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
                    onTapped: chapterPicker.open()
                }
                FilterPill {
                    objectName: "colourPill"
                    icon: "palette"
                    selected: pane.marks.colorFilter !== ""
                    iconColor: selected ? MarksNav.highlightColor(pane.marks.colorFilter, "transparent") : "transparent"
                    label: pane.tr(selected ? "readerFilterColor" : "readerFilterAllColors")
                    onTapped: colourPicker.open()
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
        ListView {
            objectName: "sheetHighlightList"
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

    // The chapter picker: every chapter with highlights, or all.
    ChapterFilterPicker {
        id: chapterPicker
        chapters: pane.marks.highlightChapters
        current: pane.marks.chapterFilter
        onChosen: chapterIdx => pane.marks.chapterFilter = chapterIdx
    }

    // The colour picker: all, then every colour the highlights use.
    Popup {
        id: colourPicker
        objectName: "colourPicker"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 20
        background: Rectangle { radius: 16; color: AppColors.surface }
        contentItem: ColumnLayout {
            spacing: 12
            Text {
                textFormat: Text.PlainText
                text: pane.tr("readerFilterByColor")
                color: AppColors.textMuted
                font: AppTheme.font(AppTheme.monoFamily, 11, 600, 0.8)
            }
            Flow {
                Layout.preferredWidth: Math.min(320, (colourPicker.parent ? colourPicker.parent.width : 360) - 80)
                spacing: 12
                Repeater {
                    model: [{ key: "", color: "transparent" }].concat(pane.marks.highlightColors)
                    Rectangle {
                        id: choice
                        required property var modelData
                        readonly property bool chosen: modelData.key === pane.marks.colorFilter
                        readonly property bool neutral: modelData.key === "" || !modelData.color || modelData.color.a === 0
                        objectName: "filterColour-" + modelData.key
                        width: 44; height: 44; radius: 22
                        color: neutral ? AppColors.surfaceRaised : modelData.color
                        border.color: chosen ? AppColors.accent : AppColors.border
                        border.width: chosen ? 2 : 0.8
                        Text {
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            visible: choice.modelData.key === ""
                            text: pane.tr("readerFilterColorAll")
                            color: AppColors.text
                            font: AppTheme.font(AppTheme.sansFamily, 11)
                        }
                        AppIcon {
                            anchors.centerIn: parent
                            visible: choice.chosen && choice.modelData.key !== ""
                            name: "check"; size: 18; color: "white"
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: { pane.marks.colorFilter = choice.modelData.key; colourPicker.close() }
                        }
                    }
                }
            }
        }
    }
}
