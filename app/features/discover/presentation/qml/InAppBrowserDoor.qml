import QtQuick
import Velmora.Components

// What another page creates from its in-app browser door: opens `address` in the source browser, then goes away.
Item {
    id: door
    property string address
    function open() {
        Navigation.openInAppBrowser(door.address)
        door.destroy()
    }
}
