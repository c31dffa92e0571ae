import QtQuick
import VelmoraComponentsImpl

// A Material icon drawn from the icon font by its ligature name ("close", "arrow_back", ...).
Text {
    textFormat: Text.PlainText
    id: root
    property string name
    property real size: 24
    text: name
    font.family: "Material Icons"
    font.pixelSize: size
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
