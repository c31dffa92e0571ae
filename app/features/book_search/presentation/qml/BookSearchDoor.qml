import QtQuick
import Velmora.BookSearch

// The novel page's "Search in book": the novel's in-book search; a picked hit opens the reader there.
Item {
    id: door
    property string novelKey
    property string title
    property int chapterCount
    signal message(string text)
    function open() {
        const popup = BookSearchSheets.showBookSearch(door.parent || door, door.novelKey, door.chapterCount, {})
        popup.finished.connect(hit => {
            BookSearchRoutes.openReaderAt(door.novelKey, hit === undefined ? null : hit)
            door.destroy()
        })
    }
}
