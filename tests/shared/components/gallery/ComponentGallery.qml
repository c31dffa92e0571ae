import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components

// Every shared view on one page, for screenshots in the four palettes.
ApplicationWindow {
    id: window
    width: 1520
    height: 1240
    visible: true
    color: AppColors.background
    Material.theme: AppTheme.materialTheme
    Material.accent: AppTheme.materialAccent
    Material.background: AppTheme.materialBackground
    Material.foreground: AppTheme.materialForeground

    // A picture for the image viewer (set by the test).
    property url viewerImage
    property var openPopup: null

    function openSheet() {
        openPopup = Sheets.showAdaptiveSheet(page, sheetContent, { isScrollControlled: false })
    }
    function openDock() {
        StripAnchor.record(stripButton.mapToItem(null, 0, 0, stripButton.width, stripButton.height))
        openPopup = Sheets.showStripAwareSheet(stripButton, dockContent, { backdrop: page })
    }
    function openSidePanel() {
        openPopup = Sheets.showSidePanel(page, sidePanelContent)
    }
    function openViewer() {
        openPopup = Sheets.showImageViewer(page, viewerImage, "", "")
    }
    property url stripImage
    function openStripViewer() {
        openPopup = Sheets.showImageViewer(page, stripImage, "", stripImage)
    }
    function closePopup() {
        if (openPopup)
            openPopup.close()
        openPopup = null
    }

    Component {
        id: sheetContent
        Column {
            width: parent ? parent.width : 480
            padding: 24
            spacing: 14
            SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }
            Text {
                text: "Remove from library?"
                font: AppTheme.font(AppTheme.serifFamily, 22, 500, -0.3)
                color: AppColors.text
            }
            Text {
                width: parent.width - 48
                wrapMode: Text.WordWrap
                text: "The Lantern Keeper and its 48 downloaded chapters leave this device. Your reading progress stays in your account."
                font: AppTheme.font(AppTheme.sansFamily, 13)
                color: AppColors.textSecondary
            }
            SheetActions {
                width: parent.width - 48
                primary: GalleryButton { text: "Remove"; filled: true }
                others: [ GalleryButton { text: "Cancel" } ]
            }
        }
    }
    Component {
        id: dockContent
        Column {
            width: parent ? parent.width : 420
            topPadding: 20
            bottomPadding: 14
            spacing: 6
            DockPanelHeader { eyebrow: "Library"; title: "Add to your shelf" }
            DockPanelItem { index: 0; height: 60; DockPanelRow { icon: "link"; title: "Paste an address"; subtitle: "Any novel page or chapter link" } }
            DockPanelItem { index: 1; height: 60; DockPanelRow { icon: "travel_explore"; title: "Search sources"; subtitle: "Across every source you follow" } }
            DockPanelItem { index: 2; height: 60; DockPanelRow { icon: "upload_file"; title: "Import a file"; subtitle: "EPUB, PDF, comics and audiobooks" } }
        }
    }
    Component {
        id: sidePanelContent
        Rectangle {
            color: AppColors.surface
            Column {
                x: 24; y: 24; spacing: 12
                Text { text: "Reader settings"; font: AppTheme.font(AppTheme.serifFamily, 22, 500); color: AppColors.text }
                SheetHandleBox {}
                Text { text: "Font, spacing and theme"; font: AppTheme.font(AppTheme.sansFamily, 13); color: AppColors.textSecondary }
            }
        }
    }

    // The desktop side strip with one action button.
    SideStripScope {
        id: strip
        z: 1
        anchors.right: parent.right
        width: 64
        height: parent.height
        stripWidth: 64
        Rectangle { anchors.fill: parent; color: AppColors.surface; border.width: 0.5; border.color: AppColors.hairline }
        dockSlot: stripSlot
        Column {
            id: stripSlot
            x: 10
            y: 12
        }
        StripBackButton { close: true }
        GlassIconButton {
            id: stripButton
            x: 10
            y: parent.height - 70
            icon: "add"
            tooltip: "Add"
        }
    }

    Component {
        id: sevenBadge
        CountBadge { count: 7 }
    }

    Item {
        id: page
        anchors.fill: parent

        Row {
            x: 16
            y: 16
            spacing: 16

            Column {
                spacing: 16
                GallerySection {
                    label: "Subpage scaffold"
                    FloatingSubpageScaffold {
                        width: parent.width
                        height: 170
                        title: "Reading preferences"
                        canGoBack: true
                        radius: 10
                        actions: [
                            HeaderIconButton { icon: "search"; tooltip: "Search" },
                            HeaderIconButton { icon: "more_vert"; tooltip: "More" }
                        ]
                        Column {
                            anchors.fill: parent
                            anchors.margins: 16
                            spacing: 8
                            InlineSearchField { width: parent.width; initialText: ""; hint: "Search settings" }
                            LinkifiedText {
                                width: parent.width
                                text: "Fonts come from www.fonts.example and the pack quillnest://rules/xyz."
                            }
                        }
                    }
                }
                GallerySection {
                    label: "Detail chrome"
                    Rectangle {
                        width: parent.width
                        height: 230
                        radius: 10
                        clip: true
                        color: AppColors.background
                        DetailChromeScroll { id: chromeScroll; Component.onCompleted: update(300) }
                        NovelCoverImage {
                            x: 160; y: 40; width: 96; height: 144
                            title: "The Lantern Keeper"; author: "Mira Sol"
                        }
                        DetailTopChrome {
                            scroll: chromeScroll
                            title: Component {
                                DetailTitleCapsule {
                                    title: "The Lantern Keeper"
                                    subtitle: "MIRA SOL"
                                    thumbnail: Component { GeneratedBookCover { title: "The Lantern Keeper"; author: "Mira Sol" } }
                                }
                            }
                            actions: [
                                GlassIconButton { icon: "share"; tooltip: "Share" },
                                NotificationBell { glass: true }
                            ]
                        }
                        DetailActionBar {
                            anchors.bottom: parent.bottom
                            label: "Continue ch. 12"
                            secondaryLabel: "Download"
                            hasSecondary: true
                        }
                    }
                }
                GallerySection {
                    label: "Sheet content: stacked and in a dialog"
                    Row {
                        spacing: 12
                        Rectangle {
                            width: 208; height: 190; radius: 16; color: AppColors.surfaceRaised
                            Column {
                                x: 12; y: 10; width: parent.width - 24; spacing: 0
                                SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter; topMargin: 0; bottomMargin: 14 }
                                Text { text: "Remove novel?"; font: AppTheme.font(AppTheme.serifFamily, 20, 500); color: AppColors.text }
                                Item { width: 1; height: 12 }
                                SheetActions {
                                    width: parent.width
                                    primary: GalleryButton { text: "Remove"; filled: true }
                                    others: [ GalleryButton { text: "Cancel" } ]
                                }
                            }
                        }
                        AdaptiveSheetScope {
                            width: 208; height: 190
                            Rectangle { anchors.fill: parent; radius: 16; color: AppColors.surfaceRaised }
                            Column {
                                x: 12; y: 14; width: parent.width - 24; spacing: 12
                                SheetHandleBox {}
                                Text { text: "Remove novel?"; font: AppTheme.font(AppTheme.serifFamily, 20, 500); color: AppColors.text }
                                SheetActions {
                                    width: parent.width
                                    primary: GalleryButton { text: "Remove"; filled: true }
                                    others: [ GalleryButton { text: "Keep" } ]
                                }
                            }
                        }
                    }
                }
                GallerySection {
                    label: "Cover zoom in flight, lists and lift"
                    Item {
                        width: parent.width
                        height: 250
                        CoverZoomSource {
                            id: zoomSource
                            tag: CoverZoom.novel("lantern-keeper")
                            x: 16; y: 120; width: 72; height: 108
                            NovelCoverImage { anchors.fill: parent; title: "The Lantern Keeper"; author: "Mira Sol" }
                        }
                        CoverZoomPage {
                            id: zoomPage
                            x: 0; y: 0; width: parent.width; height: 240
                            tag: zoomSource.tag
                            value: 0.3
                            Rectangle {
                                anchors.fill: parent
                                color: AppColors.background
                                Text {
                                    x: 24; y: 24
                                    text: "The Lantern Keeper"
                                    font: AppTheme.font(AppTheme.serifFamily, 28, 500, -0.5)
                                    color: AppColors.text
                                }
                            }
                            Component.onCompleted: {
                                area = mapToItem(null, 0, 0, width, height)
                                CoverZoom.hold(tag, true)
                            }
                            Component.onDestruction: CoverZoom.hold(tag, false)
                        }
                    }
                    Row {
                        y: 262
                        spacing: 12
                        Rectangle {
                            width: 200; height: 120; radius: 10; color: AppColors.background; clip: true
                            HomeGestureLayer {
                                anchors.fill: parent
                                flickable: list
                                searchEnabled: true
                                swipe: direction => false
                                ListView {
                                    id: list
                                    anchors.fill: parent
                                    model: 6
                                    delegate: ScreenReaderAutoScroll {
                                        required property int index
                                        width: ListView.view.width
                                        height: 36
                                        mergeDescendants: true
                                        label: "Shelf " + (index + 1)
                                        Text {
                                            x: 12; y: 9
                                            text: "Shelf " + (parent.parent.index + 1)
                                            font: AppTheme.font(AppTheme.sansFamily, 13)
                                            color: AppColors.text
                                        }
                                    }
                                }
                            }
                            TopEdgeFade { topInset: 0 }
                        }
                        HoverLift {
                            width: 200; height: 120
                            Rectangle {
                                anchors.fill: parent
                                radius: 14
                                color: AppColors.surfaceRaised
                                border.width: 0.5
                                border.color: AppColors.hairline
                                Text {
                                    anchors.centerIn: parent
                                    text: "Hover to lift"
                                    font: AppTheme.font(AppTheme.sansFamily, 13)
                                    color: AppColors.textSecondary
                                }
                            }
                        }
                    }
                    Item { y: 382; width: 1; height: 1 }
                }
            }

            Column {
                spacing: 16
                GallerySection {
                    label: "Covers"
                    Row {
                        spacing: 12
                        NovelCoverImage { width: 130; height: 195; title: "Sword of the Quiet Dawn"; author: "Han Yue" }
                        NovelCoverImage { width: 100; height: 150; title: "abc"; author: "Unknown Author" }
                        Column {
                            spacing: 12
                            NovelCoverImage { width: 60; height: 90; title: "Moonlit Archive"; author: "R. Vale" }
                            NovelCoverImage { width: 60; height: 90; title: "   " }
                        }
                        Column {
                            spacing: 10
                            SourceFavicon { size: 32; name: "Royal Road" }
                            SourceFavicon { size: 32; name: "" }
                            RoundCover {
                                size: 46; progress: 0.62
                                NovelCoverImage { anchors.fill: parent; title: "Moonlit Archive"; cacheWidth: 120 }
                            }
                        }
                    }
                }
                GallerySection {
                    label: "Mascot moods"
                    Column {
                        spacing: 8
                        Row {
                            spacing: 6
                            Repeater {
                                model: [OndrelMascotItem.Idle, OndrelMascotItem.Hello, OndrelMascotItem.Thinking,
                                        OndrelMascotItem.Reading, OndrelMascotItem.Done, OndrelMascotItem.Love,
                                        OndrelMascotItem.Sleepy]
                                OndrelMascot { required property int modelData; mood: modelData; size: 56; animate: false }
                            }
                        }
                        Row {
                            spacing: 14
                            OndrelMascot { mood: OndrelMascotItem.Asleep; size: 56; animate: false }
                            OndrelMascot { mood: OndrelMascotItem.Flustered; size: 56; animate: false }
                            OndrelMascot { mood: OndrelMascotItem.Love; size: 96; animate: false; glow: AppColors.accent; semanticLabel: "Ondrel" }
                            OndrelMascot { mood: OndrelMascotItem.Thinking; size: 24; animate: false }
                            OndrelMascot { id: liveMascot; mood: OndrelMascotItem.Love; size: 72; time: 0.55 }
                        }
                    }
                }
                GallerySection {
                    label: "Now reading"
                    Column {
                        spacing: 12
                        NowReadingPill { width: 340; height: 56 }
                        NowPlayingMiniPlayer { width: 428 }
                    }
                }
                GallerySection {
                    label: "Glass, badges and bells"
                    Rectangle {
                        width: parent.width; height: 70; radius: 10
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: ComponentRules.coverTone("abc") }
                            GradientStop { position: 1; color: ComponentRules.coverTone("Moonlit Archive") }
                        }
                        Row {
                            anchors.centerIn: parent
                            spacing: 14
                            GlassIconButton { icon: "arrow_back_ios_new"; tooltip: "Back" }
                            GlassIconButton {
                                icon: "bookmark_border"
                                tooltip: "Bookmarks"
                                badge: sevenBadge
                            }
                            NotificationBell { glass: true }
                            NotificationBell { }
                            CountBadge { count: 100; anchors.verticalCenter: parent.verticalCenter }
                            GlassSurface {
                                width: 120; height: 44; radius: 22; elevated: true
                                Text { anchors.centerIn: parent; text: "Glass"; font: AppTheme.font(AppTheme.sansFamily, 13, 500); color: AppColors.text }
                            }
                        }
                    }
                }
            }

            Column {
                spacing: 16
                GallerySection {
                    label: "Dock panel content"
                    Rectangle {
                        width: parent.width; height: 300; radius: 28
                        color: AppColors.surfaceRaised
                        Column {
                            x: 8; y: 18; width: parent.width - 16; spacing: 6
                            DockPanelHeader { eyebrow: "Library"; title: "Add to your shelf" }
                            DockPanelItem { index: 0; height: 60; DockPanelRow { icon: "link"; title: "Paste an address"; subtitle: "Any novel page or chapter link" } }
                            DockPanelDivider { label: "or" }
                            DockPanelItem { index: 1; height: 60; DockPanelRow { icon: "travel_explore"; title: "Search sources"; subtitle: "Across every source you follow" } }
                            DockPanelItem { index: 2; height: 60; DockPanelRow { icon: "upload_file"; title: "Import a file"; subtitle: "Not available offline"; enabled: false } }
                        }
                    }
                }
                GallerySection {
                    label: "Pull actions, lift and saved file"
                    Column {
                        spacing: 12
                        width: parent.width
                        Rectangle {
                            width: parent.width; height: 84; radius: 10; color: AppColors.background; clip: true
                            PullActions {
                                anchors.fill: parent
                                refreshEnabled: true
                                searchEnabled: true
                                indicatorTop: -4
                                Component.onCompleted: {
                                    controller.scrollStart(true, true)
                                    controller.scrollUpdate(-95, true, false)
                                }
                            }
                        }
                        Rectangle {
                            width: parent.width; height: 84; radius: 10; color: AppColors.background; clip: true
                            PullActions {
                                width: parent.width / 2
                                height: parent.height
                                searchEnabled: true
                                indicatorTop: -4
                                Component.onCompleted: {
                                    controller.scrollStart(true, true)
                                    controller.scrollUpdate(-40, true, false)
                                }
                            }
                            PullActions {
                                x: parent.width / 2
                                width: parent.width / 2
                                height: parent.height
                                searchEnabled: true
                                indicatorTop: -4
                                Component.onCompleted: {
                                    controller.scrollStart(true, true)
                                    controller.scrollUpdate(-85, true, false)
                                }
                            }
                        }
                        Row {
                            spacing: 12
                            ReorderLiftProxy {
                                width: 200; height: 64; lift: 1
                                Text { x: 14; y: 18; text: "Dragged shelf item"; font: AppTheme.font(AppTheme.sansFamily, 14); color: AppColors.text }
                            }
                            ReorderLiftProxy {
                                width: 200; height: 64; lift: 0
                                Text { x: 14; y: 18; text: "Resting item"; font: AppTheme.font(AppTheme.sansFamily, 14); color: AppColors.text }
                            }
                        }
                        SavedFileLine { width: parent.width; path: "/home/reader/Exports/The Lantern Keeper.epub" }
                    }
                }
                GallerySection {
                    label: "Drifting covers"
                    DriftingCovers {
                        width: parent.width
                        height: 150
                        progress: 0.13
                    }
                }
            }
        }
    }
}
