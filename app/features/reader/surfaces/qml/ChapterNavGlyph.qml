import QtQuick

// An 18-px icon of the app's icon font by its ligature name, for the reading surfaces' own buttons and pills.
Text {
    property string name
    textFormat: Text.PlainText
    text: name
    font.family: "Material Icons"
    font.pixelSize: 18
    width: 18
    height: 18
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
