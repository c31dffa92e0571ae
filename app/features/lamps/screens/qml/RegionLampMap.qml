import QtQuick
import Velmora.Theme
import Velmora.Lamps
import Velmora.Components
import Velmora.LampScreens

// A country's region map: its dot grid lit by today's counts with the user's home marker, and the place labels,
// inside a viewer that zooms (up to 4 times) and pans. Cells are square: the map is as high as its rows are at
// the width it is given. Zooming only scales the painted layer; the dots are not painted again.
Item {
    id: map
    property LampsCountryModel model
    property bool eink: LampsNight.eink
    property bool lite: UiSwitches.liteTier
    readonly property real cell: model && model.mapColumns > 0 ? width / model.mapColumns : 0
    implicitHeight: model && model.mapColumns > 0 ? model.mapRows * width / model.mapColumns : 0
    Accessible.role: Accessible.Graphic

    Flickable {
        id: viewer
        anchors.fill: parent
        contentWidth: width * layer.zoom
        contentHeight: height * layer.zoom
        boundsBehavior: Flickable.StopAtBounds
        interactive: layer.zoom > 1
        // Labels may reach past the map at rest; once zoomed the view keeps to its box.
        clip: layer.zoom > 1

        PinchArea {
            width: Math.max(viewer.contentWidth, viewer.width)
            height: Math.max(viewer.contentHeight, viewer.height)
            property real startZoom: 1
            onPinchStarted: startZoom = layer.zoom
            onPinchUpdated: pinch => layer.zoom = Math.max(1, Math.min(4, startZoom * pinch.scale))

            Item {
                id: layer
                property real zoom: 1
                width: map.width
                height: map.height
                transformOrigin: Item.TopLeft
                scale: zoom

                RegionLampMapPainter {
                    objectName: "regionMapPainter"
                    width: map.width
                    height: map.height
                    model: map.model
                    eink: map.eink
                    lite: map.lite
                    backgroundColor: LampsNight.background
                    textColor: LampsNight.text
                    textMutedColor: LampsNight.textMuted
                }
                Repeater {
                    model: map.model ? map.model.islands : []
                    delegate: Text {
                        x: modelData.x * map.cell
                        y: modelData.y * map.cell - 7
                        text: modelData.name
                        textFormat: Text.PlainText
                        font: AppTheme.font(AppTheme.sansFamily, 10.5)
                        lineHeightMode: Text.FixedHeight
                        lineHeight: AppTheme.lineStep(font, 1.2)
                        color: Qt.rgba(LampsNight.text.r, LampsNight.text.g, LampsNight.text.b, 0.6)
                    }
                }
            }
        }
        // A wheel turn with Ctrl zooms about the pointer; without it the page scrolls.
        WheelHandler {
            acceptedModifiers: Qt.ControlModifier
            onWheel: event => layer.zoom = Math.max(1, Math.min(4, layer.zoom * Math.exp(event.angleDelta.y / 480)))
        }
    }
}
