pragma Singleton
import QtQuick
import QtQuick.Controls
import Velmora.L10n
import Velmora.Components
import Velmora.Desktop
import Velmora.Novel.Chapters

// The actions of one chapter: a sheet without an anchor (a long press), a context menu at the anchor (a right
// click, window coordinates). `chapter` is NovelChapterListModel.actionContext; `onReloadChapter` is the
// caller's own reload (a function of the chapter index) or null; `snackBar` shows the reload's outcome.
QtObject {
    id: sheets
    property var pending: null
    property var snackBar: null
    // By file, not by type: the views of this module import the module, and so this singleton. Children of this
    // singleton, so they are not collected while the properties hold them.
    readonly property Component sheetContent: Qt.createComponent("ChapterActionsSheetContent.qml", Component.PreferSynchronous, sheets)
    readonly property Component menuComponent: Component { DesktopMenu {} }
    readonly property Component renameComponent: Qt.createComponent("ChapterRenameDialog.qml", Component.PreferSynchronous, sheets)

    function showChapterActions(context, chapter, anchor, onReloadChapter, snackBar) {
        sheets.snackBar = snackBar || null
        if (anchor) {
            const entries = []
            let lastMarks = true
            for (const e of ChapterActions.entries(chapter)) {
                if (!e.marks && lastMarks && entries.length > 0)
                    entries.push({})
                lastMarks = e.marks
                entries.push({ icon: e.icon, label: AppLocalizations.of.tr(e.labelKey),
                               action: () => sheets.runAction(context, chapter, e.id, onReloadChapter) })
            }
            const menu = menuComponent.createObject(context.Window.window ? context.Window.window.contentItem : context,
                                                    { entries: entries })
            menu.closed.connect(() => Qt.callLater(() => { if (menu) menu.destroy() }))
            menu.openAt(anchor)
            return menu
        }
        pending = { chapter: chapter, onReloadChapter: onReloadChapter, context: context }
        return Sheets.showAdaptiveSheet(context, sheetContent, { isScrollControlled: false })
    }

    function runAction(context, chapter, id, onReloadChapter) {
        if (id === "rename") {
            showChapterRenameDialog(context, chapter.title, chapter.chapterIdx, chapter.novelKey)
        } else if (id === "reload" && typeof onReloadChapter === "function") {
            onReloadChapter(chapter.chapterIdx)
        } else {
            ChapterActions.run(id, chapter, context)
        }
    }

    function showChapterRenameDialog(context, titleShown, chapterIdx, novelKey) {
        const host = context.Window.window ? context.Window.window.contentItem : context
        const dialog = renameComponent.createObject(host, { titleShown: titleShown, chapterIdx: chapterIdx, novelKey: novelKey })
        dialog.finished.connect(() => Qt.callLater(() => { if (dialog) dialog.destroy() }))
        dialog.start()
        return dialog
    }

    property Connections reloads: Connections {
        target: ChapterActions
        function onReloadFinished(ok, message) {
            if (sheets.snackBar)
                sheets.snackBar.show(message, 4000)
        }
    }
}
