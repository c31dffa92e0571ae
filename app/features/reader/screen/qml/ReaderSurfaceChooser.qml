import QtQuick
import Velmora.Reader.Surfaces
import Velmora.Reader.Screen

// Chooses the reading surface by the reader's scroll mode and feeds it the chapter, the typography and the
// colours; the surface reports progress and chapter requests back to the controller. Until the continuous
// reader arrives both modes use the paginated one.
Item {
    id: chooser
    property ReaderScreenController controller
    readonly property var prefs: controller ? controller.prefs : ({})
    readonly property var colors: controller ? controller.colors : ({})
    readonly property var typography: controller ? controller.typography : ({})
    signal loaded()

    function navCommand(command) {
        if (!loader.item)
            return
        if (command === "forward" || command === "stepForward")
            loader.item.turnPage(true, 0)
        else
            loader.item.turnPage(false, 0)
    }

    PaginatedReaderModel {
        id: pageModel
        content: chooser.controller ? chooser.controller.content : ""
        chapterIdx: chooser.controller ? chooser.controller.chapterIdx : 0
        chapterTitle: chooser.controller ? chooser.controller.chapterTitle : ""
        chapterCount: chooser.controller ? chooser.controller.chapterCount : 0
        savedScrollPercent: chooser.controller ? chooser.controller.savedScrollPercent : 0
        fontFamily: chooser.prefs.fontFamily || "newsreader"
        fontSize: chooser.typography.fontSize || 20
        lineHeight: chooser.typography.lineHeight || 1.6
        textAlign: chooser.prefs.textAlign || "left"
        paragraphSpacing: chooser.typography.paragraphSpacing !== undefined ? chooser.typography.paragraphSpacing : 12
        margin: chooser.typography.margin !== undefined ? chooser.typography.margin : 20
        paragraphIndent: chooser.prefs.paragraphIndent === true
        spreadMode: chooser.prefs.spreadMode || "auto"
        textColor: chooser.colors.text || "#3B2F25"
        viewSize: Qt.size(chooser.width, chooser.height)
        onProgressReported: fraction => chooser.controller.setProgress(fraction)
        onNextChapterRequested: chooser.controller.goToAdjacentChapter(true)
        onPreviousChapterRequested: chooser.controller.goToAdjacentChapter(false)
    }
    property int jumpSerial: controller ? controller.scrollJumpSerial : 0
    onJumpSerialChanged: pageModel.jumpToPercent(controller.savedScrollPercent)

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: paginated
        onLoaded: chooser.loaded()
    }
    Component {
        id: paginated
        PaginatedReader {
            model: pageModel
            turnStyle: chooser.prefs.pageTurnStyle || "slide"
            paperColor: chooser.colors.bg || "#F4ECD8"
            textColor: chooser.colors.text || "#3B2F25"
            accentColor: chooser.colors.accent || "#9C6B3B"
            onToolbarToggleRequested: chooser.controller.toggleToolbars()
        }
    }
}
