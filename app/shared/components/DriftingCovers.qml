import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// A decorative wall of tilted cover columns sliding endlessly, alternate columns in opposite directions.
// The caller drives `progress` from 0 to 1 (one cycle); the wall freezes when the caller stops.
Item {
    id: root
    property real progress: 0
    property int columns: 6
    property real tilt: -11
    property real darkOpacity: 0.55
    property real lightOpacity: 0.4
    property real widthFactor: 1.6
    property real heightFactor: 1.5

    readonly property real wallWidth: width * widthFactor
    readonly property real wallHeight: height * heightFactor
    readonly property real tileWidth: (wallWidth - (columns - 1) * 12) / Math.max(1, columns)
    readonly property real tileHeight: 1.5 * tileWidth
    readonly property real loopLength: 8 * (tileHeight + 12)
    readonly property int cacheWidth: Math.min(Math.round(Screen.devicePixelRatio * tileWidth), 200)

    clip: true

    Row {
        width: root.wallWidth
        height: root.wallHeight
        anchors.centerIn: parent
        spacing: 12
        rotation: root.tilt
        opacity: AppColors.dark ? root.darkOpacity : root.lightOpacity
        layer.enabled: true
        Repeater {
            model: root.columns
            Item {
                id: column
                required property int index
                width: root.tileWidth
                height: root.wallHeight
                clip: true
                Column {
                    y: ComponentRules.driftColumnShift(column.index, root.progress, root.tileWidth, root.loopLength)
                    spacing: 12
                    Repeater {
                        model: 16
                        Item {
                            id: tile
                            required property int index
                            readonly property int cover: ComponentRules.driftCoverIndex(column.index, tile.index)
                            readonly property string asset: "qrc:/assets/onboarding/covers/"
                                                            + (tile.cover < 10 ? "0" : "") + tile.cover + ".webp"
                            width: root.tileWidth
                            height: root.tileHeight
                            Image {
                                id: picture
                                anchors.fill: parent
                                source: ComponentRules.resourceExists(tile.asset) ? tile.asset : ""
                                sourceSize.width: root.cacheWidth
                                asynchronous: true
                                visible: false
                            }
                            // Like a book seen from the front: the picture cropped to cover the tile (the plain
                            // tile colour without one), the spine's shadow along its left edge, corners of 2 at
                            // the spine and 5 at the fore-edge, all in one pass of its own shader.
                            ShaderEffect {
                                anchors.fill: parent
                                readonly property var source: picture
                                readonly property size size: Qt.size(width, height)
                                readonly property rect crop: ComponentRules.coverCrop(picture.implicitWidth,
                                                                                      picture.implicitHeight,
                                                                                      width, height)
                                readonly property real ready: picture.status === Image.Ready ? 1 : 0
                                readonly property color base: "#2D3846"
                                fragmentShader: "qrc:/qt/qml/Velmora/Components/shaders/cover_tile.frag.qsb"
                            }
                        }
                    }
                }
            }
        }
    }
}
