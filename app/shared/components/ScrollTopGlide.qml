import QtQuick

// Glides a page's Flickable back to its top in 420 ms, easing out. A list's origin is an estimate while the
// rows above are not yet made, so the glide can stop short of the top: the rest is closed at once, laying
// the list out again until its top is reached.
NumberAnimation {
    id: glide
    property: "contentY"
    duration: 420
    easing.type: Easing.OutCubic
    function glideToTop(flickable, instantly) {
        if (!flickable)
            return
        glide.stop()
        glide.target = flickable
        glide.duration = instantly ? 0 : 420
        glide.from = flickable.contentY
        glide.to = flickable.originY
        glide.start()
    }
    onFinished: {
        const f = glide.target
        for (let i = 0; f && i < 50 && !f.atYBeginning; ++i) {
            f.contentY = f.originY
            if (typeof f.forceLayout === "function")
                f.forceLayout()
        }
    }
}
