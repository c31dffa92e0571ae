import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Books
import Velmora.Novel.Page
import Velmora.Library

// The page of one book ("/books/<key>"): the header (cover, tags, title, author, progress line and bar,
// synopsis) and the contents with their search, in one column or, on a wide window, in two panes; a bottom
// bar opens the reader where it left off. Every value comes from the controller.
Item {
    id: root
    property var args
    property BookDetailController controller: BookDetailController {
        bookKey: root.args && root.args.bookKey ? root.args.bookKey : ""
    }
    // Again when the comic's chapter marks arrive: a comic without them has one column.
    readonly property var layout: {
        root.controller.showContents
        return root.controller.layoutFor(width, Window.width > 0 ? Window.width : width,
                                         Window.height > 0 ? Window.height : height)
    }
    readonly property bool twoPanes: !!layout.twoPanes
    property bool synopsisExpanded: false
    // Set by the page's host: whether there is a page to go back to.
    property bool canGoBack: false

    Rectangle { anchors.fill: parent; color: AppColors.background }

    component Header: Column {
        id: header
        spacing: 20
        Row {
            width: header.width
            spacing: 18
            Rectangle {
                width: 104
                height: 156
                radius: 8
                clip: true
                color: AppColors.surface
                NovelCoverImage {
                    anchors.fill: parent
                    radius: parent.radius
                    coverUrl: root.controller.book.coverUrl || ""
                    localPath: root.controller.book.coverPath || ""
                    title: root.controller.book.title || ""
                    author: root.controller.book.author || ""
                    bottomInset: 22
                }
                FormatBadge {
                    anchors { right: parent.right; bottom: parent.bottom; margins: 5 }
                    text: root.controller.book.badge || ""
                    headphones: !!root.controller.book.headphones
                }
                // The reading status, while the shelf shows ribbons on covers.
                CoverRibbonSlot {
                    objectName: "bookDetailRibbon"
                    ribbonWidth: 18
                    inset: 9
                    itemKey: root.controller.book.key || ""
                    status: LibraryShelfSwitches.showRibbons ? (root.controller.book.status || "") : ""
                }
            }
            Column {
                id: textColumn
                width: header.width - 122
                spacing: 6
                // Tags 6 apart and 4 between lines (each chip carries 2 of its gap, the flow the other 4), then
                // 10 to the title (the column's 6 and 4 more under the flow).
                Flow {
                    objectName: "bookDetailTags"
                    width: textColumn.width
                    visible: (root.controller.book.tags || []).length > 0
                    spacing: 4
                    bottomPadding: 4
                    Repeater {
                        model: root.controller.book.tags || []
                        delegate: Item {
                            required property string modelData
                            width: tagChip.width + 2
                            height: tagChip.height
                            Rectangle {
                                id: tagChip
                                objectName: "bookDetailTag"
                                height: 20
                                width: tagText.implicitWidth + 14
                                radius: 10
                                color: "transparent"
                                border.width: 0.5
                                border.color: AppColors.border
                                Text {
                                    textFormat: Text.PlainText
                                    id: tagText
                                    anchors.centerIn: parent
                                    text: modelData.toUpperCase()
                                    font.family: AppTheme.monoFamily
                                    font.pixelSize: 9
                                    color: AppColors.textSecondary
                                }
                            }
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "bookDetailTitle"
                    width: textColumn.width
                    text: root.controller.book.title || ""
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 22
                    color: AppColors.text
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    width: textColumn.width
                    text: root.controller.book.author ? root.controller.book.author
                                                      : AppLocalizations.of.tr("booksUnknownAuthor")
                    color: AppColors.textSecondary
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                ReadingStatusButton {
                    objectName: "bookDetailStatusButton"
                    status: root.controller.book.status || ""
                    onClicked: root.pickReadingStatus()
                }
                Text {
                    textFormat: Text.PlainText
                    text: root.controller.book.progressLine || ""
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 9
                    color: AppColors.textMuted
                }
                Rectangle {
                    visible: !!root.controller.book.started
                    width: textColumn.width
                    height: 2
                    color: AppColors.hairline
                    Rectangle {
                        height: 2
                        width: parent.width * Math.max(0, Math.min(1, root.controller.book.progress || 0))
                        color: AppColors.accent
                    }
                }
            }
        }
        Column {
            visible: (root.controller.book.synopsis || "").length > 0
            width: header.width
            spacing: 6
            // Collapsed, four lines show and the last one fades out; opening and closing it grows and shrinks
            // from the top.
            Item {
                id: synopsisBox
                objectName: "bookDetailSynopsis"
                readonly property bool collapsed: !!root.controller.book.synopsisCollapsible && !root.synopsisExpanded
                readonly property real lineStep: synopsisText.lineCount > 0 ? synopsisText.implicitHeight / synopsisText.lineCount : 0
                readonly property bool cut: collapsed && synopsisText.lineCount > 4
                width: header.width
                height: cut ? Math.round(lineStep * 4) : synopsisText.implicitHeight
                clip: true
                // Only the reader's own Show more / Show less animates; a new width lays the text out at once.
                property bool toggling: false
                function toggle() {
                    toggling = true
                    toggleEnd.restart()
                    root.synopsisExpanded = !root.synopsisExpanded
                }
                Timer { id: toggleEnd; interval: 240; onTriggered: synopsisBox.toggling = false }
                Behavior on height {
                    enabled: synopsisBox.toggling && !UiSwitches.animationsDisabled
                    NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
                }
                Text {
                    id: synopsisText
                    textFormat: Text.PlainText
                    width: parent.width
                    text: root.controller.book.synopsis || ""
                    font.family: AppTheme.serifFamily
                    font.italic: true
                    font.pixelSize: 16
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.5)
                    color: AppColors.textSecondary
                    wrapMode: Text.Wrap
                }
                Rectangle {
                    objectName: "bookDetailSynopsisFade"
                    visible: synopsisBox.cut
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: synopsisBox.lineStep
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0) }
                        GradientStop { position: 1; color: AppColors.background }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                visible: !!root.controller.book.synopsisCollapsible
                text: AppLocalizations.of.tr(root.synopsisExpanded ? "libraryShowLess" : "libraryShowMore")
                color: AppColors.accentInk
                MouseArea { anchors.fill: parent; onClicked: synopsisBox.toggle() }
            }
        }
    }

    // The contents header: the label, the search button for long books, the search field and the no-match line.
    component ContentsHead: ColumnLayout {
        spacing: 0
        RowLayout {
            visible: root.controller.showContents
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: AppLocalizations.of.tr("booksDetailContents")
                font.family: AppTheme.monoFamily
                font.pixelSize: 9
                color: AppColors.textMuted
            }
            Rectangle {
                visible: root.controller.showSectionSearch
                width: 34; height: 34; radius: 10
                color: "transparent"
                border.width: 0.5
                border.color: AppColors.border
                AppIcon {
                    anchors.centerIn: parent
                    name: root.controller.searching ? "close" : "search"
                    size: 17
                    color: AppColors.textSecondary
                }
                MouseArea { anchors.fill: parent; onClicked: root.controller.toggleSearch() }
            }
        }
        // The list header's search box, made afresh at each opening (so it starts from the query, empty after a
        // close): it takes the keyboard when it opens and keeps it while the list below narrows; its close icon
        // empties it first, then closes the search.
        Loader {
            active: root.controller.searching
            visible: active
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            sourceComponent: InlineSearchField {
                objectName: "bookDetailSectionSearch"
                hint: AppLocalizations.of.tr("booksDetailSearchSections")
                initialText: root.controller.query
                onTextEdited: text => root.controller.query = text
                onCloseRequested: root.controller.toggleSearch()
            }
        }
        StyledBusyIndicator {
            objectName: "bookDetailContentsSpinner"
            visible: root.controller.contentsLoading
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
        }
        Text {
            textFormat: Text.PlainText
            objectName: "bookDetailNoMatch"
            visible: root.controller.sections.length === 0 && root.controller.query.trim().length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.topMargin: 40
            Layout.bottomMargin: 40
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr("booksDetailNoSectionMatch")
            color: AppColors.textMuted
        }
    }

    // One section of the contents; a tap opens the reader there.
    component SectionRow: Rectangle {
        id: sectionRow
        objectName: "bookSectionRow"
        required property var modelData
        height: Math.max(44, sectionTitle.implicitHeight + 20)
        color: sectionRow.modelData.current ? AppColors.surface : "transparent"
        RowLayout {
            anchors { fill: parent; leftMargin: 4; rightMargin: 4 }
            spacing: 0
            Text {
                textFormat: Text.PlainText
                Layout.preferredWidth: 34
                text: sectionRow.modelData.index + 1
                font.family: AppTheme.monoFamily
                font.pixelSize: 9
                color: sectionRow.modelData.current ? AppColors.accentText : AppColors.textMuted
            }
            Text {
                textFormat: Text.PlainText
                id: sectionTitle
                Layout.fillWidth: true
                text: sectionRow.modelData.title
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.weight: sectionRow.modelData.current ? Font.DemiBold : Font.Normal
                color: sectionRow.modelData.current ? AppColors.accentText : AppColors.text
            }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
        MouseArea { anchors.fill: parent; onClicked: root.controller.openReader(sectionRow.modelData.index) }
    }

    StyledBusyIndicator { anchors.centerIn: parent; running: root.controller.loading; visible: running }

    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        width: parent.width - 64
        visible: !root.controller.loading && !root.controller.found
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.controller.error.length > 0 ? root.controller.error : AppLocalizations.of.tr("booksDetailNotFound")
        color: AppColors.textMuted
    }

    // A list's header that grows downwards, as a page's top part does: while any of it is in view, its top
    // stays where it is (a list keeps its rows in place instead, pushing the header's top away). A header that
    // shrinks needs nothing: the list comes back within its bounds.
    component ListHead: Item {
        required property ListView view
        property real lastHeight: 0
        width: view.width
        onHeightChanged: {
            const grown = height - lastHeight
            lastHeight = height
            if (grown > 0 && view.contentY < 0)
                view.contentY -= grown
        }
    }

    // Everything the floating chrome stands over; its glass frosts this.
    Item {
        id: pageContent
        anchors.fill: parent

        // One column. Rows are made as they scroll into view: a book can have hundreds of sections.
        ListView {
            id: singleScroll
            objectName: "bookDetailList"
            anchors.fill: parent
            visible: root.controller.found && !root.twoPanes
            clip: true
            model: visible ? root.controller.sections : []
            // Coming back from the two panes, the page starts at its top again.
            header: ListHead {
                view: singleScroll
                height: single.implicitHeight + 64
                Column {
                    id: single
                    x: 20
                    y: 64
                    width: parent.width - 40
                    spacing: 24
                    Header { width: single.width }
                    ContentsHead { width: single.width }
                }
            }
            delegate: SectionRow { x: 20; width: singleScroll.width - 40 }
            // The last row clears the action bar and the page ends there.
            footer: Item { width: singleScroll.width; height: actionBar.endInset }
        }

        // Two panes: the header in the left pane of the layout's width (0.48 of the page, at most 460), the contents
        // in the rest on the right (the action bar lines up under them).
        RowLayout {
            anchors.fill: parent
            visible: root.controller.found && root.twoPanes
            spacing: 0
            Flickable {
                id: mainScroll
                objectName: "bookDetailMainPane"
                Layout.preferredWidth: root.layout.sidePaneWidth || 0
                Layout.fillHeight: true
                // The band above the header clears the chrome, the one under it the action bar's height.
                contentHeight: 64 + leftPane.implicitHeight + actionBar.endInset
                clip: true
                Header {
                    id: leftPane
                    objectName: "bookDetailPaneHeader"
                    x: 24
                    y: 64
                    width: parent.width - 48
                }
            }
            Rectangle { Layout.fillHeight: true; Layout.preferredWidth: 0.5; color: AppColors.hairline }
            // Scrolling the contents alone leaves the page's chrome as it is.
            ListView {
                id: contentsScroll
                objectName: "bookDetailSidePane"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: root.twoPanes && root.controller.found ? root.controller.sections : []
                header: ListHead {
                    view: contentsScroll
                    height: rightPane.implicitHeight + 64
                    ContentsHead {
                        id: rightPane
                        x: 24
                        y: 64  // below the more-actions button
                        width: parent.width - 48
                    }
                }
                delegate: SectionRow { x: 24; width: contentsScroll.width - 48 }
                footer: Item { width: contentsScroll.width; height: actionBar.endInset }
            }
        }
    }

    readonly property Flickable pageScroll: root.twoPanes ? mainScroll : singleScroll
    // How far the page has scrolled from its top (a list's top sits above zero, where its header starts).
    readonly property real pageOffset: pageScroll.contentY - pageScroll.originY
    ScrollTopGlide { id: toTop }
    // The top chrome: the glass back button, the title capsule that tucks in once the header has scrolled away
    // (past 200 px: a small cover with the title and the progress line; a tap scrolls the page back to the top),
    // and the page's actions beside more actions, each shown only where its area is installed.
    DetailChromeScroll { id: chromeScroll; titleTuckAt: 200 }
    onPageOffsetChanged: chromeScroll.update(root.pageOffset)
    DetailTopChrome {
        id: chromeBar
        objectName: "bookDetailChrome"
        scroll: chromeScroll
        backVisible: root.canGoBack
        backdropSource: pageContent
        backTooltip: AppLocalizations.of.tr("readerBack")
        title: Component {
            Item {
                // Kept clear of the buttons at the chrome's end.
                implicitWidth: Math.min(capsule.implicitWidth, Math.max(0, root.width - 32 - 52 - chromeBar.actionsWidth - 8))
                implicitHeight: 44
                DetailTitleCapsule {
                    id: capsule
                    objectName: "bookDetailCapsule"
                    backdrop: chromeBar.backdropSource
                    anchors.fill: parent
                    visible: root.controller.found
                    title: root.controller.book.title || ""
                    subtitle: root.controller.book.progressLine || ""
                    thumbnail: Component {
                        NovelCoverImage {
                            coverUrl: root.controller.book.coverUrl || ""
                            localPath: root.controller.book.coverPath || ""
                            title: root.controller.book.title || ""
                            author: root.controller.book.author || ""
                            cacheWidth: 60
                            iconSize: 12
                            errorIconSize: 10
                        }
                    }
                    onTapped: toTop.glideToTop(root.pageScroll, UiSwitches.animationsDisabled)
                }
            }
        }
        actions: [
            GlassIconButton {
                objectName: "bookDetailStory"
                visible: root.controller.found && root.controller.book.storySoFar === true
                         && typeof NovelPageDoors !== "undefined" && NovelPageDoors.has("storySoFar")
                icon: "history"
                tooltip: AppLocalizations.of.tr("storySoFarTitle")
                onTapped: root.openStorySoFar()
            },
            GlassIconButton {
                objectName: "bookDetailSearch"
                visible: root.controller.found && root.controller.book.bookSearch === true
                         && typeof NovelPageDoors !== "undefined" && NovelPageDoors.has("bookSearch")
                icon: "search"
                tooltip: AppLocalizations.of.tr("searchInBookHint")
                onTapped: root.openBookSearch()
            },
            GlassIconButton {
                id: moreButton
                objectName: "bookDetailMore"
                visible: root.controller.found
                icon: "more_horiz"
                tooltip: AppLocalizations.of.tr("libraryMoreActions")
                onTapped: root.openMore()
            }
        ]
    }

    // More actions: the book's menu without "Select" (the page is no shelf); removing the book leaves the page.
    // The shelf's controller does the work; it is made on first use.
    property BooksTabController actions: null
    Component { id: actionsMaker; BooksTabController {} }
    function ensureActions() {
        if (!actions)
            actions = actionsMaker.createObject(root)
        return actions
    }
    // The story so far of the book, from the area that owns it (the entry shows only when it is installed).
    property Component storyDoor: null
    function openStorySoFar() {
        if (!storyDoor)
            storyDoor = Qt.createComponent(NovelPageDoors.door("storySoFar"), Component.PreferSynchronous, root)
        if (storyDoor.status !== Component.Ready)
            return
        const door = storyDoor.createObject(root, { novelKey: "book:" + root.controller.bookKey,
                                                    title: root.controller.book.title || "",
                                                    chapterCount: root.controller.book.sectionCount || 0 })
        if (door)
            door.open()
    }
    // The status picker of this book; a pick that differs from its status is set with an undo.
    function pickReadingStatus() {
        ensureActions()
        detailSheets.active = true
        detailSheets.item.status.openForBook(root.controller.bookKey, root.controller.book.status || "",
                                             root.controller.book.title || "")
    }
    // The in-book search, from the area that owns it; a picked hit opens the reader there.
    property Component searchDoor: null
    function openBookSearch() {
        if (!searchDoor)
            searchDoor = Qt.createComponent(NovelPageDoors.door("bookSearch"), Component.PreferSynchronous, root)
        if (searchDoor.status !== Component.Ready)
            return
        const door = searchDoor.createObject(root, { novelKey: "book:" + root.controller.bookKey,
                                                     title: root.controller.book.title || "",
                                                     chapterCount: root.controller.book.sectionCount || 0 })
        if (door)
            door.open()
    }
    function openMore() {
        ensureActions()
        moreMenu.popup(moreButton, moreButton.width - 250, moreButton.height + 4)
    }
    Menu {
        id: moreMenu
        objectName: "bookDetailMenu"
        background: Rectangle { implicitWidth: 250; radius: 12; color: AppColors.surfaceRaised; border.width: 0.5; border.color: AppColors.hairline }
        BookMenuEntry { glyph: "bookmark_border"; text: AppLocalizations.of.tr("readerBookmarksTab"); onTriggered: root.actions.openBookmarks(root.controller.bookKey) }
        BookMenuEntry { glyph: "edit_note"; text: AppLocalizations.of.tr("notebookTitle"); onTriggered: root.actions.openNotebook(root.controller.bookKey) }
        MenuSeparator {}
        BookMenuEntry {
            glyph: "bookmark"
            text: AppLocalizations.of.tr("libraryStatStatus")
            trailing: root.actions ? root.actions.statusLabelOf(root.controller.book.status || "") : ""
            onTriggered: root.pickReadingStatus()
        }
        BookMenuEntry {
            glyph: "edit"
            text: AppLocalizations.of.tr("libraryEditNovel")
            onTriggered: {
                detailSheets.active = true
                detailSheets.item.customize.openFor(root.controller.bookKey, root.controller.book.importedTitle || "")
            }
        }
        BookMenuEntry {
            objectName: "bookDetailMenuCategory"
            glyph: "folder_open"
            text: AppLocalizations.of.tr("libraryAddToCategory")
            onTriggered: {
                detailSheets.active = true
                detailSheets.item.shelf.openCategories(root.controller.bookKey)
            }
        }
        MenuSeparator {}
        BookMenuEntry {
            glyph: "delete_outline"
            tint: "#C97B6B"
            text: AppLocalizations.of.tr("libraryRemoveFromLibrary")
            onTriggered: removeBookDialog.open()
        }
    }
    // The sheets and the snack bar, made with the controller they use.
    Loader {
        id: detailSheets
        objectName: "bookDetailSheets"
        anchors.fill: parent
        active: false
        sourceComponent: Item {
            property alias status: statusSheet
            property alias customize: customizeSheet
            property alias shelf: shelfSheets
            BookStatusSheet { id: statusSheet; controller: root.actions }
            BookCustomizeSheet { id: customizeSheet }
            BookShelfSheets { id: shelfSheets; controller: root.actions }
        }
    }
    BookRemoveDialog {
        id: removeBookDialog
        objectName: "bookDetailRemoveDialog"
        onAccepted: {
            root.actions.removeBook(root.controller.bookKey)
            root.controller.leave()
        }
    }

    // The action bar: in two panes, under the side pane only.
    DetailActionBar {
        id: actionBar
        objectName: "bookDetailActionBar"
        visible: root.controller.found
        anchors.bottom: parent.bottom
        sidePaneWidth: root.twoPanes ? contentsScroll.width : 0
        label: root.controller.book.actionLabel || ""
        onPrimary: root.controller.openReader(-1)
    }
}
