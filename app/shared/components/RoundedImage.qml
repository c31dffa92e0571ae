import QtQuick

// A picture cut to rounded corners, drawn without shader effects (so it shows, and renders into an image, on
// every scene graph backend). The picture fills the box, scaled to cover; `blur` > 0 draws it softened.
// `alignY` places a picture taller than the box: -1 shows its top, 0 its middle, 1 its bottom.
Canvas {
    id: canvas
    property url source
    property real radius: 0
    property real zoom: 1
    property real blur: 0
    property real alignY: 0
    // When set, the picture is decoded just large enough to cover this size (in device pixels) and drawn from
    // that copy, so a large picture in a small tile does not take its full size in memory; unset keeps it whole.
    property size decodeSize: Qt.size(0, 0)
    readonly property bool decoded: decodeSize.width > 0 && decodeSize.height > 0
    // The picture's loading status (Image.Loading, Ready, Error; Null without a source).
    readonly property int status: probe.status
    // The picture's own size, for the scaling.
    Image {
        id: probe
        visible: false
        source: canvas.source
        fillMode: canvas.decoded ? Image.PreserveAspectCrop : Image.Stretch
        onStatusChanged: if (status === Image.Ready && !canvas.loaded)
                             canvas.loaded = canvas.decoded || canvas.isImageLoaded(canvas.source)
    }
    Binding {
        target: probe
        property: "sourceSize"
        value: canvas.decodeSize
        when: canvas.decoded
    }
    // The canvas loads its own copy of the picture; `ready` once both have it (a call to isImageLoaded inside
    // the binding would never be read again when the canvas's copy arrives).
    property bool loaded: false
    readonly property bool ready: probe.status === Image.Ready && loaded
    renderTarget: Canvas.Image
    onSourceChanged: {
        loaded = false
        // A decoded copy is drawn from the probe itself; only a whole picture needs the canvas's own.
        if (source.toString() !== "" && !decoded) {
            loadImage(source)
            // A picture already in the pixmap cache (a bundled one the probe has just read, say) arrives at
            // once and sends no imageLoaded.
            loaded = isImageLoaded(source)
        }
    }
    onImageLoaded: {
        loaded = decoded ? probe.status === Image.Ready : isImageLoaded(source)
        requestPaint()
    }
    onReadyChanged: requestPaint()
    onAlignYChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        if (!ready || width <= 0 || height <= 0)
            return
        const r = Math.min(radius, width / 2, height / 2)
        ctx.beginPath()
        ctx.roundedRect(0, 0, width, height, r, r)
        ctx.clip()
        const iw = probe.implicitWidth, ih = probe.implicitHeight
        const s = Math.max(width / iw, height / ih) * zoom
        const w = iw * s, h = ih * s
        const top = (height - h) * (1 + alignY) / 2
        const picture = decoded ? probe : source
        if (blur <= 0) {
            ctx.drawImage(picture, (width - w) / 2, top, w, h)
            return
        }
        // Softened: the picture laid over itself at offsets across the blur's reach, each faint.
        const steps = 4
        for (let i = 0; i <= steps; ++i) {
            for (let j = 0; j <= steps; ++j) {
                ctx.globalAlpha = i === 0 && j === 0 ? 1 : 1 / (1 + i * (steps + 1) + j)
                const dx = (i / steps - 0.5) * 2 * blur, dy = (j / steps - 0.5) * 2 * blur
                ctx.drawImage(picture, (width - w) / 2 + dx, top + dy, w, h)
            }
        }
        ctx.globalAlpha = 1
    }
}
