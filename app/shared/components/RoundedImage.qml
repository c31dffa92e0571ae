import QtQuick
import VelmoraComponentsImpl

// A picture cut to rounded corners, drawn without shader effects (so it shows, and renders into an image, on
// every scene graph backend). The picture fills the box, scaled to cover; `blur` > 0 draws it softened.
// `alignY` places a picture taller than the box: -1 shows its top, 0 its middle, 1 its bottom.
RoundedPicture {
    id: root
    property url source
    // When set, the picture is decoded just large enough to cover this size (in device pixels) and drawn from
    // that copy, so a large picture in a small tile does not take its full size in memory; unset keeps it whole.
    property size decodeSize: Qt.size(0, 0)
    readonly property bool decoded: decodeSize.width > 0 && decodeSize.height > 0
    // The picture's loading status (Image.Loading, Ready, Error; Null without a source).
    readonly property int status: probe.status
    readonly property bool ready: probe.status === Image.Ready
    imageItem: probe
    crop: true
    // Loads the picture; the rounded copy is what shows.
    Image {
        id: probe
        visible: false
        source: root.source
        asynchronous: true
        fillMode: root.decoded ? Image.PreserveAspectCrop : Image.Stretch
    }
    Binding {
        target: probe
        property: "sourceSize"
        value: root.decodeSize
        when: root.decoded
    }
}
