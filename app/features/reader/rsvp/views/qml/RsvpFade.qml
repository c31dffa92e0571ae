import QtQuick

// A band at the top or bottom edge fading from the background colour (opaque from the edge to 55 % of the
// band) to nothing at its inner side. It takes no pointer input.
Rectangle {
    id: fade
    property bool atTop: true
    property color fadeColor: "white"
    readonly property color transparentColor: Qt.rgba(fadeColor.r, fadeColor.g, fadeColor.b, 0)
    width: parent ? parent.width : 0
    gradient: Gradient {
        GradientStop { position: 0.0; color: fade.atTop ? fade.fadeColor : fade.transparentColor }
        GradientStop { position: fade.atTop ? 0.55 : 0.45; color: fade.fadeColor }
        GradientStop { position: 1.0; color: fade.atTop ? fade.transparentColor : fade.fadeColor }
    }
}
