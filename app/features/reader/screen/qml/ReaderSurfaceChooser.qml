import QtQuick
import Velmora.Components
import Velmora.Reader.Surfaces
import Velmora.Reader.Screen

// Chooses the reading surface by the reader's scroll mode: the paginated reader for "paginated", the continuous
// reader otherwise. Both take the reader settings map, follow this novel's speech and report progress, chapter
// requests and bar toggles back to the controller; a long press on a picture opens the image viewer.
Item {
    id: chooser
    property ReaderScreenController controller
    readonly property bool continuous: controller ? controller.scrollMode !== "paginated" : false
    readonly property var prefs: controller ? controller.prefs : ({})
    readonly property bool ready: controller ? controller.status === "data" : false
    // Room kept above the first chapter heading of the continuous reader (the top bar's height).
    property real topInset: 0
    // The surface item shown (a PaginatedReader or a ContinuousReader).
    readonly property Item surface: loader.item
    signal loaded()

    function navCommand(command) {
        if (!loader.item)
            return
        if (chooser.continuous) {
            loader.item.column.navCommand(command)
            return
        }
        loader.item.turnPage(command === "forward" || command === "stepForward", 0)
    }

    function openImage(source) {
        Sheets.showImageViewer(chooser, source)
    }

    // The continuous reader follows the reader state: a chapter it holds becomes active where it is, any other
    // opens afresh at its saved place.
    function syncContinuous() {
        if (!chooser.continuous || !loader.item || !chooser.ready || !controller.hasChapter)
            return
        loader.item.column.chapterStateChanged(controller.chapterIdx, controller.chapterTitle, controller.viewedContent,
                                               controller.chapterCount, controller.savedScrollPercent,
                                               controller.fromCache, controller.highlights)
    }
    Connections {
        target: chooser.controller
        function onChapterChanged() { chooser.syncContinuous() }
    }
    onReadyChanged: syncContinuous()

    PaginatedReaderModel {
        id: pageModel
        prefs: chooser.prefs
        content: chooser.controller && !chooser.continuous ? chooser.controller.content : ""
        chapterIdx: chooser.controller ? chooser.controller.chapterIdx : 0
        chapterTitle: chooser.controller ? chooser.controller.chapterTitle : ""
        chapterCount: chooser.controller ? chooser.controller.chapterCount : 0
        savedScrollPercent: chooser.controller ? chooser.controller.savedScrollPercent : 0
        speech: chooser.controller ? chooser.controller.speechPosition : null
        viewSize: Qt.size(chooser.width, chooser.height)
        onProgressReported: fraction => chooser.controller.setProgress(fraction)
        onNextChapterRequested: chooser.controller.goToAdjacentChapter(true)
        onPreviousChapterRequested: chooser.controller.goToAdjacentChapter(false)
        onReadFromParagraph: (chapterIdx, paragraphIdx) => chooser.controller.readFromSurfaceParagraph(chapterIdx, paragraphIdx)
    }
    property int jumpSerial: controller ? controller.scrollJumpSerial : 0
    onJumpSerialChanged: {
        if (chooser.continuous) {
            if (loader.item && controller.hasChapter)
                loader.item.column.jumpWithinChapter(controller.chapterIdx, controller.savedScrollPercent)
        } else {
            pageModel.jumpToPercent(controller.savedScrollPercent)
        }
    }

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: chooser.continuous ? continuousReader : paginated
        onLoaded: {
            if (chooser.continuous) {
                chooser.controller.attachContinuousColumn(item.column)
                chooser.syncContinuous()
            }
            chooser.loaded()
        }
    }
    Component {
        id: paginated
        PaginatedReader {
            model: pageModel
            handoff: chooser.controller ? chooser.controller.curlHandoff : null
            reduceMotion: UiSwitches.animationsDisabled
            onToolbarToggleRequested: chooser.controller.toggleToolbars()
            onImageViewerRequested: source => chooser.openImage(source)
        }
    }
    Component {
        id: continuousReader
        ContinuousReader {
            id: reader
            prefs: chooser.prefs
            topPadding: chooser.topInset
            paperFill: !chooser.controller || chooser.controller.background.kind === "none"
            speech: chooser.controller ? chooser.controller.speechPosition : null
            Binding { target: reader.column; property: "autoScrolling"; value: chooser.controller.autoScrolling }
            Binding { target: reader.column; property: "rightToLeft"; value: chooser.controller.textRightToLeft }
            Binding { target: reader.column; property: "scrollSpeed"; value: chooser.controller.autoScrollSpeed }
            Connections {
                target: reader.column
                function onProgress(chapterIdx, percent) { chooser.controller.continuousProgress(chapterIdx, percent) }
                function onActiveChapterChanged(chapterIdx, title, rawContent, fromCache) {
                    chooser.controller.continuousActiveChapter(chapterIdx, title, rawContent, fromCache)
                }
                function onPrefetchFrom(chapterIdx) { chooser.controller.continuousPrefetch(chapterIdx) }
                function onOpenChapterRequested(chapterIdx) { chooser.controller.openChapterFromSurface(chapterIdx) }
                function onTopParagraphChanged(paragraphIdx) { chooser.controller.setVisibleParagraph(paragraphIdx) }
                function onToolbarToggleRequested() { chooser.controller.toggleToolbars() }
                function onReadFromParagraph(chapterIdx, paragraphIdx) {
                    chooser.controller.readFromSurfaceParagraph(chapterIdx, paragraphIdx)
                }
                function onImageViewerRequested(source) { chooser.openImage(source) }
            }
        }
    }
}
