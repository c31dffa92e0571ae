import QtQuick
import Velmora.Ai

// The novel page's way to the AI settings (when translated titles are turned on while no AI can run): the
// settings open above the page, which stays.
Item {
    id: door
    property string novelKey
    property string title
    property int chapterCount
    signal message(string text)
    function open() {
        AiSheets.openAiSettings(door, false)
        door.destroy()
    }
}
