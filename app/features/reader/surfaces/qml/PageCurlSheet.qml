import QtQuick
import Velmora.Reader.Surfaces

// One sheet that can take part in a page curl. While its sheet turns, its content is held as an image and drawn
// through the curl shader (or the crease drawing where shaders cannot run); while it only lies beneath a
// spread's turning leaf it offers nothing but its image. Otherwise the content shows live.
Item {
    id: root
    property PageCurl curl
    property int sheetIndex: 0
    property color paperColor: "white"
    default property alias content: holder.data
    readonly property bool turning: curl !== null && curl.active && curl.turnSheet === sheetIndex
    readonly property bool beneath: curl !== null && curl.active && curl.leafLeft > 0 && curl.turnSheet === sheetIndex - 1
    // Asked again once the sheet is in a window (a sheet made before it is placed has none yet).
    // A shader that failed to load leaves the crease for good, never a blank sheet.
    readonly property bool useShader: Window.window !== null && !CurlSupport.shaderFailed && CurlSupport.shaderAvailable(root, root.shaderSource)
    property var backSheet: null
    // An item inside the sheet that offers its own texture of the whole sheet (a hand-off picture): the curl
    // samples it as it is, where a layer of the sheet would render it once more into a texture of its own.
    property Item picture: null
    property url shaderSource: "qrc:/qt/qml/Velmora/Reader/Surfaces/shaders/page_curl.frag.qsb"

    // Hidden while the shader draws the sheet from its picture (a layer of the sheet hides it the same way).
    Item { id: holder; anchors.fill: parent; opacity: root.picture && root.turning && root.useShader ? 0 : 1 }

    // The turning picture and its shader exist only while this sheet turns: a sheet-sized texture kept for every
    // sheet once turned would stay in memory for as long as the sheet is built.
    Loader {
        anchors.fill: parent
        active: root.turning
        // An empty loader over the content would stand in the way of finding the paragraph under a point.
        visible: active
        sourceComponent: Item {
            Loader {
                id: snapshot
                active: root.picture === null
                sourceComponent: ShaderEffectSource {
                    sourceItem: holder
                    hideSource: true
                    live: true
                    visible: false
                    width: root.width; height: root.height
                }
            }

            ShaderEffect {
                anchors.fill: parent
                visible: root.useShader
                property variant source: root.picture ? root.picture : snapshot.item
                property variant backSource: root.backSheet ? root.backSheet : source
                property real leafW: root.curl ? root.curl.leafWidth : 0
                property real leafH: root.curl ? root.curl.leafHeight : 0
                property real sheetW: width
                property real sheetH: height
                property real leafLeft: root.curl ? root.curl.leafLeft : 0
                property real foldX: root.curl && root.curl.hasFold ? root.curl.foldX : 1e6
                property real foldY: root.curl ? root.curl.foldY : 0
                property real normalX: root.curl ? root.curl.normalX : 1
                property real normalY: root.curl ? root.curl.normalY : 0
                property real radius: root.curl ? root.curl.radius : 0.5
                readonly property color back: root.curl ? root.curl.backColor(root.paperColor) : root.paperColor
                property real bgR: root.paperColor.r
                property real bgG: root.paperColor.g
                property real bgB: root.paperColor.b
                property real backR: back.r
                property real backG: back.g
                property real backB: back.b
                property real one: 1.0
                property real hasBack: root.backSheet ? 1.0 : 0.0
                fragmentShader: root.shaderSource
                onStatusChanged: if (status === ShaderEffect.Error) CurlSupport.reportShaderFailure()
            }
        }
    }

    // The crease exists only while its sheet turns where the shader cannot run: a painted item keeps a
    // sheet-sized picture, and every sheet's crease repainted at each step of every turn, shown or not.
    Loader {
        id: crease
        anchors.fill: parent
        active: root.turning && !root.useShader
        visible: active
        sourceComponent: PageCurlCrease {
            curl: root.curl
            paperColor: root.paperColor
        }
    }
    // The crease's picture of the sheet, taken once the turn is still under way on the next turn of the event
    // loop: a burst of turns, each finishing the one before, asks for none it would never collect.
    onTurningChanged: if (turning && !useShader) Qt.callLater(root.snapshot)
    onUseShaderChanged: if (turning && !useShader) Qt.callLater(root.snapshot)
    function snapshot() {
        if (root.turning && !root.useShader && root.visible && crease.item)
            holder.grabToImage(function(r) { if (crease.item) crease.item.setSnapshot(r); else r.destroy() })
    }
}
