pragma Singleton
import QtQuick
import Velmora.Components
import Velmora.Reader.Sheets

// Opening a novel's glossary sheets: the list of its terms, and the sheet of one term (from the list).
QtObject {
    id: sheets
    // The arguments of the sheet being made; its content takes them when it is complete.
    property var pending: ({})
    readonly property ReaderSettingsSheetModel palette: ReaderSettingsSheetModel {}

    function open(context, file, args) {
        sheets.pending = args
        // Made for each sheet, beside this file (this toolkit's createComponent takes no module and type name).
        const content = Qt.createComponent(file, Component.PreferSynchronous, sheets)
        if (content.status === Component.Error)
            console.warn(content.errorString())
        const popup = Sheets.showAdaptiveSheet(context, content, { isScrollControlled: true,
                                                                     backgroundColor: palette.colors.bg })
        // The sheet's fill follows a new reader theme while it is open, as its content does.
        popup.backgroundColor = Qt.binding(() => palette.colors.bg)
        popup.finished.connect(() => content.destroy())
        return popup
    }
    // Completes (its `finished`) when the sheet closes; the new-term badges of its language clear then.
    function showGlossarySheet(context, novelKey) {
        return open(context, "GlossarySheetContent.qml", { novelKey: novelKey })
    }
    // term: a row of the glossary sheet, or null for a new term. The popup's result is
    // { action: "save", term, originalSource }, { action: "ignore" }, { action: "delete" }, or null.
    function showGlossaryTermSheet(context, term) {
        return open(context, "GlossaryTermSheetContent.qml", { term: term || null })
    }
}
