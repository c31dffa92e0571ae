import QtQuick
import VelmoraComponentsImpl
import Qt5Compat.GraphicalEffects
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
                            // Like a book seen from the front: corners of 2 at the spine, 5 at the fore-edge.
                            layer.enabled: true
                            layer.effect: OpacityMask {
                                maskSource: Item {
                                    width: tile.width
                                    height: tile.height
                                    Rectangle { anchors.fill: parent; radius: 5 }
                                    Rectangle { width: parent.width / 2; height: parent.height; radius: 2 }
                                }
                            }
                            Rectangle {
                                anchors.fill: parent
                                color: "#2D3846"
                            }
                            Image {
                                anchors.fill: parent
                                source: ComponentRules.resourceExists(tile.asset) ? tile.asset : ""
                                sourceSize.width: root.cacheWidth
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                                visible: status === Image.Ready
                            }
                            Rectangle {
                                width: 5
                                height: parent.height
                                color: Qt.rgba(0, 0, 0, 0x38 / 255)
                            }
                        }
                    }
                }
            }
        }
    }
}
