import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Books
import Velmora.BookIntake
import Velmora.Library
import Velmora.Shortcuts

// The Books tab: a header with the add button, the search field and the view switch, the format pills, the
// imports in progress, the featured book and the shelf in a grid or a list; the empty (with its import and
// free-libraries actions), loading and error views; in selection mode a header with close, the count and
// select all, and a bar with status, category and remove. Every value comes from the controller.
Item {
    id: root
    property var args
    // Shown inside the library screen, beneath the library's own toolbar; its sort sheet offers the shelf kind.
    property bool inLibrary: false
    property BooksTabController controller: BooksTabController {}
    // Beneath another tab or a page (the reader) the tab costs nothing; it catches up when it shows again.
    Binding { target: root.controller; property: "shown"; value: root.visible }
    // The sidebar beside the Books tab lists the categories with the books in each, as this tab's rail counts them.
    function publishRail() {
        if (!root.inLibrary)
            LibraryCollectionsDoor.publishBooks(root.controller.rail.chips)
    }
    Component.onCompleted: publishRail()
    Connections {
        target: root.controller.rail
        function onChanged() { root.publishRail() }
    }
    readonly property bool narrow: width < 600
    readonly property real gutter: narrow ? 16 : 24

    Rectangle { anchors.fill: parent; color: AppColors.background }

    BooksSortSheet {
        id: sortSheet
        objectName: "booksSortSheet"
        controller: root.controller
        inLibrary: root.inLibrary
        onArrangeRequested: shelfSheets.openArrange("")
    }
    BookCustomizeSheet { id: customizeSheet; objectName: "booksCustomizeSheet" }
    BookStatusSheet { id: statusSheet; objectName: "booksStatusSheet"; controller: root.controller }
    // The same show as the library's, with this tab's books.
    ShelfPickView {
        id: pickOverlay
        objectName: "booksPickOverlay"
        controller: root.controller
        onRead: key => root.controller.actOnPick(key)
        onOpened2: key => root.controller.openDetail(key)
    }
    BookShelfSheets {
        id: shelfSheets
        objectName: "booksShelfSheets"
        controller: root.controller
        onArrangeClosed: sortSheet.arrangeClosed()
    }
    RemoteBookSheet {
        id: remoteSheets
        objectName: "remoteBookSheets"
        shelfRows: root.controller.shelf
        listening: root.visible
    }

    // A tap opens the book's page, or toggles it while selecting; a long press or secondary click toggles
    // while selecting, else opens the book's actions at the pointer.
    // An empty shelf's message sits in the middle of the body, or below the import cards while there are some.
    function belowImports(height, area) {
        const centred = (area - height) / 2
        const cards = imports.visible && imports.height > 0 ? imports.y + imports.height + 24 - flick.contentY : 0
        return Math.max(centred, cards)
    }

    function tap(key) {
        if (controller.selection.active)
            controller.selection.toggle(key)
        else
            controller.openDetail(key)
    }
    function longPress(key) {
        if (controller.selection.active) {
            controller.selection.toggle(key)
            return
        }
        openActions(key)
    }
    function openActions(key) {
        const book = controller.bookFor(key)
        if (book.key !== undefined)
            itemMenu.openFor(book)
    }

    // The book's actions; what they open are this tab's sheets.
    BookItemMenu {
        id: itemMenu
        objectName: "booksItemMenu"
        controller: root.controller
        onStatusRequested: book => statusSheet.openFor([book.key], book.status, false)
        onSelectRequested: key => root.controller.selection.toggle(key)
        onMoveRequested: key => shelfSheets.openArrange(key)
        onEditRequested: book => customizeSheet.openFor(book.key, book.importedTitle)
        onCategoriesRequested: key => shelfSheets.openCategories(key)
        onRemoveRequested: book => {
            removeDialog.keys = [book.key]
            removeDialog.selection = false
            removeDialog.open()
        }
    }
    // Removing asks first; only "Remove" removes. One book, or the selection (then the count, and the
    // selection is cleared before anything is deleted).
    BookRemoveDialog {
        id: removeDialog
        objectName: "booksRemoveDialog"
        onAccepted: {
            if (selection) {
                // The books selected when the dialog opened, whatever the selection became meanwhile.
                root.controller.selection.clear()
                root.controller.removeBooks(keys)
            } else {
                root.controller.removeBook(keys[0])
            }
        }
    }
    function confirmRemoveSelected() {
        removeDialog.keys = controller.selection.keys()
        removeDialog.selection = true
        removeDialog.open()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The shelf's toolbar: its title, the search toggle (closing clears the text), the bell and, while
        // nothing is selected, "Add a book".
        DesktopShelfToolbar {
            id: toolbar
            objectName: "booksToolbar"
            visible: !root.inLibrary
            Layout.fillWidth: true
            title: AppLocalizations.of.tr("libraryShelfKindBooks")
            searchActive: root.controller.searchActive
            offerAdd: !root.controller.selection.active
            addLabel: AppLocalizations.of.tr("booksAddBook")
            onSearchToggled: root.controller.toggleSearch()
            onAddTapped: BookIntake.showImportSheet()
            // The button's tooltip names the key that does the same.
            ShortcutTooltip {
                objectName: "booksAddBookTip"
                parent: toolbar.addButton
                visible: toolbar.addButton.hovered
                message: AppLocalizations.of.tr("booksAddBook")
                actionId: "app.import_book"
            }
        }

        // The header: the counter line with the sort button, then the title.
        ColumnLayout {
            objectName: "booksHeader"
            visible: !root.controller.showEmpty && !root.controller.selection.active
            Layout.fillWidth: true
            Layout.leftMargin: root.gutter
            Layout.rightMargin: root.gutter
            Layout.topMargin: 8
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Text {
                    textFormat: Text.PlainText
                    objectName: "booksHeaderCounter"
                    Layout.fillWidth: true
                    text: root.controller.headerCounter
                    elide: Text.ElideRight
                    font.family: AppTheme.monoFamily; font.pixelSize: 11; font.letterSpacing: AppTheme.tracking(1.2, text)
                    color: AppColors.textMuted
                }
                Rectangle {
                    objectName: "booksSortButton"
                    width: 36; height: 36; radius: 10
                    color: AppColors.surfaceRaised
                    border.width: 0.5
                    border.color: AppColors.hairline
                    AppIcon { anchors.centerIn: parent; name: "sort"; size: 18; color: AppColors.text }
                    TapHandler { onTapped: sortSheet.openWithCurrent() }
                    HoverHandler { id: sortHover; cursorShape: Qt.PointingHandCursor }
                    ToolTip.visible: sortHover.hovered
                    ToolTip.text: AppLocalizations.of.tr("librarySortTitle")
                    Accessible.role: Accessible.Button
                    Accessible.name: AppLocalizations.of.tr("librarySortTitle")
                    Accessible.onPressAction: sortSheet.openWithCurrent()
                }
            }
            Text {
                objectName: "booksHeaderTitle"
                Layout.fillWidth: true
                textFormat: Text.StyledText
                text: ComponentRules.plainForAutoText(AppLocalizations.of.tr("booksYourImportsLine1"))
                      + "<i><font color=\"" + AppColors.accent + "\">"
                      + ComponentRules.plainForAutoText(AppLocalizations.of.tr("booksYourImportsLine2")) + "</font></i>"
                font.family: AppTheme.serifFamily
                font.pixelSize: 30
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 16
                elide: Text.ElideRight
                color: AppColors.text
            }
        }

        // While selecting, the header gives way to the selection's own: close, the count and "Select All"
        // (every book the shelf lists now, after the search).
        RowLayout {
            objectName: "booksSelectionHeader"
            visible: root.controller.selection.active
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            Layout.leftMargin: root.gutter
            Layout.rightMargin: root.gutter
            spacing: 12
            ToolButton {
                objectName: "booksSelectionClose"
                contentItem: AppIcon { name: "close"; size: 20; color: AppColors.textSecondary }
                onClicked: root.controller.selection.clear()
                Accessible.name: AppLocalizations.of.tr("commonCancel")
            }
            Text {
                textFormat: Text.PlainText
                objectName: "booksSelectionCount"
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: AppLocalizations.of.tr("librarySelectionCount", root.controller.selection.count)
                font.family: AppTheme.serifFamily; font.pixelSize: 26
                color: AppColors.text
            }
            Button {
                id: selectAllButton
                objectName: "booksSelectAll"
                flat: true
                font.capitalization: Font.MixedCase
                enabled: root.controller.books.some(book => !book.selected)
                text: AppLocalizations.of.tr("booksSelectAll")
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: selectAllButton.text
                    font: selectAllButton.font
                    color: selectAllButton.enabled ? AppColors.accentText : AppColors.textMuted
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.controller.selection.selectAll()
            }
        }

        // The search box of the shelf's header, made afresh at each opening (so it starts from the query, empty
        // after a close); its close icon empties it first, then ends the search.
        Loader {
            active: root.controller.searchActive && !root.controller.showEmpty
            visible: active
            Layout.fillWidth: true
            Layout.leftMargin: root.gutter
            Layout.rightMargin: root.gutter
            Layout.topMargin: 10
            sourceComponent: InlineSearchField {
                id: search
                objectName: "booksSearchField"
                hint: AppLocalizations.of.tr("booksSearchHint")
                initialText: root.controller.searchQuery
                onTextEdited: text => root.controller.searchQuery = text
                onCloseRequested: if (root.controller.searchActive) root.controller.toggleSearch()
                Keys.onEscapePressed: if (root.controller.searchActive) root.controller.toggleSearch()
            }
        }

        // The categories, as on the library's shelf; a swipe over the shelf moves between them.
        CategoryChipRail {
            objectName: "booksCategoryRail"
            visible: !root.controller.showEmpty && chips.length > 0
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? 36 + 16 : 0
            chips: root.controller.rail.chips
            sidePad: root.gutter
            onPicked: id => root.controller.rail.select(id)
            onManage: shelfSheets.openManager()
        }

        // The chosen formats, one pill each (a tap takes it out of the filter); "Clear" with two or more.
        ListView {
            objectName: "booksFormatPills"
            visible: root.controller.filters.formatPills.length > 0 && !root.controller.showEmpty
            Layout.fillWidth: true
            Layout.preferredHeight: 28
            orientation: ListView.Horizontal
            boundsBehavior: Flickable.StopAtBounds
            // a row that fits takes no drags from the category swipe around it
            interactive: contentWidth > width
            clip: true
            Layout.leftMargin: root.gutter
            Layout.rightMargin: root.gutter
            Layout.topMargin: 10
            spacing: 8
            model: root.controller.filters.formatPills
            delegate: Rectangle {
                required property var modelData
                objectName: modelData.clear ? "booksFormatPillClear" : "booksFormatPill_" + modelData.format
                height: 28
                width: pillRow.implicitWidth + 22
                radius: 14
                color: modelData.clear ? "transparent" : Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.14)
                border.width: modelData.clear ? 0.5 : 1
                border.color: modelData.clear ? AppColors.border : AppColors.accent
                Row {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: 5
                    AppIcon { visible: !modelData.clear; name: "description"; size: 13; color: AppColors.accentText; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.label
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 11
                        color: modelData.clear ? AppColors.textSecondary : AppColors.accentText
                    }
                    AppIcon { visible: !modelData.clear; name: "close"; size: 13; color: AppColors.accentText; anchors.verticalCenter: parent.verticalCenter }
                }
                TapHandler { onTapped: modelData.clear ? root.controller.filters.clearFormats() : root.controller.filters.toggleFormat(modelData.format) }
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
            }
            SideScrollDrag {}
        }

        // The hidden statuses, one pill each; a tap shows that status again.
        ListView {
            objectName: "booksStatusPills"
            visible: root.controller.filters.statusPills.length > 0 && !root.controller.showEmpty
            Layout.fillWidth: true
            Layout.preferredHeight: 28
            orientation: ListView.Horizontal
            boundsBehavior: Flickable.StopAtBounds
            // a row that fits takes no drags from the category swipe around it
            interactive: contentWidth > width
            clip: true
            Layout.leftMargin: root.gutter
            Layout.rightMargin: root.gutter
            Layout.topMargin: 10
            spacing: 8
            model: root.controller.filters.statusPills
            delegate: Rectangle {
                id: statusPill
                required property string modelData
                objectName: "booksStatusPill_" + modelData
                height: 28
                width: hidingRow.implicitWidth + 22
                radius: 14
                color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.14)
                border.width: 1
                border.color: AppColors.accent
                Row {
                    id: hidingRow
                    anchors.centerIn: parent
                    spacing: 6
                    AppIcon { name: "visibility_off"; size: 14; color: AppColors.accentText; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: AppLocalizations.of.tr("libraryStatusHiding", LibraryRules.statusFilterLabel(statusPill.modelData))
                        font.pixelSize: 9
                        color: AppColors.accentText
                    }
                    AppIcon { name: "close"; size: 14; color: AppColors.accentText; anchors.verticalCenter: parent.verticalCenter }
                }
                MouseArea { anchors.fill: parent; onClicked: root.controller.filters.showStatus(statusPill.modelData) }
                Accessible.role: Accessible.Button
                Accessible.name: AppLocalizations.of.tr("libraryStatusHiding", LibraryRules.statusFilterLabel(statusPill.modelData))
            }
            SideScrollDrag {}
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8

            StyledBusyIndicator { anchors.centerIn: parent; running: root.controller.loading; visible: running }

            // The shelf could not be read: a retry reads it again.
            Column {
                objectName: "booksLoadError"
                anchors.centerIn: parent
                width: Math.min(parent.width - 64, 420)
                spacing: 14
                visible: root.controller.error.length > 0
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: AppLocalizations.of.tr("booksCouldNotLoadImports")
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: AppColors.textMuted
                }
                AccentButton {
                    objectName: "booksLoadRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: AppLocalizations.of.tr("commonRetry")
                    onClicked: root.controller.retryLoad()
                }
            }

            // Nothing at all on the shelf.
            BooksEmptyView {
                objectName: "booksEmptyView"
                anchors.fill: parent
                visible: root.controller.showEmpty
                pageWidth: root.width
                gutter: root.gutter
            }

            // A filter that hides every book says so and offers to show them again (the search has its own line).
            Column {
                objectName: "booksFilteredEmpty"
                readonly property bool byStatus: root.controller.filters.statusPills.length > 0
                anchors.horizontalCenter: parent.horizontalCenter
                y: root.belowImports(height, parent.height)
                z: 1 // above the import cards' list, which fills the body
                width: Math.min(parent.width - 64, 420)
                spacing: 10
                visible: !root.controller.loading && !root.controller.showEmpty && root.controller.error.length === 0
                         && root.controller.shelf.length === 0 && !root.controller.hasFeatured
                         && root.controller.searchQuery.trim().length === 0
                         && (byStatus || root.controller.filters.formats.length > 0)
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: parent.byStatus ? "bookmark_border" : "description"
                    size: 32
                    color: AppColors.textMuted
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: AppLocalizations.of.tr(parent.byStatus ? "libraryStatusFilterEmpty" : "libraryFilterEmpty")
                    color: AppColors.textMuted
                }
                Button {
                    objectName: "booksFilteredEmptyShowAll"
                    anchors.horizontalCenter: parent.horizontalCenter
                    flat: true
                    font.capitalization: Font.MixedCase
                    text: AppLocalizations.of.tr(parent.byStatus ? "libraryStatusFilterShowAll" : "libraryFilterShowAll")
                    onClicked: parent.byStatus ? root.controller.filters.clearStatuses() : root.controller.filters.clearFormats()
                }
            }

            // A chosen category without books (nor any filter or search that could be the reason).
            Column {
                objectName: "booksEmptyCategory"
                readonly property bool loose: root.controller.rail.selectedId === "__uncategorized__"
                anchors.horizontalCenter: parent.horizontalCenter
                y: root.belowImports(height, parent.height)
                z: 1 // above the import cards' list, which fills the body
                width: Math.min(parent.width - 64, 420)
                spacing: 10
                visible: !root.controller.loading && !root.controller.showEmpty && root.controller.error.length === 0
                         && root.controller.shelf.length === 0 && !root.controller.hasFeatured
                         && root.controller.searchQuery.trim().length === 0
                         && root.controller.filters.statusPills.length === 0 && root.controller.filters.formats.length === 0
                         && root.controller.rail.selectedId.length > 0
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: parent.loose ? "check_circle" : "folder_open"
                    size: 32
                    color: AppColors.textMuted
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: parent.loose ? AppLocalizations.of.tr("libraryUncategorizedEmpty")
                                       : AppLocalizations.of.tr("libraryCategoryEmptyState", root.controller.rail.selectedName)
                    color: AppColors.text
                }
                Text {
                    textFormat: Text.PlainText
                    visible: !parent.loose
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: AppLocalizations.of.tr("booksCategoryEmptyHint")
                    color: AppColors.textMuted
                }
            }

            // A search that matches nothing (imports running keep the empty view away too).
            Column {
                objectName: "booksNoMatches"
                anchors.horizontalCenter: parent.horizontalCenter
                y: root.belowImports(height, parent.height)
                z: 1 // above the import cards' list, which fills the body
                width: Math.min(parent.width - 64, 420)
                spacing: 10
                visible: !root.controller.loading && !root.controller.showEmpty && root.controller.error.length === 0
                         && root.controller.shelf.length === 0 && root.controller.searchQuery.trim().length > 0
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "search_off"
                    size: 32
                    color: AppColors.textMuted
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "booksNoMatchesText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: AppLocalizations.of.tr("booksNoMatches", root.controller.searchQuery.trim())
                    color: AppColors.text
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "booksNoMatchesHint"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: AppLocalizations.of.tr("libraryTryDifferentSearch")
                    color: AppColors.textMuted
                }
            }

            Flickable {
                id: flick
                objectName: "booksFlick"
                anchors.fill: parent
                visible: !root.controller.loading && !root.controller.showEmpty && root.controller.error.length === 0
                         && (root.controller.shelf.length > 0 || root.controller.hasFeatured
                             || imports.cardCount > 0 || imports.jobCardCount > 0)
                // Room below the last row for the selection bar floating over the shelf.
                contentHeight: content.implicitHeight + 24 + (root.controller.selection.active ? selectionBar.implicitHeight : 0)
                clip: true
                // The category a swipe moved to, told to screen readers as an alert.
                Item {
                    objectName: "booksCategorySwipeAnnouncer"
                    width: 1; height: 1
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: root.controller.rail.swipeAnnouncement
                    Accessible.ignored: Accessible.name === ""
                }
                // A horizontal swipe over the shelf moves to the neighbouring category (off while selecting);
                // past the first or last it belongs to the home tabs around the page.
                DragHandler {
                    objectName: "booksCategorySwipe"
                    target: null
                    xAxis.enabled: true
                    yAxis.enabled: false
                    enabled: !root.controller.selection.active && root.controller.rail.chips.length > 0
                    onActiveChanged: {
                        if (active)
                            return
                        const direction = root.controller.rail.swipe(persistentTranslation.x, centroid.velocity.x,
                                                                     Qt.application.layoutDirection === Qt.RightToLeft)
                        for (let p = root.parent; direction !== 0 && p; p = p.parent) {
                            if (typeof p.overflow === "function") {
                                p.overflow(direction)
                                break
                            }
                        }
                    }
                }
                ColumnLayout {
                    id: content
                    width: flick.width
                    spacing: 12

                    // Imports running, waiting or just ended: one card each (nothing while there are none).
                    BookImportsInProgress {
                        id: imports
                        objectName: "booksImportsInProgress"
                        cardGap: 10 // the Books tab sets its import cards 10 apart
                        Layout.fillWidth: true
                        Layout.leftMargin: root.gutter
                        Layout.rightMargin: root.gutter
                        Layout.preferredHeight: implicitHeight
                    }

                    // The featured book: the one read most recently. A tap opens its page, the button reads or
                    // plays on; while selecting each of them toggles it.
                    FeaturedBookCard {
                        objectName: "booksFeaturedCard"
                        book: root.controller.featured
                        selecting: root.controller.selection.active
                        visible: root.controller.hasFeatured
                        Layout.fillWidth: true
                        Layout.leftMargin: root.gutter
                        Layout.rightMargin: root.gutter
                        Layout.preferredHeight: implicitHeight
                        onTapped: root.tap(book.key)
                        onLongPressed: root.longPress(book.key)
                        onResumed: selecting ? root.controller.selection.toggle(book.key) : root.controller.openBook(book.key)
                    }

                    // The shelf bar: "YOUR SHELF", the random pick (two books or more, nothing selected), the
                    // arrange chip (two own books or more on the shelf), the covers-per-row button in the grid and
                    // the view switch.
                    Item {
                        id: shelfBar
                        objectName: "booksShelfBar"
                        readonly property int ownOnShelf: root.controller.shelf.filter(card => !card.remote).length
                        visible: root.controller.shelf.length > 0
                        Layout.fillWidth: true
                        Layout.preferredHeight: 12 + 32
                        Text {
                            textFormat: Text.PlainText
                            x: root.gutter
                            y: 12
                            height: 32
                            verticalAlignment: Text.AlignVCenter
                            text: AppLocalizations.of.tr("libraryYourShelf")
                            font.family: AppTheme.monoFamily; font.pixelSize: 11; font.letterSpacing: AppTheme.tracking(1.2, text)
                            color: AppColors.textMuted
                        }
                        Row {
                            anchors.right: parent.right
                            anchors.rightMargin: root.gutter
                            y: 12
                            spacing: 6
                            ShelfPickChip {
                                objectName: "booksPickButton"
                                visible: root.controller.books.length > 1 && !root.controller.selection.active
                                onTapped: pickOverlay.start()
                            }
                            ShelfArrangeChip {
                                objectName: "booksArrangeChip"
                                visible: shelfBar.ownOnShelf >= 2
                                onTapped: origin => shelfSheets.openArrangeFrom("", origin, shelfBar.width)
                            }
                            ShelfColumnsButton { objectName: "booksColumnsButton"; visible: root.controller.viewMode === "grid" }
                            ShelfViewToggle {
                                objectName: "booksViewToggle"
                                mode: root.controller.viewMode
                                onPicked: mode => root.controller.viewMode = mode
                            }
                        }
                    }

                    // By status: the statuses being read as rails of covers, the others one line each that
                    // opens their own page.
                    Column {
                        objectName: "booksStatusView"
                        visible: root.controller.viewMode === "status"
                        Layout.fillWidth: true
                        Repeater {
                            model: root.controller.viewMode === "status" ? root.controller.statusRows : []
                            delegate: Loader {
                                id: statusSlot
                                required property var modelData
                                width: flick.width
                                sourceComponent: modelData.folded ? foldedRow : railRow
                                Component {
                                    id: railRow
                                    StatusShelfRow {
                                        objectName: "booksStatusRow_" + statusSlot.modelData.status
                                        width: statusSlot.width
                                        status: statusSlot.modelData.status
                                        items: statusSlot.modelData.items
                                        metaFontSize: 10
                                        sidePad: root.gutter
                                        card: Component {
                                            Item {
                                                id: railCell
                                                property var item
                                                BookGridCard {
                                                    anchors.fill: parent
                                                    book: railCell.item || ({})
                                                    selectionMode: root.controller.selection.active
                                                    onTapped: root.tap(railCell.item.key)
                                                    onLongPressed: root.longPress(railCell.item.key)
                                                }
                                            }
                                        }
                                    }
                                }
                                Component {
                                    id: foldedRow
                                    StatusShelfFoldedRow {
                                        objectName: "booksStatusFolded_" + statusSlot.modelData.status
                                        width: statusSlot.width
                                        statusKey: statusSlot.modelData.status
                                        count: statusSlot.modelData.count
                                        sidePad: root.gutter
                                        onOpened: root.controller.openStatusShelf(statusSlot.modelData.status)
                                    }
                                }
                            }
                        }
                    }

                    Grid {
                        id: grid
                        objectName: "booksGrid"
                        visible: root.controller.viewMode === "grid"
                        readonly property real available: flick.width - 2 * root.gutter
                        // The shelf's covers per row, or the count the width adapts to; each cell a 2:3 cover
                        // over a caption sized for 10-point meta text.
                        readonly property var cell: ComponentRules.coverGridCell(available, 12, 16, ShelfColumns.columns, 0, true, 10, 1)
                        readonly property int gridColumns: cell.columns
                        readonly property real cellWidth: cell.cellWidth
                        Layout.fillWidth: true
                        Layout.leftMargin: root.gutter
                        Layout.rightMargin: root.gutter
                        columns: gridColumns
                        columnSpacing: 12
                        rowSpacing: 16
                        Repeater {
                            model: root.controller.viewMode === "grid" ? root.controller.shelfModel : []
                            delegate: Item {
                                id: gridSlot
                                required property var modelData
                                width: grid.cellWidth
                                height: grid.cell.cellHeight
                                BookGridCard {
                                    visible: !gridSlot.modelData.remote
                                    anchors.fill: parent
                                    book: gridSlot.modelData.remote ? ({}) : gridSlot.modelData
                                    selectionMode: root.controller.selection.active
                                    showRibbon: LibraryShelfSwitches.showRibbons
                                    onTapped: root.tap(gridSlot.modelData.key)
                                    onLongPressed: root.longPress(gridSlot.modelData.key)
                                }
                                Loader {
                                    active: !!gridSlot.modelData.remote
                                    anchors.fill: parent
                                    sourceComponent: RemoteBookCard {
                                        objectName: "remote:" + gridSlot.modelData.key
                                        row: gridSlot.modelData
                                        layout: "grid"
                                        onMenuRequested: remoteSheets.showMenu(gridSlot.modelData)
                                    }
                                }
                            }
                        }
                    }

                    ColumnLayout {
                        objectName: "booksList"
                        visible: root.controller.viewMode === "list"
                        Layout.fillWidth: true
                        spacing: 0
                        Repeater {
                            id: booksListRows
                            model: root.controller.viewMode === "list" ? root.controller.shelfModel : []
                            delegate: Item {
                                id: listSlot
                                required property var modelData
                                required property int index
                                Layout.fillWidth: true
                                Layout.preferredHeight: 102
                                Loader {
                                    anchors.fill: parent
                                    sourceComponent: listSlot.modelData.remote ? remoteRow : ownRow
                                }
                                // Between two rows, a hairline that starts past the list cover.
                                Rectangle {
                                    objectName: "booksListRule"
                                    visible: listSlot.index < booksListRows.count - 1
                                    x: root.gutter + 86
                                    width: Math.max(0, parent.width - x - root.gutter)
                                    anchors.bottom: parent.bottom
                                    height: 0.5
                                    antialiasing: true
                                    color: AppColors.hairline
                                }
                                Component {
                                    id: ownRow
                                    ListCard {
                                        book: listSlot.modelData
                                        gutter: root.gutter
                                        selecting: root.controller.selection.active
                                        onTapped: root.tap(book.key)
                                        onLongPressed: root.longPress(book.key)
                                    }
                                }
                                Component {
                                    id: remoteRow
                                    RemoteBookCard {
                                        objectName: "remote:" + listSlot.modelData.key
                                        row: listSlot.modelData
                                        layout: "list"
                                        gutter: root.gutter
                                        height: 102
                                        onMenuRequested: remoteSheets.showMenu(listSlot.modelData)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        // Back while selecting clears the selection instead of leaving; only while the tab is shown, so a page
        // pushed over it keeps its own Escape.
    Shortcut {
        sequences: [StandardKey.Cancel, "Back"]
        enabled: root.visible && root.controller.selection.active
        onActivated: root.controller.selection.clear()
    }

    }

    // The bulk actions while books are selected: status, category and remove.
    ShelfSelectionBar {
        id: selectionBar
        objectName: "booksSelectionBar"
        visible: root.controller.selection.active
        anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
        actions: [{ icon: "bookmark", label: AppLocalizations.of.tr("libraryStatStatus"), destructive: false },
                  { icon: "folder", label: AppLocalizations.of.tr("libraryAddToCategory"), destructive: false },
                  { icon: "delete", label: AppLocalizations.of.tr("commonRemove"), destructive: true }]
        onTriggered: index => {
            if (index === 0)
                statusSheet.openFor(root.controller.selection.keys(), "", true)
            else if (index === 1)
                shelfSheets.openSelectionCategories()
            else
                root.confirmRemoveSelected()
        }
    }
}
