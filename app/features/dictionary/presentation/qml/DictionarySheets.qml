pragma Singleton
import QtQuick
import Velmora.Components
import Velmora.Reader.Sheets

// Opening the dictionary sheet over the reader: the selected word, and the novel, chapter and sentence it was
// read in (saved with the word). The sheet is the centred dialog, 62 % of the window high.
QtObject {
    id: sheets
    // The arguments of the sheet being made; its content takes them when it is complete.
    property var pending: ({})
    readonly property ReaderSettingsSheetModel palette: ReaderSettingsSheetModel {}

    function showDictionarySheet(context, word, novelKey, chapterIdx, contextSentence) {
        sheets.pending = { word: word || "", novelKey: novelKey || "",
                           chapterIdx: chapterIdx === undefined ? -1 : chapterIdx,
                           contextSentence: contextSentence || "" }
        // Made for each sheet, beside this file (this toolkit's createComponent takes no module and type name).
        const content = Qt.createComponent("DictionarySheetContent.qml", Component.PreferSynchronous, sheets)
        const popup = Sheets.showAdaptiveSheet(context, content, {
            isScrollControlled: true, dragSizes: { initial: 0.62, min: 0.30, max: 0.94 },
            backgroundColor: sheets.palette.colors.bg
        })
        // The sheet's fill follows a new reader theme while it is open, as its content does.
        popup.backgroundColor = Qt.binding(() => sheets.palette.colors.bg)
        popup.finished.connect(() => content.destroy())
        return popup
    }
}
