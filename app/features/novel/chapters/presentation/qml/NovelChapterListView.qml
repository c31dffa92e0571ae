import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Novel.Chapters

// The novel page's chapter list: the chapters header as the first row, then the chapter groups. The page sets
// `header` (the hero sections in one pane, nothing in the right pane of two) and `footer`. Opened with
// `scrollToFirstNew` on a novel that had new chapters, an oldest-first list scrolls once to its end in 400 ms.
// Whether it had them is the page's to say (`hadNewChapters`, from the row the page opened with): the page clears
// the badge right after its first frame, which can come before this list reads the row.
ListView {
    id: list
    property string novelKey
    property bool scrollToFirstNew: false
    property bool hadNewChapters: false
    // Translated chapter titles: an object with chapterTitleFor(idx, title); null shows the source titles.
    property QtObject titleSource: null
    property int adPosition: -1
    // The reader's own reload of a chapter (a function of the chapter index), or null for the default one.
    property var onReloadChapter: null
    property bool scrolledToFirstNew: false
    readonly property alias chapters: chapterModel

    signal chapterOpened(int chapterIdx)

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    model: NovelChapterListModel {
        id: chapterModel
        novelKey: list.novelKey
        titleSource: list.titleSource
        adPosition: list.adPosition
        onCheckFinished: (message, durationMs) => snack.show(message, durationMs)
    }
    delegate: Loader {
        id: slot
        required property int index
        required property string kind
        required property var model
        width: ListView.view ? ListView.view.width : 0
        sourceComponent: kind === "top" ? headerRow : kind === "group" ? groupRow : kind === "ad" ? adRow : chapterRow

        Component {
            id: headerRow
            ChaptersHeader { model: chapterModel; snackBar: snack }
        }
        Component {
            id: groupRow
            ChapterGroupHeader {
                label: AppLocalizations.of.tr("libraryChapterRange", slot.model.rangeFirst, slot.model.rangeLast)
                expanded: slot.model.expanded
                onToggleRequested: chapterModel.toggleGroup(slot.model.group)
            }
        }
        Component {
            id: adRow
            Item { height: 0 }
        }
        Component {
            id: chapterRow
            ChapterRow {
                novelKey: list.novelKey
                chapterIdx: slot.model.chapterIdx
                number: slot.model.number
                title: slot.model.title
                read: slot.model.read
                current: slot.model.current
                downloaded: slot.model.downloaded
                readMinutes: slot.model.readMinutes
                onOpened: list.openChapter(chapterIdx)
                onActionsRequested: anchor => list.openActions(chapterIdx, anchor)
            }
        }
    }

    function openChapter(idx) {
        chapterOpened(idx)
        ChapterActions.openReader(chapterModel.readerLocation(idx))
    }

    function openActions(idx, anchor) {
        ChapterSheets.showChapterActions(list, chapterModel.actionContext(idx), anchor, list.onReloadChapter, snack)
    }

    function maybeScrollToFirstNew() {
        if (scrolledToFirstNew || !scrollToFirstNew || !hadNewChapters || !chapterModel.listReady)
            return
        scrolledToFirstNew = true
        if (chapterModel.descending)
            return
        Qt.callLater(() => {
            if (!list)
                return
            list.forceLayout()
            const end = Math.max(list.originY, list.originY + list.contentHeight - list.height)
            toEnd.from = list.contentY
            toEnd.to = end
            toEnd.start()
        })
    }
    NumberAnimation { id: toEnd; target: list; property: "contentY"; duration: 400; easing.type: Easing.OutCubic }
    Connections {
        target: chapterModel
        function onLayoutRebuilt() { list.maybeScrollToFirstNew() }
        function onHeaderChanged() { list.maybeScrollToFirstNew() }
    }
    onHadNewChaptersChanged: maybeScrollToFirstNew()
    Component.onCompleted: maybeScrollToFirstNew()

    ChapterSnackBar { id: snack }
}
