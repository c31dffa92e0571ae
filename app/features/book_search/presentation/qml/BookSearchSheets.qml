pragma Singleton
import QtQuick
import Velmora.Components

// Opening the in-book search of a novel. The popup's `finished(result)` carries the picked hit
// ({ index, chapterIdx, start }) or null when the search was closed without one.
QtObject {
    id: sheets
    // The arguments of the sheet being made; its content takes them when it is complete.
    property var pending: ({})
    // options: initialQuery, showingTranslation, colors (the reader's sheet colours over the reader)
    function showBookSearch(context, novelKey, chapterCount, options) {
        const o = options || {}
        sheets.pending = { novelKey: novelKey, chapterCount: chapterCount || 0,
                           initialQuery: o.initialQuery || "", showingTranslation: !!o.showingTranslation,
                           colors: o.colors || null }
        // By file, beside this one (this toolkit's createComponent takes no module and type name); made for each
        // sheet, which keeps it while it shows.
        const content = Qt.createComponent("BookSearchSheetContent.qml", Component.PreferSynchronous, sheets)
        const popup = Sheets.showAdaptiveSheet(context, content, o.colors
                                                ? { isScrollControlled: true, backgroundColor: o.colors.bg }
                                                : { isScrollControlled: true })
        popup.finished.connect(() => content.destroy())
        return popup
    }
}
