pragma Singleton
import QtQuick
import Velmora.Components

// Opening the in-book search of a novel. The popup's `finished(result)` carries the picked hit
// ({ index, chapterIdx, start }) or null when the search was closed without one.
QtObject {
    id: sheets
    // By file, beside this one: this toolkit's createComponent takes no module and type name.
    readonly property Component content: Qt.createComponent("BookSearchSheetContent.qml")
    // The arguments of the sheet being made; its content takes them when it is complete.
    property var pending: ({})
    // options: initialQuery, showingTranslation
    function showBookSearch(context, novelKey, chapterCount, options) {
        const o = options || {}
        sheets.pending = { novelKey: novelKey, chapterCount: chapterCount || 0,
                           initialQuery: o.initialQuery || "", showingTranslation: !!o.showingTranslation }
        return Sheets.showAdaptiveSheet(context, content, { isScrollControlled: true })
    }
}
