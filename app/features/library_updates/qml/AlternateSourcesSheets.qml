pragma Singleton
import QtQuick
import Velmora.Theme
import Velmora.Components

// Opens the alternate sources sheet over a page. `args`: novelKey, title, fromHost, chapterCount, lastIndex
// (-1 without reading progress).
QtObject {
    id: sheets
    property var pending: null

    // By file (the sheet imports this module, and so this singleton). A child of this singleton: kept here
    // without an owner it was collected, and the sheet opened empty from the second time on.
    readonly property Component sheet: Qt.createComponent("AlternateSourcesSheet.qml", Component.PreferSynchronous, sheets)
    function show(context, args) {
        pending = args
        // The centred sheet dialog of this desktop, like every adaptive sheet; the sheet takes 60 % of the room
        // the dialog may fill.
        // The fill follows a change of theme while the sheet is open (over the reader, a new reader theme).
        return Sheets.followFill(Sheets.showAdaptiveSheet(context, sheet, {
            isScrollControlled: true,
            backgroundColor: AppColors.background
        }), () => AppColors.background)
    }
}
