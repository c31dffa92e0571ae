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
        // A phone's sheet starts at 60 % of the height (dragged between 35 % and 92 %): here the centred dialog
        // is that high and nothing drags.
        // The fill follows a change of theme while the sheet is open (over the reader, a new reader theme).
        return Sheets.followFill(Sheets.showAdaptiveSheet(context, sheet, {
            isScrollControlled: true,
            backgroundColor: AppColors.background,
            dragSizes: { initial: 0.6, min: 0.35, max: 0.92 }
        }), () => AppColors.background)
    }
}
