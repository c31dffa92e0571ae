import QtQuick
import Velmora.Components
import Velmora.AddNovel

// The add-novel sheet as a dialog; it starts from the idle view every time it opens. Opening the novel or the
// browser closes it first.
AdaptiveSheet {
    id: sheet
    property AddNovelSheetModel model: AddNovelSheetModel {}
    // "Open Novel" also closes the screen under the sheet (the source browser it was opened from).
    property bool closeBrowserOnReadNow: false
    // Set by openWith: the address the sheet starts resolving as it opens.
    property string initialUrl: ""
    // The idle view offers the source picker, the search and the browser (library and shared links do; the
    // browser, a discover card and the paste shortcut do not).
    property bool showBrowseOption: false
    // Set by openForPage: the address shown in the field while the page handed over is resolved by its opener.
    property string pageAddress: ""
    isScrollControlled: true
    // Counted so that each opening starts with a field of its own, not the last sheet's text.
    property int openings: 0
    onAboutToShow: {
        model.reset()
        openings++
    }
    function openWith(url, browse) {
        initialUrl = ""
        pageAddress = ""
        showBrowseOption = browse === true
        open()
        initialUrl = url
    }
    // The browser's "Add to Library": the page's address in the field, its captured page resolved by the caller.
    function openForPage(url) {
        initialUrl = ""
        showBrowseOption = false
        pageAddress = url
        open()
    }
    sheetContent: Component {
        AddNovelPanelBody {
            model: sheet.model
            initialUrl: sheet.initialUrl
            shownAddress: sheet.pageAddress
            session: sheet.openings
            showBrowseOption: sheet.showBrowseOption
            onOpenNovel: {
                sheet.close()
                sheet.model.openNovel(sheet.closeBrowserOnReadNow)
            }
            onOpenBrowser: {
                sheet.close()
                sheet.model.openBrowser("")
            }
            onPickSource: picker.open()
            onSearch: {
                sheet.close()
                sheet.model.openSearch()
            }
            onDone: sheet.close()
        }
    }
    SourcePickerSheet {
        id: picker
        onFinished: address => {
            if (!address)
                return
            sheet.close()
            sheet.model.openBrowser(address)
        }
    }
}
