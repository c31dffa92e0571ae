import QtQuick
import VelmoraComponentsImpl
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n

// Any picture full screen: fitted to the window, zoomed by pinching or double tap, closed by a tap, the close
// button or dragging it 110 up or down. A tall picture opens zoomed to the window's width at its top; one taller
// than 4096 pixels whose bytes are at hand is shown as a column of tiles.
Popup {
    id: popup
    property url source
    property url fallback
    property url bytesSource
    property string closeTooltip: AppLocalizations.of.tr("commonClose")
    property var result: null
    signal finished(var result)

    function done(value) {
        popup.result = value
        popup.close()
    }

    parent: Overlay.overlay
    x: 0
    // Below the window's caption strip, which stays above every page.
    y: UiSwitches.windowTopInset
    width: parent ? parent.width : 0
    height: parent ? parent.height - y : 0
    modal: true
    dim: false
    // Holds the focus, so Escape closes the viewer and not the page under it.
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    background: Item {}
    onClosed: finished(result)
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 180 } }

    ImageViewerController {
        id: viewer
        windowSize: Qt.size(popup.width, popup.height)
        contentHeight: viewer.stripMode ? strip.implicitHeight : popup.height
        bytesSource: popup.bytesSource
        animationsEnabled: !UiSwitches.animationsDisabled
        onCloseRequested: popup.close()
    }

    contentItem: Item {
        // A zoomed or panned picture stays inside the viewer, clear of the caption strip above it.
        clip: true
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 1 - 0.45 * viewer.dragProgress)
        }
        Item {
            id: stage
            x: viewer.dragX
            y: viewer.dragY
            width: parent.width
            height: parent.height
            Item {
                id: content
                width: stage.width
                height: viewer.stripMode ? strip.implicitHeight : stage.height
                transform: [
                    Scale { xScale: viewer.scale; yScale: viewer.scale },
                    Translate { x: viewer.translateX; y: viewer.translateY }
                ]
                Image {
                    id: picture
                    anchors.fill: parent
                    visible: !viewer.stripMode && status === Image.Ready
                    source: popup.source
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    onStatusChanged: if (status === Image.Ready)
                                         viewer.pictureDecoded(sourceSize.width, sourceSize.height)
                }
                Image {
                    id: fallbackPicture
                    anchors.fill: parent
                    visible: !viewer.stripMode && picture.status === Image.Error && status === Image.Ready
                    source: picture.status === Image.Error ? popup.fallback : ""
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                }
                AppIcon {
                    anchors.centerIn: parent
                    visible: !viewer.stripMode && picture.status === Image.Error
                             && (popup.fallback.toString() === "" || fallbackPicture.status === Image.Error)
                    name: "broken_image"
                    size: 48
                    color: Qt.rgba(1, 1, 1, 0x61 / 255)
                }
                TiledStripImage {
                    id: strip
                    width: stage.width
                    height: implicitHeight
                    visible: viewer.stripMode
                    source: viewer.stripMode ? popup.bytesSource : ""
                    targetWidth: Math.round(Screen.devicePixelRatio * stage.width * 2)
                }
                Item {
                    width: stage.width
                    height: stage.height
                    visible: viewer.stripMode && strip.status === TiledStripImage.Loading
                    StyledBusyIndicator {
                        anchors.centerIn: parent
                        running: parent.visible
                        Material.accent: Qt.rgba(1, 1, 1, 0xB3 / 255)
                    }
                }
            }
        }

        TapHandler {
            onTapped: (point, button) => {
                if (tapCount >= 2) {
                    singleTap.stop()
                    viewer.doubleTap(point.position.x, point.position.y)
                } else {
                    singleTap.restart()
                }
            }
        }
        Timer {
            id: singleTap
            interval: 300
            onTriggered: popup.close()
        }
        DragHandler {
            id: drag
            target: null
            property point last: Qt.point(0, 0)
            onActiveChanged: {
                last = Qt.point(0, 0)
                if (!active)
                    viewer.panEnd()
            }
            onTranslationChanged: {
                viewer.panBy(translation.x - last.x, translation.y - last.y, 1)
                last = Qt.point(translation.x, translation.y)
            }
        }
        PinchHandler {
            target: null
            property real lastScale: 1
            onActiveChanged: lastScale = 1
            onActiveScaleChanged: {
                viewer.zoomBy(activeScale / lastScale, centroid.position.x, centroid.position.y)
                lastScale = activeScale
            }
        }

        Rectangle {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 8
            width: 40
            height: 40
            radius: 20
            color: Qt.rgba(0, 0, 0, 0.4)
            opacity: 1 - viewer.dragProgress
            AppIcon { anchors.centerIn: parent; name: "close"; size: 22; color: "white" }
            MouseArea {
                id: closeArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: popup.close()
            }
            ToolTip.visible: closeArea.containsMouse
            ToolTip.text: ComponentRules.plainForAutoText(popup.closeTooltip)
            Accessible.role: Accessible.Button
            Accessible.name: popup.closeTooltip
        }
    }
}
