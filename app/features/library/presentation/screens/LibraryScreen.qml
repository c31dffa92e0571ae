import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Library
import Velmora.Desktop

// The library tab ("/"): the novels shelf in grid, list or status rows, with the featured current read, the
// search, the filters, the selection header and bar, and the empty, loading and error states. Everything it
// shows comes from its controller; every tap goes back to it.
Item {
    id: screen
    objectName: "libraryScreen"
    property var args
    // How much of the page the floating dock covers at its bottom (set by the page host).
    property real chromeInset: 0
    property LibraryShelfController controller: null
    readonly property var c: controller
    // The kind being selected; cards of the other kind stand back meanwhile.
    readonly property bool novelsSelecting: c !== null && c.selection.kind === "novels"
    readonly property bool booksSelecting: c !== null && c.selection.kind === "books"
    readonly property real sidePad: 20
    readonly property real shelfWidth: width - 2 * sidePad
    // The shelf's covers per row, or the count the shared cover grid adapts to the width.
    readonly property int columnCount: ComponentRules.coverGridCell(shelfWidth, 12, 16, c ? c.columns : 0).columns

    // True when the page could not get a controller (no database): it shows the error state.
    property bool unavailable: false
    Component.onCompleted: {
        controller = LibraryShelfRoute.open(screen)
        unavailable = controller === null
        if (LibraryCollectionsDoor.pending)
            Qt.callLater(screen.answerCollections)
        Qt.callLater(screen.answerCategory)
        if (c)
            LibraryCollectionsDoor.publish(c.categories.railChips)
    }
    // The sidebar's Collections: this tab with its categories manager.
    function answerCollections() {
        if (c && LibraryCollectionsDoor.take())
            openCategoryManager()
    }
    Connections {
        target: LibraryCollectionsDoor
        function onRequested() { screen.answerCollections() }
        function onCategoryRequested() { screen.answerCategory() }
    }
    // The sidebar's category rows: this page's categories out, a row's category in.
    function answerCategory() {
        if (!c)
            return
        const id = LibraryCollectionsDoor.takeCategory()
        if (id !== null && id !== undefined)
            c.categories.select(id)
    }
    Connections {
        // The rail changes also while a page covers the shelf; the sidebar beside that page follows it.
        target: screen.c ? screen.c.categories : null
        function onChanged() { LibraryCollectionsDoor.publish(screen.c.categories.railChips) }
    }

    // The sort and filter sheet over a fresh working copy each time it opens.
    function openSortSheet() {
        // Without an owner the working copy belongs to the view and goes with it.
        sortSheet.sheet = c.sheets.openSortSheet(null)
        sortSheet.open()
    }
    ShelfPickView {
        id: shelfPick
        objectName: "libraryShelfPick"
        controller: screen.c ? screen.c.pick : null
        // On the mixed shelf the pick may be a book: its reader, or its page.
        onRead: key => shelfPick.item.book ? screen.c.pick.readBook(key) : screen.c.resumeNovel(key)
        onOpened2: key => shelfPick.item.book ? screen.c.tapBook(key) : screen.c.tapNovel(key)
    }
    function pickRandom() { shelfPick.start() }

    function openCategoryManager() {
        manageSheet.manager = c.categories.openManager(null)
        manageSheet.open()
    }
    function openBulkCategories() {
        categorySheet.sheet = c.categories.openBulkSheet(null)
        categorySheet.open()
    }
    // A long press or right click: toggles while selecting, else the item menu at the pointer.
    function longPress(item) {
        if (c.selection.active) {
            c.pressNovel(item.key)
            return
        }
        itemMenu.item = item
        const entries = []
        for (const e of LibraryRules.itemMenuEntries(item.status || "", NovelEditDoor.opener.toString() !== "",
                                                     NovelEditDoor.downloads.toString() !== "")) {
            if (e.id === undefined) {
                entries.push({})
                continue
            }
            const id = e.id
            entries.push({ icon: e.icon, outlined: e.outlined === true, label: AppLocalizations.of.tr(e.labelKey),
                           trailing: e.trailing, destructive: e.destructive, action: () => screen.runItemMenu(id, item) })
        }
        itemMenu.entries = entries
        // At the press that asked for it, kept inside the window.
        const anchor = DesktopMenuAnchors.pointerAnchor()
        const window = screen.Window.window
        const right = window ? window.width - 8 : anchor.x + itemMenu.width
        const bottom = window ? window.height - 8 : anchor.y + itemMenu.implicitHeight
        itemMenu.openAt(Qt.rect(Math.max(8, Math.min(anchor.x, right - itemMenu.width)),
                                Math.max(8, Math.min(anchor.y, bottom - itemMenu.implicitHeight)), 0, 0))
    }
    function runItemMenu(id, item) {
        switch (id) {
        case "status": screen.openStatusSheet([item.key], item.status || ""); break
        case "select": screen.c.pressNovel(item.key); break
        case "move": screen.openArrangeFrom(item.key, null, true); break
        case "markAllRead": screen.c.markAllRead(item.key); break
        case "downloadAll": screen.openDownloads("downloadAll", item); break
        case "epub": screen.openDownloads("exportEpub", item); break
        case "category": screen.openAssign(item.key); break
        case "edit": screen.openEdit(item.key); break
        case "remove":
            confirmRemove.removeKey = item.key
            // The novel's own title, as the notice after it says, not a translation the card may show.
            confirmRemove.removeTitle = item.displayTitle
            confirmRemove.open()
            break
        }
    }
    property var downloadsOpener: null
    function openDownloads(what, item) {
        if (!downloadsOpener) {
            const component = Qt.createComponent(NovelEditDoor.downloads, Component.PreferSynchronous, screen)
            if (component.status !== Component.Ready)
                return
            downloadsOpener = component.createObject(screen)
        }
        downloadsOpener[what](screen, item.key, item.displayTitle || item.title, item.chapterCount || 0)
    }

    DesktopMenu {
        id: itemMenu
        objectName: "libraryItemMenu"
        property var item: ({})
    }
    // The status picker: for one novel (its present status marked; picking it again changes nothing) or for the
    // selection (the counts per status; a pick clears the selection and applies to all of it).
    ReadingStatusSheet {
        id: statusSheet
        objectName: "libraryStatusSheet"
        property var keys: []
        property bool forSelection: false
        onPicked: status => {
            if (!screen.c)
                return
            if (forSelection)
                screen.c.selection.setStatus(status)
            else if (status !== current)
                screen.c.setStatusWithUndo(keys, status)
        }
    }
    function openStatusSheet(keys, current) {
        statusSheet.keys = keys
        statusSheet.forSelection = false
        statusSheet.count = 1
        statusSheet.current = current
        statusSheet.counts = ({})
        statusSheet.open()
    }
    function openSelectionStatusSheet() {
        statusSheet.forSelection = true
        statusSheet.count = c.selection.count
        statusSheet.counts = c.selection.statusCounts()
        // One selected novel: its own status is the present one.
        const present = Object.keys(statusSheet.counts)
        statusSheet.current = present.length === 1 ? present[0] : ""
        statusSheet.open()
    }
    property Component editOpener: null
    function openEdit(key) {
        if (!editOpener)
            editOpener = Qt.createComponent(NovelEditDoor.opener, Component.PreferSynchronous, screen)
        if (editOpener.status !== Component.Ready)
            return
        editOpener.createObject(screen, { novelKey: key }).open()
    }
    function openAssign(key) {
        categorySheet.sheet = c.categories.openAssignSheet(key, null)
        categorySheet.open()
    }

    function openAddPanel() { addPanel.open() }
    LibraryAddPanel {
        id: addPanel
        objectName: "libraryAddPanel"
        parent: Overlay.overlay
    }

    function openGroup(key) {
        const sheet = c.sheets.openGroupSheet(key, null)
        if (!sheet)
            return
        groupSheet.sheet = sheet
        groupSheet.open()
    }
    ShelfGroupSheetView {
        id: groupSheet
        objectName: "libraryGroupSheet"
        parent: Overlay.overlay
        onClosed: sheet = null
    }

    // From the arrange chip the popup grows out of it and takes the shelf's width for its columns.
    // A novel's own "Move…" arranges the novels alone, also on the mixed shelf (novelsOnly).
    function openArrange(pickKey) { openArrangeFrom(pickKey, null) }
    function openArrangeFrom(pickKey, originItem, novelsOnly) {
        arrangePopup.model = novelsOnly === true ? c.sheets.openNovelArrange(null) : c.sheets.openArrange(null)
        if (pickKey)
            arrangePopup.model.pick(pickKey)
        arrangePopup.origin = originItem ? DesktopMenuAnchors.anchorOf(originItem) : null
        // The shelf list lives inside its loader, out of this scope: the loader has the shelf's width.
        arrangePopup.shelfWidth = originItem ? shelfLoader.width : 0
        arrangePopup.open()
    }
    ShelfArrangePopup {
        id: arrangePopup
        objectName: "libraryArrangePopup"
        parent: Overlay.overlay
        onClosed: {
            model = null
            if (screen.c)
                screen.c.sheets.arrangeClosed()
        }
    }
    Connections {
        target: arrangePopup.model
        function onFailed(message) { screen.showSnack(AppLocalizations.of.tr("libraryUpdateFailed", message)) }
    }

    CategoryManageSheet {
        id: manageSheet
        objectName: "libraryManageSheet"
        parent: Overlay.overlay
        onClosed: manager = null
    }
    CategorySheetView {
        id: categorySheet
        objectName: "libraryCategorySheet"
        parent: Overlay.overlay
        onClosed: sheet = null
        onCreateRequested: screen.openCategoryManager()
        onSaveFailed: message => screen.showSnack(AppLocalizations.of.tr("libraryUpdateFailed", message))
    }

    SortFilterSheetView {
        id: sortSheet
        objectName: "librarySortSheet"
        parent: Overlay.overlay
        onClosed: sheet = null
    }

    // Back with a selection clears it; the next back may pop. A window shortcut fires wherever its item is, so it
    // listens only while the shelf is shown with a selection: under a page pushed over it (the reader, the
    // see-through search) Escape belongs to that page.
    Shortcut {
        sequences: [StandardKey.Cancel, "Back"]
        enabled: screen.visible && screen.c !== null && screen.c.selection.active
        onActivated: if (screen.c) screen.c.handleBack()
    }

    // Beneath a page (the reader) the shelf costs nothing; it catches up when it shows again.
    Binding { target: screen.c; property: "shown"; value: screen.visible; when: screen.c !== null }

    // The rows of the shelf list: grid rows of `columnCount` items, list rows of one item, or one row per status.
    readonly property var rows: {
        if (!c || c.state !== "content")
            return []
        if (c.viewMode === "status")
            return c.statusRows.map(r => ({ kind: r.folded ? "folded" : "status", row: r }))
        // Sorted by source: each run of one source under its header.
        const groups = c.sourceGroups.length > 0 ? c.sourceGroups : [{ items: c.items }]
        const out = []
        for (const group of groups) {
            if (group.title !== undefined)
                out.push({ kind: "sourceHeader", title: group.title, count: group.items.length })
            const items = group.items
            if (c.viewMode === "list") {
                for (const i of items)
                    out.push({ kind: "list", item: i })
                continue
            }
            // A shelf that holds a book or a cloud slot keeps room for their larger meta line (10 against 9).
            const meta = items.some(i => i.book || i.remote) ? 10 : 9
            for (let i = 0; i < items.length; i += columnCount)
                out.push({ kind: "grid", items: items.slice(i, i + columnCount), meta: meta })
        }
        return out
    }

    Rectangle { anchors.fill: parent; color: AppColors.background }

    // ---- loading / error / empty library ----
    AccentSpinner {
        objectName: "libraryLoading"
        anchors.centerIn: parent
        width: 36
        height: 36
        visible: screen.c !== null && screen.c.state === "loading"
    }
    Column {
        objectName: "libraryLoadError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 420)
        // The text and, 12 below it, the retry button: nothing else.
        spacing: 12
        visible: screen.unavailable || (screen.c !== null && screen.c.state === "error")
        Text {
            objectName: "libraryLoadErrorText"
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: AppLocalizations.of.tr("libraryErrorLoading")
            font.pixelSize: 15
            color: AppColors.textMuted
        }
        Button {
            objectName: "libraryLoadErrorRetry"
            highlighted: true
            topInset: 0; bottomInset: 0 // the face 12 below the text, not the style's insets further
            height: 36 // the style's face height; without the insets the item is the face
            font.capitalization: Font.MixedCase
            anchors.horizontalCenter: parent.horizontalCenter
            visible: screen.c !== null
            text: AppLocalizations.of.tr("commonRetry")
            onClicked: screen.c.retry()
        }
    }
    LibraryEmptyState {
        objectName: "libraryEmptyState"
        anchors.fill: parent
        anchors.topMargin: toolbar.height
        // Its invitation or add button at the bottom stays above the floating dock.
        anchors.bottomMargin: screen.chromeInset
        visible: screen.c !== null && (screen.c.state === "empty" || (screen.c.state === "books" && !screen.booksShown))
        mixed: screen.c !== null && screen.c.shelfKind === "all"
        onDoorRequested: door => {
            addPanel.door = door
            addPanel.open()
        }
    }

    // While the shelf kind is books, the library shows the Books shelf itself beneath its own toolbar, whose
    // search then opens and closes the books' search.
    readonly property var booksTab: booksShelf.item
    readonly property bool booksShown: booksTab !== null
    Loader {
        id: booksShelf
        objectName: "libraryBooksShelf"
        anchors.fill: parent
        anchors.topMargin: toolbar.height
        active: screen.c !== null && screen.c.state === "books" && screen.c.booksShelf.toString().length > 0
        source: active ? screen.c.booksShelf : ""
        onLoaded: item.inLibrary = true
    }

    DesktopShelfToolbar {
        id: toolbar
        anchors.left: parent.left; anchors.right: parent.right; anchors.top: parent.top
        z: 2
        title: screen.c ? screen.c.toolbarTitle : AppLocalizations.of.tr("paletteGroupLibrary")
        capsule: screen.c ? screen.c.toolbarCapsule : ""
        offerLamp: true
        searchActive: screen.booksShown ? screen.booksTab.controller.searchActive
                                        : screen.c !== null && screen.c.filters.searchActive
        offerAdd: screen.booksShown ? !screen.booksTab.controller.selection.active
                                    : screen.c === null || !screen.c.selection.active
        onCapsuleTapped: screen.c.filters.showAllKinds()
        onSearchToggled: {
            if (screen.booksShown)
                screen.booksTab.controller.toggleSearch()
            else if (screen.c)
                screen.c.filters.toggleSearch()
        }
        onAddTapped: screen.openAddPanel()
    }

    // ---- the shelf ----
    // A pull at the top of the shelf asks for new chapters and brings the account's library in step.
    PullActions {
        id: shelfPull
        objectName: "shelfPull"
        anchors.fill: shelfLoader
        flickable: shelfLoader.item
        refreshEnabled: screen.c !== null && screen.c.state === "content"
        refreshes: screen.c
    }
    Loader {
        id: shelfLoader
        anchors.fill: parent
        anchors.topMargin: toolbar.height
        active: screen.c !== null
        sourceComponent: Component {
    TopHeldListView {
        id: shelf
        objectName: "libraryShelf"
        visible: screen.c.state === "content"
        model: screen.rows
        currentIndex: -1
        highlightFollowsCurrentItem: false
        reuseItems: true
        boundsBehavior: Flickable.DragOverBounds
        // Each new set of rows (every letter typed into the search narrows the shelf) makes the first row
        // current, and the view hands its current row the focus. No row takes keys: the search field above
        // keeps typing.
        onCurrentItemChanged: {
            if (currentItem && currentItem.activeFocus && headerItem && headerItem.searchBox.visible)
                headerItem.searchBox.takeKeys()
        }
        header: LibraryShelfHeader {
            width: shelf.width
            c: screen.c
            sidePad: screen.sidePad
            novelsSelecting: screen.novelsSelecting
            booksSelecting: screen.booksSelecting
            onSortRequested: screen.openSortSheet()
            onManageRequested: screen.openCategoryManager()
            onPickRequested: screen.pickRandom()
            onArrangeRequested: origin => screen.openArrangeFrom("", origin)
            onNovelLongPressed: item => screen.longPress(item)
            onGroupRequested: key => screen.openGroup(key)
            onBookLongPressed: book => screen.bookLongPress(book)
        }

        delegate: Loader {
            width: shelf.width
            required property var modelData
            sourceComponent: ({ grid: gridRow, list: listRow, status: statusRow, folded: foldedRow,
                                sourceHeader: sourceHeader })[modelData.kind]
            onLoaded: item.data0 = modelData
        }
        // The last row scrolls clear of the selection bar and of the shell's chrome (the dock, the pill).
        footer: Item { width: 1; height: 24 + (selectionBar.visible ? selectionBar.height : 0) + screen.chromeInset }

        // The category a swipe moved to, told to screen readers as an alert.
        Item {
            objectName: "libraryCategorySwipeAnnouncer"
            width: 1; height: 1
            Accessible.role: Accessible.AlertMessage
            Accessible.name: screen.c ? screen.c.categories.swipeAnnouncement : ""
            Accessible.ignored: Accessible.name === ""
        }
        // A horizontal swipe over the shelf moves to the neighbouring category (off while selecting).
        DragHandler {
            id: swipe
            target: null
            xAxis.enabled: true
            yAxis.enabled: false
            enabled: screen.c !== null && !screen.c.selection.active && screen.c.categories.railChips.length > 0
            onActiveChanged: {
                if (active)
                    return
                const direction = screen.c.categories.swipe(persistentTranslation.x, centroid.velocity.x,
                                                         Qt.application.layoutDirection === Qt.RightToLeft)
                // Past the first or last category the swipe belongs to the home tabs around the page.
                for (let p = screen.parent; direction !== 0 && p; p = p.parent) {
                    if (typeof p.overflow === "function") {
                        p.overflow(direction)
                        break
                    }
                }
            }
        }
    }
        }
    }

    Component {
        id: gridRow
        Item {
            property var data0
            objectName: "libraryGridRow"
            readonly property real metaFontSize: data0 && data0.meta ? data0.meta : 9
            // The shared cover grid's cell: a 2:3 cover over a caption for the row's meta line, 16 between rows.
            readonly property var cell: ComponentRules.coverGridCell(screen.shelfWidth, 12, 16, screen.columnCount, 0, true, metaFontSize, 1)
            readonly property real cellWidth: cell.cellWidth
            height: cell.cellHeight + 16
            Row {
                x: screen.sidePad
                spacing: 12
                Repeater {
                    model: data0 ? data0.items : []
                    Loader {
                        id: gridCell
                        required property var modelData
                        width: cellWidth
                        height: cell.cellHeight
                        sourceComponent: modelData.remote ? remoteGridCard : (modelData.book ? bookGridCard : novelGridCard)
                        Component {
                            id: novelGridCard
                            NovelCard {
                                item: gridCell.modelData
                                mode: "grid"
                                downloadedCount: screen.c.downloadCounts[gridCell.modelData.key] || 0
                                showRibbon: screen.c.showRibbons
                                selecting: screen.novelsSelecting
                                standBack: screen.booksSelecting
                                sourceTappable: true
                                onTapped: screen.c.tapNovel(gridCell.modelData.key)
                                onLongPressed: screen.longPress(gridCell.modelData)
                                onSourceTapped: host => screen.c.filters.focusSource(host)
                                onGroupTapped: screen.openGroup(gridCell.modelData.key)
                            }
                        }
                        Component {
                            id: remoteGridCard
                            RemoteSlot { row: gridCell.modelData; layout: "grid" }
                        }
                        Component {
                            id: bookGridCard
                            BookSlot { book: gridCell.modelData }
                        }
                    }
                }
            }
        }
    }
    Component {
        id: listRow
        Item {
            id: listCell
            property var data0
            readonly property var rowItem: data0 ? data0.item : ({})
            readonly property bool remote: !!rowItem.remote
            readonly property bool book: !!rowItem.book
            height: remote || book ? 102 : novelRow.height + 0.5
            RemoteSlot {
                active: listCell.remote
                anchors.fill: parent
                row: listCell.remote ? listCell.rowItem : ({})
                layout: "list"
            }
            // An imported book: its cover card beside its title and author.
            Row {
                visible: listCell.book
                x: screen.sidePad
                height: parent.height
                spacing: 14
                Item {
                    width: 56
                    height: 84
                    anchors.verticalCenter: parent.verticalCenter
                    clip: true
                    BookSlot {
                        active: listCell.book
                        width: 56
                        height: 84 + 60
                        book: listCell.book ? listCell.rowItem : ({})
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: listCell.width - 2 * screen.sidePad - 70
                    spacing: 4
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: listCell.rowItem.title || ""
                        elide: Text.ElideRight
                        font.family: AppTheme.serifFamily; font.pixelSize: 16
                        color: AppColors.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        visible: text.length > 0
                        text: listCell.rowItem.author || ""
                        elide: Text.ElideRight
                        font.pixelSize: 13
                        color: AppColors.textSecondary
                    }
                }
                TapHandler { onTapped: screen.c.tapBook(listCell.rowItem.key) }
            }
            Loader {
                id: novelRow
                active: listCell.data0 !== undefined && !listCell.remote && !listCell.book
                width: parent.width
                sourceComponent: NovelCard {
                    width: listCell.width
                    height: implicitHeight
                    item: listCell.rowItem
                    mode: "list"
                    downloadedCount: screen.c.downloadCounts[listCell.rowItem.key] || 0
                    showRibbon: screen.c.showRibbons
                    selecting: screen.novelsSelecting
                    standBack: screen.booksSelecting
                    onTapped: screen.c.tapNovel(item.key)
                    onLongPressed: screen.longPress(item)
                    onGroupTapped: screen.openGroup(item.key)
                }
            }
            Rectangle { visible: !listCell.remote; x: 86; width: parent.width - 86; height: 0.5; antialiasing: true; anchors.bottom: parent.bottom; color: AppColors.hairline }
        }
    }
    Component {
        id: statusRow
        StatusShelfRow {
            property var data0
            width: parent ? parent.width : 0
            status: data0 ? data0.row.status : ""
            items: data0 ? data0.row.items : []
            sidePad: screen.sidePad
            // A novel's card, or on the mixed shelf an imported book's.
            card: Item {
                id: statusCell
                property var item
                readonly property bool book: !!item && !!item.book
                height: 96 * 1.5 + ComponentRules.gridCaptionHeight(1, 9)
                Loader {
                    anchors.fill: parent
                    active: !!statusCell.item && !statusCell.book
                    sourceComponent: NovelCard {
                        item: statusCell.item
                        mode: "grid"
                        showRibbon: false
                        downloadedCount: screen.c.downloadCounts[item.key] || 0
                        selecting: screen.novelsSelecting
                        standBack: screen.booksSelecting
                        onTapped: screen.c.tapNovel(item.key)
                        onLongPressed: screen.longPress(item)
                        onGroupTapped: screen.openGroup(item.key)
                    }
                }
                BookSlot {
                    anchors.fill: parent
                    active: statusCell.book
                    book: statusCell.book ? statusCell.item : ({})
                }
            }
        }
    }
    Component {
        id: foldedRow
        StatusShelfFoldedRow {
            property var data0
            width: parent ? parent.width : 0
            statusKey: data0 ? data0.row.status : ""
            count: data0 ? data0.row.count : 0
            subtitle: data0 ? data0.row.subtitle : ""
            sidePad: screen.sidePad
            onOpened: data0 && data0.row.books ? screen.c.openBookStatusShelf(statusKey) : screen.c.openStatusShelf(statusKey)
        }
    }
    // The header of one source's run on a shelf sorted by source: the source, 8 further its count, 10 further a
    // rule to the end of the row.
    Component {
        id: sourceHeader
        Item {
            id: header
            property var data0
            height: 18 + 20 + 10
            Text {
                id: sourceTitle
                textFormat: Text.PlainText
                x: screen.sidePad
                y: 18
                height: 20
                verticalAlignment: Text.AlignVCenter
                width: Math.min(implicitWidth, Math.max(0, header.width - 2 * screen.sidePad - 48))
                text: header.data0 ? header.data0.title.toUpperCase() : ""
                elide: Text.ElideRight
                font.family: AppTheme.monoFamily; font.pixelSize: 11; font.letterSpacing: AppTheme.tracking(1, text)
                color: AppColors.text
            }
            Text {
                id: sourceCount
                textFormat: Text.PlainText
                anchors.left: sourceTitle.right
                anchors.leftMargin: 8
                y: 18
                height: 20
                verticalAlignment: Text.AlignVCenter
                text: header.data0 ? header.data0.count : ""
                font.family: AppTheme.monoFamily; font.pixelSize: 11
                color: AppColors.textSecondary
            }
            // The half-point rule as one device row at half the hairline's ink: a smoothed half-point line lands
            // between two rows wherever the shelf's rows above leave a fraction, and then all but vanishes.
            Rectangle {
                objectName: "sourceHeaderRule"
                anchors.left: sourceCount.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.rightMargin: screen.sidePad
                y: 18 + 10
                height: 1
                antialiasing: false
                color: Qt.rgba(AppColors.hairline.r, AppColors.hairline.g, AppColors.hairline.b, AppColors.hairline.a / 2)
            }
        }
    }

    // An imported book on the mixed shelf, drawn by the books area's card: a tap opens its page (or toggles it
    // while books are selected); a long press or a right click toggles it while selecting, else opens its menu
    // at the pointer.
    component BookSlot: Loader {
        id: bookSlot
        property var book: ({})
        source: screen.c ? screen.c.bookCard : ""
        // Stands back while novels are selected: faded, and deaf to input.
        opacity: screen.novelsSelecting ? 0.35 : 1
        enabled: !screen.novelsSelecting
        Behavior on opacity { NumberAnimation { duration: UiSwitches.animationsDisabled ? 0 : 160 } }
        onLoaded: {
            item.objectName = Qt.binding(() => "book:" + (bookSlot.book.key || ""))
            item.book = Qt.binding(() => bookSlot.book)
            if (item.showRibbon !== undefined)
                item.showRibbon = Qt.binding(() => screen.c !== null && screen.c.showRibbons)
            if (item.selectionMode !== undefined)
                item.selectionMode = Qt.binding(() => screen.booksSelecting)
            item.tapped.connect(() => screen.c.tapBook(bookSlot.book.key))
            item.longPressed.connect(() => screen.bookLongPress(bookSlot.book))
        }
    }
    function bookLongPress(book) {
        if (c.selection.active) {
            c.tapBook(book.key)
            return
        }
        if (bookActions.item)
            bookActions.item.openFor(book)
    }
    // The book's menu and sheets as on the Books tab; selecting and moving stay this shelf's own.
    Loader {
        id: bookActions
        objectName: "libraryBookActions"
        anchors.fill: parent
        z: 5
        source: screen.c ? screen.c.bookActions : ""
    }
    Connections {
        target: bookActions.item
        ignoreUnknownSignals: true
        function onSelectRequested(key) { screen.c.tapBook(key, true) }
        function onMoveRequested(key) { screen.openArrange(key) }
        function onSelectionDone() { screen.c.selection.clear() }
    }

    // A book of the account's shelf that lives on another device only: the book cloud's own card (a tap brings
    // the book here, a long press or right click opens its actions in the shared sheets).
    component RemoteSlot: Loader {
        id: remoteSlot
        property var row: ({})
        property string layout: "grid"
        source: screen.c ? screen.c.remoteCard : ""
        onLoaded: {
            item.objectName = Qt.binding(() => "remote:" + (remoteSlot.row.key || ""))
            item.row = Qt.binding(() => remoteSlot.row)
            item.layout = Qt.binding(() => remoteSlot.layout)
            item.gutter = screen.sidePad
            // The novel cards' texts are set in pixels of the same numbers the card sets in points.
            item.textScale = 0.75
        }
        Connections {
            target: remoteSlot.item
            ignoreUnknownSignals: true
            function onMenuRequested(bookKey) {
                if (remoteSheets.item)
                    remoteSheets.item.showMenu(remoteSlot.row)
            }
        }
    }
    Loader {
        id: remoteSheets
        objectName: "libraryRemoteSheets"
        source: screen.c ? screen.c.remoteSheets : ""
        onLoaded: {
            item.shelfRows = Qt.binding(() => screen.c ? screen.c.items : [])
            item.listening = Qt.binding(() => screen.visible)
        }
    }

    ShelfSelectionBar {
        id: selectionBar
        objectName: "librarySelectionBar"
        visible: screen.c !== null && screen.c.selection.active
        anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
        // Selected books get the Books tab's own actions, run by the books area over this shelf's selection.
        readonly property bool books: screen.c !== null && screen.c.selection.kind === "books"
        actions: [{ icon: "bookmark", label: AppLocalizations.of.tr("libraryStatStatus"), destructive: false },
                  { icon: books ? "folder" : "folder_open", label: AppLocalizations.of.tr("libraryAddToCategory"), destructive: false },
                  { icon: books ? "delete" : "delete_outline", label: AppLocalizations.of.tr("commonRemove"), destructive: true }]
        onTriggered: index => {
            if (books)
                screen.runBookSelection(index)
            else if (index === 0)
                screen.openSelectionStatusSheet()
            else if (index === 1)
                screen.openBulkCategories()
            else {
                confirmRemove.removeKey = ""
                confirmRemove.removeKeys = screen.c.selection.keys()
                confirmRemove.open()
            }
        }
    }

    function runBookSelection(index) {
        const actions = bookActions.item
        if (!actions)
            return
        const keys = c.selection.keys()
        if (index === 0)
            actions.setSelectionStatus(keys)
        else if (index === 1)
            actions.assignSelectionCategories(keys)
        else
            actions.confirmRemoveSelection(keys)
    }

    LibraryRemoveConfirm {
        id: confirmRemove
        objectName: "libraryRemoveConfirm"
        controller: screen.c
        width: Math.min(screen.width - 48, 400)
    }

    // Short messages go to the application's notice host, so they stay when the shelf's page closes.
    function showSnack(message) {
        AppNotices.showText(message, 4000)
    }
    Connections {
        target: screen.c ? screen.c.sheets : null
        function onArrangeRequested() { screen.openArrange() }
    }
}
