import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Library
import Velmora.Desktop

// The head of the library's shelf list, scrolling with it: the title line and the headline (or the selection
// header), the search field, the banners, the category rail, the active filters, the narrowed shelf's empty
// state, the featured card and the shelf bar. It shows its controller; what opens a sheet goes to the screen.
Column {
    id: shelfHeader
    property LibraryShelfController c: null
    property real sidePad: 20
    property bool novelsSelecting: false
    property bool booksSelecting: false
    readonly property alias searchBox: searchBox
    signal sortRequested()
    signal manageRequested()
    signal pickRequested()
    // From the arrange chip: the chip the popup grows out of.
    signal arrangeRequested(var origin)
    signal novelLongPressed(var item)
    signal groupRequested(string key)
    signal bookLongPressed(var book)
    spacing: 0

    // header: the title line and the headline, or the selection header
    Item {
        width: parent.width
        height: headerColumn.implicitHeight + 20
        Column {
            id: headerColumn
            x: shelfHeader.sidePad
            y: 4
            width: parent.width - 2 * shelfHeader.sidePad
            spacing: 8
            Row {
                width: parent.width
                height: 36
                visible: !shelfHeader.c.selection.active
                Text {
                    textFormat: Text.PlainText
                    width: parent.width - 40 - 36
                    anchors.verticalCenter: parent.verticalCenter
                    text: shelfHeader.c.headerTitle
                    font.family: AppTheme.monoFamily; font.pixelSize: 11; font.letterSpacing: AppTheme.tracking(1, text)
                    elide: Text.ElideRight
                    color: AppColors.textMuted
                }
                Rectangle {
                    // the update-status button with the overdue manual checks
                    objectName: "libraryUpdateStatus"
                    width: 36; height: 36; radius: 10
                    anchors.verticalCenter: parent.verticalCenter
                    color: AppColors.surfaceRaised
                    border.width: 0.5
                    border.color: AppColors.hairline
                    AppIcon { anchors.centerIn: parent; name: "update"; size: 18; color: AppColors.textSecondary }
                    Rectangle {
                        visible: LibraryUpdateStatus.staleCount > 0
                        x: parent.width - width + 2
                        y: -2
                        height: 16
                        width: Math.max(16, staleText.implicitWidth + 8)
                        radius: 8
                        color: AppColors.accent
                        border.width: 1.5
                        border.color: AppColors.background
                        Text {
                            textFormat: Text.PlainText
                            id: staleText
                            anchors.centerIn: parent
                            text: ComponentRules.countBadgeText(LibraryUpdateStatus.staleCount)
                            font.family: AppTheme.monoFamily; font.pixelSize: 9; font.bold: true
                            color: "#1A1714"
                        }
                    }
                    TapHandler { onTapped: shelfHeader.c.openUpdateStatus() }
                    Accessible.role: Accessible.Button
                    Accessible.name: AppLocalizations.of.tr("libraryUpdateStatusTitle")
                }
                ShelfIconButton {
                    objectName: "librarySortButton"
                    icon: "sort"
                    tooltip: AppLocalizations.of.tr("librarySortTitle")
                    anchors.verticalCenter: parent.verticalCenter
                    onTapped: shelfHeader.sortRequested()
                }
            }
            Text {
                visible: !shelfHeader.c.selection.active
                width: parent.width
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 18
                textFormat: Text.StyledText
                text: AppLocalizations.of.tr("libraryContinueReadingLine1")
                      + "<i><font color=\"" + AppColors.accent + "\">" + AppLocalizations.of.tr("libraryContinueReadingLine2") + "</font></i>"
                font.family: AppTheme.serifFamily; font.pixelSize: 34
                color: AppColors.text
            }
            RowLayout {
                objectName: "librarySelectionHeader"
                visible: shelfHeader.c.selection.active
                width: parent.width
                height: 76
                spacing: 12
                ShelfIconButton {
                    icon: "close"
                    onTapped: shelfHeader.c.selection.clear()
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    text: AppLocalizations.of.tr("librarySelectionCount", shelfHeader.c.selection.count)
                    font.family: AppTheme.serifFamily; font.pixelSize: 26
                    color: AppColors.text
                }
                Button {
                    id: selectAllButton
                    objectName: "librarySelectAll"
                    font.capitalization: Font.MixedCase
                    flat: true
                    enabled: !shelfHeader.c.selection.allSelected
                    text: AppLocalizations.of.tr("libraryUpdateStatusSelectAll")
                    // the accent text colour while there is more to select, muted once all are
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: selectAllButton.text
                        font: selectAllButton.font
                        color: selectAllButton.enabled ? AppColors.accentText : AppColors.textMuted
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: shelfHeader.c.selection.selectAll()
                }
            }
        }
    }

    InlineSearchField {
        id: searchBox
        objectName: "librarySearchField"
        visible: shelfHeader.c.filters.searchActive
        x: shelfHeader.sidePad
        width: parent.width - 2 * shelfHeader.sidePad
        hint: AppLocalizations.of.tr("librarySearchHint")
        initialText: shelfHeader.c.filters.searchQuery
        onTextEdited: text => shelfHeader.c.filters.setSearchQuery(text)
        onCloseRequested: shelfHeader.c.filters.toggleSearch()
    }
    // 4 below the search field before what follows it
    Item { visible: searchBox.visible; width: 1; height: 4 }

    UpdateAvailableBanner { width: parent.width }
    // The lamps' tonight card, from the lamps' own module when the application has it; only while
    // nothing is selected and nothing is searched.
    Loader {
        objectName: "libraryLampCard"
        width: parent.width
        active: !shelfHeader.c.selection.active && shelfHeader.c.filters.searchQuery.trim() === ""
        readonly property url card: "qrc:/qt/qml/Velmora/LampScreens/TonightLampCard.qml"
        source: ComponentRules.resourceExists(card) ? card : ""
    }

    // the category rail
    CategoryChipRail {
        objectName: "libraryCategoryRail"
        chips: shelfHeader.c.categories.railChips
        sidePad: shelfHeader.sidePad
        width: parent.width
        onPicked: id => shelfHeader.c.categories.select(id)
        onManage: shelfHeader.manageRequested()
    }

    // the active filters: one strip that scrolls sideways, 4 above and 2 below it
    Item {
        objectName: "libraryFilterPills"
        visible: shelfHeader.c.filters.sources.length > 0 || shelfHeader.c.filters.downloadedOnly || shelfHeader.c.filters.statuses.length > 0
        width: parent.width
        height: 4 + 34 + 2
        Flickable {
            y: 4
            width: parent.width
            height: 34
            contentWidth: pillRow.width + 2 * shelfHeader.sidePad
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            // a strip that fits takes no drags or wheel turns from the shelf around it
            interactive: contentWidth > width
            clip: true
            Row {
                id: pillRow
                x: shelfHeader.sidePad
                spacing: 8
                FilterPill {
                    visible: shelfHeader.c.filters.downloadedOnly
                    icon: "download_done"
                    label: AppLocalizations.of.tr("libraryFilterDownloadedOnly")
                    onTapped: shelfHeader.c.filters.showAllDownloads()
                }
                Repeater {
                    model: shelfHeader.c.filters.statuses
                    FilterPill {
                        icon: "visibility_off"
                        label: AppLocalizations.of.tr("libraryStatusHiding", LibraryRules.statusFilterLabel(modelData))
                        onTapped: shelfHeader.c.filters.showStatus(modelData)
                    }
                }
                Repeater {
                    model: shelfHeader.c.filters.sources
                    FilterPill {
                        icon: modelData.length > 0 ? "dns" : "folder"
                        label: modelData.length > 0 ? modelData : AppLocalizations.of.tr("libraryFilterImported")
                        onTapped: shelfHeader.c.filters.toggleSource(modelData)
                    }
                }
                FilterPill {
                    visible: shelfHeader.c.filters.sources.length + (shelfHeader.c.filters.downloadedOnly ? 1 : 0) + shelfHeader.c.filters.statuses.length > 1
                    plain: true
                    label: AppLocalizations.of.tr("libraryFilterClear")
                    onTapped: shelfHeader.c.filters.clearAll()
                }
            }
            SideScrollDrag {}
        }
    }

    GuestSyncBanner {
        width: parent.width
        relevant: shelfHeader.c.guestSyncRelevant
        onOpened: shelfHeader.c.openAccount()
    }
    // The invitation to add a first novel, 8 below what stands above it.
    Item {
        width: parent.width
        height: shelfBanner.item ? 8 + shelfBanner.height : 0
        ShelfBannerSlot {
            id: shelfBanner
            objectName: "libraryShelfBanner"
            y: 8
            width: parent.width
            wanted: !shelfHeader.c.guestSyncRelevant
        }
    }

    // On the shelf of novels and books: the imports running, waiting or just ended, from the book
    // intake's own module (nothing while there are none; a finished one opens its book).
    Item {
        width: parent.width
        height: mixedImports.item && mixedImports.item.visible ? 12 + mixedImports.item.height : 0
        Loader {
            id: mixedImports
            objectName: "libraryImportsInProgress"
            x: shelfHeader.sidePad
            y: 12
            width: parent.width - 2 * shelfHeader.sidePad
            active: shelfHeader.c.shelfKind === "all"
            readonly property url block: "qrc:/qt/qml/Velmora/BookIntake/BookImportsInProgress.qml"
            source: active && ComponentRules.resourceExists(block) ? block : ""
        }
    }

    // the empty state of a narrowed shelf
    Column {
        objectName: "libraryFilteredEmpty"
        visible: shelfHeader.c.emptyKind.length > 0
        // A filter's empty shelf, a search without hits and an empty category each keep their own measures.
        readonly property bool filterKind: ["source", "statusFilter", "downloaded"].indexOf(shelfHeader.c.emptyKind) >= 0
        readonly property bool searchKind: shelfHeader.c.emptyKind === "noResults"
        x: 40
        width: parent.width - 80
        topPadding: filterKind ? 48 : 56
        bottomPadding: 40
        spacing: 0
        AppIcon {
            objectName: "libraryFilteredEmptyIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            name: ({ noResults: "search_off", statusFilter: "bookmark_border", downloaded: "download_done",
                     source: "dns", uncategorized: "check_circle" })[shelfHeader.c.emptyKind] || "bookmark_border"
            size: parent.filterKind ? 36 : 40
            color: AppColors.textMuted
        }
        Item { width: 1; height: parent.filterKind ? 14 : parent.searchKind ? 16 : 10 }
        Text {
            objectName: "libraryFilteredEmptyTitle"
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.family: AppTheme.serifFamily; font.pixelSize: 18
            color: AppColors.text
            text: {
                switch (shelfHeader.c.emptyKind) {
                case "noResults": return AppLocalizations.of.tr("libraryNoMatches", shelfHeader.c.filters.searchQuery.trim())
                case "statusFilter": return AppLocalizations.of.tr("libraryStatusFilterEmpty")
                case "downloaded": return AppLocalizations.of.tr("libraryFilterDownloadedEmpty")
                case "source": return AppLocalizations.of.tr("libraryFilterEmpty")
                case "uncategorized": return AppLocalizations.of.tr("libraryUncategorizedEmpty")
                default: return AppLocalizations.of.tr("libraryCategoryEmptyState", shelfHeader.c.categories.selectedName)
                }
            }
        }
        Item { visible: emptyBody.visible; width: 1; height: parent.filterKind ? 6 : parent.searchKind ? 8 : 10 }
        Text {
            id: emptyBody
            // the line under the title: what to try next
            textFormat: Text.PlainText
            readonly property string body: ({ noResults: "libraryTryDifferentSearch", downloaded: "libraryFilterDownloadedEmptyBody",
                                              category: "libraryCategoryEmptyHint" })[shelfHeader.c.emptyKind] || ""
            visible: body.length > 0
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: body.length > 0 ? AppLocalizations.of.tr(body) : ""
            font.pixelSize: 13
            color: AppColors.textMuted
        }
        Item { visible: emptyButton.visible; width: 1; height: parent.filterKind ? 12 : parent.searchKind ? 8 : 10 }
        Button {
            id: emptyButton
            objectName: "libraryFilteredEmptyButton"
            topInset: 0; bottomInset: 0 // its pressed face starts at the gap above, not the style's insets lower
            height: 36 // the style's face height; without the insets the item is the face
            font.capitalization: Font.MixedCase
            anchors.horizontalCenter: parent.horizontalCenter
            visible: shelfHeader.c.emptyKind !== "category" && shelfHeader.c.emptyKind !== "uncategorized"
                     && (shelfHeader.c.emptyKind !== "noResults" || shelfHeader.c.filters.sources.length > 0)
            flat: true
            text: {
                switch (shelfHeader.c.emptyKind) {
                case "noResults": return AppLocalizations.of.tr("libraryFilterSearchAllSources")
                case "statusFilter": return AppLocalizations.of.tr("libraryStatusFilterShowAll")
                case "downloaded": return AppLocalizations.of.tr("libraryFilterShowAllNovels")
                default: return AppLocalizations.of.tr("libraryFilterShowAll")
                }
            }
            onClicked: {
                if (shelfHeader.c.emptyKind === "statusFilter") shelfHeader.c.filters.clearStatuses()
                else if (shelfHeader.c.emptyKind === "downloaded") shelfHeader.c.filters.showAllDownloads()
                else shelfHeader.c.filters.clearSources()
            }
        }
    }

    // The featured card stands 20 below what is above it: a novel's, or, for a book read last, the
    // Books tab's picking-up card (standing back while novels are selected).
    Item {
        width: parent.width
        height: featuredCard.visible ? 20 + featuredCard.height
                                     : featuredBook.active ? 20 + featuredBook.height : 0
        Loader {
            id: featuredBook
            objectName: "libraryFeaturedBook"
            active: shelfHeader.c.featuredBook.key !== undefined && shelfHeader.c.featuredBookCard.toString().length > 0
            x: shelfHeader.sidePad
            y: 20
            width: parent.width - 2 * shelfHeader.sidePad
            height: item ? item.implicitHeight : 0
            source: active ? shelfHeader.c.featuredBookCard : ""
            opacity: shelfHeader.novelsSelecting ? 0.35 : 1
            enabled: !shelfHeader.novelsSelecting
            Behavior on opacity { NumberAnimation { duration: UiSwitches.animationsDisabled ? 0 : 160 } }
            onLoaded: {
                item.book = Qt.binding(() => shelfHeader.c.featuredBook)
                item.selecting = Qt.binding(() => shelfHeader.booksSelecting)
                item.showRibbon = Qt.binding(() => shelfHeader.c.showRibbons)
                item.tapped.connect(() => shelfHeader.c.tapBook(shelfHeader.c.featuredBook.key))
                item.resumed.connect(() => shelfHeader.booksSelecting ? shelfHeader.c.tapBook(shelfHeader.c.featuredBook.key)
                                                                 : shelfHeader.c.resumeBook(shelfHeader.c.featuredBook.key))
                item.longPressed.connect(() => shelfHeader.bookLongPressed(shelfHeader.c.featuredBook))
            }
        }
        FeaturedCard {
            id: featuredCard
            objectName: "libraryFeatured"
            visible: shelfHeader.c.featured.key !== undefined
            x: shelfHeader.sidePad
            y: 20
            width: parent.width - 2 * shelfHeader.sidePad
            height: visible ? implicitHeight : 0
            item: shelfHeader.c.featured
            showRibbon: shelfHeader.c.showRibbons
            selecting: shelfHeader.novelsSelecting
            standBack: shelfHeader.booksSelecting
            onTapped: shelfHeader.c.tapNovel(item.key)
            onResumed: shelfHeader.novelsSelecting ? shelfHeader.c.tapNovel(item.key) : shelfHeader.c.resumeNovel(item.key)
            onLongPressed: shelfHeader.novelLongPressed(item)
            onGroupTapped: shelfHeader.groupRequested(item.key)
        }
    }

    // the shelf bar
    Item {
        visible: shelfHeader.c.items.length > 0
        width: parent.width
        height: visible ? 24 + 32 + 14 : 0
        Text {
            textFormat: Text.PlainText
            x: shelfHeader.sidePad
            y: 24
            height: 32
            verticalAlignment: Text.AlignVCenter
            text: AppLocalizations.of.tr("libraryYourShelf")
            font.family: AppTheme.monoFamily; font.pixelSize: 11; font.letterSpacing: AppTheme.tracking(1.2, text)
            color: AppColors.textMuted
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: shelfHeader.sidePad
            y: 24
            spacing: 6
            ShelfPickChip { visible: shelfHeader.c.pick.available; onTapped: shelfHeader.pickRequested() }
            // Grows the arrange popup from the chip, as wide as the shelf.
            ShelfArrangeChip { visible: shelfHeader.c.sheets.canArrange; onTapped: origin => shelfHeader.arrangeRequested(origin) }
            Rectangle {
                // the source tag toggle: its tooltip names what a tap does
                objectName: "librarySourceToggle"
                radius: 8
                color: AppColors.surface
                width: 32; height: 32
                AppIcon {
                    anchors.centerIn: parent
                    name: shelfHeader.c.showSourceChip ? "label" : "label_off"
                    size: 14
                    color: shelfHeader.c.showSourceChip ? AppColors.text : AppColors.textMuted
                }
                readonly property string tip: AppLocalizations.of.tr(shelfHeader.c.showSourceChip ? "libraryHideSourceTag" : "libraryShowSourceTag")
                ToolTip.visible: sourceToggleHover.hovered
                ToolTip.text: ComponentRules.plainForAutoText(tip)
                HoverHandler { id: sourceToggleHover }
                TapHandler { onTapped: shelfHeader.c.toggleSourceChip() }
                Accessible.role: Accessible.Button
                Accessible.name: tip
            }
            ShelfColumnsButton { visible: shelfHeader.c.viewMode === "grid" }
            ShelfViewToggle {
                objectName: "libraryViewToggle"
                mode: shelfHeader.c.viewMode
                onPicked: mode => shelfHeader.c.setViewMode(mode)
            }
        }
    }

    // The banner slot: what another area registers to invite adding (LibraryAddPanelDoors.shelfBanner).
    // On the shelf it invites only while every novel there is a local one: a novel from a source is the first
    // novel it asks for.
    component ShelfBannerSlot: Loader {
        id: bannerSlot
        property bool wanted: true
        active: wanted && LibraryAddPanelDoors.shelfBanner.toString().length > 0
        source: LibraryAddPanelDoors.shelfBanner
        height: item ? item.implicitHeight : 0
        onLoaded: item.width = Qt.binding(() => width)
    }

    // A removable filter: its icon, its label and a close mark; the plain form (the clear pill) has neither icon.
    // The square icon button of the shelf's header: the sort button and the selection's close.
    component ShelfIconButton: Rectangle {
        id: iconButton
        property string icon
        property string tooltip
        signal tapped()
        width: 36; height: 36; radius: 10
        color: AppColors.surface
        border.width: 0.5
        border.color: AppColors.hairline
        AppIcon { anchors.centerIn: parent; name: iconButton.icon; size: 18; color: AppColors.textSecondary }
        HoverHandler { id: iconButtonHover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: iconButton.tapped() }
        ToolTip.visible: iconButtonHover.hovered && iconButton.tooltip.length > 0
        ToolTip.text: ComponentRules.plainForAutoText(iconButton.tooltip)
        Accessible.role: Accessible.Button
        Accessible.name: iconButton.tooltip
    }

    component FilterPill: Rectangle {
        id: pill
        property string label
        property string icon
        property bool plain: false
        signal tapped()
        radius: 17
        height: 34
        width: pillContent.implicitWidth + 24
        color: plain ? AppColors.surface : AppColors.accentDim
        border.width: plain ? 0.5 : 1
        border.color: plain ? AppColors.hairline : AppColors.accent
        Row {
            id: pillContent
            anchors.centerIn: parent
            spacing: 6
            AppIcon { visible: !pill.plain && pill.icon.length > 0; name: pill.icon; size: 12; color: AppColors.accentText; anchors.verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; text: pill.label; font: AppTheme.font(AppTheme.sansFamily, 12.5, Font.DemiBold); color: pill.plain ? AppColors.text : AppColors.accentText; anchors.verticalCenter: parent.verticalCenter }
            AppIcon { visible: !pill.plain; name: "close"; size: 13; color: AppColors.accentText; anchors.verticalCenter: parent.verticalCenter }
        }
        TapHandler { onTapped: parent.tapped() }
    }
}
