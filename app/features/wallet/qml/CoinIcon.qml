import QtQuick
import Velmora.Theme

// The coin glyph: a gold disc with a serif "C".
Rectangle {
    property real size: 22
    width: size
    height: size
    radius: size / 2
    color: "#FFE066"
    Accessible.ignored: true
    Text {
        anchors.centerIn: parent
        text: "C"
        color: "#B8860B"
        font.family: AppTheme.serifFamily
        font.weight: Font.Black
        font.pixelSize: Math.max(1, parent.size * 0.58)
        lineHeight: 1
    }
}
