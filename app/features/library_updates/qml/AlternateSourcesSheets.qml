pragma Singleton
import QtQuick
import Velmora.Theme
import Velmora.Components

// Opens the alternate sources sheet over a page. `args`: novelKey, title, fromHost, chapterCount, lastIndex
// (-1 without reading progress).
QtObject {
    id: sheets
    property var pending: null

    function show(context, args) {
        pending = args
        // By file (the sheet imports this module, and so this singleton), and a fresh component for every sheet:
        // one kept here opened an empty sheet from the second time on.
        const content = Qt.createComponent("AlternateSourcesSheet.qml")
        return Sheets.showAdaptiveSheet(context, content, {
            isScrollControlled: true,
            backgroundColor: AppColors.background,
            dragSizes: { initial: 0.6, min: 0.35, max: 0.92 }
        })
    }
}
