import QtQuick
import QtQuick.Window
import Velmora.Reader.Sheets

// Behind the reading area: a built-in background or the user's picture (covering the screen, decoded at the
// screen's width), with the page colour laid over it at the chosen opacity. A picture that cannot be loaded
// shows the page colour.
Item {
    id: bgLayer
    // The controller's background map: kind, presetId, fileUrl, opacity.
    property var background: ({})
    property color pageColor: "#F4ECD8"
    readonly property string kind: background.kind || "none"
    visible: kind !== "none"
    layer.enabled: visible

    // Made only while a preset is chosen: a hidden one was still drawn at the screen's size and its texture kept.
    Loader {
        anchors.fill: parent
        active: bgLayer.kind === "preset"
        sourceComponent: ReaderBgPresetItem { presetId: bgLayer.background.presetId }
    }
    Image {
        id: picture
        anchors.fill: parent
        visible: bgLayer.kind === "file" && status === Image.Ready
        source: bgLayer.kind === "file" ? bgLayer.background.fileUrl : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        sourceSize.width: Math.max(1, Math.round(bgLayer.width * Screen.devicePixelRatio))
    }
    Rectangle {
        anchors.fill: parent
        color: bgLayer.pageColor
        visible: bgLayer.kind === "file" && picture.status === Image.Error
    }
    Rectangle {
        anchors.fill: parent
        color: bgLayer.pageColor
        opacity: bgLayer.background.opacity || 0
        visible: opacity > 0
    }
}
