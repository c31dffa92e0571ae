import QtQuick
import Velmora.Components
import Velmora.Tts

// The cover of what is read aloud in a 1 : 1.42 box with rounded corners: a local cover only from the
// application's own stores, a web cover, else a gradient of the accent. A new picture cross-fades over 220 ms.
Item {
    id: art
    property string address: TtsPlayback.coverUrl
    property color accent: "#b5793e"
    property bool eink: false
    property bool reducedMotion: false
    readonly property string source: TtsPlayback.coverSource(address)
    width: height * 0.704225352112676

    Rectangle {
        visible: !art.eink
        anchors.fill: parent
        anchors.topMargin: 10
        anchors.bottomMargin: -10
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.18)
    }
    Rectangle {
        objectName: "ttsCoverPlaceholder"
        anchors.fill: parent
        radius: 12
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(art.accent.r * 0.4, art.accent.g * 0.4, art.accent.b * 0.4, 1) }
            GradientStop { position: 1; color: Qt.rgba(art.accent.r * 0.7, art.accent.g * 0.7, art.accent.b * 0.7, 1) }
        }
    }
    RoundedImage {
        id: picture
        objectName: "ttsCoverImage"
        anchors.fill: parent
        radius: 12
        source: art.source
        opacity: ready ? 1 : 0
        Behavior on opacity { enabled: !art.reducedMotion; NumberAnimation { duration: 220; easing.type: Easing.OutQuad } }
    }
    Rectangle {
        visible: !art.eink
        anchors.fill: parent
        radius: 12
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0x14 / 255) }
            GradientStop { position: 0.4; color: "transparent" }
        }
    }
}
