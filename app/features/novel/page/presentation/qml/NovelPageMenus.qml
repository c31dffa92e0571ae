import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Library
import Velmora.Desktop
import Velmora.Downloads
import Velmora.Novel.Chapters
import Velmora.Novel.Meta
import Velmora.Novel.Page

// The novel page's menus and what they open: the actions menu, the removal confirmation, the reading-status
// sheet, sharing and the doors of other areas.
Item {
    id: menus
    property Item page
    property NovelDetailState pageState
    // Entries that open another area's door are offered once that area has named its opener.
    readonly property var doorOf: ({ bookmarks: "bookmarks", notebook: "notebook", termRules: "termRules",
                                     category: "category", openSource: "inAppBrowser" })
    property var lastMenu: null

    Component { id: menuComponent; DesktopMenu {} }
    Component { id: removeDialog; NovelRemoveDialog {} }

    function showMessage(text, durationMs) {
        snack.show(text, durationMs)
    }

    // The entries as the menu shows them; `termRuleCount` (when 1 or more) trails "Term replacement".
    function actionEntries(termRuleCount) {
        const out = []
        for (const e of menus.pageState.menuEntries()) {
            if (e.id === undefined) {
                if (out.length > 0 && out[out.length - 1].label !== undefined)
                    out.push({})
                continue
            }
            if (menus.doorOf[e.id] !== undefined && !NovelPageDoors.has(menus.doorOf[e.id]))
                continue
            const id = e.id
            out.push({ icon: e.icon, label: AppLocalizations.of.tr(e.labelKey), checked: e.checked,
                       destructive: e.destructive, action: () => menus.run(id, e.checked),
                       trailing: id === "termRules" && termRuleCount > 0 ? String(termRuleCount) : "" })
        }
        return out
    }

    function showActionsMenu(anchor) {
        const window = menus.page.Window.window
        // The term-rule door tells the novel's rule count, which follows the rules while the menu is open.
        const counter = makeDoor("termRules")
        const count = () => counter && counter.count !== undefined ? counter.count : 0
        const menu = menuComponent.createObject(window ? window.contentItem : menus.page, { entries: actionEntries(count()) })
        if (counter && counter.countChanged)
            counter.countChanged.connect(menu, () => { menu.entries = actionEntries(count()) })
        menu.closed.connect(() => Qt.callLater(() => {
            if (counter)
                counter.destroy()
            if (menu)
                menu.destroy()
        }))
        menus.lastMenu = menu
        // Kept inside the window: the button sits at its right edge.
        const right = window ? window.width - 8 : anchor.x + anchor.width
        menu.openAt(Qt.rect(Math.max(8, Math.min(anchor.x + anchor.width - menu.width, right - menu.width)), anchor.y,
                            anchor.width, anchor.height))
        return menu
    }

    function run(id, checked) {
        const s = menus.pageState
        switch (id) {
        case "bookmarks": case "notebook": case "termRules": case "category":
            openDoor(id)
            break
        case "edit":
            NovelCustomize.show(menus.page, s.novelKey)
            break
        case "translateMetadata":
            s.setMetadataTranslation(!checked)
            break
        case "openSource":
            openSource(s.sourceUrl)
            break
        case "epub":
            s.requestEpubExport()
            break
        case "autoDownload":
            DownloadSheets.openAutoDownloadSheet(menus.page, s.novelKey)
            break
        case "markAllRead":
            s.markAllRead()
            break
        case "remove":
            confirmRemove()
            break
        }
    }

    function confirmRemove() {
        const window = menus.page.Window.window
        const dialog = removeDialog.createObject(window ? window.contentItem : menus.page)
        dialog.answered.connect(remove => {
            if (remove && menus.pageState)
                menus.pageState.removeWithUndo()
        })
        dialog.open()
        return dialog
    }

    function openSource(address) {
        const url = menus.pageState.openableSourceUrl(address)
        if (url === "") {
            showMessage(AppLocalizations.of.tr("readerCouldNotOpenUrl", address), 4000)
            return
        }
        openDoor("inAppBrowser", { address: url })
    }

    // The doors' components, made on first use and kept by this item.
    property var doors: ({})
    function openDoor(name, extra) {
        const opener = makeDoor(name, extra)
        if (opener && opener.message)
            opener.message.connect(text => menus.showMessage(text, 4000))
        if (opener && opener.open)
            opener.open()
        return opener
    }
    // A door made with the novel's values, not opened.
    function makeDoor(name, extra) {
        const url = NovelPageDoors.door(name)
        if (url.toString() === "")
            return null
        if (!doors[name])
            doors[name] = Qt.createComponent(url, Component.PreferSynchronous, menus)
        const component = doors[name]
        if (component.status !== Component.Ready)
            return null
        const values = { novelKey: menus.pageState.novelKey, title: menus.pageState.displayTitle,
                         chapterCount: menus.pageState.chapterCount }
        for (const key in (extra || {}))
            values[key] = extra[key]
        return component.createObject(menus.page, values)
    }

    // The share service says itself that the text was copied.
    function share() {
        menus.pageState.share()
    }

    // The status button asks through the library's own reading-status sheet, the novel's present status marked;
    // picking that status again changes nothing.
    function showStatusMenu(anchor) {
        statusSheet.current = menus.pageState.readingStatus
        statusSheet.open()
    }

    ReadingStatusSheet {
        id: statusSheet
        objectName: "novelReadingStatusSheet"
        rowNamePrefix: "novelReadingStatus_"
        onPicked: status => menus.pageState.setReadingStatus(status)
    }

    Connections {
        target: menus.pageState
        function onCloseRequested() { menus.page.chrome.goBack() }
        function onStatusChanged(message) {
            snack.show(message, 4000, AppLocalizations.of.tr("libraryRemoveUndo"),
                       () => menus.pageState.undoReadingStatus())
        }
        function onAiSettingsNeeded() { menus.openDoor("aiSettings") }
        function onEpubExportReady(args) { DownloadSheets.openEpubExportSheet(menus.page, args) }
    }

    ChapterSnackBar { id: snack }
}
