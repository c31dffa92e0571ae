import QtQuick
import Velmora.Marks

// The novel page's "Bookmarks": the bookmark sheet of the novel outside the reader.
Item {
    id: door
    property string novelKey
    property string title
    property int chapterCount
    signal message(string text)
    function open() {
        const popup = MarksSheets.openBookmarksOutsideReader(door.parent || door, door.novelKey)
        popup.finished.connect(() => door.destroy())
    }
}
