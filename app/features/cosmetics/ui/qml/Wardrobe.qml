pragma Singleton
import QtQuick
import Velmora.Components

// Opens the wardrobe page above the shell.
QtObject {
    function open(context) { Navigation.push("/wardrobe") }
}
