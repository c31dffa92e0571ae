import QtQuick

// Pinch and double-tap zoom over a sheet (1× to 6×; a double tap zooms to 2.5× about the tapped point, or back to
// the whole sheet); a single tap passes on once no second tap followed. Panning only while zoomed, so that at
// rest swipes reach the pager.
Flickable {
    id: zoom
    property real scale: 1
    readonly property bool zoomedIn: scale > 1.01
    readonly property bool hiRes: scale >= 1.6
    default property alias content: holder.data
    signal tapped(real x, real y)
    signal zoomChanged(bool zoomed)

    contentWidth: width * scale
    contentHeight: height * scale
    interactive: zoomedIn
    boundsBehavior: Flickable.StopAtBounds
    // Only a zoomed sheet can reach past its box.
    clip: zoomedIn
    onZoomedInChanged: zoomChanged(zoomedIn)

    // px, py in the view: the content point under them stays there.
    function zoomAbout(px, py, target) {
        const next = Math.max(1, Math.min(6, target))
        const cx = (contentX + px) / scale, cy = (contentY + py) / scale
        scale = next
        contentX = Math.max(0, Math.min(contentWidth - width, cx * next - px))
        contentY = Math.max(0, Math.min(contentHeight - height, cy * next - py))
    }
    function reset() { scale = 1; contentX = 0; contentY = 0 }

    Item {
        id: holder
        width: zoom.width
        height: zoom.height
        scale: zoom.scale
        transformOrigin: Item.TopLeft
    }
    PinchHandler {
        target: null
        property real startScale: 1
        onActiveChanged: if (active) startScale = zoom.scale
        onActiveScaleChanged: if (active) zoom.zoomAbout(centroid.position.x, centroid.position.y, startScale * activeScale)
    }
    Timer {
        id: singleTap
        interval: 260
        property real tx: 0
        property real ty: 0
        onTriggered: zoom.tapped(tx, ty)
    }
    TapHandler {
        onTapped: (point) => {
            if (tapCount >= 2) {
                singleTap.stop()
                if (zoom.zoomedIn)
                    zoom.reset()
                else
                    zoom.zoomAbout(point.position.x, point.position.y, 2.5)
                return
            }
            singleTap.tx = point.position.x
            singleTap.ty = point.position.y
            singleTap.restart()
        }
    }
}
