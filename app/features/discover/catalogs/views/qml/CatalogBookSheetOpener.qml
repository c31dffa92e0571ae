import QtQuick
import Velmora.Components

// Opens the book sheet of one catalogue book ({ bookId, title, author }) over `host`.
QtObject {
    id: opener
    property var pending: ({})
    readonly property Component content: Component {
        CatalogBookSheet { Component.onCompleted: book = opener.pending }
    }
    function open(host, context) {
        opener.pending = context
        return Sheets.showAdaptiveSheet(host, opener.content, { isScrollControlled: true, backgroundColor: "transparent" })
    }
}
