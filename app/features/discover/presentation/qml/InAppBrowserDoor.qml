import QtQuick
import Velmora.Components

// What another page creates from its in-app browser door: opens `address` in the source browser, then goes away.
Item {
    id: door
    property string address
    // What every door of the novel page is handed; the browser needs only the address.
    property string novelKey
    property string title
    property int chapterCount
    function open() {
        Navigation.openInAppBrowser(door.address, true)
        door.destroy()
    }
}
