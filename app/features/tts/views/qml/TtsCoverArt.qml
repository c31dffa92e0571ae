import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as Effects
import Velmora.Components
import Velmora.Tts

// The cover of what is read aloud in a 1 : 1.42 box with rounded corners: a bundled cover, a local cover only
// from the application's own stores, a web cover, else a gradient of the accent. While characters speak in
// their own voices the box shows the speaker's portrait instead (each held at least 700 ms); a change of picture
// cross-fades over 220 ms, keeping the old one until the new one has loaded.
Item {
    id: art
    objectName: "ttsCoverArt"
    property string address: TtsPlayback.coverUrl
    property color accent: "#b5793e"
    property bool eink: false
    property bool reducedMotion: false
    // A web cover arrives through the shared cover download as a kept file (see TtsWebCover).
    readonly property string coverSource: webCover.source
    // What the box shows: "cover", or "portrait:" and the portrait's file name.
    readonly property string pictureKey: portraits.portraitName !== "" && failedPortrait !== portraits.portraitName
                                         ? "portrait:" + portraits.portraitName : "cover"
    // A portrait that did not load shows the cover instead.
    property string failedPortrait: ""
    // The layer in front: 0 for A, 1 for B.
    property int front: 0
    width: height * 0.704225352112676

    CoverPortraitModel { id: portraits }
    TtsWebCover { id: webCover; address: art.address }

    // The chapter's portraits, loaded ahead into the image cache.
    Repeater {
        model: portraits.precache
        delegate: Image {
            required property var modelData
            visible: false
            asynchronous: true
            source: modelData
        }
    }

    // A new picture loads on the layer behind; back to the one in front, a load under way is dropped.
    onPictureKeyChanged: {
        const frontKey = front === 0 ? layerA.key : layerB.key
        if (pictureKey === frontKey) {
            if (front === 0)
                layerB.pending = ""
            else
                layerA.pending = ""
        } else if (front === 0) {
            layerB.show(pictureKey)
        } else {
            layerA.show(pictureKey)
        }
    }
    // The layer behind has its picture: it comes to the front, cross-fading unless motion is reduced.
    function swap() {
        const toB = front === 0
        front = toB ? 1 : 0
        layerB.z = toB ? 1 : 0
        layerA.z = toB ? 0 : 1
        fade.stop()
        if (reducedMotion) {
            layerB.opacity = toB ? 1 : 0
            layerA.opacity = toB ? 0 : 1
            return
        }
        fadeB.to = toB ? 1 : 0
        fadeA.to = toB ? 0 : 1
        fade.start()
    }
    ParallelAnimation {
        id: fade
        // Ease-out for the picture coming in, ease-in for the one going.
        NumberAnimation { id: fadeA; target: layerA; property: "opacity"; duration: 220; easing.type: fadeA.to > 0 ? Easing.OutQuad : Easing.InQuad }
        NumberAnimation { id: fadeB; target: layerB; property: "opacity"; duration: 220; easing.type: fadeB.to > 0 ? Easing.OutQuad : Easing.InQuad }
    }

    // A soft shadow 10 below the box, black at 28 % blurred over 24: the glow reaches as far as the blur, a
    // Gaussian of half of it (as the onboarding's shadows).
    Effects.RectangularGlow {
        objectName: "ttsCoverShadow"
        visible: !art.eink
        y: 10
        width: parent.width
        height: parent.height
        glowRadius: 24
        spread: 0
        cornerRadius: 12 + glowRadius
        color: Qt.rgba(0, 0, 0, 0.28)
    }

    // The box filled with a gradient from its top-left to its bottom-right corner.
    component DiagonalFill: Shape {
        id: fill
        property color from
        property color to
        property real toAt: 1
        readonly property real r: Math.min(12, width / 2, height / 2)
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0; x2: fill.width; y2: fill.height
                GradientStop { position: 0; color: fill.from }
                GradientStop { position: fill.toAt; color: fill.to }
            }
            PathSvg {
                readonly property real w: fill.width
                readonly property real h: fill.height
                readonly property real r: fill.r
                path: `M ${r} 0 H ${w - r} A ${r} ${r} 0 0 1 ${w} ${r} V ${h - r} A ${r} ${r} 0 0 1 ${w - r} ${h}`
                      + ` H ${r} A ${r} ${r} 0 0 1 0 ${h - r} V ${r} A ${r} ${r} 0 0 1 ${r} 0 Z`
            }
        }
    }

    // One picture: the cover (over its gradient placeholder) or a portrait.
    component Picture: Item {
        id: picture
        property string key: "cover"
        // The key waiting for its picture before this layer comes to the front.
        property string pending: ""
        readonly property bool isPortrait: key.startsWith("portrait:")
        readonly property bool loaded: !isPortrait || image.status === Image.Ready || image.status === Image.Error
        anchors.fill: parent
        function show(next) {
            pending = next
            key = next
            settle()
        }
        function settle() {
            if (pending === "" || !loaded)
                return
            pending = ""
            if (isPortrait && image.status === Image.Error) {
                art.failedPortrait = key.substring(9)
                return
            }
            art.swap()
        }
        // Settled after the load's own notifications, which a change of picture would otherwise re-enter.
        onLoadedChanged: Qt.callLater(settle)
        DiagonalFill {
            objectName: "ttsCoverPlaceholder"
            visible: !picture.isPortrait
            from: Qt.rgba(art.accent.r * 0.4, art.accent.g * 0.4, art.accent.b * 0.4, 1)
            to: Qt.rgba(art.accent.r * 0.7, art.accent.g * 0.7, art.accent.b * 0.7, 1)
        }
        RoundedImage {
            id: cover
            objectName: "ttsCoverImage"
            anchors.fill: parent
            visible: !picture.isPortrait && ready
            radius: 12
            source: picture.isPortrait ? "" : art.coverSource
        }
        RoundedImage {
            id: image
            objectName: "ttsCoverPortrait"
            anchors.fill: parent
            visible: picture.isPortrait && ready
            radius: 12
            alignY: -0.35
            source: picture.isPortrait ? portraits.portrait : ""
            Accessible.ignored: true
        }
    }
    Picture { id: layerA; objectName: "ttsCoverLayerA"; opacity: 1; z: 1 }
    Picture { id: layerB; objectName: "ttsCoverLayerB"; opacity: 0; z: 0 }

    // A sheen over the picture, from its top-left corner.
    DiagonalFill {
        visible: !art.eink
        z: 2
        from: Qt.rgba(1, 1, 1, 0x14 / 255)
        to: "transparent"
        toAt: 0.4
    }
}
