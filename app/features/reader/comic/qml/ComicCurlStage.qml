import QtQuick
import Velmora.Reader.Surfaces
import Velmora.Reader.Comic

// The paged modes with the page curl: the shown sheet at its rectangle, drawn through the reader's page curl
// while it turns, with the sheet it uncovers beneath. For right-to-left reading the whole stage is mirrored, so
// a turn always lifts the right-hand leaf; the pictures are flipped back so that they read the right way round.
// Drags, taps and the wheel go to the controller, which decides every turn.
Item {
    id: stage
    objectName: "comicCurlStage"
    property ComicReaderController controller
    readonly property PageCurl curl: controller.curl
    readonly property bool rtl: controller.rtl
    // The sheet on top: the turning one during a turn (the previous sheet coming back on a backward turn).
    readonly property int shownSheet: curl.active ? curl.turnSheet : controller.sheetIndex
    readonly property int beneathSheet: curl.active && curl.turnSheet + 1 < controller.sheetCount ? curl.turnSheet + 1 : -1
    // A tap, in the coordinates of the (unmirrored) item the stage fills.
    signal tapped(real x, real y)

    transform: Scale { origin.x: stage.width / 2; xScale: stage.rtl ? -1 : 1 }

    function rectOf(sheet) {
        return controller.layoutRevision >= 0 && sheet >= 0 ? controller.sheetRect(sheet) : Qt.rect(0, 0, 0, 0)
    }
    function reportTap(item, x, y) {
        const p = item.mapToItem(stage.parent, x, y)
        stage.tapped(p.x, p.y)
    }

    // The sheet the turn uncovers (forward) or is leaving (backward).
    Item {
        id: beneath
        objectName: "comicCurlBeneath"
        readonly property rect r: stage.rectOf(stage.beneathSheet)
        visible: stage.beneathSheet >= 0
        x: r.x; y: r.y; width: r.width; height: r.height
        Rectangle { anchors.fill: parent; color: "black" }
        ComicSheetView {
            anchors.fill: parent
            controller: stage.controller
            sheetIndex: stage.beneathSheet
            flip: stage.rtl
        }
    }
    // In a spread the back of the turning leaf is the uncovered sheet's left page.
    ShaderEffectSource { id: beneathSource; sourceItem: beneath; visible: false; live: true }

    Item {
        id: top
        objectName: "comicCurlTop"
        readonly property rect r: stage.rectOf(stage.shownSheet)
        x: r.x; y: r.y; width: r.width; height: r.height
        PageCurlSheet {
            anchors.fill: parent
            curl: stage.curl
            sheetIndex: stage.shownSheet
            paperColor: "#F2EFE8"
            backSheet: stage.controller.spreads && stage.beneathSheet >= 0 ? beneathSource : null
            // Opaque, so only the part the leaf lifted off shows the sheet beneath.
            Rectangle { anchors.fill: parent; color: "black" }
            ComicZoomable {
                id: zoomable
                anchors.fill: parent
                onTapped: (x, y) => stage.reportTap(zoomable, x, y)
                onZoomChanged: (z) => stage.controller.setZoomed(z)
                Connections {
                    target: stage.controller
                    function onChanged() { if (!stage.controller.zoomed && zoomable.zoomedIn) zoomable.reset() }
                }
                ComicSheetView {
                    width: zoomable.width
                    height: zoomable.height
                    controller: stage.controller
                    sheetIndex: stage.shownSheet
                    hiRes: zoomable.hiRes
                    flip: stage.rtl
                }
            }
        }
    }

    // The next, the previous and the one after next, decoded ahead at the size they will be shown.
    Repeater {
        model: stage.visible ? [1, -1, 2] : []
        delegate: ComicSheetView {
            required property int modelData
            readonly property int sheet: stage.controller.sheetIndex + modelData
            readonly property rect r: stage.rectOf(sheet >= 0 && sheet < stage.controller.sheetCount ? sheet : -1)
            visible: false
            width: r.width
            height: r.height
            controller: stage.controller
            sheetIndex: r.width > 0 ? sheet : -1
        }
    }

    // Taps on the margins beside the sheet (the sheet's own taps come through its zoom wrapper).
    TapHandler {
        onTapped: (point) => {
            const p = point.position
            if (p.x >= top.x && p.x <= top.x + top.width && p.y >= top.y && p.y <= top.y + top.height)
                return
            stage.reportTap(stage, p.x, p.y)
        }
    }
    DragHandler {
        id: drag
        target: null
        enabled: !stage.controller.zoomed
        yAxis.enabled: false
        onActiveChanged: {
            if (active) {
                stage.controller.curlDragStart(centroid.pressPosition.x, centroid.pressPosition.y)
                stage.controller.curlDragUpdate(centroid.position.x, centroid.position.y)
            } else {
                // The stage is mirrored for right-to-left reading; the velocity comes in screen terms.
                stage.controller.curlDragEnd(centroid.velocity.x * (stage.rtl ? -1 : 1))
            }
        }
        onCentroidChanged: if (active) stage.controller.curlDragUpdate(centroid.position.x, centroid.position.y)
        onCanceled: stage.controller.curlDragCancel()
    }
    WheelHandler {
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        target: null
        onWheel: (event) => {
            if (stage.controller.wheel(-event.angleDelta.x, -event.angleDelta.y, Date.now()))
                event.accepted = true
        }
    }
}
