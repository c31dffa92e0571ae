pragma Singleton
import QtQuick
import Velmora.Components
import Velmora.Reader.Sheets

// Opening the chapter summary sheet; its popup finishes when the sheet closes.
QtObject {
    id: sheets
    property var pending: ({})
    readonly property ReaderSettingsSheetModel palette: ReaderSettingsSheetModel {}

    function showAiSummarySheet(context, chapterIdx, chapterTitle, chapterText, novelKey) {
        sheets.pending = { chapterIdx: chapterIdx, chapterTitle: chapterTitle || "", chapterText: chapterText || "",
                           novelKey: novelKey }
        const content = Qt.createComponent("AiSummarySheetContent.qml", Component.PreferSynchronous, sheets)
        if (content.status === Component.Error)
            console.warn(content.errorString())
        const popup = Sheets.showAdaptiveSheet(context, content, { isScrollControlled: true, backgroundColor: palette.colors.bg,
                                                                   dragSizes: { initial: 0.55, min: 0.3, max: 0.92 } })
        // The sheet's fill follows a new reader theme while it is open, as its content does.
        popup.backgroundColor = Qt.binding(() => palette.colors.bg)
        popup.finished.connect(() => content.destroy())
        return popup
    }
}
