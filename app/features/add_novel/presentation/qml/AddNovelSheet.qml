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
    isScrollControlled: true
    onAboutToShow: model.reset()
    function openWith(url, browse) {
        initialUrl = ""
        showBrowseOption = browse === true
        open()
        initialUrl = url
    }
    sheetContent: Component {
        AddNovelPanelBody {
            model: sheet.model
            initialUrl: sheet.initialUrl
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
