import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Novel.Chapters
import Velmora.Novel.Meta
import Velmora.Desktop
import Velmora.Downloads
import Velmora.Novel.Page

// The page of one novel: in one pane the hero, the sections and the chapter list scroll together; in two panes
// (a pane at least 760 wide in a landscape window) the hero and sections scroll on the left (48 %, at most 460)
// and the chapters on the right. The floating chrome follows the main (left) scroll; the action bar stays at the
// bottom.
Item {
    id: page
    objectName: "novelDetailPage"
    property NovelDetailState pageState
    property bool scrollToFirstNew: false
    readonly property var translation: pageState ? pageState.translation : null
    readonly property string translatedTitle: translation ? translation.title : ""
    readonly property string shownTitle: translatedTitle !== "" ? translatedTitle : pageState.displayTitle
    readonly property real windowWidth: Window.window ? Window.window.width : width
    readonly property real windowHeight: Window.window ? Window.window.height : height
    readonly property bool twoPane: pageState.twoPanes(width, windowWidth, windowHeight)
    readonly property real leftWidth: pageState.leftPaneWidth(width)
    readonly property real topInset: 0
    readonly property Flickable mainFlickable: twoPane ? (leftLoader.item ? leftLoader.item : null)
                                                       : (singleLoader.item ? singleLoader.item : null)
    readonly property alias chrome: chromeBar
    readonly property alias menus: pageMenus

    DetailChromeScroll { id: chromeScroll }

    Connections {
        target: page.mainFlickable
        ignoreUnknownSignals: true
        function onContentYChanged() {
            chromeScroll.update(page.mainFlickable.contentY - page.mainFlickable.originY)
        }
    }

    // The hero and the sections above the chapters, shared by both layouts.
    Component {
        id: topSections
        Column {
            width: parent ? parent.width : 0
            NovelHero {
                width: parent.width
                pageState: page.pageState
                translatedTitle: page.translatedTitle
                topInset: page.topInset
                onStatusPickRequested: anchor => pageMenus.showStatusMenu(anchor)
                onMessage: (text, durationMs) => pageMenus.showMessage(text, durationMs)
            }
            NovelHeaderColumn {
                width: parent.width
                pageState: page.pageState
            }
        }
    }

    // Everything the floating chrome stands over; its glass frosts this.
    Item {
        id: pageContent
        anchors.fill: parent

        // One pane: the chapter list carries the sections as its header.
        Loader {
            id: singleLoader
            anchors.fill: parent
            active: !page.twoPane
            sourceComponent: NovelChapterListView {
                id: singleList
                objectName: "novelChapterList"
                novelKey: page.pageState.novelKey
                scrollToFirstNew: page.scrollToFirstNew
                hadNewChapters: page.pageState.hadNewChapters
                titleSource: page.translation
                header: Loader {
                    width: singleList.width
                    sourceComponent: topSections
                }
                footer: Item { width: 1; height: actionBar.endInset }
            }
        }

        // Two panes, each scrolling on its own.
        Loader {
            id: leftLoader
            width: page.leftWidth
            height: page.height
            active: page.twoPane
            sourceComponent: Flickable {
                objectName: "novelLeftPane"
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                contentWidth: width
                contentHeight: leftColumn.height + actionBar.endInset
                Loader {
                    id: leftColumn
                    width: parent.width
                    sourceComponent: topSections
                }
                ScrollBar.vertical: ScrollBar {}
            }
        }
        Rectangle {
            visible: page.twoPane
            x: page.leftWidth
            width: 1
            height: page.height
            color: AppColors.hairline
        }
        Loader {
            id: rightLoader
            x: page.leftWidth + 1
            width: page.width - x
            height: page.height
            active: page.twoPane
            sourceComponent: NovelChapterListView {
                objectName: "novelChapterList"
                novelKey: page.pageState.novelKey
                scrollToFirstNew: page.scrollToFirstNew
                hadNewChapters: page.pageState.hadNewChapters
                titleSource: page.translation
                header: Item { width: 1; height: page.topInset + 68 }
                footer: Item { width: 1; height: actionBar.endInset }
            }
        }
    }

    DetailTopChrome {
        id: chromeBar
        objectName: "novelTopChrome"
        scroll: chromeScroll
        topInset: page.topInset
        backdropSource: pageContent
        backTooltip: AppLocalizations.of.tr("readerBack")
        title: Component {
            Item {
                // Kept clear of the buttons at the chrome's end.
                implicitWidth: Math.min(capsule.implicitWidth, Math.max(0, page.width - 32 - 52 - chromeBar.actionsWidth - 8))
                implicitHeight: 44
                DetailTitleCapsule {
                    id: capsule
                    anchors.fill: parent
                    objectName: "novelTitleCapsule"
                    backdrop: chromeBar.backdropSource
                    title: page.shownTitle
                    subtitle: page.pageState.capsuleSubtitle
                    thumbnail: Component {
                        NovelCoverImage {
                            coverUrl: page.pageState.coverUrl
                            cdnCoverUrl: page.pageState.cdnCoverUrl
                            localPath: page.pageState.customCoverPath
                            title: page.pageState.displayTitle
                            author: page.pageState.displayAuthor
                            cacheWidth: 60
                            iconSize: 12
                            errorIconSize: 10
                        }
                    }
                    onTapped: page.scrollToTop()
                }
            }
        }
        // The chrome's buttons at its right end, over its backdrop (in the side strip's dock slot inside the strip).
        actions: [
            GlassIconButton {
                id: storyButton
                objectName: "storyButton"
                visible: page.pageState.showsStoryButton && NovelPageDoors.has("storySoFar")
                icon: "auto_stories"
                tooltip: AppLocalizations.of.tr("storySoFarTitle")
                onTapped: pageMenus.openDoor("storySoFar")
            },
            GlassIconButton {
                id: searchButton
                objectName: "searchButton"
                visible: NovelPageDoors.has("bookSearch")
                icon: "search"
                tooltip: AppLocalizations.of.tr("searchInBookHint")
                onTapped: pageMenus.openDoor("bookSearch")
            },
            GlassIconButton {
                id: shareButton
                objectName: "shareButton"
                icon: "ios_share"
                tooltip: AppLocalizations.of.tr("libraryShareNovel")
                onTapped: pageMenus.share()
            },
            GlassIconButton {
                id: moreButton
                objectName: "moreActionsButton"
                icon: "more_horiz"
                tooltip: AppLocalizations.of.tr("libraryMoreActions")
                onTapped: pageMenus.showActionsMenu(DesktopMenuAnchors.anchorOf(moreButton))
            }
        ]
    }

    Component.onCompleted: {
        if (!page.Window.window)
            Qt.callLater(() => { if (page) page.pageState.pageShown() })
    }

    DetailActionBar {
        id: actionBar
        objectName: "novelActionBar"
        anchors.bottom: parent.bottom
        label: page.pageState.primaryLabel
        hasSecondary: !page.pageState.isLocal
        secondaryLabel: AppLocalizations.of.tr("readerActionDownload")
        onPrimary: page.pageState.openReader(page.pageState.primaryChapter)
        onSecondary: DownloadSheets.showDownloadSheet(page, page.pageState.chapterCount, page.pageState.novelKey,
                                                      page.pageState.displayTitle)
    }

    NovelPageMenus {
        id: pageMenus
        page: page
        pageState: page.pageState
    }

    ScrollTopGlide { id: toTop }
    function scrollToTop() {
        toTop.glideToTop(page.mainFlickable, false)
    }

    // After the first frame: the warm-up, the badge and the metadata translation.
    Connections {
        id: firstFrame
        target: page.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            page.pageState.pageShown()
        }
    }
}
