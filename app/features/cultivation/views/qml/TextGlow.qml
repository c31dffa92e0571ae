import QtQuick
import Qt5Compat.GraphicalEffects

// A soft glow in the shape of a text, drawn under it without an offset: the text's glyphs tinted one colour and
// blurred, `blur` wide (the Gaussian's deviation is half of it). Placed as the text's sibling just before it,
// covering the same box; the text itself stays as it is and is drawn once, above.
// The blur is kept as a picture of its own and that picture is drawn: every frame of the window draws the whole
// scene again, and the blur's last pass reads 2 x blur + 1 texels for each of its pixels, which under a software
// rasteriser costs more than the motion around it. It is drawn again only when the text or its colour changes.
Item {
    id: glow
    property Item source
    property real blur: 0
    property color color: "transparent"
    // The glow's own opacity: a colour "at alpha a" is the opaque colour drawn at a.
    property real strength: 1
    x: source ? source.x : 0
    y: source ? source.y : 0
    width: source ? source.width : 0
    height: source ? source.height : 0
    enabled: false
    Accessible.ignored: true
    // The picture holds the blur's spill past the text's box (transparentBorder widens it by the radius).
    readonly property int spill: Math.ceil(blur)

    ColorOverlay {
        id: tint
        anchors.fill: parent
        source: glow.source
        color: Qt.rgba(glow.color.r, glow.color.g, glow.color.b, 1)
        visible: false
    }
    GaussianBlur {
        id: blurred
        objectName: "textGlowBlur"
        anchors.fill: parent
        source: tint
        radius: Math.ceil(glow.blur)
        samples: 2 * Math.ceil(glow.blur) + 1
        deviation: glow.blur / 2
        transparentBorder: true
    }
    // The kept picture, laid on at the glow's opacity (the blur itself is drawn opaque into it).
    ShaderEffectSource {
        objectName: "textGlowPicture"
        x: -glow.spill
        y: -glow.spill
        width: glow.width + 2 * glow.spill
        height: glow.height + 2 * glow.spill
        sourceItem: blurred
        hideSource: true
        sourceRect: Qt.rect(-glow.spill, -glow.spill, width, height)
        opacity: glow.strength * glow.color.a
    }
}
