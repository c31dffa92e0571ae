import QtQuick
import Velmora.Components

// Opens the sheet of one recording (a search item's map) over `host`.
QtObject {
    id: opener
    property var pending: ({})
    readonly property Component content: Component {
        AudiobookCatalogSheet { Component.onCompleted: item = opener.pending }
    }
    function open(host, item) {
        opener.pending = item
        return Sheets.showAdaptiveSheet(host, opener.content, { isScrollControlled: true, backgroundColor: "transparent" })
    }
}
