import QtQuick
import Qt5Compat.GraphicalEffects
import Velmora.Components
import VelmoraComponentsImpl

// The book's cover, rounded, with a shadow outside e-ink; a gradient with headphones when there is none or it
// cannot be decoded. Hidden from screen readers.
Item {
    id: root
    property string source
    property color accent
    property bool eink: false
    readonly property bool hasImage: image.status === Image.Ready
    // The software renderer draws no shader effects: a plain fill there in place of the gradient and the shadow.
    readonly property bool shaders: GraphicsInfo.api !== GraphicsInfo.Software
    Accessible.ignored: true
    RectangularGlow {
        visible: !root.eink && root.shaders
        anchors.fill: box
        anchors.topMargin: 10
        anchors.bottomMargin: -10
        glowRadius: 12
        spread: 0
        cornerRadius: 12 + glowRadius
        color: Qt.rgba(0, 0, 0, 0.28)
    }
    Rectangle {
        id: box
        anchors.fill: parent
        radius: 12
        color: root.shaders ? "transparent" : Qt.darker(root.accent, 1.8)
        LinearGradient {
            visible: root.shaders
            anchors.fill: parent
            start: Qt.point(0, 0)
            end: Qt.point(width, height)
            source: Rectangle { width: box.width; height: box.height; radius: 12 }
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.darker(root.accent, 2.5) }
                GradientStop { position: 1; color: Qt.darker(root.accent, 1 / 0.7) }
            }
        }
        AppIcon {
            anchors.centerIn: parent
            visible: !root.hasImage
            name: "headphones"
            size: 48
            color: Qt.rgba(1, 1, 1, 0.7)
        }
    }
    // Loads the picture; its copy cut to the box's corners shows, on every scene graph.
    Image {
        id: image
        anchors.fill: parent
        source: root.source
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        sourceSize.width: width * 2
        visible: false
    }
    RoundedPicture {
        anchors.fill: parent
        visible: root.hasImage
        imageItem: image
        radius: box.radius
    }
}
