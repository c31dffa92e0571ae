import QtQuick
import Velmora.Components

// A switch in the colours of a sheet over the reader (`c`: its sheet colours), on and off, as the application's
// switch draws them.
AppSwitch {
    property var c
    colors: c
}
