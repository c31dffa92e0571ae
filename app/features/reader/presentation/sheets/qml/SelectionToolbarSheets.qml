pragma Singleton
import QtQuick
import Velmora.Components
import Velmora.Reader.Sheets

// Opens the selection toolbar sheet from `context` (a dock panel beside the side strip when a strip button
// asked for it, the adaptive sheet otherwise), in the reader sheet's surface colour taken when it opens.
// Returns the popup; its `finished` signal tells when the sheet is closed. The sheet is made from its file on
// first use: naming its type here would make a load cycle with the module the sheet imports.
QtObject {
    id: sheets
    property Component sheet: null
    readonly property ReaderSettingsSheetModel palette: ReaderSettingsSheetModel {}

    function show(context) {
        if (sheet === null)
            sheet = Qt.createComponent("SelectionToolbarSheet.qml", Component.PreferSynchronous, sheets)
        const surface = palette.colors.surface
        return Sheets.showStripAwareSheet(context, sheet, {
            backgroundColor: surface, panelColor: surface, isScrollControlled: true
        })
    }
}
