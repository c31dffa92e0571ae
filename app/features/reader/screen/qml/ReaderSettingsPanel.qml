import QtQuick
import Velmora.Components
import Velmora.Reader.Sheets
import Velmora.Reader.Screen
import Velmora.Desktop

// The reader settings in the side panel over the reader. The screen's settings slot loads this view, calls
// `open()` and unloads it again on `closed()`; reload and report go back to the screen.
Item {
    id: panel
    property ReaderScreenController controller
    property var popup: null
    // A report waits for the chapter's context; it opens its sheet only while this panel still shows.
    readonly property bool showing: popup !== null
    readonly property bool webNovel: controller ? !controller.isBook && controller.hasChapter : false
    signal closed()

    function open() {
        if (popup)
            return
        popup = Sheets.showSidePanel(panel, sheetComponent)
        popup.finished.connect(() => {
            panel.popup = null
            Qt.callLater(() => { if (panel) panel.closed() })
        })
    }

    Component {
        id: sheetComponent
        ReaderSettingsSheet {
            chapterIndex: panel.controller ? Math.max(panel.controller.chapterIdx, 0) : 0
            familyKey: panel.controller ? panel.controller.familyKey : ""
            isBook: panel.controller ? panel.controller.isBook : false
            rightToLeft: panel.controller ? panel.controller.textRightToLeft : false
            hasReload: panel.webNovel
            hasReport: panel.webNovel
            // Fonts and background pictures come from the desktop's file dialog.
            filePicker: (kind, multiple, done) => FileDialogs.pick(kind, multiple, done)
            onReloadChapter: panel.controller.sheets.reloadChapter()
            onReportChapter: panel.controller.actions.runAction("report", panel)
            onTermRulesRequested: key => panel.controller.actions.runAction("termRules")
            onReaderActionsRequested: available => panel.controller.actions.runAction("readerActions")
        }
    }
}
