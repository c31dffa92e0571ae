import QtQuick
import Velmora.Marks

// The novel page's "Notebook": the notebook page of the novel.
Item {
    id: door
    property string novelKey
    property string title
    property int chapterCount
    signal message(string text)
    function open() {
        MarksNav.openNotebook(door.novelKey, -1, null)
        door.destroy()
    }
}
